#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/limits.hpp"
#include "syntax/raw_value.hpp"

namespace corvane::syntax {

// One cross-reference section as the bytes hold it.
struct Revision {
  std::optional<std::size_t> previous;     // the trailer's Prev
  std::optional<std::size_t> xref_stream;  // the trailer's XRefStm
  // The trailer dictionary; for a cross-reference stream, the stream dictionary.
  std::optional<RawValue> trailer;
  std::size_t offset = 0;
  std::size_t object_count = 0;  // in-use entries
  // Every subsection header has one SPACE between its two numbers.
  bool spacing_compliant = true;
  // "xref" is followed by exactly one EOL and the next line does not start with NUL,
  // TAB, FF or SPACE.
  bool eol_compliant = true;
};

struct SubsectionHeader {
  std::uint64_t count = 0;
  bool single_space = false;  // the numbers are separated by exactly one SPACE
};

// "start count" of a classic table, for a line without its EOL: digits, a run of
// non-digits, digits to the end of the line, with spaces allowed before and after.
// Anything else, or a count past 64 bits, is not a subsection header.
std::optional<SubsectionHeader> parse_subsection_header(std::string_view line);

// The sections reached from the final startxref, in visiting order: the XRefStm
// section of a trailer before its Prev section. Throws PdfError::ReferenceDepth when
// more than `max_xref_revisions` sections are reachable.
std::vector<Revision> inspect_revisions(std::string_view bytes, const core::SafetyLimits& limits);

// The decoded bytes of every string in the trailer's ID array, concatenated.
std::optional<std::string> trailer_id(const RawValue& trailer);

}  // namespace corvane::syntax
