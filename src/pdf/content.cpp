#include "pdf/content.hpp"

#include "pdf/error.hpp"
#include "pdf/parser.hpp"

namespace corvane::pdf {
namespace {

[[noreturn]] void fail(std::size_t offset, const std::string& message) {
  throw Error(ErrorKind::Malformed, message + " at offset " + std::to_string(offset), offset);
}

bool ends_token(std::string_view bytes, std::size_t position) {
  return position >= bytes.size() || !is_regular(bytes[position]);
}

// Reads the image after "BI" and returns the position after its "EI".
std::size_t read_inline_image(ObjectParser& parser, std::string_view bytes, InlineImage& image) {
  std::vector<DictionaryEntry> entries;
  while (true) {
    Token key = parser.take();
    if (key.kind == TokenKind::Keyword && key.keyword == "ID") break;
    if (key.kind != TokenKind::Name) fail(key.start, "inline image key is not a name");
    entries.push_back(DictionaryEntry{std::move(key.bytes), parser.parse_object()});
  }
  image.dictionary = PdfDictionary::from_entries(std::move(entries));

  // One whitespace byte separates "ID" from the data.
  std::size_t start = parser.position();
  if (start < bytes.size() && is_whitespace(bytes[start])) ++start;

  // A declared length is trusted when "EI" follows it; otherwise the data ends at the
  // first "EI" that stands alone between whitespace and a delimiter or the end.
  const PdfObject* length = image.dictionary.get("L");
  if (length == nullptr) length = image.dictionary.get("Length");
  if (length != nullptr && length->integer() != nullptr && *length->integer() >= 0 &&
      static_cast<std::uint64_t>(*length->integer()) <= bytes.size() - start) {
    const std::size_t end = start + static_cast<std::size_t>(*length->integer());
    std::size_t after = end;
    while (after < bytes.size() && is_whitespace(bytes[after])) ++after;
    if (bytes.substr(after).starts_with("EI") && ends_token(bytes, after + 2)) {
      image.data.assign(bytes.substr(start, end - start));
      return after + 2;
    }
  }
  for (std::size_t at = bytes.find("EI", start); at != std::string_view::npos;
       at = bytes.find("EI", at + 1)) {
    const bool separated_before = at == start || (at > start && is_whitespace(bytes[at - 1]));
    if (separated_before && ends_token(bytes, at + 2)) {
      const std::size_t end = at > start ? at - 1 : start;
      image.data.assign(bytes.substr(start, end - start));
      return at + 2;
    }
  }
  fail(start, "inline image without EI");
}

}  // namespace

std::vector<ContentOperation> parse_content(std::string_view bytes) {
  std::vector<ContentOperation> operations;
  std::vector<PdfObject> operands;
  // Lenient about hexadecimal strings: their bytes are checked elsewhere, and one
  // stray character should not cost the whole stream.
  ObjectParser parser(bytes, 0, false, false);
  while (true) {
    Token token = parser.take();
    switch (token.kind) {
      case TokenKind::End:
        return operations;
      case TokenKind::Keyword:
        if (token.keyword == "true" || token.keyword == "false" || token.keyword == "null") {
          operands.push_back(parser.parse_object(std::move(token)));
        } else if (token.keyword == "BI") {
          ContentOperation operation{"BI", {}, InlineImage{}};
          parser.set_position(read_inline_image(parser, bytes, *operation.inline_image));
          operations.push_back(std::move(operation));
          operands.clear();
        } else {
          operations.push_back(
              ContentOperation{std::string(token.keyword), std::move(operands), std::nullopt});
          operands.clear();
        }
        break;
      case TokenKind::BraceOpen:
      case TokenKind::BraceClose:
        fail(token.start, "brace in content");
      default:
        operands.push_back(parser.parse_object(std::move(token)));
    }
  }
}

}  // namespace corvane::pdf
