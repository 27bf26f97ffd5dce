#pragma once

#include <algorithm>
#include <compare>
#include <cstddef>
#include <vector>

namespace corvane::core {

// Fills `order` with the indexes 0 to `count` - 1 ordered by `key_of(index)`, keeping of
// each run of equal keys only the last index: the entry a reader sees when a later
// entry replaces an earlier one of the same key. Keys already in order are not sorted.
template <class KeyOf>
void last_of_each_key(std::size_t count, KeyOf key_of, std::vector<std::size_t>& order) {
  order.resize(count);
  bool ordered = true;
  for (std::size_t index = 0; index < count; ++index) {
    order[index] = index;
    if (index > 0 && key_of(index) < key_of(index - 1)) ordered = false;
  }
  if (!ordered) {
    std::sort(order.begin(), order.end(), [&](std::size_t left, std::size_t right) {
      const auto compared = key_of(left) <=> key_of(right);
      return compared != 0 ? compared < 0 : left < right;
    });
  }
  std::size_t kept = 0;
  for (std::size_t rank = 0; rank < count; ++rank) {
    if (rank + 1 < count && key_of(order[rank + 1]) == key_of(order[rank])) continue;
    order[kept++] = order[rank];
  }
  order.resize(kept);
}

}  // namespace corvane::core
