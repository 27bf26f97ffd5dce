/*
 * Renders PDF values as UTF-8 display text. A text string is decoded by its leading mark: FE FF
 * means UTF-16 big-endian via decode_utf16_lossy, EF BB BF means UTF-8, and anything else is read
 * byte by byte through PDFDocEncoding. object_display_string uses this for strings, recurses into
 * arrays and summarises dictionaries and streams by size. signature maps each byte to the
 * character of the same code.
 */
#include "model/display_text.hpp"

#include <array>
#include <cstdint>
#include <cstdio>

#include "core/text.hpp"
#include "metadata/unicode.hpp"
#include "metadata/xmp_text.hpp"

namespace corvane::model {
namespace {

// PDFDocEncoding where it differs from Latin-1: 0x18 to 0x1F and 0x80 to 0xA0. 0x9F is
// undefined and reads as U+FFFD.
constexpr std::array<char16_t, 8> LOW_ACCENTS = {0x02D8, 0x02C7, 0x02C6, 0x02D9,
                                                  0x02DD, 0x02DB, 0x02DA, 0x02DC};
// Indexed by code - 0x80, so its 33 entries cover 0x80 through 0xA0 inclusive.
constexpr std::array<char16_t, 33> HIGH_PUNCTUATION = {
    0x2022, 0x2020, 0x2021, 0x2026, 0x2014, 0x2013, 0x0192, 0x2044, 0x2039, 0x203A, 0x2212,
    0x2030, 0x201E, 0x201C, 0x201D, 0x2018, 0x2019, 0x201A, 0x2122, 0xFB01, 0xFB02, 0x0141,
    0x0152, 0x0160, 0x0178, 0x017D, 0x0131, 0x0142, 0x0153, 0x0161, 0x017E, 0xFFFD, 0x20AC};

// Any code outside the three tested ranges is returned unchanged; for example 0x41 gives 'A', and
// 0x1A gives LOW_ACCENTS[2].
char32_t pdf_doc_character(std::uint8_t code) {
  if (code >= 0x18 && code <= 0x1F) return LOW_ACCENTS[code - 0x18u];
  if (code == 0x7F) return metadata::REPLACEMENT_CHARACTER;
  if (code >= 0x80 && code <= 0xA0) return HIGH_PUNCTUATION[code - 0x80u];
  // Codes the encoding leaves undefined (0x00 to 0x17, 0xAD) keep their own value.
  return code;
}

// The largest float prints 39 integer digits plus ".000000", so 64 bytes hold any value.
std::string real_text(float value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.6f", static_cast<double>(value));
  std::string text(buffer);
  // Trailing zeros are dropped but one digit after the point is kept: "2.500000" becomes "2.5" and
  // "3.000000" stops at "3.0".
  while (text.size() > 2 && text.back() == '0' && text.compare(text.size() - 2, 2, ".0") != 0) {
    text.pop_back();
  }
  return text;
}

}  // namespace

// This is the Latin-1 to UTF-8 mapping; byte 0xE9 becomes 0xC0 | 3 = C3, then 0x80 | 0x29 = A9.
std::string signature(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  for (const char c : bytes) {
    const auto code = static_cast<std::uint8_t>(c);
    if (code < 0x80) {
      text.push_back(c);
    } else {
      text.push_back(static_cast<char>(0xC0 | (code >> 6)));
      text.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
  }
  return text;
}

std::string decode_display_text_string(std::string_view bytes) {
  if (bytes.size() >= 2 && bytes.substr(0, 2) == "\xFE\xFF") {
    return metadata::decode_utf16_lossy(bytes.substr(2), true);
  }
  if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") {
    return core::utf8_lossy(bytes.substr(3));
  }
  std::string text;
  text.reserve(bytes.size());
  // Without a recognised mark every byte is one PDFDocEncoding character, so any byte sequence
  // yields text.
  for (const char c : bytes) metadata::append_utf8(text, pdf_doc_character(static_cast<std::uint8_t>(c)));
  return text;
}

// Recursion follows the nesting of arrays, which the reader bounds when it parses them.
std::string object_display_string(const pdf::PdfObject& object) {
  switch (object.kind()) {
    case pdf::ObjectKind::Null:
      return "null";
    case pdf::ObjectKind::Boolean:
      return *object.boolean() ? "true" : "false";
    case pdf::ObjectKind::Integer:
      return std::to_string(*object.integer());
    case pdf::ObjectKind::Real:
      return real_text(*object.real());
    case pdf::ObjectKind::Name: {
      std::string text = "/";
      // Name bytes are read as UTF-8, not through PDFDocEncoding, and are prefixed with '/'.
      text += core::utf8_lossy(object.name()->bytes);
      return text;
    }
    case pdf::ObjectKind::String:
      return decode_display_text_string(object.string()->bytes);
    case pdf::ObjectKind::Array: {
      std::string text = "[";
      bool first = true;
      for (const pdf::PdfObject& element : *object.array()) {
        if (!first) text += ", ";
        first = false;
        // Strings print without delimiters, so the array [1 /A (x)] renders as "[1, /A, x]".
        text += object_display_string(element);
      }
      return text + "]";
    }
    case pdf::ObjectKind::Dictionary:
      return "dictionary(size = " + std::to_string(object.dictionary()->size()) + ")";
    case pdf::ObjectKind::Stream:
      // Only a count is shown: the raw, undecoded stream length, or the number of dictionary
      // entries.
      return "stream(size = " + std::to_string(object.stream()->raw_data().size()) + ")";
    case pdf::ObjectKind::Reference: {
      const core::PdfObjectId& id = *object.reference();
      // Renders as "12 0 R" for object 12, generation 0.
      return std::to_string(id.number) + " " + std::to_string(id.generation) + " R";
    }
  }
  // Reached only if kind() returns a value outside the listed cases.
  return {};
}

}  // namespace corvane::model
