#include "content/reader.hpp"

#include <cstdint>

#include "pdf/characters.hpp"
#include "pdf/error.hpp"

namespace corvane::content {

using pdf::PdfObject;

namespace {

// Most operands are short integers, read here without the general number reader:
// an optional sign and at most 18 digits, which no 64-bit integer overflows.
std::optional<std::int64_t> short_integer(std::string_view text) {
  std::size_t at = 0;
  if (text.front() == '-' || text.front() == '+') at = 1;
  if (at == text.size() || text.size() - at > 18) return std::nullopt;
  std::int64_t value = 0;
  for (; at < text.size(); ++at) {
    if (!pdf::is_digit(text[at])) return std::nullopt;
    value = value * 10 + (text[at] - '0');
  }
  return text.front() == '-' ? -value : value;
}

// A number starts with a sign, a digit or a point; no operator does.
bool may_be_number(char first) {
  return pdf::is_digit(first) || first == '+' || first == '-' || first == '.';
}

}  // namespace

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
  if (displaced_) {
    displaced_findings_.clear();
    displaced_shown_.clear();
    displaced_ = false;
  }
  const std::string_view bytes = bytes_;
  // The position lives in a register while the bytes are walked; it is stored back
  // before anything that may throw.
  std::size_t at = at_;
  while (true) {
    while (at < bytes.size()) {
      const char c = bytes[at];
      if (pdf::is_whitespace(c)) {
        ++at;
      } else if (c == '%') {
        while (at < bytes.size() && !pdf::is_end_of_line(bytes[at])) ++at;
      } else {
        break;
      }
    }
    at_ = at;
    if (at >= bytes.size()) return nullptr;
    switch (bytes[at]) {
      case '/': {
        std::size_t end = at + 1;
        while (end < bytes.size() && pdf::is_regular(bytes[end])) ++end;
        pdf::decode_name(bytes.substr(at + 1, end - at - 1), next_name().bytes);
        at = end;
        break;
      }
      case '(':
        at = pdf::read_literal_string(bytes, at, next_string(false).bytes);
        break;
      case '<':
        if (at + 1 >= bytes.size() || bytes[at + 1] != '<') {
          at = pdf::read_hex_string(bytes, at, false, next_string(true).bytes);
          break;
        }
        [[fallthrough]];
      case '[': {
        pdf::ObjectParser parser(bytes, at, false, false);
        next_operand() = parser.parse_object();
        at = parser.position();
        break;
      }
      case ')':
      case '>':
      case ']':
      case '{':
      case '}':
        throw pdf::Error(pdf::ErrorKind::Malformed, "unreadable content", at);
      default: {
        const std::size_t start = at;
        while (at < bytes.size() && pdf::is_regular(bytes[at])) ++at;
        const std::string_view text = bytes.substr(start, at - start);
        if (may_be_number(text.front())) {
          if (const std::optional<std::int64_t> integer = short_integer(text)) {
            next_operand() = PdfObject(*integer);
            break;
          }
          if (pdf::read_number(text, number_)) {
            if (number_.kind == pdf::TokenKind::Integer) {
              next_operand() = PdfObject(number_.integer);
            } else {
              next_operand() = PdfObject(number_.real);
            }
            break;
          }
        } else if (text == "true" || text == "false") {
          next_operand() = PdfObject(text == "true");
          break;
        } else if (text == "null") {
          next_operand() = PdfObject();
          break;
        }
        at_ = at;
        const bool glyph_metrics =
            text.size() == 2 && text[0] == 'd' && (text[1] == '0' || text[1] == '1');
        operation_.operator_name = glyph_metrics ? "n" : text;
        operation_.known = pdf_1_4_operator(operation_.operator_name);
        operation_.operands = {operands_.data(), count_};
        if (displaced_ || operation_.displaced) {
          operation_.displaced = displaced_;
          operation_.displaced_findings = displaced_findings_;
          operation_.displaced_shown = displaced_shown_;
        }
        return &operation_;
      }
    }
  }
}

PdfObject& ContentReader::next_operand() {
  if (count_ == MAX_KEPT_OPERANDS) {
    // The last kept operand is no longer the last: what it holds for the interpreter is
    // kept, and its slot takes the new one.
    PdfObject& last = operands_[count_ - 1];
    for_each_operand_limit_finding(
        last, [this](OperandLimitFinding finding) { displaced_findings_.push_back(finding); });
    append_shown_bytes(last, displaced_shown_);
    displaced_ = true;
    --count_;
  }
  if (count_ == operands_.size()) operands_.emplace_back();
  PdfObject& operand = operands_[count_++];
  if (operand.name() != nullptr) {
    spare_names_.push_back(std::move(operand));
  } else if (operand.string() != nullptr) {
    spare_strings_.push_back(std::move(operand));
  }
  return operand;
}

PdfObject& ContentReader::next_operand_of(pdf::ObjectKind kind) {
  if (count_ < operands_.size() && operands_[count_].kind() == kind) return operands_[count_++];
  PdfObject& operand = next_operand();
  std::vector<PdfObject>& spares = kind == pdf::ObjectKind::Name ? spare_names_ : spare_strings_;
  if (spares.empty()) {
    operand =
        kind == pdf::ObjectKind::Name ? PdfObject(pdf::PdfName{}) : PdfObject(pdf::PdfString{});
  } else {
    operand = std::move(spares.back());
    spares.pop_back();
  }
  return operand;
}

pdf::PdfName& ContentReader::next_name() {
  pdf::PdfName& name = *next_operand_of(pdf::ObjectKind::Name).own_name();
  name.bytes.clear();
  return name;
}

pdf::PdfString& ContentReader::next_string(bool hex) {
  pdf::PdfString& string = *next_operand_of(pdf::ObjectKind::String).string();
  string.bytes.clear();
  string.hex = hex;
  return string;
}

}  // namespace corvane::content
