/*
 * Tests the byte-level helpers. They match keywords bounded by delimiters or window edges, read
 * the startxref value before the last %%EOF, recognise one-line indirect object headers and parse
 * cross-reference subsection lines. Each test compares a table of inputs with the expected
 * position or flag.
 */
#include <gtest/gtest.h>

#include "syntax/lexical.hpp"
#include "syntax/revisions.hpp"

namespace corvane::syntax {
namespace {

// The keyword needs a delimiter or the input's start before it, and a delimiter or the input's end
// after it. A position past the end, 10 in a 9-byte input, gives false.
TEST(BoundedKeyword, NeedsDelimitersOrInputEdgesOnBothSides) {
  struct Case {
    std::string_view bytes;
    std::size_t position;
    bool expected;
  };
  const Case cases[] = {
      {"endstream", 0, true},   {"x endstream\n", 2, true}, {"xendstream", 1, false},
      {"endstreamx", 0, false}, {">>endstream<", 2, true},  {"endstrea", 0, false},
      {"endstream", 10, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(bounded_keyword_at(c.bytes, c.position, "endstream"), c.expected) << c.bytes;
  }
}

TEST(BoundedKeyword, FindStaysWithinTheWindow) {
  const std::string_view bytes = "aendstream endstream";
  // The occurrence at 1 is glued to "a", so the search passes it and reports 11.
  EXPECT_EQ(find_bounded_keyword(bytes, bytes.size(), 0), 11U);
  // The window's end acts as the delimiter after the keyword.
  EXPECT_EQ(find_bounded_keyword("x endstreamabc", 11, 0), 2U);
  // A window of 19 cuts the second occurrence one byte short, so nothing matches.
  EXPECT_EQ(find_bounded_keyword(bytes, 19, 0), std::nullopt);
}

TEST(FinalStartxref, ReadsTheDigitsBeforeTheLastEof) {
  // Only the digits before the last %%EOF count; spaces and CRLF between the keyword and the
  // digits are skipped.
  const auto parts = final_startxref_parts("startxref\n9\n%%EOF\nstartxref \r\n 123\n%%EOF\n");
  ASSERT_TRUE(parts);
  EXPECT_EQ(parts->value, 123U);
  EXPECT_EQ(parts->digits_end - parts->digits_start, 3U);

  EXPECT_EQ(final_startxref_parts("startxref\n12\n"), std::nullopt);  // no %%EOF
  EXPECT_EQ(final_startxref_parts("xref\n%%EOF"), std::nullopt);      // no startxref
  EXPECT_EQ(final_startxref_parts("startxref\nabc\n%%EOF"), std::nullopt);
  // A value past 64 bits saturates at UINT64_MAX instead of failing.
  EXPECT_EQ(final_startxref_parts("startxref 99999999999999999999999\n%%EOF")->value, UINT64_MAX);
}

TEST(ObjectHeader, RecognisesOneLineHeaders) {
  struct Case {
    std::string_view bytes;
    bool found;
    bool canonical;
  };
  // "found" needs only whitespace or a comment before the EOL. "canonical" asks for single spaces
  // and a bare EOL, and judges shape alone, so out-of-range numbers can be canonical yet not
  // found.
  const Case cases[] = {
      {"12 0 obj\n<<>>", true, true},
      {"12 0 obj\r\n", true, true},
      {"12  0 obj\n", true, false},
      {"12 0 obj % comment\n", true, false},
      {"12 0\tobj \n", true, false},
      {"12 0 obj<<>>\n", false, false},  // the value on the header line
      {"12 0 obj", false, false},        // no end of line
      {"12 0 objx\n", false, false},
      {"4294967296 0 obj\n", false, true},  // number past 32 bits
      {"1 65536 obj\n", false, true},       // generation past 16 bits
      {"1 0 R\n", false, false},
  };
  for (const auto& c : cases) {
    const auto header = indirect_object_header(c.bytes, 0);
    EXPECT_EQ(header.has_value(), c.found) << c.bytes;
    EXPECT_EQ(has_canonical_object_header(c.bytes, 0), c.canonical) << c.bytes;
  }
  const auto header = indirect_object_header("x\n7 3 obj\n<<", 2);
  ASSERT_TRUE(header);
  EXPECT_EQ(header->number, 7U);
  EXPECT_EQ(header->generation, 3U);
  // next_line is just past the LF: 2 plus the 8 bytes of "7 3 obj\n" gives 10.
  EXPECT_EQ(header->next_line, 10U);
  // Not at the start of a line.
  EXPECT_FALSE(has_canonical_object_header("x 7 3 obj\n", 2));
}

TEST(SubsectionHeader, ReadsCountAndSpacing) {
  struct Case {
    std::string_view line;
    bool valid;
    std::uint64_t count;
    bool single_space;
  };
  // single_space means exactly one space between the numbers. A trailing tab or any other byte
  // invalidates the line, and a count past 64 bits is rejected, not saturated.
  const Case cases[] = {
      {"0 6", true, 6, true},
      {"12  3", true, 3, false},
      {"12\t3", true, 3, false},
      {"1 18446744073709551615", true, UINT64_MAX, true},
      {"1 18446744073709551616", false, 0, false},
      // Spaces around the numbers pad them; they do not separate them.
      {"0 3134 ", true, 3134, true},
      {" 0 6", true, 6, true},
      {"  0  6  ", true, 6, false},
      {" ", false, 0, false},
      {"0 6\t", false, 0, false},
      {"06", false, 0, false},
      {"0 6a", false, 0, false},
      {"", false, 0, false},
  };
  for (const auto& c : cases) {
    const auto header = parse_subsection_header(c.line);
    ASSERT_EQ(header.has_value(), c.valid) << c.line;
    if (header) {
      EXPECT_EQ(header->count, c.count) << c.line;
      EXPECT_EQ(header->single_space, c.single_space) << c.line;
    }
  }
}

}  // namespace
}  // namespace corvane::syntax
