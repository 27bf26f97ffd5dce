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

// Inline property lists hold a few keys; a longer dictionary goes to the object parser,
// whose check for repeated keys does not grow with the square of their number.
constexpr std::size_t MAX_SMALL_DICTIONARY_KEYS = 16;
// Text arrays hold a few dozen strings and adjustments; a longer array goes to the object
// parser, which keeps a very long one of integers packed.
constexpr std::size_t MAX_SMALL_ARRAY_ELEMENTS = 1024;

// Reads a number, a boolean or null into `value`, as the object parser reads them; false,
// with `value` untouched, for an operator. Every operation reads one token that is not an
// operand, so this stays in its loop.
[[gnu::always_inline]] inline bool read_plain_value(std::string_view text, pdf::Token& number,
                                                    PdfObject& value) {
  if (may_be_number(text.front())) {
    if (const std::optional<std::int64_t> integer = short_integer(text)) {
      value = PdfObject(*integer);
      return true;
    }
    if (!pdf::read_number(text, number)) return false;
    if (number.kind == pdf::TokenKind::Integer) {
      value = PdfObject(number.integer);
    } else {
      value = PdfObject(number.real);
    }
    return true;
  }
  if (text == "true" || text == "false") {
    value = PdfObject(text == "true");
    return true;
  }
  if (text != "null") return false;
  value = PdfObject();
  return true;
}

// Where the reader keeps spare objects of `kind` for reuse; none for kinds that own no
// storage.
std::optional<std::size_t> spare_index(pdf::ObjectKind kind) {
  switch (kind) {
    case pdf::ObjectKind::Name:
      return 0;
    case pdf::ObjectKind::String:
      return 1;
    case pdf::ObjectKind::Array:
      return 2;
    case pdf::ObjectKind::Dictionary:
      return 3;
    default:
      return std::nullopt;
  }
}

// The same for an operand given up, kept only when the reader could have read it itself:
// a long array or dictionary from the object parser is released as before.
std::optional<std::size_t> spare_index(const PdfObject& operand) {
  if (const pdf::PdfArray* array = operand.array();
      array != nullptr && array->size() > MAX_SMALL_ARRAY_ELEMENTS)
    return std::nullopt;
  if (const pdf::PdfDictionary* dictionary = operand.dictionary();
      dictionary != nullptr && dictionary->size() > MAX_SMALL_DICTIONARY_KEYS)
    return std::nullopt;
  return spare_index(operand.kind());
}

PdfObject empty_object(pdf::ObjectKind kind) {
  switch (kind) {
    case pdf::ObjectKind::Name:
      return pdf::PdfName{};
    case pdf::ObjectKind::String:
      return pdf::PdfString{};
    case pdf::ObjectKind::Array:
      return pdf::PdfArray{};
    default:
      return pdf::PdfDictionary{};
  }
}

[[gnu::always_inline]] inline std::size_t skip_whitespace_and_comments(std::string_view bytes,
                                                                       std::size_t at) {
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
  return at;
}

[[gnu::always_inline]] inline std::size_t regular_end(std::string_view bytes, std::size_t at) {
  while (at < bytes.size() && pdf::is_regular(bytes[at])) ++at;
  return at;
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
    at = skip_whitespace_and_comments(bytes, at);
    at_ = at;
    if (at >= bytes.size()) return nullptr;
    switch (bytes[at]) {
      case '/': {
        const std::size_t end = regular_end(bytes, at + 1);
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
      case '[':
        at = read_container(at);
        break;
      case ')':
      case '>':
      case ']':
      case '{':
      case '}':
        throw pdf::Error(pdf::ErrorKind::Malformed, "unreadable content", at);
      default: {
        const std::size_t start = at;
        at = regular_end(bytes, at);
        const std::string_view text = bytes.substr(start, at - start);
        if (PdfObject value; read_plain_value(text, number_, value)) {
          next_operand() = std::move(value);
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

// Reads the array or dictionary at `at`: a small one of plain values itself, any other as
// the object parser reads it.
std::size_t ContentReader::read_container(std::size_t at) {
  const std::optional<std::size_t> end =
      bytes_[at] == '[' ? read_small_array(at) : read_small_dictionary(at);
  if (end) return *end;
  pdf::ObjectParser parser(bytes_, at, false, false);
  next_operand() = parser.parse_object();
  return parser.position();
}

// Reads an array of at most MAX_SMALL_ARRAY_ELEMENTS names, strings, numbers, booleans or
// nulls, and returns where it ends; anything else (a nested array or dictionary, a fault)
// is left to the object parser.
std::optional<std::size_t> ContentReader::read_small_array(std::size_t open) {
  const std::string_view bytes = bytes_;
  std::size_t at = open + 1;
  std::size_t used = 0;
  while (true) {
    at = skip_whitespace_and_comments(bytes, at);
    if (at < bytes.size() && bytes[at] == ']') break;
    if (used == MAX_SMALL_ARRAY_ELEMENTS) return std::nullopt;
    if (used == elements_.size()) elements_.emplace_back();
    if (!read_small_value(at, elements_[used++])) return std::nullopt;
  }
  elements_.erase(elements_.begin() + static_cast<std::ptrdiff_t>(used), elements_.end());
  next_array().swap_items(elements_);
  return at + 1;
}

// Reads a dictionary of at most MAX_SMALL_DICTIONARY_KEYS distinct keys whose values are
// names, strings, numbers, booleans or null, and returns where it ends; anything else
// (a nested array or dictionary, a repeated key, a fault) is left to the object parser,
// so the two never read a dictionary differently.
std::optional<std::size_t> ContentReader::read_small_dictionary(std::size_t open) {
  const std::string_view bytes = bytes_;
  std::size_t at = open + 2;
  std::size_t used = 0;
  while (true) {
    at = skip_whitespace_and_comments(bytes, at);
    if (at + 1 < bytes.size() && bytes[at] == '>' && bytes[at + 1] == '>') break;
    if (at >= bytes.size() || bytes[at] != '/' || used == MAX_SMALL_DICTIONARY_KEYS)
      return std::nullopt;
    const std::size_t key_end = regular_end(bytes, at + 1);
    key_.clear();
    pdf::decode_name(bytes.substr(at + 1, key_end - at - 1), key_);
    for (std::size_t index = 0; index < used; ++index) {
      if (entries_[index].key.view() == key_) return std::nullopt;
    }
    if (used == entries_.size()) entries_.emplace_back();
    pdf::DictionaryEntry& entry = entries_[used++];
    if (entry.key.view() != key_) entry.key = pdf::DictionaryKey(key_);
    at = skip_whitespace_and_comments(bytes, key_end);
    if (!read_small_value(at, entry.value)) return std::nullopt;
  }
  entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(used), entries_.end());
  next_dictionary().swap_entries(entries_);
  return at + 2;
}

// Reads the value at `at` into `value`, reusing the storage of a name or string it held,
// and moves `at` past it; false for anything else. (A position returned with a flag beside
// it would be stored and loaded again on every value.)
bool ContentReader::read_small_value(std::size_t& at, PdfObject& value) {
  const std::string_view bytes = bytes_;
  if (at >= bytes.size()) return false;
  const char first = bytes[at];
  if (first == '/') {
    if (value.name() == nullptr) value = take_spare(pdf::ObjectKind::Name);
    pdf::PdfName& name = *value.own_name();
    name.bytes.clear();
    const std::size_t end = regular_end(bytes, at + 1);
    pdf::decode_name(bytes.substr(at + 1, end - at - 1), name.bytes);
    at = end;
    return true;
  }
  const bool literal = first == '(';
  if (literal || (first == '<' && (at + 1 >= bytes.size() || bytes[at + 1] != '<'))) {
    if (value.string() == nullptr) value = take_spare(pdf::ObjectKind::String);
    pdf::PdfString& string = *value.string();
    string.bytes.clear();
    string.hex = !literal;
    at = literal ? pdf::read_literal_string(bytes, at, string.bytes)
                 : pdf::read_hex_string(bytes, at, false, string.bytes);
    return true;
  }
  if (!pdf::is_regular(first)) return false;
  const std::size_t end = regular_end(bytes, at);
  PdfObject plain;
  if (!read_plain_value(bytes.substr(at, end - at), number_, plain)) return false;
  give_up(value);
  value = std::move(plain);
  at = end;
  return true;
}

void ContentReader::give_up(PdfObject& value) {
  if (const std::optional<std::size_t> spare = spare_index(value))
    spares_[*spare].push_back(std::move(value));
}

PdfObject ContentReader::take_spare(pdf::ObjectKind kind) {
  std::vector<PdfObject>& spares = spares_[*spare_index(kind)];
  if (spares.empty()) return empty_object(kind);
  PdfObject spare = std::move(spares.back());
  spares.pop_back();
  return spare;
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
  give_up(operand);
  return operand;
}

PdfObject& ContentReader::next_operand_of(pdf::ObjectKind kind) {
  if (count_ < operands_.size() && operands_[count_].kind() == kind) return operands_[count_++];
  PdfObject& operand = next_operand();
  operand = take_spare(kind);
  return operand;
}

pdf::PdfDictionary& ContentReader::next_dictionary() {
  return *next_operand_of(pdf::ObjectKind::Dictionary).dictionary();
}

pdf::PdfArray& ContentReader::next_array() {
  return *next_operand_of(pdf::ObjectKind::Array).array();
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
