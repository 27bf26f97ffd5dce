/*
 * Checks the lossy UTF-8 conversion on byte strings against their expected output, and checks that
 * the validity test agrees with it: an input counts as valid exactly when conversion leaves it
 * unchanged.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "core/text.hpp"

namespace corvane::core {
namespace {

// Ill-formed sequences become one U+FFFD each, wherever they fall between ASCII runs.
TEST(CoreText, Utf8LossyReplacesEachIllFormedSequence) {
  const std::string R = "\xEF\xBF\xBD";
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"plain ascii", "plain ascii"},
      {"caf\xC3\xA9 \xE2\x82\xAC 1", "caf\xC3\xA9 \xE2\x82\xAC 1"},
      {"a\xFF"
       "b",
       "a" + R + "b"},
      {"\x80\x80xy", R + R + "xy"},
      {"ab\xE2\x82", "ab" + R},
      {"\xE2\x82"
       "c\xF0\x9F\x98\x80",
       R + "c\xF0\x9F\x98\x80"},
      {"\xED\xA0\x80z", R + R + R + "z"},
  };
  for (const auto& [bytes, expected] : cases) {
    // Tags every failure with the input bytes, so a broken case can be found in the table.
    SCOPED_TRACE(bytes);
    EXPECT_EQ(utf8_lossy(bytes), expected);
    EXPECT_EQ(is_valid_utf8(bytes), bytes == expected);
  }
}

}  // namespace
}  // namespace corvane::core
