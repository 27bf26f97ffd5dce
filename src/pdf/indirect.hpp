#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pdf/object.hpp"
#include "pdf/object_table.hpp"
#include "pdf/parser.hpp"

namespace corvane::pdf {

struct IndirectObject {
  PdfObjectId id;
  PdfObject object;
  std::size_t end = 0;  // just past "endobj", or past the value when it is missing
};

// Bounds for reading objects out of damaged data, where every attempt must stay cheap.
struct ScanBounds {
  // The header and value must end before this offset (stream data may run past it).
  std::size_t value_end = std::string_view::npos;
  // Sorted offsets of every "endstream" in the input, searched instead of the bytes.
  const std::vector<std::size_t>* endstream_offsets = nullptr;
};

// Reads "n g obj" at `offset` and the object after it. Strict mode requires the header
// to start exactly at `offset`; lenient mode skips whitespace first and reads an empty
// object as null. A stream's data is delimited by a direct `Length` when that ends at
// the "endstream" keyword, otherwise by the keyword itself. Throws Error (Malformed).
IndirectObject read_indirect_object(std::string_view bytes, std::size_t offset, bool strict,
                                    const ScanBounds& bounds = {});

// The members of one object stream, decoded once and read by index.
class ObjectStreamReader {
 public:
  // Decodes the stream (through `objects` for indirect filter values) and reads its
  // header of object numbers and offsets. Throws Error.
  ObjectStreamReader(const PdfStream& stream, const ObjectTable& objects, std::uint64_t limit,
                     bool strict);
  // The parser reads the reader's own data.
  ObjectStreamReader(const ObjectStreamReader&) = delete;
  ObjectStreamReader& operator=(const ObjectStreamReader&) = delete;

  std::size_t size() const { return members_.size(); }
  std::uint32_t number(std::size_t index) const { return members_.at(index).first; }
  // Throws Error (Malformed) when the member cannot be read.
  PdfObject object(std::size_t index);

 private:
  std::string data_;
  std::vector<std::pair<std::uint32_t, std::size_t>> members_;  // number, offset in data_
  // One parser reads every member, so that its storage for containers is made once per
  // stream rather than once per member.
  ObjectParser parser_;
};

}  // namespace corvane::pdf
