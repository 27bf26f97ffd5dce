/*
 * Tests the XMP text helpers in corvane::metadata. decode_xml turns raw packet bytes of a sniffed
 * encoding into UTF-8, repair_latin1_utf8 rewrites bytes that fail as UTF-8 through Windows-1252,
 * and repair_xml_controls blanks control characters that XML forbids, whether raw or written as
 * character references. The tables compare whole outputs byte for byte, so any change to a
 * replacement character or to a kept byte shows up as a failing row.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "metadata/xmp_text.hpp"

namespace corvane::metadata {
namespace {

using namespace std::string_literals;

// The rows show that a byte order mark is optional and that a surrogate, an out-of-range code
// point or a dangling trailing unit each yield one U+FFFD. They also show that control characters
// survive in valid UTF-8 but become spaces once the Windows-1252 repair has run.
TEST(XmpDecode, SniffsEncodingFromLeadingBytes) {
  struct Case {
    const char* label;
    std::string bytes;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"UTF-32BE with BOM", "\0\0\xFE\xFF\0\0\0<\0\0\0a"s, "<a"},
      {"UTF-32BE without BOM", "\0\0\0<\0\x01\xF6\x00"s, "<\xF0\x9F\x98\x80"},
      {"UTF-32LE with BOM", "\xFF\xFE\0\0<\0\0\0a\0\0\0"s, "<a"},
      {"UTF-32LE without BOM", "<\0\0\0a\0\0\0"s, "<a"},
      {"UTF-32 surrogate, out of range, trailing bytes", "\0\0\xFE\xFF\0\0\xD8\0\0\x11\0\0\0\0"s,
       "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"UTF-16BE with BOM", "\xFE\xFF\0<\0a"s, "<a"},
      {"UTF-16BE without BOM", "\0<\0\xE9"s, "<\xC3\xA9"},
      {"UTF-16LE with BOM", "\xFF\xFE<\0a\0"s, "<a"},
      {"UTF-16LE without BOM", "<\0a\0"s, "<a"},
      {"UTF-16LE odd byte count", "\xFF\xFE<\0a\0>"s, "<a\xEF\xBF\xBD"},
      {"UTF-16LE surrogate pair", "<\0\x3D\xD8\x00\xDE"s, "<\xF0\x9F\x98\x80"},
      {"UTF-16LE unpaired surrogates", "<\0\x3D\xD8<\0\x00\xDE"s, "<\xEF\xBF\xBD<\xEF\xBF\xBD"},
      {"UTF-8 with BOM", "\xEF\xBB\xBF<a/>", "<a/>"},
      {"UTF-8 valid text is kept, controls too", "<a>\xE2\x80\x9C\x01</a>",
       "<a>\xE2\x80\x9C\x01</a>"},
      {"single byte", "<", "<"},
      {"empty", "", ""},
      {"stray Windows-1252 quote", "<a>\x93q\x94</a>", "<a>\xE2\x80\x9Cq\xE2\x80\x9D</a>"},
      {"undefined Windows-1252 byte", "<a>\x81</a>", "<a> </a>"},
      {"Latin-1 letter beside a valid sequence", "\xE9 \xC3\xA9", "\xC3\xA9 \xC3\xA9"},
      {"repair also clears controls", "\x01\x93", " \xE2\x80\x9C"},
      {"well-formed-looking overlong becomes U+FFFD", "\xC0\x80\x93",
       "\xEF\xBF\xBD\xEF\xBF\xBD\xE2\x80\x9C"},
  };
  // Streaming the label into the assertion makes a failing row name itself.
  for (const Case& c : cases) EXPECT_EQ(decode_xml(c.bytes), c.text) << c.label;
}

TEST(XmpDecode, Latin1RepairKeepsSequencesAnnouncedByTheirLeadByte) {
  // 0xF8 announces five bytes, 0xFF eight: both are copied and left for the lossy pass.
  EXPECT_EQ(repair_latin1_utf8("\xF8\x80\x80\x80\x80"), "\xF8\x80\x80\x80\x80");
  EXPECT_EQ(repair_latin1_utf8("\xFF\x80\x80\x80\x80\x80\x80\x80"),
            "\xFF\x80\x80\x80\x80\x80\x80\x80");
  // A truncated sequence: the lead byte is read as Windows-1252, the rest on its own.
  EXPECT_EQ(repair_latin1_utf8("\xE2\x80"), "\xC3\xA2\xE2\x82\xAC");
  // 0x7F is kept as it is, while 0x9D, which Windows-1252 leaves undefined, comes out as a space,
  // as 0x81 does in decode_xml.
  EXPECT_EQ(repair_latin1_utf8("a\x7F\x80\x9D\xA0"), "a\x7F\xE2\x82\xAC \xC2\xA0");
}

// Only decimal or lowercase-x hexadecimal forms ending in ';' are replaced, each by one space.
// Tab, LF, CR, space, uppercase X, empty digit runs, the longer zero-padded runs and a missing ';'
// all pass through unchanged.
TEST(XmpDecode, ControlRepairReplacesForbiddenControlsAndTheirReferences) {
  struct Case {
    std::string text;
    std::string repaired;
  };
  const std::vector<Case> cases = {
      {"a&#1;b", "a b"},
      {"&#00031;&#x1f;&#x1F;&#x7f;&#127;", "     "},
      {"&#9;&#10;&#13;&#x0A;&#32;", "&#9;&#10;&#13;&#x0A;&#32;"},
      {"&#000001;&#x00001;&#1", "&#000001;&#x00001;&#1"},  // too many digits, no ';'
      {"&#X1;&#;&#x;", "&#X1;&#;&#x;"},
      {"\x01\x1F\x7F\t\n\r", "   \t\n\r"},
      {"caf\xC3\xA9", "caf\xC3\xA9"},
  };
  for (const Case& c : cases) EXPECT_EQ(repair_xml_controls(c.text), c.repaired) << c.text;
}

}  // namespace
}  // namespace corvane::metadata
