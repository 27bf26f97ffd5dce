/*
 * Keeps one process-wide cache that maps exact stored stream bytes to shared decoded strings
 * behind one mutex. Both find() and keep() take the lock, and each hit or insert stamps the entry
 * from a counter so eviction can drop the least recently used one.
 */
#include "pdf/repeated_streams.hpp"

#include <algorithm>
#include <utility>

namespace corvane::pdf {

RepeatedStreamCache& RepeatedStreamCache::process() {
  static RepeatedStreamCache cache;
  return cache;
}

std::shared_ptr<const std::string> RepeatedStreamCache::find(std::string_view stored) {
  const std::lock_guard lock(mutex_);
  for (Entry& entry : entries_) {
    if (entry.stored == stored) {
      entry.last_use = ++clock_;
      return entry.decoded;
    }
  }
  return nullptr;
}

void RepeatedStreamCache::keep(std::string_view stored,
                               std::shared_ptr<const std::string> decoded) {
  // A null result or a pair that alone exceeds CAPACITY is refused; the subtraction keeps the size
  // sum from overflowing.
  if (decoded == nullptr || stored.size() > CAPACITY || decoded->size() > CAPACITY - stored.size())
    return;
  const std::lock_guard lock(mutex_);
  if (std::any_of(entries_.begin(), entries_.end(),
                  [&](const Entry& entry) { return entry.stored == stored; }))
    return;
  Entry added{std::string(stored), std::move(decoded), ++clock_};
  std::size_t held = added.weight();
  for (const Entry& entry : entries_) held += entry.weight();
  // Evicts the least recently used entries until one more fits under MAX_ENTRIES and the total
  // weight, the new entry included, is within CAPACITY.
  while (!entries_.empty() && (entries_.size() >= MAX_ENTRIES || held > CAPACITY)) {
    const auto oldest =
        std::min_element(entries_.begin(), entries_.end(),
                         [](const Entry& a, const Entry& b) { return a.last_use < b.last_use; });
    held -= oldest->weight();
    entries_.erase(oldest);
  }
  entries_.push_back(std::move(added));
}

}  // namespace corvane::pdf
