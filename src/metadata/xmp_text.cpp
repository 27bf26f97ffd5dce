/*
 * Turns raw XMP packet bytes into UTF-8 text, producing some text for any input. decode_xml sniffs
 * the leading bytes to choose UTF-32, UTF-16 or UTF-8. The UTF-32 and UTF-16 decoders read
 * fixed-size units and write U+FFFD for values they cannot use. UTF-8 input whose lossy reading
 * differs from the bytes goes through repair_latin1_utf8, then core::utf8_lossy, then
 * repair_xml_controls. The helpers in the anonymous namespace hold no state.
 */
#include "metadata/xmp_text.hpp"

#include <cstdint>

#include "core/text.hpp"
#include "metadata/unicode.hpp"
#include "pdf/characters.hpp"

namespace corvane::metadata {
namespace {

// Casting through uint8_t makes bytes from 0x80 up compare and shift as 128 to 255 rather than as
// negative char values.
std::uint8_t byte_at(std::string_view bytes, std::size_t at) {
  return static_cast<std::uint8_t>(bytes[at]);
}

bool is_surrogate(char32_t value) { return value >= 0xD800 && value <= 0xDFFF; }

// Windows-1252 for 0x80 to 0x9F; the undefined positions hold a space.
constexpr char16_t WINDOWS_1252_HIGH[32] = {
    0x20AC, 0x0020, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x0020, 0x017D, 0x0020, 0x0020, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x0020, 0x017E, 0x0178,
};

// Matches C0 controls other than TAB, LF and CR, plus DEL; for example 0x0B gives true and 0x0A
// gives false.
bool is_forbidden_control(unsigned value) {
  return (value < 0x20 && value != 0x09 && value != 0x0A && value != 0x0D) || value == 0x7F;
}

// The length of a numeric character reference at `pos` ("&#" and 1 to 5 decimal digits, or
// "&#x" and 1 to 4 hexadecimal digits, then ';') whose value is a forbidden control
// character; 0 when there is none.
std::size_t forbidden_control_reference_length(std::string_view text, std::size_t pos) {
  if (text.substr(pos, 2) != "&#") return 0;
  // This is reached only after "&#" matched, so pos + 2 is at most the size and substr cannot
  // throw. At the end of the text it yields an empty view and the reference is read as decimal.
  const bool hex = text.substr(pos + 2, 1) == "x";
  const unsigned base = hex ? 16 : 10;
  // The digit caps keep value small: at most 99999 decimal or 0xFFFF hex. A longer run such as
  // "&#000009;" stops after five digits on a non-';' character and is left alone.
  const std::size_t max_digits = hex ? 4 : 5;
  std::size_t i = pos + (hex ? 3 : 2);
  unsigned value = 0;
  std::size_t digits = 0;
  while (i < text.size() && digits < max_digits) {
    const int digit = hex ? pdf::hex_value(text[i]) : (pdf::is_digit(text[i]) ? text[i] - '0' : -1);
    if (digit < 0) break;
    value = value * base + static_cast<unsigned>(digit);
    ++digits;
    ++i;
  }
  // For "&#x1F;" the digits 1 and F give 31, i stops on ';', and 0x1F is forbidden, so the length
  // is 6. For "&#9;" TAB is allowed, so the result is 0.
  if (digits == 0 || i >= text.size() || text[i] != ';' || !is_forbidden_control(value)) return 0;
  return i + 1 - pos;
}

}  // namespace

std::string decode_utf32(std::string_view bytes, bool big_endian) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  for (; i + 4 <= bytes.size(); i += 4) {
    char32_t value = 0;
    for (std::size_t k = 0; k < 4; ++k) {
      // Little-endian reads the unit from its last byte down, so the first byte shifted in is
      // always the most significant; bytes 41 00 00 00 give 0x41.
      const std::size_t at = big_endian ? i + k : i + 3 - k;
      value = (value << 8) | byte_at(bytes, at);
    }
    append_utf8(out, is_surrogate(value) || value > 0x10FFFF ? REPLACEMENT_CHARACTER : value);
  }
  // The loop stops at the last whole unit, so any remainder adds exactly one U+FFFD, not one per
  // byte.
  if (i < bytes.size()) append_utf8(out, REPLACEMENT_CHARACTER);
  return out;
}

std::string decode_utf16_lossy(std::string_view bytes, bool big_endian) {
  const auto unit_at = [&](std::size_t at) -> char32_t {
    return big_endian ? (char32_t{byte_at(bytes, at)} << 8) | byte_at(bytes, at + 1)
                      : (char32_t{byte_at(bytes, at + 1)} << 8) | byte_at(bytes, at);
  };
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i + 2 <= bytes.size()) {
    const char32_t unit = unit_at(i);
    i += 2;
    // A high surrogate pairs only with an immediately following low surrogate. Otherwise it falls
    // through to U+FFFD, and the next unit is read on its own in the next pass, so a following
    // character is not swallowed.
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 2 <= bytes.size()) {
      const char32_t next = unit_at(i);
      if (next >= 0xDC00 && next <= 0xDFFF) {
        // For D83D DE00: 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        append_utf8(out, 0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00));
        i += 2;
        continue;
      }
    }
    // Reached by non-surrogates, lone low surrogates and unpaired high surrogates, including one
    // in the last unit.
    append_utf8(out, is_surrogate(unit) ? REPLACEMENT_CHARACTER : unit);
  }
  if (i < bytes.size()) append_utf8(out, REPLACEMENT_CHARACTER);
  return out;
}

std::string repair_latin1_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    const std::uint8_t lead = byte_at(bytes, i);
    if (lead <= 0x7F) {
      out.push_back(static_cast<char>(lead));
      ++i;
      continue;
    }
    if (lead >= 0xC0) {
      // A lead byte with n leading one bits announces n - 1 continuation bytes.
      std::size_t length = 0;
      while (length < 8 && (lead & (0x80u >> length)) != 0) ++length;
      // continuation counts the lead byte as 1, so it equals length only when every announced
      // continuation byte is present. A run cut short by another byte or by the end of input falls
      // through to the single-byte path.
      std::size_t continuation = 1;
      while (continuation < length && i + continuation < bytes.size() &&
             (byte_at(bytes, i + continuation) & 0xC0) == 0x80) {
        ++continuation;
      }
      // C3 A9 gives length 2 with one continuation byte, so both bytes are copied. C3 followed by
      // 'x' stops at 1, so only C3 is remapped and 'x' is read next.
      if (continuation == length) {
        out.append(bytes.substr(i, length));
        i += length;
        continue;
      }
    }
    // Stray continuation bytes and short leads land here. Bytes 0x80 to 0x9F index the table from
    // 0, and 0xA0 to 0xFF become the same code point; a lone 0xE9 becomes U+00E9.
    append_utf8(out, lead < 0xA0 ? char32_t{WINDOWS_1252_HIGH[lead - 0x80]} : char32_t{lead});
    ++i;
  }
  return out;
}

std::string repair_xml_controls(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    // References are tested first so that "&#1;" becomes a single space rather than being copied.
    // Bytes of multibyte UTF-8 sequences are all 0x80 or above, so the byte-wise test touches only
    // ASCII controls.
    if (const std::size_t reference = forbidden_control_reference_length(text, i); reference > 0) {
      out.push_back(' ');
      i += reference;
      continue;
    }
    const char c = text[i];
    out.push_back(is_forbidden_control(static_cast<std::uint8_t>(c)) ? ' ' : c);
    ++i;
  }
  return out;
}

std::string decode_xml(std::string_view bytes) {
  const auto b = [&](std::size_t at) { return byte_at(bytes, at); };
  // The UTF-32 patterns come first because FF FE 00 00 would also match the UTF-16 little-endian
  // mark.
  if (bytes.size() >= 4) {
    if (b(0) == 0x00 && b(1) == 0x00 && b(2) == 0xFE && b(3) == 0xFF)
      return decode_utf32(bytes.substr(4), true);
    // With no mark, three leading zero bytes mean a big-endian UTF-32 code point below 0x100.
    if (b(0) == 0x00 && b(1) == 0x00 && b(2) == 0x00) return decode_utf32(bytes, true);
    if (b(0) == 0xFF && b(1) == 0xFE && b(2) == 0x00 && b(3) == 0x00)
      return decode_utf32(bytes.substr(4), false);
    if (b(0) != 0x00 && b(1) == 0x00 && b(2) == 0x00) return decode_utf32(bytes, false);
  }
  // With no mark, one zero byte next to a non-zero byte signals a UTF-16 character below 0x100;
  // the position of the zero gives the byte order.
  if (bytes.size() >= 2) {
    if (b(0) == 0xFE && b(1) == 0xFF) return decode_utf16_lossy(bytes.substr(2), true);
    if (b(0) == 0x00 && b(1) != 0x00) return decode_utf16_lossy(bytes, true);
    if (b(0) == 0xFF && b(1) == 0xFE) return decode_utf16_lossy(bytes.substr(2), false);
    if (b(0) != 0x00 && b(1) == 0x00) return decode_utf16_lossy(bytes, false);
  }
  // The mark is removed before the comparison, so a marked, valid UTF-8 packet can still take the
  // early return.
  if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
  std::string text = core::utf8_lossy(bytes);
  // When the lossy reading equals the input, the text is returned as is, without the control
  // repair.
  if (text == bytes) return text;
  // Stray bytes are remapped as Windows-1252 first, then the result is read lossily as UTF-8, and
  // finally forbidden controls are blanked.
  return repair_xml_controls(core::utf8_lossy(repair_latin1_utf8(bytes)));
}

}  // namespace corvane::metadata
