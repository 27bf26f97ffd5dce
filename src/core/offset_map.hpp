#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace corvane::core {

// Where the bytes of an edited copy stand in the original: edits that insert, drop or
// resize bytes are recorded as they are made, and an offset into the copy maps back to
// the original. It trusts the edits it is given to be ascending and not to overlap.
class OffsetMap {
 public:
  // `removed` bytes at `position` of the copy as it stands became `inserted` bytes.
  struct Edit {
    std::size_t position = 0;
    std::size_t removed = 0;
    std::size_t inserted = 0;
  };

  // Records edits made together, ascending by position in the copy before any of them;
  // linear in the edits and the map.
  void apply(const std::vector<Edit>& edits);
  void apply(const Edit& edit) { apply(std::vector<Edit>{edit}); }

  // The original offset of the copy's byte at `offset`. Inserted bytes map onto the
  // bytes they replaced, counted from the first of them.
  std::size_t original(std::size_t offset) const;

 private:
  // From each copy position on (ascending, the first at 0 once anything is recorded),
  // the original offset is the copy offset plus the shift.
  std::vector<std::pair<std::size_t, std::int64_t>> shifts_;
};

}  // namespace corvane::core
