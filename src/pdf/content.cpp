#include "pdf/content.hpp"

#include "pdf/error.hpp"
#include "pdf/parser.hpp"

namespace corvane::pdf {

void for_each_content_operation(std::string_view bytes,
                                const std::function<void(ContentOperation&)>& on_operation) {
  // One operation is filled and handed over again and again, so that its operand list
  // keeps its storage from one operator to the next (unless a caller takes it).
  ContentOperation operation;
  std::vector<PdfObject>& operands = operation.operands;
  // Lenient about hexadecimal strings: their bytes are checked elsewhere, and one
  // stray character should not cost the whole stream.
  ObjectParser parser(bytes, 0, false, false);
  while (true) {
    Token token = parser.take();
    switch (token.kind) {
      case TokenKind::End:
        return;
      case TokenKind::Keyword:
        if (token.keyword == "true" || token.keyword == "false" || token.keyword == "null") {
          operands.push_back(parser.parse_object(std::move(token)));
        } else {
          operation.operator_name.assign(token.keyword);
          on_operation(operation);
          operands.clear();
        }
        break;
      case TokenKind::BraceOpen:
      case TokenKind::BraceClose:
        throw Error(ErrorKind::Malformed,
                    "brace in content at offset " + std::to_string(token.start), token.start);
      default:
        operands.push_back(parser.parse_object(std::move(token)));
    }
  }
}

std::vector<ContentOperation> parse_content(std::string_view bytes) {
  std::vector<ContentOperation> operations;
  for_each_content_operation(
      bytes, [&](ContentOperation& operation) { operations.push_back(std::move(operation)); });
  return operations;
}

}  // namespace corvane::pdf
