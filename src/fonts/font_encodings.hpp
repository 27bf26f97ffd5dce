#pragma once

// The glyph-name vocabulary of simple fonts: the four predefined encodings, the /Encoding
// of a font dictionary with its /Differences, glyph names to Unicode, and the name sets
// the Unicode exceptions accept. It trusts nothing in the dictionary: codes outside
// 0-255 are dropped and every lookup is depth-bounded.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "pdf/document.hpp"
#include "pdf/reading_context.hpp"

namespace corvane::fonts {

enum class PredefinedEncoding : std::uint8_t {
  Standard = 0,
  MacRoman = 1,
  MacExpert = 2,
  WinAnsi = 3
};

std::optional<PredefinedEncoding> predefined_encoding_from_pdf_name(std::string_view name);

namespace font_encodings {

// The name the encoding's table gives `code`, if any.
std::optional<std::string_view> glyph_name(PredefinedEncoding encoding, std::uint8_t code);
// Some code of one of the four tables has this name.
bool is_predefined_glyph_name(std::string_view name);
// StandardEncoding gives some code this name.
bool is_standard_latin_name(std::string_view name);
// A name of the Symbol font's character set that stands for itself in text.
bool is_symbol_glyph_name(std::string_view name);
// The Unicode value of a glyph name: the Adobe Glyph List, then "uniXXXX" and
// "uXXXX[XX]" forms.
std::optional<char32_t> glyph_unicode(std::string_view name);
// The Mac Roman code of a glyph name.
std::optional<std::uint8_t> mac_roman_code(std::string_view name);

}  // namespace font_encodings

// The /Encoding of a simple font.
struct SimpleFontEncoding {
  std::map<std::uint8_t, std::string> differences;
  std::optional<PredefinedEncoding> base;
  // /Encoding is a dictionary with a /Differences array.
  bool has_differences_array = false;

  // The Differences entry for the code, else the base encoding's name.
  std::optional<std::string_view> glyph_name(std::uint8_t code) const;
};

// None when /Encoding is missing, dangling or neither a name nor a dictionary. Throws
// PdfError::ReferenceDepth.
std::optional<SimpleFontEncoding> simple_font_encoding(const pdf::ReadingContext& reader,
                                                       const pdf::PdfDictionary& font);
// What a font that has no simple encoding reads as.
inline const std::optional<SimpleFontEncoding> NO_ENCODING;

}  // namespace corvane::fonts
