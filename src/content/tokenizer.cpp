#include "content/tokenizer.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

#include "pdf/characters.hpp"
#include "pdf/parser.hpp"

namespace corvane::content {
namespace {

using pdf::is_delimiter;
using pdf::is_end_of_line;
using pdf::is_regular;
using pdf::is_whitespace;

std::size_t skip_comment(std::string_view bytes, std::size_t at) {
  while (at < bytes.size() && !is_end_of_line(bytes[at])) ++at;
  return at;
}

// What a byte is to the content scans, finer than the classes of PDF syntax so that one
// lookup decides where a byte leads. The regular classes come first and the bytes a
// literal string acts on are adjacent, so that either test is one comparison.
enum class ScanClass : std::uint8_t {
  Other,
  HexLetter,
  Digit,
  Point,
  Sign,
  Backslash,  // the last regular class
  OpenParen,
  CloseParen,
  Whitespace,
  Percent,
  Less,
  Greater,
  OpenBracket,
  CloseBracket,
  Slash,
  Brace,
};

constexpr auto SCAN_CLASSES = [] {
  using enum ScanClass;
  std::array<ScanClass, 256> classes{};
  for (std::size_t byte = 0; byte < classes.size(); ++byte) {
    const char c = static_cast<char>(byte);
    if (is_whitespace(c)) {
      classes[byte] = Whitespace;
    } else if (pdf::is_digit(c)) {
      classes[byte] = Digit;
    } else if (pdf::hex_value(c) >= 0) {
      classes[byte] = HexLetter;
    }
  }
  const std::pair<char, ScanClass> singles[] = {
      {'.', Point},        {'+', Sign},    {'-', Sign},  {'\\', Backslash}, {'(', OpenParen},
      {')', CloseParen},   {'%', Percent}, {'<', Less},  {'>', Greater},    {'[', OpenBracket},
      {']', CloseBracket}, {'/', Slash},   {'{', Brace}, {'}', Brace},
  };
  for (const auto& [c, scan_class] : singles) classes[static_cast<unsigned char>(c)] = scan_class;
  return classes;
}();

constexpr ScanClass scan_class_of(char c) { return SCAN_CLASSES[static_cast<unsigned char>(c)]; }

constexpr bool is_regular_class(ScanClass scan_class) { return scan_class <= ScanClass::Backslash; }

constexpr unsigned class_bit(ScanClass scan_class) {
  return 1U << static_cast<unsigned>(scan_class);
}

// The scans end tokens where the readers of PDF syntax do.
static_assert([] {
  for (std::size_t byte = 0; byte < SCAN_CLASSES.size(); ++byte) {
    if (is_regular_class(SCAN_CLASSES[byte]) != is_regular(static_cast<char>(byte))) return false;
  }
  return true;
}());

// The end of the regular run at `at`.
std::size_t skip_regular(std::string_view bytes, std::size_t at) {
  while (at < bytes.size() && is_regular_class(scan_class_of(bytes[at]))) ++at;
  return at;
}

// Position after a literal string starting at `at` (the "("), and whether it closed.
std::pair<std::size_t, bool> skip_literal_string(std::string_view bytes, std::size_t at) {
  std::size_t depth = 1;
  for (++at; at < bytes.size(); ++at) {
    const ScanClass scan_class = scan_class_of(bytes[at]);
    // Most bytes of a string are none of the three.
    if (scan_class < ScanClass::Backslash || scan_class > ScanClass::CloseParen) continue;
    if (scan_class == ScanClass::Backslash) {
      ++at;
    } else if (scan_class == ScanClass::OpenParen) {
      ++depth;
    } else if (--depth == 0) {
      return {at + 1, true};
    }
  }
  return {bytes.size(), false};
}

std::optional<double> parse_decimal(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  double value = 0;
  const auto [end, error] =
      std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

std::string decode_pdf_name(std::string_view body) {
  std::string name;
  name.reserve(body.size());
  for (std::size_t i = 0; i < body.size(); ++i) {
    if (body[i] == '#' && i + 2 < body.size()) {
      std::string_view digits = body.substr(i + 1, 2);
      if (digits.front() == '+') digits.remove_prefix(1);
      unsigned value = 0;
      const auto [end, error] =
          std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
      if (!digits.empty() && error == std::errc() && end == digits.data() + digits.size()) {
        name.push_back(static_cast<char>(value));
        i += 2;
        continue;
      }
    }
    name.push_back(body[i]);
  }
  return name;
}

std::optional<ContentToken> next_content_token(std::string_view bytes, std::size_t position) {
  std::size_t at = position;
  while (at < bytes.size()) {
    if (is_whitespace(bytes[at])) {
      ++at;
    } else if (bytes[at] == '%') {
      at = skip_comment(bytes, at);
    } else {
      break;
    }
  }
  if (at >= bytes.size()) return std::nullopt;
  const std::size_t start = at;
  const char c = bytes[at];
  const auto token = [&](ContentTokenKind kind, std::size_t end, std::string body = {}) {
    return ContentToken{kind, std::move(body), start, end};
  };
  switch (c) {
    case '(':
      return token(ContentTokenKind::Other, skip_literal_string(bytes, at).first);
    case ')':
    case '>':
    case '{':
    case '}':
      return token(ContentTokenKind::Other, at + 1);
    case '<': {
      if (at + 1 < bytes.size() && bytes[at + 1] == '<')
        return token(ContentTokenKind::Other, at + 2);
      const std::size_t close = bytes.find('>', at + 1);
      return token(ContentTokenKind::Other,
                   close == std::string_view::npos ? bytes.size() : close + 1);
    }
    case '[':
      return token(ContentTokenKind::OpenArray, at + 1);
    case ']':
      return token(ContentTokenKind::CloseArray, at + 1);
    case '/': {
      const std::size_t end = skip_regular(bytes, at + 1);
      return token(ContentTokenKind::Name, end,
                   decode_pdf_name(bytes.substr(at + 1, end - at - 1)));
    }
    default: {
      const std::size_t end = skip_regular(bytes, at);
      return token(ContentTokenKind::Bare, end, std::string(bytes.substr(at, end - at)));
    }
  }
}

bool is_pdfa2_inline_filter(std::string_view name) {
  static constexpr std::array<std::string_view, 12> ALLOWED = {"ASCIIHexDecode",
                                                               "ASCII85Decode",
                                                               "FlateDecode",
                                                               "RunLengthDecode",
                                                               "CCITTFaxDecode",
                                                               "DCTDecode",
                                                               "AHx",
                                                               "A85",
                                                               "Fl",
                                                               "RL",
                                                               "CCF",
                                                               "DCT"};
  for (const std::string_view allowed : ALLOWED) {
    if (name == allowed) return true;
  }
  return false;
}

namespace {

void check_filter_name(std::string_view name, InlineImage& image) {
  if (name == "LZW" || name == "LZWDecode") image.has_lzw = true;
  if (!is_pdfa2_inline_filter(name)) image.has_invalid_pdfa2_filter = true;
}

// The end of the image data that starts at `from`: after the first "EI" with white space
// or a delimiter before it and white space, a delimiter or the end of the data after it.
std::size_t inline_image_end(std::string_view bytes, std::size_t from) {
  for (std::size_t at = bytes.find("EI", from); at != std::string_view::npos;
       at = bytes.find("EI", at + 1)) {
    if (at == 0) continue;
    const char before = bytes[at - 1];
    if (!is_whitespace(before) && !is_delimiter(before)) continue;
    if (at + 2 < bytes.size() && is_regular(bytes[at + 2])) continue;
    return at + 2;
  }
  return bytes.size();
}

enum class Pending : std::uint8_t { None, Filter, Interpolate, ColorSpace, Intent };

// Reads the image dictionary after "BI"; returns the end of the "ID" token, or none when
// the data ends first.
std::optional<std::size_t> read_inline_image_dictionary(std::string_view bytes, std::size_t at,
                                                        InlineImage& image) {
  Pending pending = Pending::None;
  std::size_t filter_array_depth = 0;
  while (const auto token = next_content_token(bytes, at)) {
    at = token->end;
    if (filter_array_depth > 0) {
      if (token->kind == ContentTokenKind::Name) check_filter_name(token->bytes, image);
      if (token->kind == ContentTokenKind::OpenArray) ++filter_array_depth;
      if (token->kind == ContentTokenKind::CloseArray) --filter_array_depth;
      if (token->kind == ContentTokenKind::Bare && token->bytes == "ID") return at;
      continue;
    }
    switch (token->kind) {
      case ContentTokenKind::Bare:
        if (token->bytes == "ID") return at;
        if (pending == Pending::Interpolate && token->bytes == "true") image.has_interpolate = true;
        pending = Pending::None;
        break;
      case ContentTokenKind::Name:
        switch (pending) {
          case Pending::Filter:
            check_filter_name(token->bytes, image);
            break;
          case Pending::ColorSpace:
            image.color_space = token->bytes;
            break;
          case Pending::Intent:
            image.rendering_intent = token->bytes;
            break;
          case Pending::Interpolate:
          case Pending::None: {
            const std::string& key = token->bytes;
            if (key == "F" || key == "Filter") {
              pending = Pending::Filter;
            } else if (key == "I" || key == "Interpolate") {
              pending = Pending::Interpolate;
            } else if (key == "CS" || key == "ColorSpace") {
              pending = Pending::ColorSpace;
            } else if (key == "Intent") {
              pending = Pending::Intent;
            } else {
              pending = Pending::None;
            }
            continue;
          }
        }
        pending = Pending::None;
        break;
      case ContentTokenKind::OpenArray:
        if (pending == Pending::Filter) filter_array_depth = 1;
        pending = Pending::None;
        break;
      case ContentTokenKind::CloseArray:
      case ContentTokenKind::Other:
        pending = Pending::None;
        break;
    }
  }
  return std::nullopt;
}

}  // namespace

InlineImageTokenization tokenize_inline_images(std::string_view bytes) {
  InlineImageTokenization result;
  result.ordinary_content = bytes;
  // Content without the two bytes anywhere has no inline image to cut out.
  if (bytes.find("BI") == std::string_view::npos) return result;
  std::string ordinary;
  std::size_t copied = 0;
  std::size_t array_depth = 0;
  std::size_t at = 0;
  while (const auto token = next_content_token(bytes, at)) {
    const std::size_t search_start = at;
    at = token->end;
    if (token->kind == ContentTokenKind::OpenArray) ++array_depth;
    if (token->kind == ContentTokenKind::CloseArray && array_depth > 0) --array_depth;
    if (token->kind != ContentTokenKind::Bare || token->bytes != "BI" || array_depth != 0) continue;
    InlineImage image;
    const std::optional<std::size_t> data_start = read_inline_image_dictionary(bytes, at, image);
    if (!data_start) break;
    const std::size_t end = inline_image_end(bytes, *data_start);
    ordinary.append(bytes.substr(copied, search_start - copied));
    ordinary.append(" BI ");
    copied = end;
    at = end;
    result.images.push_back(std::move(image));
  }
  if (result.images.empty()) return result;
  ordinary.append(bytes.substr(copied));
  auto owned = std::make_shared<const std::string>(std::move(ordinary));
  result.ordinary_content = *owned;
  result.owned = std::move(owned);
  return result;
}

std::string plain_decimal(double value) {
  std::array<char, 512> buffer{};
  const auto [end, error] =
      std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed);
  if (error != std::errc()) return std::to_string(value);
  return std::string(buffer.data(), end);
}

namespace {

// Which containers a reading of the content stands in, checked as the operation decoder
// reads them: arrays and dictionaries close, hold values (no operator), dictionaries hold
// names as keys, each with a value, and nest no deeper than the decoder allows.
class OperandGrammar {
 public:
  bool readable() const { return readable_ && frames_.empty(); }
  void fail() { readable_ = false; }

  // A name, string or number; for a keyword, whether it is true, false or null.
  void value(bool is_value = true) {
    if (!readable_ || frames_.empty()) return;
    Frame& frame = frames_.back();
    if (!is_value || frame == Frame::Key) return fail();
    if (frame == Frame::Value) frame = Frame::Key;
  }
  // Names are the only keys.
  void name() {
    if (!frames_.empty() && frames_.back() == Frame::Key) {
      frames_.back() = Frame::Value;
    } else {
      value();
    }
  }
  void open(bool dictionary) {
    if (!readable_) return;
    if (!frames_.empty()) {
      Frame& frame = frames_.back();
      if (frame == Frame::Key) return fail();
      if (frame == Frame::Value) frame = Frame::Key;
    }
    if (frames_.size() >= pdf::MAX_NESTING_DEPTH) return fail();
    frames_.push_back(dictionary ? Frame::Key : Frame::ArrayOrValue);
  }
  void close(bool dictionary) {
    if (!readable_) return;
    if (frames_.empty() || frames_.back() != (dictionary ? Frame::Key : Frame::ArrayOrValue))
      return fail();
    frames_.pop_back();
  }
  bool in_container() const { return !frames_.empty(); }

 private:
  // ArrayOrValue: in an array; Key and Value: in a dictionary, expecting either.
  enum class Frame : std::uint8_t { ArrayOrValue, Key, Value };
  std::vector<Frame> frames_;
  bool readable_ = true;
};

// The PDF/A-2/3 range of a token that starts as a decimal does, written with an exponent
// or not; `number` says whether the token is a number.
template <bool Record>
void check_decimal_limits(std::string_view text, bool number, ContentSyntax& syntax,
                          std::optional<PdfObjectId> object_id, const std::string* context,
                          syntax::ContentLimitFindings* summary) {
  // Without an exponent, a real below 1.175e-38 but not zero has 38 places before its
  // first digit that is not zero, and one beyond 3.403e38 has 39 digits before the
  // point: shorter ones need not be read.
  if (text.size() <= 38 && (number || text.find_first_of("eE") == std::string_view::npos)) return;
  if (text.find_first_of(".eE") == std::string_view::npos) return;
  const std::optional<double> value = parse_decimal(text);
  if (value && std::isfinite(*value) && *value != 0.0 && std::fabs(*value) < 1.175e-38) {
    syntax.clean = false;
    if constexpr (Record) {
      summary->underflow_reals_pdfa_2.add(
          object_id, {*context, " contains nonzero real value ", plain_decimal(*value),
                      " below the PDF/A-2/3 minimum"});
    }
  }
  // Operands are read as 32-bit floats, which cannot hold a real beyond the PDF/A-2/3
  // maximum; the token as written can. Integers have their own limit.
  if (value && std::isfinite(*value) && std::fabs(*value) > 3.403e38 &&
      text.find('.') != std::string_view::npos) {
    syntax.clean = false;
    if constexpr (Record) {
      summary->out_of_range_reals_pdfa_2.add(
          object_id, {*context, " contains real value ", plain_decimal(*value),
                      " outside the PDF/A-2/3 range"});
    }
  }
}

// The one scan of both: with `Record`, the findings are added to `summary`, else only the
// answer is sought. A content's findings are rare, so the scan that records them runs only
// for content the first found a finding in.
template <bool Record>
ContentSyntax scan_content_syntax(std::string_view bytes, std::optional<PdfObjectId> object_id,
                                  const std::string* context,
                                  syntax::ContentLimitFindings* summary) {
  OperandGrammar grammar;
  ContentSyntax syntax;
  // What closes is counted apart from the grammar, which stops following the containers
  // at the first fault of a reading.
  std::size_t arrays = 0;
  std::size_t dictionaries = 0;
  std::size_t at = 0;
  while (at < bytes.size()) {
    const ScanClass scan_class = scan_class_of(bytes[at]);
    // White space mostly stands alone between tokens: a branch of its own is cheaper
    // than a jump through the table.
    if (scan_class == ScanClass::Whitespace) {
      ++at;
      continue;
    }
    // Numbers and operators, the most tokens, likewise.
    if (is_regular_class(scan_class)) {
      // The classes of the bytes after the first, as bits, and the points, gathered in
      // the pass that finds the end: the loop's one branch is its end.
      const std::size_t start = at;
      unsigned seen = 0;
      std::size_t points = scan_class == ScanClass::Point ? 1 : 0;
      for (++at; at < bytes.size(); ++at) {
        const ScanClass next = scan_class_of(bytes[at]);
        if (!is_regular_class(next)) break;
        seen |= class_bit(next);
        points += next == ScanClass::Point ? 1 : 0;
      }
      const std::string_view text = bytes.substr(start, at - start);
      // The white space that ends most tokens is passed here, saving its lookup.
      if (at < bytes.size() && scan_class_of(bytes[at]) == ScanClass::Whitespace) ++at;
      // A decimal starts with a sign, a digit or a point.
      if (scan_class < ScanClass::Digit || scan_class > ScanClass::Sign) {
        // An operator, or a keyword; in a container only true, false and null are values.
        if (grammar.in_container())
          grammar.value(text == "true" || text == "false" || text == "null");
        continue;
      }
      // A number: a sign, then digits with at most one point among them.
      constexpr unsigned DIGIT = class_bit(ScanClass::Digit);
      constexpr unsigned POINT = class_bit(ScanClass::Point);
      const bool number = (seen & ~(DIGIT | POINT)) == 0 &&
                          (scan_class == ScanClass::Digit || (seen & DIGIT) != 0) && points <= 1;
      if (grammar.in_container()) grammar.value(number);
      check_decimal_limits<Record>(text, number, syntax, object_id, context, summary);
      continue;
    }
    switch (scan_class) {
      case ScanClass::Percent:
        at = skip_comment(bytes, at);
        break;
      case ScanClass::OpenParen: {
        const auto [end, closed] = skip_literal_string(bytes, at);
        if (closed) {
          // Escapes count as written.
          const std::size_t length = end - at - 2;
          if (length > 32767) syntax.clean = false;
          if constexpr (Record) {
            if (length > 65535) {
              summary->overlong_strings.add(
                  object_id, {*context, " contains a literal string longer than 65535 bytes"});
            }
            if (length > 32767) {
              summary->overlong_strings_pdfa_2.add(
                  object_id, {*context, " contains a literal string longer than 32767 bytes"});
            }
          }
          grammar.value();
        } else {
          syntax.balanced = false;
          grammar.fail();
        }
        at = end;
        break;
      }
      case ScanClass::Less: {
        if (at + 1 < bytes.size() && bytes[at + 1] == '<') {
          ++dictionaries;
          grammar.open(true);
          at += 2;
          break;
        }
        std::size_t significant = 0;
        bool non_hex = false;
        for (++at; at < bytes.size(); ++at) {
          const char h = bytes[at];
          const ScanClass hex_class = scan_class_of(h);
          if (hex_class == ScanClass::Greater) break;
          // NUL is white space elsewhere but a non-hexadecimal byte here.
          if (hex_class == ScanClass::Whitespace && h != '\0') continue;
          ++significant;
          if (hex_class != ScanClass::Digit && hex_class != ScanClass::HexLetter) non_hex = true;
        }
        if (non_hex) {
          if constexpr (Record) summary->has_non_hex_character = true;
          syntax.clean = false;
        }
        if (significant % 2 != 0) {
          if constexpr (Record) summary->has_odd_hex_string = true;
          syntax.clean = false;
        }
        if (at < bytes.size()) {
          ++at;
          grammar.value();
        } else {
          syntax.balanced = false;
          grammar.fail();
        }
        break;
      }
      case ScanClass::Greater:
        if (at + 1 < bytes.size() && bytes[at + 1] == '>') {
          if (dictionaries == 0) {
            syntax.balanced = false;
          } else {
            --dictionaries;
          }
          grammar.close(true);
          at += 2;
        } else {
          grammar.fail();
          ++at;
        }
        break;
      case ScanClass::OpenBracket:
        ++arrays;
        grammar.open(false);
        ++at;
        break;
      case ScanClass::CloseBracket:
        if (arrays == 0) {
          syntax.balanced = false;
        } else {
          --arrays;
        }
        grammar.close(false);
        ++at;
        break;
      case ScanClass::Slash: {
        const std::size_t end = skip_regular(bytes, at + 1);
        // Decoding only shortens a name.
        if (end - at - 1 > 127) {
          const std::size_t length = decode_pdf_name(bytes.substr(at + 1, end - at - 1)).size();
          if (length > 127) {
            syntax.clean = false;
            if constexpr (Record) {
              summary->overlong_names.add(object_id,
                                          {*context, " contains a name of ", std::to_string(length),
                                           " bytes, exceeding the 127-byte limit"});
            }
          }
        }
        grammar.name();
        at = end;
        break;
      }
      case ScanClass::CloseParen:
      case ScanClass::Brace:
        // ")", "{" and "}" end every reading.
        grammar.fail();
        ++at;
        break;
      // Read above.
      case ScanClass::Whitespace:
      case ScanClass::Other:
      case ScanClass::HexLetter:
      case ScanClass::Digit:
      case ScanClass::Point:
      case ScanClass::Sign:
      case ScanClass::Backslash:
        break;
    }
  }
  syntax.balanced = syntax.balanced && arrays == 0 && dictionaries == 0;
  syntax.readable = grammar.readable();
  return syntax;
}

}  // namespace

ContentSyntax inspect_content_syntax(std::string_view bytes) {
  return scan_content_syntax<false>(bytes, std::nullopt, nullptr, nullptr);
}

ContentSyntax inspect_content_syntax_limits(std::string_view bytes,
                                            std::optional<PdfObjectId> object_id,
                                            const std::string& context,
                                            syntax::ContentLimitFindings& summary) {
  return scan_content_syntax<true>(bytes, object_id, &context, &summary);
}

void record_operand_limit_finding(const OperandLimitFinding& finding,
                                  std::optional<PdfObjectId> object_id, const std::string& context,
                                  syntax::ContentLimitFindings& summary) {
  switch (finding.kind) {
    case OperandLimitFinding::Kind::Integer:
      summary.out_of_range_integers.add(
          object_id, {context, " contains integer value ", std::to_string(finding.integer),
                      " outside the PDF/A range"});
      return;
    case OperandLimitFinding::Kind::Real:
      summary.out_of_range_reals.add(object_id, {context, " contains real value ",
                                                 plain_decimal(static_cast<double>(finding.real)),
                                                 " outside the PDF/A-1 range"});
      return;
    case OperandLimitFinding::Kind::String: {
      const std::string text =
          context + " contains a string of " + std::to_string(finding.integer) + " bytes";
      if (finding.integer > 65535) summary.overlong_strings.add({text, object_id});
      summary.overlong_strings_pdfa_2.add({text, object_id});
      return;
    }
  }
}

void collect_content_object_limit_findings(const pdf::PdfObject& operand,
                                           std::optional<PdfObjectId> object_id,
                                           const std::string& context,
                                           syntax::ContentLimitFindings& summary) {
  for_each_operand_limit_finding(operand, [&](const OperandLimitFinding& finding) {
    record_operand_limit_finding(finding, object_id, context, summary);
  });
}

void append_shown_bytes(const pdf::PdfObject& operand, std::string& shown) {
  if (const pdf::PdfString* string = operand.string()) {
    shown += string->bytes;
  } else if (const pdf::PdfArray* array = operand.array()) {
    for (const pdf::PdfObject& element : *array) append_shown_bytes(element, shown);
  }
}

bool is_standard_rendering_intent(std::string_view name) {
  return name == "Perceptual" || name == "Saturation" || name == "RelativeColorimetric" ||
         name == "AbsoluteColorimetric";
}

}  // namespace corvane::content
