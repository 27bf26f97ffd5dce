#pragma once

#include <cstddef>
#include <string>

#include "core/offset_map.hpp"

namespace corvane::syntax {

// Byte repairs of a copy of the input, each fixing one deviation that the reader's
// strict mode refuses and that the syntax rules report anyway. Each returns whether
// it changed a byte; none fails, and one that finds nothing to do leaves the copy as
// it was. Those that move bytes record their edits in `offsets` when one is given.

// Drops bytes before "%PDF-", mends a damaged major version digit, and ends the
// version line right after the version.
bool repair_header_syntax(std::string& bytes, core::OffsetMap* offsets = nullptr);

// Lowers cross-reference offsets and the startxref value by `header_offset`, the
// garbage that preceded the header before it was dropped.
bool repair_offsets_for_header(std::string& bytes, std::size_t header_offset,
                               core::OffsetMap* offsets = nullptr);

// Points a startxref that lands on whitespace before "xref" at the keyword itself.
bool repair_startxref_whitespace(std::string& bytes);

// Makes the final section's entries 20 bytes long where a space before a one-byte
// EOL is missing.
bool repair_xref_entry_eols(std::string& bytes, core::OffsetMap* offsets = nullptr);

// Blank lines after "xref", whitespace before subsection headers and separators other
// than one space, along the Prev chain; lengths are kept.
bool repair_xref_syntax(std::string& bytes);

// Rewrites in-use entries whose offset misses the object's header line.
bool repair_xref_offsets(std::string& bytes);

// Replaces bytes of hexadecimal strings that are neither digits nor whitespace.
bool repair_hex_strings(std::string& bytes);

}  // namespace corvane::syntax
