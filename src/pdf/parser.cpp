#include "pdf/parser.hpp"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <limits>
#include <utility>

#include "pdf/characters.hpp"
#include "pdf/error.hpp"

namespace corvane::pdf {
namespace {

[[noreturn]] void fail(std::size_t offset, const std::string& message) {
  throw Error(ErrorKind::Malformed, message + " at offset " + std::to_string(offset), offset);
}

float to_float(double value) {
  if (std::isnan(value)) return std::numeric_limits<float>::quiet_NaN();
  if (value > std::numeric_limits<float>::max()) return std::numeric_limits<float>::infinity();
  if (value < -std::numeric_limits<float>::max()) return -std::numeric_limits<float>::infinity();
  return static_cast<float>(value);
}

// Reals are mostly written with a few digits and a point ("-250", "0.5", "612.0"). While
// the digits as an integer stay within 2^53 and there are at most 19 of them, both they and
// the power of ten they are divided by are exact in a double and their one correctly rounded
// quotient is the value the general reader gives, at a fraction of its cost.
constexpr std::uint64_t MAX_EXACT_MANTISSA = std::uint64_t{1} << 53;
// Digits no 64-bit integer overflows on, for reals and for integers (with a sign).
constexpr std::size_t MAX_REAL_DIGITS = 19;
constexpr std::size_t MAX_INTEGER_DIGITS = 18;

// The float the correctly rounded double `mantissa / 10^fraction_digits` narrows to, for
// a mantissa of at most 2^53 and at most MAX_REAL_DIGITS fraction digits. Multiplying by the
// nearest double to 10^-fraction_digits is cheaper than dividing and lands within a few units of
// the double's last place of the quotient: both narrow to the same float unless a float's
// rounding midpoint lies that close, and only then the quotient is divided out exactly.
float short_real(std::uint64_t mantissa, std::size_t fraction_digits) {
  static constexpr double POWERS_OF_TEN[MAX_REAL_DIGITS + 1] = {
      1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,
      1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19};
  static constexpr double INVERSE_POWERS_OF_TEN[MAX_REAL_DIGITS + 1] = {
      1e-0,  1e-1,  1e-2,  1e-3,  1e-4,  1e-5,  1e-6,  1e-7,  1e-8,  1e-9,
      1e-10, 1e-11, 1e-12, 1e-13, 1e-14, 1e-15, 1e-16, 1e-17, 1e-18, 1e-19};
  const auto digits = static_cast<double>(mantissa);
  const double product = digits * INVERSE_POWERS_OF_TEN[fraction_digits];
  // A double has 29 bits beyond a float's 24; a float midpoint has them 100...0. The
  // product's error is at most 7 units of the last place, across a change of exponent.
  constexpr std::uint64_t BEYOND_FLOAT = (std::uint64_t{1} << 29) - 1;
  constexpr std::uint64_t MIDPOINT = std::uint64_t{1} << 28;
  constexpr std::uint64_t MARGIN = 16;
  const std::uint64_t beyond = std::bit_cast<std::uint64_t>(product) & BEYOND_FLOAT;
  if (beyond + MARGIN - MIDPOINT <= 2 * MARGIN)
    return static_cast<float>(digits / POWERS_OF_TEN[fraction_digits]);
  return static_cast<float>(product);
}

std::int64_t signed_magnitude(std::uint64_t magnitude, bool negative) {
  return negative ? static_cast<std::int64_t>(0 - magnitude) : static_cast<std::int64_t>(magnitude);
}

}  // namespace

bool read_number(std::string_view text, Token& token) {
  std::size_t i = 0;
  const bool negative = !text.empty() && text[0] == '-';
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) ++i;
  // One pass checks the syntax and reads the digits of a short number.
  std::uint64_t mantissa = 0;
  std::size_t digits = 0;
  std::size_t point = std::string_view::npos;
  for (std::size_t j = i; j < text.size(); ++j) {
    const char c = text[j];
    if (is_digit(c)) {
      if (digits < MAX_REAL_DIGITS) mantissa = mantissa * 10 + static_cast<std::uint64_t>(c - '0');
      ++digits;
    } else if (c == '.' && point == std::string_view::npos) {
      point = j;
    } else {
      return false;
    }
  }
  if (digits == 0) return false;

  const std::string_view unsigned_part = text.substr(i);
  if (point == std::string_view::npos) {
    token.kind = TokenKind::Integer;
    if (digits <= MAX_INTEGER_DIGITS) {
      token.integer = signed_magnitude(mantissa, negative);
      return true;
    }
    std::uint64_t magnitude = 0;
    const auto [end, status] = std::from_chars(
        unsigned_part.data(), unsigned_part.data() + unsigned_part.size(), magnitude);
    const std::uint64_t bound = negative ? std::uint64_t{1} << 63 : (std::uint64_t{1} << 63) - 1;
    // An integer too large for 64 bits is still an integer, and an out-of-range one: it
    // saturates, so that range checks see it as written rather than as a real.
    if (status == std::errc::result_out_of_range || magnitude > bound) magnitude = bound;
    token.integer = signed_magnitude(magnitude, negative);
    return true;
  }
  token.kind = TokenKind::Real;
  if (digits <= MAX_REAL_DIGITS && mantissa <= MAX_EXACT_MANTISSA) {
    const float value = short_real(mantissa, text.size() - point - 1);
    token.real = negative ? -value : value;
    return true;
  }
  double value = 0;
  const auto [end, status] =
      std::from_chars(unsigned_part.data(), unsigned_part.data() + unsigned_part.size(), value);
  if (status == std::errc::result_out_of_range) {
    // A first significant digit before the point means at least 1, so the range was
    // exceeded upwards and the value saturates; otherwise it underflowed to zero.
    const std::size_t significant = unsigned_part.find_first_of("123456789");
    value = significant < unsigned_part.find('.') ? HUGE_VAL : 0.0;
  }
  token.real = to_float(negative ? -value : value);
  return true;
}

namespace {

// A byte that a literal string does not read as itself: the parentheses that nest and
// close it, the escape, and CR, which reads as an end of line.
constexpr bool is_literal_string_special(char c) {
  return c == '(' || c == ')' || c == '\\' || c == '\r';
}

// An integer a packed array can hold.
bool packable(const PdfObject& value) {
  const std::int64_t* integer = value.integer();
  return integer != nullptr && *integer >= std::numeric_limits<std::int32_t>::min() &&
         *integer <= std::numeric_limits<std::int32_t>::max();
}

}  // namespace

void Lexer::skip_whitespace() {
  while (position_ < bytes_.size()) {
    const char c = bytes_[position_];
    if (is_whitespace(c)) {
      ++position_;
    } else if (c == '%') {
      while (position_ < bytes_.size() && bytes_[position_] != '\n' && bytes_[position_] != '\r') {
        ++position_;
      }
    } else {
      break;
    }
  }
}

Token Lexer::next() {
  skip_whitespace();
  Token token;
  token.start = position_;
  if (position_ >= bytes_.size()) {
    token.end = position_;
    return token;
  }
  const char c = bytes_[position_];
  switch (c) {
    case '/':
      read_name(token);
      break;
    case '(':
      token.kind = TokenKind::String;
      position_ = read_literal_string(bytes_, position_, token.bytes);
      break;
    case '<':
      if (position_ + 1 < bytes_.size() && bytes_[position_ + 1] == '<') {
        token.kind = TokenKind::DictionaryOpen;
        position_ += 2;
      } else {
        token.kind = TokenKind::String;
        token.hex = true;
        position_ = read_hex_string(bytes_, position_, strict_, token.bytes);
      }
      break;
    case '>':
      if (position_ + 1 < bytes_.size() && bytes_[position_ + 1] == '>') {
        token.kind = TokenKind::DictionaryClose;
        position_ += 2;
        break;
      }
      fail(position_, "unexpected '>'");
    case '[':
      token.kind = TokenKind::ArrayOpen;
      ++position_;
      break;
    case ']':
      token.kind = TokenKind::ArrayClose;
      ++position_;
      break;
    case '{':
      token.kind = TokenKind::BraceOpen;
      ++position_;
      break;
    case '}':
      token.kind = TokenKind::BraceClose;
      ++position_;
      break;
    case ')':
      fail(position_, "unexpected ')'");
    default:
      read_regular(token);
      break;
  }
  token.end = position_;
  return token;
}

void decode_name(std::string_view body, std::string& out) {
  out.reserve(out.size() + body.size());
  for (std::size_t i = 0; i < body.size(); ++i) {
    if (body[i] == '#' && i + 2 < body.size()) {
      const int high = hex_value(body[i + 1]);
      const int low = hex_value(body[i + 2]);
      if (high >= 0 && low >= 0) {
        out.push_back(static_cast<char>(high * 16 + low));
        i += 2;
        continue;
      }
    }
    out.push_back(body[i]);
  }
}

std::size_t read_literal_string(std::string_view bytes, std::size_t open, std::string& out) {
  std::size_t position = open + 1;
  std::size_t depth = 1;
  while (position < bytes.size()) {
    // Bytes that read as themselves go over a run at a time, not one push at a time.
    std::size_t plain = position;
    while (plain < bytes.size() && !is_literal_string_special(bytes[plain])) ++plain;
    out.append(bytes.data() + position, plain - position);
    position = plain;
    if (position == bytes.size()) break;
    const char c = bytes[position++];
    if (c == '(') {
      ++depth;
    } else if (c == ')') {
      if (--depth == 0) return position;
    } else if (c == '\r') {
      // An end of line inside a string reads as one LF, whatever the file used.
      if (position < bytes.size() && bytes[position] == '\n') ++position;
      out.push_back('\n');
      continue;
    } else if (c == '\\') {
      if (position >= bytes.size()) break;
      const char e = bytes[position++];
      switch (e) {
        case 'n':
          out.push_back('\n');
          break;
        case 'r':
          out.push_back('\r');
          break;
        case 't':
          out.push_back('\t');
          break;
        case 'b':
          out.push_back('\b');
          break;
        case 'f':
          out.push_back('\f');
          break;
        case '\r':
          if (position < bytes.size() && bytes[position] == '\n') ++position;
          break;
        case '\n':
          break;
        default:
          if (e >= '0' && e <= '7') {
            int value = e - '0';
            for (int k = 0; k < 2 && position < bytes.size() && bytes[position] >= '0' &&
                            bytes[position] <= '7';
                 ++k) {
              value = value * 8 + (bytes[position++] - '0');
            }
            out.push_back(static_cast<char>(value & 0xFF));
          } else {
            // "\(", "\)", "\\" and unknown escapes alike: the byte itself.
            out.push_back(e);
          }
      }
      continue;
    }
    out.push_back(c);  // "(" or the ")" of a nested pair
  }
  fail(open, "unterminated literal string");
}

std::size_t read_hex_string(std::string_view bytes, std::size_t open, bool strict,
                            std::string& out) {
  std::size_t position = open + 1;
  int high = -1;
  while (position < bytes.size()) {
    const char c = bytes[position++];
    if (c == '>') {
      if (high >= 0) out.push_back(static_cast<char>(high * 16));
      return position;
    }
    if (is_whitespace(c)) continue;
    const int value = hex_value(c);
    if (value < 0) {
      if (strict) fail(position - 1, "non-hexadecimal byte in hexadecimal string");
      continue;
    }
    if (high < 0) {
      high = value;
    } else {
      out.push_back(static_cast<char>(high * 16 + value));
      high = -1;
    }
  }
  fail(open, "unterminated hexadecimal string");
}

void Lexer::read_name(Token& token) {
  token.kind = TokenKind::Name;
  ++position_;
  const std::size_t start = position_;
  while (position_ < bytes_.size() && is_regular(bytes_[position_])) ++position_;
  decode_name(bytes_.substr(start, position_ - start), token.bytes);
}

void Lexer::read_regular(Token& token) {
  const std::size_t start = position_;
  while (position_ < bytes_.size() && is_regular(bytes_[position_])) ++position_;
  const std::string_view text = bytes_.substr(start, position_ - start);
  if (!read_number(text, token)) {
    token.kind = TokenKind::Keyword;
    token.keyword = text;
  }
}

const Token& ObjectParser::peek_at(std::size_t index) {
  while (lookahead_count_ <= index) lookahead_[lookahead_count_++] = lexer_.next();
  return lookahead_[index];
}

const Token& ObjectParser::peek() { return peek_at(0); }

Token ObjectParser::take() {
  Token token;
  if (lookahead_count_ > 0) {
    token = std::move(lookahead_[0]);
    if (lookahead_count_ == 2) lookahead_[0] = std::move(lookahead_[1]);
    --lookahead_count_;
  } else {
    token = lexer_.next();
  }
  taken_end_ = token.end;
  return token;
}

std::size_t ObjectParser::position() const { return taken_end_; }

void ObjectParser::set_position(std::size_t position) {
  lookahead_count_ = 0;
  lexer_.set_position(position);
  taken_end_ = position;
  counted_until_ = 0;
}

PdfObject ObjectParser::parse_object() { return parse_object(take()); }

PdfObject ObjectParser::parse_object(Token first) {
  // What a read that failed left behind belongs to no container.
  items_.clear();
  entries_.clear();
  return parse_value(std::move(first), 0);
}

PdfObject ObjectParser::parse_value(Token first, std::size_t depth) {
  switch (first.kind) {
    case TokenKind::Integer: {
      if (references_ && first.integer >= 0 &&
          first.integer <= std::numeric_limits<std::uint32_t>::max()) {
        const Token& generation = peek_at(0);
        if (generation.kind == TokenKind::Integer && generation.integer >= 0 &&
            generation.integer <= std::numeric_limits<std::uint16_t>::max()) {
          const Token& keyword = peek_at(1);
          if (keyword.kind == TokenKind::Keyword && keyword.keyword == "R") {
            const auto generation_value = static_cast<std::uint16_t>(generation.integer);
            take();
            take();
            return PdfObject(
                PdfObjectId{static_cast<std::uint32_t>(first.integer), generation_value});
          }
        }
      }
      return PdfObject(first.integer);
    }
    case TokenKind::Real:
      return PdfObject(first.real);
    case TokenKind::Name:
      return PdfObject(PdfName{std::move(first.bytes)});
    case TokenKind::String:
      return PdfObject(PdfString{std::move(first.bytes), first.hex});
    case TokenKind::ArrayOpen:
      return parse_array(first.start, depth + 1);
    case TokenKind::DictionaryOpen:
      return parse_dictionary(first.start, depth + 1);
    case TokenKind::Keyword:
      if (first.keyword == "null") return PdfObject();
      if (first.keyword == "true") return PdfObject(true);
      if (first.keyword == "false") return PdfObject(false);
      fail(first.start, "unexpected keyword '" + std::string(first.keyword.substr(0, 32)) + "'");
    case TokenKind::End:
      fail(first.start, "unexpected end of data");
    default:
      fail(first.start, "unexpected token");
  }
}

std::size_t ObjectParser::count_ahead() {
  if (taken_end_ < counted_until_) return 0;
  Lexer lexer = lexer_;
  lexer.set_position(taken_end_);
  std::size_t count = 0;
  std::size_t nesting = 0;
  try {
    for (Token token = lexer.next(); token.kind != TokenKind::End; token = lexer.next()) {
      if (token.kind == TokenKind::ArrayClose || token.kind == TokenKind::DictionaryClose) {
        if (nesting == 0) break;
        --nesting;
      } else if (nesting > 0) {
        if (token.kind == TokenKind::ArrayOpen || token.kind == TokenKind::DictionaryOpen) {
          ++nesting;
        }
      } else if (token.kind == TokenKind::ArrayOpen || token.kind == TokenKind::DictionaryOpen) {
        ++nesting;
        ++count;
      } else if (token.kind == TokenKind::Keyword && token.keyword == "R" && count > 0) {
        --count;  // "n g R": three tokens, one value
      } else {
        ++count;
      }
    }
  } catch (const Error&) {
    // The value is malformed further on; reading it reports that.
  }
  counted_until_ = lexer.position();
  return count;
}

PdfObject ObjectParser::parse_array(std::size_t start, std::size_t depth) {
  if (depth > MAX_NESTING_DEPTH) fail(start, "arrays and dictionaries nest too deeply");
  // This array's values are the items past `base`; a nested one reads past them and
  // takes its own back before this one reads on.
  const std::size_t base = items_.size();
  // A huge array moves to storage of its own, sized once by counting ahead, so that the
  // shared storage never grows to its size: kept as objects, or packed when its first
  // values are all packable integers, and unpacked should a later value not be one.
  std::vector<PdfObject> own;
  std::vector<std::int32_t> packed;
  while (true) {
    if (items_.size() - base == COUNT_AHEAD_FROM) {
      const std::size_t total = COUNT_AHEAD_FROM + count_ahead();
      const std::span<PdfObject> read = std::span(items_).subspan(base);
      if (std::all_of(read.begin(), read.end(), packable)) {
        packed.reserve(total);
        for (const PdfObject& item : read)
          packed.push_back(static_cast<std::int32_t>(*item.integer()));
      } else {
        own.reserve(total);
        std::move(read.begin(), read.end(), std::back_inserter(own));
      }
      items_.resize(base);
    }
    Token token = take();
    if (token.kind == TokenKind::ArrayClose) break;
    if (token.kind == TokenKind::End) fail(start, "unterminated array");
    PdfObject value = parse_value(std::move(token), depth);
    if (!packed.empty()) {
      if (packable(value)) {
        packed.push_back(static_cast<std::int32_t>(*value.integer()));
        continue;
      }
      own.reserve(packed.capacity());
      own.assign(packed.begin(), packed.end());
      packed = {};
    }
    (own.empty() ? items_ : own).push_back(std::move(value));
  }
  if (!packed.empty()) return PdfObject(PdfArray::packed(std::move(packed)));
  if (!own.empty()) return PdfObject(PdfArray(std::move(own)));
  PdfObject array = PdfObject::array_of(std::span(items_).subspan(base));
  items_.resize(base);
  return array;
}

PdfObject ObjectParser::parse_dictionary(std::size_t start, std::size_t depth) {
  if (depth > MAX_NESTING_DEPTH) fail(start, "arrays and dictionaries nest too deeply");
  // As in parse_array: this dictionary's entries are the ones past `base`, and a huge
  // one moves to storage of its own.
  const std::size_t base = entries_.size();
  std::vector<DictionaryEntry> own;
  while (true) {
    if (entries_.size() - base == COUNT_AHEAD_FROM) {
      // Keys and values alike are counted.
      own.reserve(COUNT_AHEAD_FROM + count_ahead() / 2);
      std::move(entries_.begin() + static_cast<std::ptrdiff_t>(base), entries_.end(),
                std::back_inserter(own));
      entries_.resize(base);
    }
    Token key = take();
    if (key.kind == TokenKind::DictionaryClose) break;
    if (key.kind == TokenKind::End) fail(start, "unterminated dictionary");
    if (key.kind != TokenKind::Name) fail(key.start, "dictionary key is not a name");
    Token value = take();
    if (value.kind == TokenKind::DictionaryClose)
      fail(value.start, "dictionary key without a value");
    PdfObject parsed = parse_value(std::move(value), depth);
    (own.empty() ? entries_ : own)
        .push_back(DictionaryEntry{std::move(key.bytes), std::move(parsed)});
  }
  if (!own.empty()) return PdfObject(PdfDictionary::from_entries(std::move(own)));
  PdfObject dictionary = PdfObject::dictionary_of(std::span(entries_).subspan(base));
  entries_.resize(base);
  return dictionary;
}

}  // namespace corvane::pdf
