#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "pdf/object.hpp"

namespace corvane::pdf {

enum class XrefType : std::uint8_t { Free, Uncompressed, Compressed };

// One cross-reference entry. Uncompressed: `first` is the byte offset, `second` the
// generation. Compressed: `first` is the object stream's number, `second` the index.
struct XrefRecord {
  std::uint32_t number = 0;
  XrefType type = XrefType::Free;
  std::uint64_t first = 0;
  std::uint64_t second = 0;
};

// The merged cross-reference data of a file.
struct XrefData {
  // In-use entries, one per object number (the newest definition), sorted by number.
  std::vector<XrefRecord> records;
  // The newest section's trailer.
  PdfDictionary trailer;
  bool is_stream = false;
};

// Follows startxref and the Prev chain through classic tables, cross-reference streams
// and hybrid sections (XRefStm). Newer definitions win; a free entry in a newer section
// hides older ones. Repeated offsets end the chain. Throws Error: UnreadableObject when
// startxref or Prev points at neither a table nor a cross-reference stream object,
// Malformed for a damaged table, DecodeLimit from the stream data, TooManyObjects when
// the sections together declare more than `max_objects` objects.
XrefData read_xref(std::string_view bytes, bool strict, std::uint64_t limit,
                   std::uint64_t max_objects);

}  // namespace corvane::pdf
