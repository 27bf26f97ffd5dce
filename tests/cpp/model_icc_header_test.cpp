/*
 * Tests IccHeader::parse, which reads the device class, colour space and version from the first
 * twenty bytes of an ICC profile, and the four PDF/A conformance predicates built on those fields.
 */
#include <gtest/gtest.h>

#include "model/display_text.hpp"
#include "model/icc_header.hpp"

namespace corvane::model {
namespace {

// Builds a zero-filled 20-byte header with the major version at byte 8, the minor byte at 9, the
// device class at 12 and the colour space at 16. Both strings must be four bytes long, or replace
// resizes the buffer and shifts the colour space.
std::string header_bytes(std::string_view device_class, std::string_view color_space, char major,
                         char minor_byte) {
  std::string bytes(20, '\0');
  bytes[8] = major;
  bytes[9] = minor_byte;
  bytes.replace(12, 4, device_class);
  bytes.replace(16, 4, color_space);
  return bytes;
}

TEST(IccHeader, ParsesTheFactsOfTheFirstTwentyBytes) {
  EXPECT_EQ(IccHeader::parse(std::string(19, 'x')), std::nullopt);
  // The bytes after the first twenty are ignored, and minor byte 0x40 reads as version 4, so only
  // its high nibble counts.
  const auto header = IccHeader::parse(header_bytes("mntr", "RGB ", 2, 0x40) + "rest");
  ASSERT_TRUE(header);
  EXPECT_EQ(header->device_class, "mntr");
  EXPECT_EQ(header->color_space, "RGB ");
  EXPECT_EQ(header->version_major, 2);
  EXPECT_EQ(header->version_minor, 4);
  // Bytes above 127 stay one character each.
  EXPECT_EQ(IccHeader::parse(header_bytes("\xE9tr ", "GRAY", 2, 0))->device_class, "\xC3\xA9tr ");
}

TEST(IccHeader, ConformancePredicates) {
  struct Case {
    std::string_view device_class;
    std::string_view color_space;
    char major;
    bool input1, input2, output1, output2;
  };
  // The last row differs from the first only in a NUL where the trailing space was, so the colour
  // space is compared on all four bytes.
  const Case cases[] = {
      {"mntr", "RGB ", 2, true, true, true, true},
      {"prtr", "CMYK", 4, false, true, false, true},
      {"scnr", "Lab ", 2, true, true, false, false},
      {"spac", "GRAY", 5, false, false, false, false},
      {"link", "RGB ", 2, false, false, false, false},
      {"mntr", "XYZ ", 2, false, false, false, false},
      {"mntr", std::string_view("RGB\0", 4), 2, false, false, false, false},
  };
  for (const auto& c : cases) {
    const auto header = IccHeader::parse(header_bytes(c.device_class, c.color_space, c.major, 0));
    ASSERT_TRUE(header);
    EXPECT_EQ(header->conforms_to_pdfa_1_input_profile(), c.input1) << c.device_class;
    EXPECT_EQ(header->conforms_to_pdfa_2_input_profile(), c.input2) << c.device_class;
    EXPECT_EQ(header->conforms_to_pdfa_1_output_intent(), c.output1) << c.device_class;
    EXPECT_EQ(header->conforms_to_pdfa_2_output_intent(), c.output2) << c.device_class;
  }
}

}  // namespace
}  // namespace corvane::model
