/*
 * Reads indirect objects out of raw file bytes, and reads the members of object streams.
 * read_indirect_object lexes the "n g obj" header and parses the value inside a view cut at
 * bounds.value_end. When a dictionary value is followed by "stream", read_stream finds the data by
 * Length or by the next "endstream", and parsing then resumes over the full bytes to find
 * "endobj". ObjectStreamReader decodes its stream once in the constructor and records each
 * member's number and offset from the header before First; object() moves its one parser to the
 * offset asked for. Failures throw Error (Malformed), through fail when an offset is known.
 */
#include "pdf/indirect.hpp"

#include <algorithm>
#include <limits>
#include <optional>

#include "pdf/error.hpp"
#include "pdf/filters.hpp"
#include "pdf/parser.hpp"

namespace corvane::pdf {
namespace {

// The offset is both appended to the message and carried in the Error itself.
[[noreturn]] void fail(std::size_t offset, const std::string& message) {
  throw Error(ErrorKind::Malformed, message + " at offset " + std::to_string(offset), offset);
}

// The keyword must also be followed by the end of the bytes or by a character is_regular rejects,
// so "endstreamx" does not count as "endstream".
bool starts_keyword(std::string_view bytes, std::size_t position, std::string_view keyword) {
  return bytes.substr(position).starts_with(keyword) &&
         (position + keyword.size() == bytes.size() ||
          !is_regular(bytes[position + keyword.size()]));
}

// Reads the stream data after the "stream" keyword ending at `keyword_end`; returns the
// stream and the position just past "endstream".
std::pair<PdfStream, std::size_t> read_stream(std::string_view bytes, std::size_t keyword_end,
                                              PdfDictionary dictionary, bool strict,
                                              const std::vector<std::size_t>* endstream_offsets) {
  std::size_t start = keyword_end;
  if (!strict) {
    while (start < bytes.size() && (bytes[start] == ' ' || bytes[start] == '\t')) ++start;
  }
  // CRLF takes two bytes and LF one. A lone CR counts only in lenient mode, and strict mode fails
  // when none is there. With none in lenient mode, the data starts right after the keyword and its
  // blanks.
  if (start < bytes.size() && bytes[start] == '\r' && start + 1 < bytes.size() &&
      bytes[start + 1] == '\n') {
    start += 2;
  } else if (start < bytes.size() && bytes[start] == '\n') {
    start += 1;
  } else if (!strict && start < bytes.size() && bytes[start] == '\r') {
    start += 1;
  } else if (strict) {
    fail(keyword_end, "stream keyword not followed by an end of line");
  }

  const PdfObject* length = dictionary.get("Length");
  // Length is checked against the bytes left rather than start + Length against the size, so a
  // huge Length cannot overflow. With 100 bytes and start 40, a Length of 60 is accepted and 61
  // falls through to the keyword search.
  if (length != nullptr && length->integer() != nullptr && *length->integer() >= 0 &&
      static_cast<std::uint64_t>(*length->integer()) <= bytes.size() - start) {
    const std::size_t end = start + static_cast<std::size_t>(*length->integer());
    std::size_t after = end;
    while (after < bytes.size() && is_whitespace(bytes[after])) ++after;
    // Length is used only when whitespace and then "endstream" follow where it ends. Otherwise the
    // search below decides. 9 is the keyword's length.
    if (starts_keyword(bytes, after, "endstream")) {
      return {PdfStream(std::move(dictionary), bytes.substr(start, end - start), start), after + 9};
    }
  }
  // No usable Length: the data runs to the keyword, without the end of line before it.
  std::size_t keyword = std::string_view::npos;
  if (endstream_offsets != nullptr) {
    // Binary search gives the first recorded keyword at or after the data's start, without
    // scanning the bytes.
    const auto it = std::lower_bound(endstream_offsets->begin(), endstream_offsets->end(), start);
    if (it != endstream_offsets->end()) keyword = *it;
  } else {
    keyword = bytes.find("endstream", start);
  }
  if (keyword == std::string_view::npos) fail(start, "stream without endstream");
  std::size_t end = keyword;
  // One LF and then one CR are dropped, so "abc\r\nendstream", "abc\nendstream" and
  // "abc\rendstream" all give "abc".
  if (end > start && bytes[end - 1] == '\n') --end;
  if (end > start && bytes[end - 1] == '\r') --end;
  return {PdfStream(std::move(dictionary), bytes.substr(start, end - start), start), keyword + 9};
}

}  // namespace

IndirectObject read_indirect_object(std::string_view bytes, std::size_t offset, bool strict,
                                    const ScanBounds& bounds) {
  if (offset >= bytes.size()) fail(offset, "offset past the end of the file");
  const std::string_view head = bytes.substr(0, bounds.value_end);
  Lexer lexer(head, offset, strict);
  if (!strict) lexer.skip_whitespace();
  // Strict mode skips no whitespace, so the header's first digit must sit at the offset itself.
  if (strict && !(bytes[offset] >= '0' && bytes[offset] <= '9')) fail(offset, "no object header");
  const Token number = lexer.next();
  const Token generation = lexer.next();
  const Token keyword = lexer.next();
  // The ranges are checked here so that the casts into PdfObjectId below cannot truncate.
  if (number.kind != TokenKind::Integer || number.integer < 0 ||
      number.integer > std::numeric_limits<std::uint32_t>::max() ||
      generation.kind != TokenKind::Integer || generation.integer < 0 ||
      generation.integer > std::numeric_limits<std::uint16_t>::max() ||
      keyword.kind != TokenKind::Keyword || keyword.keyword != "obj") {
    fail(offset, "no object header");
  }

  IndirectObject result;
  result.id = PdfObjectId{static_cast<std::uint32_t>(number.integer),
                          static_cast<std::uint16_t>(generation.integer)};
  ObjectParser parser(head, lexer.position(), strict);
  Token first = parser.take();
  // Lenient mode reads "n g obj endobj" as a null object ending past "endobj".
  if (!strict && first.kind == TokenKind::Keyword && first.keyword == "endobj") {
    result.end = first.end;
    return result;
  }
  result.object = parser.parse_object(std::move(first));

  // What follows the value only matters when it is "stream" or "endobj"; anything
  // unreadable there belongs to the next object, not to this one.
  const auto next_keyword = [&parser]() -> std::optional<Token> {
    try {
      const Token& next = parser.peek();
      if (next.kind == TokenKind::Keyword) return next;
    } catch (const Error&) {
    }
    return std::nullopt;
  };
  // Only a dictionary followed by "stream" becomes a stream; any other value stays as parsed.
  auto next = next_keyword();
  if (next && next->keyword == "stream" && result.object.dictionary() != nullptr) {
    auto dictionary = std::move(*result.object.dictionary());
    auto [stream, end] =
        read_stream(bytes, next->end, std::move(dictionary), strict, bounds.endstream_offsets);
    result.object = PdfObject(std::move(stream));
    // The value had to end inside the head; what follows the data reads from the bytes.
    parser = ObjectParser(bytes, end, strict);
    // Peeked again so that an "endobj" after "endstream" can set the end below.
    next = next_keyword();
  }
  result.end = parser.position();
  if (next && next->keyword == "endobj") result.end = next->end;
  return result;
}

// parser_ is built over data_, which is declared first and so is initialized before it.
ObjectStreamReader::ObjectStreamReader(const PdfStream& stream, const ObjectTable& objects,
                                       std::uint64_t limit, bool strict)
    : data_(decode_stream(stream, objects, limit)), parser_(data_, 0, strict) {
  const PdfObject* count = stream.dictionary().get("N");
  const PdfObject* first = stream.dictionary().get("First");
  // N and First must be non-negative integers, and First may not lie past the decoded data.
  if (count == nullptr || count->integer() == nullptr || *count->integer() < 0 ||
      first == nullptr || first->integer() == nullptr || *first->integer() < 0 ||
      static_cast<std::uint64_t>(*first->integer()) > data_.size()) {
    throw Error::malformed("object stream without a usable N or First");
  }
  const auto first_offset = static_cast<std::size_t>(*first->integer());
  // Each pair takes at least four bytes ("n o "), so N cannot honestly exceed this.
  const auto declared = static_cast<std::uint64_t>(*count->integer());
  // With First at 10, at most 6 members may be declared. A larger N is refused before it can size
  // the reserve below.
  if (declared > first_offset / 2 + 1)
    throw Error::malformed("object stream declares more members than it holds");
  Lexer lexer(std::string_view(data_).substr(0, first_offset), 0, strict);
  members_.reserve(static_cast<std::size_t>(declared));
  for (std::uint64_t i = 0; i < declared; ++i) {
    const Token number = lexer.next();
    const Token offset = lexer.next();
    // Offsets count from First and must stay inside the data: with 100 bytes and First 20, offsets
    // up to 80 pass. Lenient mode keeps the pairs read before a bad one, so size() may be below N.
    if (number.kind != TokenKind::Integer || offset.kind != TokenKind::Integer ||
        number.integer < 0 || number.integer > std::numeric_limits<std::uint32_t>::max() ||
        offset.integer < 0 ||
        static_cast<std::uint64_t>(offset.integer) > data_.size() - first_offset) {
      if (strict) throw Error::malformed("malformed object stream header");
      break;
    }
    members_.emplace_back(static_cast<std::uint32_t>(number.integer),
                          first_offset + static_cast<std::size_t>(offset.integer));
  }
}

PdfObject ObjectStreamReader::object(std::size_t index) {
  // at() throws std::out_of_range, not Error, for an index past size().
  parser_.set_position(members_.at(index).second);
  return parser_.parse_object();
}

}  // namespace corvane::pdf
