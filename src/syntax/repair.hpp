#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/offset_map.hpp"

namespace corvane::syntax {

struct RawScanIndex;

// The input under repair. It is copied only when a repair first changes a byte, so an
// input that needs none is never held twice.
class RepairBuffer {
 public:
  explicit RepairBuffer(std::string_view input) : input_(input) {}

  // The current bytes: the input, or the copy once there is one. An edit may move the
  // copy, so take the view again after each one.
  std::string_view view() const { return copy_ ? std::string_view(*copy_) : input_; }
  // The copy, made on first use; every change goes through it.
  std::string& edit() {
    if (!copy_) copy_.emplace(input_);
    return *copy_;
  }
  bool copied() const { return copy_.has_value(); }
  // The copy, or none when no byte was ever changed.
  std::optional<std::string> take() && { return std::move(copy_); }

 private:
  std::string_view input_;
  std::optional<std::string> copy_;
};

// Byte repairs of the input, each fixing one deviation that the reader's strict mode
// refuses and that the syntax rules report anyway. Each returns whether it changed a
// byte; none fails, and one that finds nothing to do writes nothing. Those that move
// bytes record their edits in `offsets` when one is given.

// Drops bytes before "%PDF-", mends a damaged major version digit, and ends the
// version line right after the version.
bool repair_header_syntax(RepairBuffer& bytes, core::OffsetMap* offsets = nullptr);

// Lowers cross-reference offsets and the startxref value by `header_offset`, the
// garbage that preceded the header before it was dropped.
bool repair_offsets_for_header(RepairBuffer& bytes, std::size_t header_offset,
                               core::OffsetMap* offsets = nullptr);

// Points a startxref that lands on whitespace before "xref" at the keyword itself.
bool repair_startxref_whitespace(RepairBuffer& bytes);

// Makes the final section's entries 20 bytes long where a space before a one-byte
// EOL is missing.
bool repair_xref_entry_eols(RepairBuffer& bytes, core::OffsetMap* offsets = nullptr);

// Blank lines after "xref", whitespace before subsection headers and separators other
// than one space, along the Prev chain; lengths are kept.
bool repair_xref_syntax(RepairBuffer& bytes);

// Rewrites in-use entries whose offset misses the object's header line. `scanned`, an
// index of the input's objects, is used instead of indexing them again while no repair
// has changed a byte and it finds what this repair's own indexing would.
bool repair_xref_offsets(RepairBuffer& bytes, const RawScanIndex* scanned = nullptr);

// Replaces bytes of hexadecimal strings that are neither digits nor whitespace.
bool repair_hex_strings(RepairBuffer& bytes);

}  // namespace corvane::syntax
