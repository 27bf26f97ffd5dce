#pragma once

// The lexical side of content streams: tokens with their byte spans, inline images cut
// out of the operator stream, the balance test, and the syntax and operand limits of
// PDF/A. It trusts nothing in the bytes; every scan stops at the end of the data.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "content/summary.hpp"
#include "pdf/object.hpp"

namespace corvane::content {

enum class ContentTokenKind : std::uint8_t { Name, Bare, OpenArray, CloseArray, Other };

// One token; `bytes` holds the decoded name body for Name and the run for Bare.
struct ContentToken {
  ContentTokenKind kind = ContentTokenKind::Other;
  std::string bytes;
  std::size_t start = 0;
  std::size_t end = 0;
};

// The next token at or after `position`, past white space and comments.
std::optional<ContentToken> next_content_token(std::string_view bytes, std::size_t position);

// A name body with its "#xx" escapes decoded.
std::string decode_pdf_name(std::string_view body);

// What is kept of one inline image.
struct InlineImage {
  std::optional<std::string> color_space;
  std::optional<std::string> rendering_intent;
  bool has_lzw = false;
  bool has_invalid_pdfa2_filter = false;
  bool has_interpolate = false;
};

// The images in content order and the content with each image replaced by " BI ".
// `ordinary_content` views `input` when there was no image, else `owned`.
struct InlineImageTokenization {
  std::vector<InlineImage> images;
  std::string_view ordinary_content;
  std::shared_ptr<const std::string> owned;
};

InlineImageTokenization tokenize_inline_images(std::string_view bytes);
bool is_pdfa2_inline_filter(std::string_view name);

// String, hexadecimal string, name and real-number findings of the raw bytes; whether
// strings and hexadecimal strings end and arrays and dictionaries close; and whether the
// operation decoder can read them: arrays and dictionaries close and hold values, strings
// end, and no brace, ")" or lone ">" appears. Content that does not balance is read
// neither for findings nor to run; content the decoder cannot read is not run, so the
// answer comes before anything runs, and its findings are of every byte. What does not
// balance cannot be read either.
struct ContentSyntax {
  bool balanced = true;
  bool readable = true;
  // No finding came of it: scanning the same bytes again adds nothing.
  bool clean = true;
};
// The answer alone, with nothing recorded.
ContentSyntax inspect_content_syntax(std::string_view bytes);
// The answer, with the findings added to `summary`.
ContentSyntax inspect_content_syntax_limits(std::string_view bytes,
                                            std::optional<PdfObjectId> object_id,
                                            const std::string& context,
                                            syntax::ContentLimitFindings& summary);

// A value in an operand outside the PDF/A limits, before the place it is reported at
// is known.
struct OperandLimitFinding {
  enum class Kind : std::uint8_t { Integer, Real, String };
  Kind kind = Kind::Integer;
  // The integer, or the string's length.
  std::int64_t integer = 0;
  float real = 0;
};

// The limit findings of one decoded operand, arrays and dictionaries included, in order.
// The recursion follows the operand's own nesting, which its parser bounded. Defined here
// to be inlined: every operation's operands are asked.
template <class Found>
void for_each_operand_limit_finding(const pdf::PdfObject& operand, const Found& found) {
  using enum OperandLimitFinding::Kind;
  if (const std::int64_t* integer = operand.integer()) {
    if (*integer < std::numeric_limits<std::int32_t>::min() ||
        *integer > std::numeric_limits<std::int32_t>::max()) {
      found({Integer, *integer, 0});
    }
  } else if (const float* real = operand.real()) {
    if (!std::isfinite(*real) || std::fabs(*real) > 32767.0F) found({Real, 0, *real});
  } else if (const pdf::PdfString* string = operand.string()) {
    // A string's length is bounded by the decoded stream that holds it.
    const auto length = static_cast<std::int64_t>(string->bytes.size());
    if (length > 32767) found({String, length, 0});
  } else if (const pdf::PdfArray* array = operand.array()) {
    for (const pdf::PdfObject& element : *array) for_each_operand_limit_finding(element, found);
  } else if (const pdf::PdfDictionary* dictionary = operand.dictionary()) {
    for (const pdf::DictionaryEntry& entry : dictionary->entries()) {
      for_each_operand_limit_finding(entry.value, found);
    }
  }
}

void record_operand_limit_finding(const OperandLimitFinding& finding,
                                  std::optional<PdfObjectId> object_id, const std::string& context,
                                  syntax::ContentLimitFindings& summary);
void collect_content_object_limit_findings(const pdf::PdfObject& operand,
                                           std::optional<PdfObjectId> object_id,
                                           const std::string& context,
                                           syntax::ContentLimitFindings& summary);

// The bytes a text-showing operand shows: a string's, or an array's strings in order.
void append_shown_bytes(const pdf::PdfObject& operand, std::string& shown);

// The operators the interpreter acts on; every other one is Other.
enum class ContentOperator : std::uint8_t {
  Other,
  SaveState,                         // q
  RestoreState,                      // Q
  BeginMarkedContent,                // BMC
  BeginMarkedContentWithProperties,  // BDC
  MarkedContentPoint,                // DP
  EndMarkedContent,                  // EMC
  StrokeColorSpace,                  // CS
  FillColorSpace,                    // cs
  StrokeGray,                        // G
  FillGray,                          // g
  StrokeRgb,                         // RG
  FillRgb,                           // rg
  StrokeCmyk,                        // K
  FillCmyk,                          // k
  StrokeColor,                       // SCN
  FillColor,                         // scn
  RenderingIntent,                   // ri
  ExtGState,                         // gs
  Font,                              // Tf
  RenderingMode,                     // Tr
  ShowText,                          // Tj, TJ, ', "
  PaintXObject,                      // Do
  PaintShading,                      // sh
  InlineImage,                       // BI
  Fill,                              // f, F, f*
  Stroke,                            // S, s
  FillAndStroke,                     // B, B*, b, b*
};

// An operator's bytes and length in one number, for a switch.
constexpr std::uint32_t content_operator_key(std::string_view name) {
  std::uint32_t key = static_cast<std::uint32_t>(name.size()) << 24;
  for (std::size_t index = 0; index < name.size(); ++index)
    key |= static_cast<std::uint32_t>(static_cast<unsigned char>(name[index])) << (16 - 8 * index);
  return key;
}

// What an operator is to the interpreter; none when PDF 1.4 does not define it. Defined
// here to be inlined into the reader, which asks for every operation.
[[gnu::always_inline]] constexpr std::optional<ContentOperator> pdf_1_4_operator(
    std::string_view name) {
  using enum ContentOperator;
  if (name.empty() || name.size() > 3) return std::nullopt;
  switch (content_operator_key(name)) {
    case content_operator_key("q"):
      return SaveState;
    case content_operator_key("Q"):
      return RestoreState;
    case content_operator_key("BMC"):
      return BeginMarkedContent;
    case content_operator_key("BDC"):
      return BeginMarkedContentWithProperties;
    case content_operator_key("DP"):
      return MarkedContentPoint;
    case content_operator_key("EMC"):
      return EndMarkedContent;
    case content_operator_key("CS"):
      return StrokeColorSpace;
    case content_operator_key("cs"):
      return FillColorSpace;
    case content_operator_key("G"):
      return StrokeGray;
    case content_operator_key("g"):
      return FillGray;
    case content_operator_key("RG"):
      return StrokeRgb;
    case content_operator_key("rg"):
      return FillRgb;
    case content_operator_key("K"):
      return StrokeCmyk;
    case content_operator_key("k"):
      return FillCmyk;
    case content_operator_key("SCN"):
      return StrokeColor;
    case content_operator_key("scn"):
      return FillColor;
    case content_operator_key("ri"):
      return RenderingIntent;
    case content_operator_key("gs"):
      return ExtGState;
    case content_operator_key("Tf"):
      return Font;
    case content_operator_key("Tr"):
      return RenderingMode;
    case content_operator_key("\""):
    case content_operator_key("'"):
    case content_operator_key("TJ"):
    case content_operator_key("Tj"):
      return ShowText;
    case content_operator_key("Do"):
      return PaintXObject;
    case content_operator_key("sh"):
      return PaintShading;
    case content_operator_key("BI"):
      return InlineImage;
    case content_operator_key("F"):
    case content_operator_key("f"):
    case content_operator_key("f*"):
      return Fill;
    case content_operator_key("S"):
    case content_operator_key("s"):
      return Stroke;
    case content_operator_key("B"):
    case content_operator_key("B*"):
    case content_operator_key("b"):
    case content_operator_key("b*"):
      return FillAndStroke;
    case content_operator_key("BT"):
    case content_operator_key("BX"):
    case content_operator_key("EI"):
    case content_operator_key("ET"):
    case content_operator_key("EX"):
    case content_operator_key("ID"):
    case content_operator_key("J"):
    case content_operator_key("M"):
    case content_operator_key("MP"):
    case content_operator_key("SC"):
    case content_operator_key("T*"):
    case content_operator_key("TD"):
    case content_operator_key("TL"):
    case content_operator_key("Tc"):
    case content_operator_key("Td"):
    case content_operator_key("Tm"):
    case content_operator_key("Ts"):
    case content_operator_key("Tw"):
    case content_operator_key("Tz"):
    case content_operator_key("W"):
    case content_operator_key("W*"):
    case content_operator_key("c"):
    case content_operator_key("cm"):
    case content_operator_key("d"):
    case content_operator_key("d0"):
    case content_operator_key("d1"):
    case content_operator_key("h"):
    case content_operator_key("i"):
    case content_operator_key("j"):
    case content_operator_key("l"):
    case content_operator_key("m"):
    case content_operator_key("n"):
    case content_operator_key("re"):
    case content_operator_key("sc"):
    case content_operator_key("v"):
    case content_operator_key("w"):
    case content_operator_key("y"):
      return Other;
    default:
      return std::nullopt;
  }
}

bool is_standard_rendering_intent(std::string_view name);

// Shortest decimal text that reads back as the same number, without an exponent.
std::string plain_decimal(double value);

}  // namespace corvane::content
