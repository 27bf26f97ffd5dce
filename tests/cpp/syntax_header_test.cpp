/*
 * Checks what inspect_header reports about a file's first lines and any linearization dictionary
 * near the start, and what has_post_eof_data says about bytes after the last %%EOF. Each test runs
 * a table of inputs and prints the input beside any failed expectation.
 */
#include <gtest/gtest.h>

#include <string>

#include "syntax/header.hpp"

namespace corvane::syntax {
namespace {

const std::string BINARY = "%\xE2\xE3\xCF\xD3\n";

TEST(HeaderFacts, HeaderLineShapes) {
  struct Case {
    std::string bytes;
    std::size_t offset;
    bool valid;
    bool valid_pdfa23;
    bool binary;
  };
  // Versions 1.8 and 2.0 pass as headers but not for PDF/A. A space before the line end, or no
  // line end at all, fails the header. Junk in front sets offset 1 and fails it, and the binary
  // line one byte short does not count.
  const Case cases[] = {
      {"%PDF-1.7\n" + BINARY + "%%EOF\r\n", 0, true, true, true},
      {"%PDF-1.7\r\n" + BINARY, 0, true, true, true},
      {"%PDF-2.0\n" + BINARY, 0, true, false, true},
      {"%PDF-1.8\n" + BINARY, 0, true, false, true},
      {"%PDF-1.7 \n" + BINARY, 0, false, false, true},
      {"x%PDF-1.7\n" + BINARY, 1, false, false, true},
      {"%PDF-1.7\n%\xE2\xE3\xCF\n", 0, true, true, false},
      {"%PDF-1.7\n%\xE2\xE3\xCF", 0, true, true, false},
      {"%PDF-1.7", 0, false, false, false},
      {"no header at all\n", 0, false, false, false},
      {"", 0, false, false, false},
  };
  for (const Case& c : cases) {
    const HeaderSummary header = inspect_header(c.bytes, {});
    EXPECT_EQ(header.offset, c.offset) << c.bytes;
    EXPECT_EQ(header.has_valid_header, c.valid) << c.bytes;
    EXPECT_EQ(header.has_valid_pdfa23_header, c.valid_pdfa23) << c.bytes;
    EXPECT_EQ(header.has_binary_comment, c.binary) << c.bytes;
  }
}

// Only nothing, or one EOL (LF, CR or CRLF), after the last %%EOF counts as no data; earlier
// markers do not matter.
TEST(HeaderFacts, DataAfterLastEof) {
  const std::pair<std::string, bool> cases[] = {
      {"%%EOF", false},    {"%%EOF\n", false},        {"%%EOF\r", false},      {"%%EOF\r\n", false},
      {"%%EOF\n\n", true}, {"%%EOF\r\n\r\n", true},   {"%%EOF x", true},       {"no marker", true},
      {"%%EO", true},      {"%%EOF\n%%EOF\n", false}, {"%%EOF\n%%EOFx", true},
  };
  for (const auto& [bytes, expected] : cases) {
    EXPECT_EQ(has_post_eof_data(bytes), expected) << bytes;
  }
}

// Builds a file whose object 12 holds a linearization dictionary with /L set to the file's own
// length plus declared_length_delta.
std::string linearized_file(long declared_length_delta, const std::string& linearized = "1") {
  std::string head =
      "%PDF-1.7\n" + BINARY + "% comment\n12 0 obj\n<< /Linearized " + linearized + " /L ";
  std::string tail = " /N 1 >>\nendobj\n%%EOF\n";
  // The declared length must count its own digits: settle it by iteration.
  std::size_t total = head.size() + tail.size();
  // With /Linearized 1 the fixed parts hold 76 bytes, so total becomes 78 in the first round and
  // stays there.
  for (int round = 0; round < 3; ++round) {
    total = head.size() + std::to_string(total).size() + tail.size();
  }
  return head + std::to_string(static_cast<long>(total) + declared_length_delta) + tail;
}

TEST(HeaderFacts, Linearization) {
  EXPECT_TRUE(inspect_header(linearized_file(0), {}).is_linearized);
  EXPECT_FALSE(inspect_header(linearized_file(1), {}).is_linearized);
  EXPECT_FALSE(inspect_header(linearized_file(0, "null"), {}).is_linearized);
  // The object must begin within the first 1024 bytes.
  std::string late = linearized_file(0);
  // This moves the object header from byte 25 to byte 1125.
  late.insert(late.find("12 0 obj"), std::string(1100, ' '));
  EXPECT_FALSE(inspect_header(late, {}).is_linearized);
  // Deep nesting is refused rather than recursed into.
  std::string deep = "%PDF-1.7\n1 0 obj\n<< /Linearized 1 /A " + std::string(5000, '[');
  EXPECT_FALSE(inspect_header(deep, {}).is_linearized);
}

}  // namespace
}  // namespace corvane::syntax
