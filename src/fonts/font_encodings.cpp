/*
 * Turns the character codes of simple fonts into glyph names and glyph names into Unicode values.
 * The per-encoding name tables and the sorted name-to-Unicode table come from the included table
 * file; `table` picks one of the four 256-entry arrays and the public lookups index or scan them.
 * `simple_font_encoding` reads a font's /Encoding into a `SimpleFontEncoding` of an optional base
 * encoding plus a map of /Differences. `SimpleFontEncoding::glyph_name` then resolves a code by
 * trying that map first and the base table second. `glyph_unicode` tries the sorted table and then
 * computes values from "uniXXXX" and "uXXXX" style names.
 */
#include "fonts/font_encodings.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <set>
#include <utility>

#include "pdf/resolution.hpp"

namespace corvane::fonts {
namespace {

#include "fonts/font_encoding_tables.inc"

// The glyph names `is_symbol_glyph_name` accepts; it finds them with a linear search, so their
// order carries no meaning.
constexpr std::array<std::string_view, 123> SYMBOL_GLYPH_NAMES = {"space",
                                                                  "universal",
                                                                  "existential",
                                                                  "suchthat",
                                                                  "asteriskmath",
                                                                  "congruent",
                                                                  "Alpha",
                                                                  "Beta",
                                                                  "Chi",
                                                                  "Delta",
                                                                  "Epsilon",
                                                                  "Phi",
                                                                  "Gamma",
                                                                  "Eta",
                                                                  "Iota",
                                                                  "theta1",
                                                                  "Kappa",
                                                                  "Lambda",
                                                                  "Mu",
                                                                  "Nu",
                                                                  "Omicron",
                                                                  "Pi",
                                                                  "Theta",
                                                                  "Rho",
                                                                  "Sigma",
                                                                  "Tau",
                                                                  "Upsilon",
                                                                  "sigma1",
                                                                  "Omega",
                                                                  "Xi",
                                                                  "Psi",
                                                                  "Zeta",
                                                                  "alpha",
                                                                  "beta",
                                                                  "chi",
                                                                  "delta",
                                                                  "epsilon",
                                                                  "phi",
                                                                  "gamma",
                                                                  "eta",
                                                                  "iota",
                                                                  "phi1",
                                                                  "kappa",
                                                                  "lambda",
                                                                  "mu",
                                                                  "nu",
                                                                  "omicron",
                                                                  "pi",
                                                                  "theta",
                                                                  "rho",
                                                                  "sigma",
                                                                  "tau",
                                                                  "upsilon",
                                                                  "omega",
                                                                  "xi",
                                                                  "psi",
                                                                  "zeta",
                                                                  "minute",
                                                                  "lessequal",
                                                                  "fraction",
                                                                  "infinity",
                                                                  "florin",
                                                                  "club",
                                                                  "diamond",
                                                                  "heart",
                                                                  "spade",
                                                                  "arrowboth",
                                                                  "arrowleft",
                                                                  "arrowup",
                                                                  "arrowright",
                                                                  "arrowdown",
                                                                  "degree",
                                                                  "plusminus",
                                                                  "second",
                                                                  "greaterequal",
                                                                  "multiply",
                                                                  "proportional",
                                                                  "partialdiff",
                                                                  "bullet",
                                                                  "divide",
                                                                  "notequal",
                                                                  "equivalence",
                                                                  "approxequal",
                                                                  "ellipsis",
                                                                  "aleph",
                                                                  "Ifraktur",
                                                                  "Rfraktur",
                                                                  "weierstrass",
                                                                  "circlemultiply",
                                                                  "circleplus",
                                                                  "emptyset",
                                                                  "intersection",
                                                                  "union",
                                                                  "propersuperset",
                                                                  "reflexsuperset",
                                                                  "notsubset",
                                                                  "propersubset",
                                                                  "reflexsubset",
                                                                  "element",
                                                                  "notelement",
                                                                  "angle",
                                                                  "gradient",
                                                                  "registerserif",
                                                                  "copyrightserif",
                                                                  "trademarkserif",
                                                                  "product",
                                                                  "radical",
                                                                  "dotmath",
                                                                  "logicalnot",
                                                                  "logicaland",
                                                                  "logicalor",
                                                                  "lozenge",
                                                                  "angleleft",
                                                                  "registersans",
                                                                  "copyrightsans",
                                                                  "trademarksans",
                                                                  "summation",
                                                                  "bracketlefttp",
                                                                  "bracketleftbt",
                                                                  "parenrighttp",
                                                                  "parenrightbt",
                                                                  "bracketrighttp",
                                                                  "bracketrightbt"};

// Each table has one entry per code from 0 to 255, with null where the encoding gives the code no
// name. WinAnsi breaks out of the switch to the shared return, so any value outside the four cases
// also gets the WinAnsi table and the function returns on every path.
const std::array<const char*, 256>& table(PredefinedEncoding encoding) {
  switch (encoding) {
    case PredefinedEncoding::Standard:
      return STANDARD_NAMES;
    case PredefinedEncoding::MacRoman:
      return MAC_ROMAN_NAMES;
    case PredefinedEncoding::MacExpert:
      return MAC_EXPERT_NAMES;
    case PredefinedEncoding::WinAnsi:
      break;
  }
  return WIN_ANSI_NAMES;
}

// A linear scan over all 256 entries. Null entries are codes without a name, so they never match
// any name.
bool in_table(const std::array<const char*, 256>& names, std::string_view name) {
  return std::any_of(names.begin(), names.end(),
                     [&](const char* entry) { return entry != nullptr && name == entry; });
}

// Hex digits only, of the given length range; none for anything else.
std::optional<char32_t> hex_value(std::string_view digits) {
  // Accepts only the digits 0-9 and upper-case A-F; a lower-case digit or any other character
  // gives none. Length is left to the callers, which pass four to six digits, so the value stays
  // within 0xFFFFFF and cannot overflow `char32_t`. For example, "20AC" gives 0x20AC.
  char32_t value = 0;
  for (const char c : digits) {
    const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    if (digit < 0) return std::nullopt;
    value = value * 16 + static_cast<char32_t>(digit);
  }
  return value;
}

// A Unicode scalar value is at most 0x10FFFF and lies outside the surrogate range D800-DFFF.
bool is_scalar_value(char32_t value) {
  return value <= 0x10FFFF && (value < 0xD800 || value > 0xDFFF);
}

}  // namespace

// Matches only these four exact names, with case counted. Any other name gives none, and the
// caller then leaves the encoding without a base.
std::optional<PredefinedEncoding> predefined_encoding_from_pdf_name(std::string_view name) {
  if (name == "StandardEncoding") return PredefinedEncoding::Standard;
  if (name == "MacRomanEncoding") return PredefinedEncoding::MacRoman;
  if (name == "MacExpertEncoding") return PredefinedEncoding::MacExpert;
  if (name == "WinAnsiEncoding") return PredefinedEncoding::WinAnsi;
  return std::nullopt;
}

namespace font_encodings {

// A `uint8_t` code always falls within the 256 entries, so no bounds check is needed. A null
// entry, a code the encoding leaves unnamed, gives none.
std::optional<std::string_view> glyph_name(PredefinedEncoding encoding, std::uint8_t code) {
  const char* name = table(encoding)[code];
  if (name == nullptr) return std::nullopt;
  return std::string_view(name);
}

// True when any of the four predefined encodings names the glyph at some code.
bool is_predefined_glyph_name(std::string_view name) {
  return in_table(STANDARD_NAMES, name) || in_table(MAC_ROMAN_NAMES, name) ||
         in_table(MAC_EXPERT_NAMES, name) || in_table(WIN_ANSI_NAMES, name);
}

bool is_standard_latin_name(std::string_view name) { return in_table(STANDARD_NAMES, name); }

// Linear search through the symbol name list above.
bool is_symbol_glyph_name(std::string_view name) {
  return std::find(SYMBOL_GLYPH_NAMES.begin(), SYMBOL_GLYPH_NAMES.end(), name) !=
         SYMBOL_GLYPH_NAMES.end();
}

// The binary search needs GLYPH_UNICODE sorted by name in `string_view` order, since the
// comparison is `entry.first < key`. A name found in the table wins over the computed forms below.
std::optional<char32_t> glyph_unicode(std::string_view name) {
  const auto found = std::lower_bound(GLYPH_UNICODE.begin(), GLYPH_UNICODE.end(), name,
                                      [](const std::pair<std::string_view, char32_t>& entry,
                                         std::string_view key) { return entry.first < key; });
  if (found != GLYPH_UNICODE.end() && found->first == name) return found->second;
  // With no table entry, the value is computed from the name's form. "uni" followed by exactly
  // four hex digits is tried first. Otherwise a name of 5 to 7 characters starting with 'u' is
  // read as four to six hex digits after the 'u'.
  std::optional<char32_t> value;
  if (name.size() == 7 && name.starts_with("uni"))
    value = hex_value(name.substr(3));
  else if (name.size() >= 5 && name.size() <= 7 && name[0] == 'u')
    value = hex_value(name.substr(1));
  // A computed value must be a scalar value. "u1F600" gives 0x1F600 and is returned, while "uD800"
  // parses but is a surrogate and gives none. A seven-character "uni" name whose digits fail gives
  // none without trying the 'u' form.
  if (value && is_scalar_value(*value)) return value;
  return std::nullopt;
}

// Scans codes upward and returns the first code that carries the name. A name at two codes
// therefore gives the lower one, and none means MacRoman does not name the glyph.
std::optional<std::uint8_t> mac_roman_code(std::string_view name) {
  for (std::size_t code = 0; code < MAC_ROMAN_NAMES.size(); ++code) {
    if (MAC_ROMAN_NAMES[code] != nullptr && name == MAC_ROMAN_NAMES[code])
      return static_cast<std::uint8_t>(code);
  }
  return std::nullopt;
}

}  // namespace font_encodings

// An entry in /Differences overrides the base encoding's name for the same code. With no
// difference and no base, the code has no name. The returned view points into this encoding's
// stored strings, so it is valid only while the encoding lives.
std::optional<std::string_view> SimpleFontEncoding::glyph_name(std::uint8_t code) const {
  if (const auto entry = differences.find(code); entry != differences.end()) return entry->second;
  if (base) return font_encodings::glyph_name(*base, code);
  return std::nullopt;
}

std::optional<SimpleFontEncoding> simple_font_encoding(const pdf::ReadingContext& reader,
                                                       const pdf::PdfDictionary& font) {
  // No /Encoding entry gives none, unlike an unknown name, which gives an encoding without a base.
  const pdf::PdfObject* value = reader.entry(font, "Encoding");
  if (value == nullptr) return std::nullopt;
  SimpleFontEncoding encoding;
  // A name value yields a base-only encoding. Its base is empty when the name is not one of the
  // four predefined ones.
  if (const pdf::PdfName* name = value->name()) {
    encoding.base = predefined_encoding_from_pdf_name(name->bytes);
    return encoding;
  }
  const pdf::PdfDictionary* dictionary = value->dictionary();
  // An /Encoding that is neither a name nor a dictionary gives none.
  if (dictionary == nullptr) return std::nullopt;
  if (const auto base = reader.name(*dictionary, "BaseEncoding"))
    encoding.base = predefined_encoding_from_pdf_name(*base);
  const pdf::PdfObject* differences = reader.entry(*dictionary, "Differences");
  // A dictionary without a /Differences array keeps only its base, and `has_differences_array`
  // stays false. That flag is set only when the array is present, even if it names nothing.
  if (differences == nullptr || differences->array() == nullptr) return encoding;
  encoding.has_differences_array = true;
  // The code the next name applies to; none before the first number, or once the count
  // would pass the largest integer.
  std::int64_t code = 0;
  bool has_code = false;
  // Elements are resolved one at a time; unresolvable ones are skipped and leave the running code
  // unchanged. An integer restarts the run, and each name takes the current code and advances it.
  // For example, [32 /a /b 40 /c] maps 32 to a, 33 to b and 40 to c.
  for (const pdf::PdfObject& element : *differences->array()) {
    const pdf::PdfObject* item = reader.resolved(element);
    if (item == nullptr) continue;
    if (const std::int64_t* number = item->integer()) {
      code = *number;
      has_code = true;
    } else if (const pdf::PdfName* name = item->name(); name != nullptr && has_code) {
      // A name whose code falls outside 0-255 is dropped but still advances the code. When a code
      // appears twice in the array, the later name overwrites the earlier one.
      if (code >= 0 && code <= 255)
        encoding.differences[static_cast<std::uint8_t>(code)] = name->bytes;
      // Stopping at the largest integer keeps `++code` from overflowing. Any further names are
      // ignored until another number appears.
      has_code = code != std::numeric_limits<std::int64_t>::max();
      if (has_code) ++code;
    }
  }
  return encoding;
}

}  // namespace corvane::fonts
