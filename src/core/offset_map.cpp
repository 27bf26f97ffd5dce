#include "core/offset_map.hpp"

#include <algorithm>

namespace corvane::core {
namespace {

std::int64_t signed_size(std::size_t value) { return static_cast<std::int64_t>(value); }

}  // namespace

void OffsetMap::apply(const std::vector<Edit>& edits) {
  if (edits.empty()) return;
  if (shifts_.empty()) shifts_.emplace_back(0, 0);
  // A copy position before the edits keeps its original through the old shifts; every
  // point after the edits up to `offset` moves by their net change `delta`.
  std::vector<std::pair<std::size_t, std::int64_t>> shifts;
  std::size_t old_index = 0;  // old breakpoints taken so far
  std::int64_t delta = 0;
  const auto old_shift = [&](std::size_t position) {
    const auto after =
        std::upper_bound(shifts_.begin(), shifts_.end(), position,
                         [](std::size_t value, const auto& shift) { return value < shift.first; });
    return std::prev(after)->second;
  };
  const auto add = [&](std::size_t old_position, std::int64_t shift) {
    const auto position = static_cast<std::size_t>(signed_size(old_position) + delta);
    const std::int64_t adjusted = shift - delta;
    if (!shifts.empty() && shifts.back().first == position) {
      shifts.back().second = adjusted;
    } else if (shifts.empty() || shifts.back().second != adjusted) {
      shifts.emplace_back(position, adjusted);
    }
  };
  for (const Edit& edit : edits) {
    // Old breakpoints before the edit, then the edit's start and the end of what it
    // replaced; breakpoints inside the replaced bytes fall away.
    while (old_index < shifts_.size() && shifts_[old_index].first < edit.position) {
      add(shifts_[old_index].first, shifts_[old_index].second);
      ++old_index;
    }
    add(edit.position, old_shift(edit.position));
    const std::size_t resumed = edit.position + edit.removed;
    while (old_index < shifts_.size() && shifts_[old_index].first <= resumed) ++old_index;
    const std::int64_t shift_after = old_shift(resumed);
    delta += signed_size(edit.inserted) - signed_size(edit.removed);
    add(resumed, shift_after);
  }
  while (old_index < shifts_.size()) {
    add(shifts_[old_index].first, shifts_[old_index].second);
    ++old_index;
  }
  shifts_ = std::move(shifts);
}

std::size_t OffsetMap::original(std::size_t offset) const {
  if (shifts_.empty()) return offset;
  const auto after =
      std::upper_bound(shifts_.begin(), shifts_.end(), offset,
                       [](std::size_t value, const auto& shift) { return value < shift.first; });
  const std::int64_t shift = after == shifts_.begin() ? 0 : std::prev(after)->second;
  const std::int64_t mapped = signed_size(offset) + shift;
  return mapped < 0 ? 0 : static_cast<std::size_t>(mapped);
}

}  // namespace corvane::core
