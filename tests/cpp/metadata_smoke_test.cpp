/*
 * Checks that parse_xmp turns a lone empty element into metadata, not an error.
 */
#include <gtest/gtest.h>
#include "metadata/xmp.hpp"
TEST(Smoke, Parses) {
  auto r = corvane::metadata::parse_xmp("<x/>");
  EXPECT_TRUE(std::holds_alternative<corvane::metadata::XmpMetadata>(r));
}
