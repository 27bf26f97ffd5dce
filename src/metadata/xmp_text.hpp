#pragma once

#include <string>
#include <string_view>

namespace corvane::metadata {

// The text of an XMP packet: the encoding is sniffed from the leading bytes (UTF-32 and
// UTF-16 in either byte order, with or without a byte order mark, else UTF-8), and every
// byte sequence decodes to some text. Broken UTF-8 is repaired rather than refused.
std::string decode_xml(std::string_view bytes);

// Each 4-byte unit is a code point; surrogates, values beyond U+10FFFF and 1 to 3 trailing
// bytes become U+FFFD.
std::string decode_utf32(std::string_view bytes, bool big_endian);

// Unpaired surrogates and an odd trailing byte become U+FFFD.
std::string decode_utf16_lossy(std::string_view bytes, bool big_endian);

// Keeps well-formed-looking UTF-8 sequences and reads every other byte from 0x80 up as
// Windows-1252, the usual source of stray bytes in hand-edited packets; its five undefined
// positions become a space.
std::string repair_latin1_utf8(std::string_view bytes);

// Replaces control characters that XML 1.0 forbids (other than TAB, LF, CR, and also DEL),
// written literally or as a numeric character reference, by a space.
std::string repair_xml_controls(std::string_view text);

}  // namespace corvane::metadata
