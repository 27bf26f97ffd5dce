/*
 * Tests ResourceKey ordering and identity, and the Visited set of object ids from
 * pdf/resolution.hpp, which keeps its first eight ids inline and moves to the heap on the ninth.
 */
#include <gtest/gtest.h>

#include <set>

#include "model/resource_key.hpp"
#include "pdf/resolution.hpp"

namespace corvane::model {
namespace {

// Indirect keys order by object number, then generation, and all of them sort before direct keys,
// which order by their text; only an indirect key yields an object id.
TEST(ResourceKey, IndirectKeysSortBeforeDirectOnes) {
  const std::set<ResourceKey> keys = {
      ResourceKey::direct("page 1 /Font /F2"), ResourceKey::indirect({7, 1}),
      ResourceKey::direct("page 1 /Font /F1"), ResourceKey::indirect({7, 0}),
      ResourceKey::indirect({3, 9}),
  };
  const std::vector<ResourceKey> expected = {
      ResourceKey::indirect({3, 9}),           ResourceKey::indirect({7, 0}),
      ResourceKey::indirect({7, 1}),           ResourceKey::direct("page 1 /Font /F1"),
      ResourceKey::direct("page 1 /Font /F2"),
  };
  EXPECT_EQ(std::vector<ResourceKey>(keys.begin(), keys.end()), expected);
  EXPECT_EQ(ResourceKey::indirect({7, 1}).object_id(), (PdfObjectId{7, 1}));
  EXPECT_EQ(ResourceKey::direct("x").object_id(), std::nullopt);
}

TEST(Visited, FindsRepeatsBeforeAndAfterSpilling) {
  pdf::Visited visited;
  for (std::uint32_t number = 1; number <= 8; ++number) {
    EXPECT_TRUE(visited.insert({number, 0}));
  }
  EXPECT_FALSE(visited.is_spilled());
  EXPECT_FALSE(visited.insert({8, 0}));
  EXPECT_TRUE(visited.insert({8, 1}));  // the ninth id moves the set to the heap
  EXPECT_TRUE(visited.is_spilled());
  // Every id inserted before the spill is still found afterwards.
  for (std::uint32_t number = 1; number <= 8; ++number) {
    EXPECT_FALSE(visited.insert({number, 0})) << number;
  }
  EXPECT_TRUE(visited.contains({8, 1}));
  EXPECT_FALSE(visited.contains({9, 0}));
}

}  // namespace
}  // namespace corvane::model
