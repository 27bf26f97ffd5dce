#include "content/reader.hpp"

#include "pdf/characters.hpp"
#include "pdf/error.hpp"

namespace corvane::content {

using pdf::PdfObject;

const ReadOperation* ContentReader::next() {
  try {
    return read_next();
  } catch (const pdf::Error&) {
    at_ = bytes_.size();
    return nullptr;
  }
}

const ReadOperation* ContentReader::read_next() {
  count_ = 0;
  const std::string_view bytes = bytes_;
  while (true) {
    while (at_ < bytes.size()) {
      const char c = bytes[at_];
      if (pdf::is_whitespace(c)) {
        ++at_;
      } else if (c == '%') {
        while (at_ < bytes.size() && !pdf::is_end_of_line(bytes[at_])) ++at_;
      } else {
        break;
      }
    }
    if (at_ >= bytes.size()) return nullptr;
    switch (bytes[at_]) {
      case '/': {
        std::size_t end = at_ + 1;
        while (end < bytes.size() && pdf::is_regular(bytes[end])) ++end;
        pdf::decode_name(bytes.substr(at_ + 1, end - at_ - 1), next_name().bytes);
        at_ = end;
        break;
      }
      case '(':
        at_ = pdf::read_literal_string(bytes, at_, next_string(false).bytes);
        break;
      case '<':
        if (at_ + 1 >= bytes.size() || bytes[at_ + 1] != '<') {
          at_ = pdf::read_hex_string(bytes, at_, false, next_string(true).bytes);
          break;
        }
        [[fallthrough]];
      case '[': {
        pdf::ObjectParser parser(bytes, at_, false, false);
        next_operand() = parser.parse_object();
        at_ = parser.position();
        break;
      }
      case ')':
      case '>':
      case ']':
      case '{':
      case '}':
        throw pdf::Error(pdf::ErrorKind::Malformed, "unreadable content", at_);
      default: {
        const std::size_t start = at_;
        while (at_ < bytes.size() && pdf::is_regular(bytes[at_])) ++at_;
        const std::string_view text = bytes.substr(start, at_ - start);
        if (pdf::read_number(text, number_)) {
          if (number_.kind == pdf::TokenKind::Integer) {
            next_operand() = PdfObject(number_.integer);
          } else {
            next_operand() = PdfObject(number_.real);
          }
        } else if (text == "true" || text == "false") {
          next_operand() = PdfObject(text == "true");
        } else if (text == "null") {
          next_operand() = PdfObject();
        } else {
          operation_.operator_name = text == "d0" || text == "d1" ? "n" : text;
          operation_.known = pdf_1_4_operator(operation_.operator_name);
          operation_.operands = {operands_.data(), count_};
          return &operation_;
        }
      }
    }
  }
}

PdfObject& ContentReader::next_operand() {
  if (count_ == operands_.size()) operands_.emplace_back();
  return operands_[count_++];
}

pdf::PdfName& ContentReader::next_name() {
  PdfObject& operand = next_operand();
  if (operand.name() == nullptr) operand = PdfObject(pdf::PdfName{});
  pdf::PdfName& name = *operand.name();
  name.bytes.clear();
  return name;
}

pdf::PdfString& ContentReader::next_string(bool hex) {
  PdfObject& operand = next_operand();
  if (operand.string() == nullptr) operand = PdfObject(pdf::PdfString{});
  pdf::PdfString& string = *operand.string();
  string.bytes.clear();
  string.hex = hex;
  return string;
}

}  // namespace corvane::content
