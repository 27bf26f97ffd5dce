#include <gtest/gtest.h>

#include <string>

#include "core/offset_map.hpp"

namespace corvane::core {
namespace {

// Applies the edits to `text` the way the map is told about them, so that the map can be
// checked against where each surviving byte really came from.
std::string edited(std::string text, const std::vector<OffsetMap::Edit>& edits, OffsetMap& map) {
  std::string result;
  std::size_t copied = 0;
  for (const OffsetMap::Edit& edit : edits) {
    result += text.substr(copied, edit.position - copied);
    result += std::string(edit.inserted, '+');
    copied = edit.position + edit.removed;
  }
  result += text.substr(copied);
  map.apply(edits);
  return result;
}

TEST(OffsetMap, IdentityUntilSomethingMoves) {
  OffsetMap map;
  EXPECT_EQ(map.original(0), 0U);
  EXPECT_EQ(map.original(12345), 12345U);
  map.apply(std::vector<OffsetMap::Edit>{});
  EXPECT_EQ(map.original(77), 77U);
}

TEST(OffsetMap, SurvivingBytesMapToTheirOriginalPositions) {
  // Every byte of the original is its own position's letter, so a surviving byte tells
  // where it came from.
  std::string original;
  for (int i = 0; i < 200; ++i) original.push_back(static_cast<char>('0' + i % 64));
  OffsetMap map;
  std::string copy = edited(original, {{0, 20, 0}}, map);                      // dropped prefix
  copy = edited(copy, {{150, 4, 3}}, map);                                     // shorter number
  copy = edited(copy, {{10, 0, 1}, {30, 0, 1}, {31, 2, 0}, {90, 1, 5}}, map);  // a batch
  copy = edited(copy, {{5, 3, 3}}, map);                                       // same length
  for (std::size_t offset = 0; offset < copy.size(); ++offset) {
    if (copy[offset] == '+') continue;
    const std::size_t from = map.original(offset);
    ASSERT_LT(from, original.size()) << offset;
    EXPECT_EQ(copy[offset], original[from]) << offset;
    // Ascending: the copy keeps the original order of what survives.
    if (offset > 0 && copy[offset - 1] != '+') {
      EXPECT_LT(map.original(offset - 1), from) << offset;
    }
  }
}

TEST(OffsetMap, ManySmallEditsStayCheap) {
  OffsetMap map;
  std::vector<OffsetMap::Edit> edits;
  for (std::size_t i = 0; i < 200000; ++i) edits.push_back({i * 20 + 19, 0, 1});
  map.apply(edits);
  map.apply({0, 5, 0});
  EXPECT_EQ(map.original(0), 5U);
  // Past every insertion, 200000 bytes were added and 5 dropped.
  EXPECT_EQ(map.original(200000 * 21), 200000U * 21 - 200000 + 5);
}

}  // namespace
}  // namespace corvane::core
