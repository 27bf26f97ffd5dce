/*
 * Tests reference resolution and the walks built on it. resolve and resolve_optional follow
 * indirect references under a depth limit, the typed helpers and ReadingContext return values only
 * of the type asked, inheritable climbs /Parent links, resolve_catalog checks the trailer's /Root,
 * and collect_pages walks the page tree. Documents are built in memory with document_of, so each
 * test can place dangling references, cycles and wrong types exactly.
 */
#include <gtest/gtest.h>

#include "model/page_tree.hpp"
#include "model_test_support.hpp"
#include "pdf/reading_context.hpp"
#include "pdf/resolution.hpp"

namespace corvane::model {
namespace {

using core::SafetyLimits;
using testing::dict;
using testing::document_of;
using testing::obj;
using testing::pdf_error_of;
using testing::ref;

TEST(Resolve, DepthLimitCountsFollowedReferences) {
  // 1 -> 2 -> 3 -> 7
  const auto document = document_of({{1, ref(2)}, {2, ref(3)}, {3, std::int64_t{7}}});
  // Starting at ref(2) follows two references, 2 and 3, which fits depth 2. ref(1) needs three, so
  // it fails at 2 and passes at 3.
  EXPECT_EQ(*resolve(document, ref(2), 2).integer(), 7);
  EXPECT_EQ(pdf_error_of([&] { resolve(document, ref(1), 2); }).display(),
            "reference chain exceeds the configured depth of 2");
  EXPECT_EQ(*resolve(document, ref(1), 3).integer(), 7);
  // Depth 0 refuses any reference but still returns a direct value.
  EXPECT_TRUE(std::holds_alternative<core::pdf_errors::ReferenceDepth>(
      pdf_error_of([&] { resolve(document, ref(3), 0); }).value()));
  EXPECT_EQ(*resolve(document, std::int64_t{4}, 0).integer(), 4);
}

TEST(Resolve, CycleIsADepthErrorEvenWhenOptional) {
  const auto document = document_of({{5, ref(6)}, {6, ref(5)}});
  // resolve_optional does not turn the cycle into nullptr; the depth error still propagates.
  EXPECT_TRUE(std::holds_alternative<core::pdf_errors::ReferenceDepth>(
      pdf_error_of([&] { resolve_optional(document, ref(5), 256); }).value()));
}

TEST(Resolve, DanglingReferenceReadsAsAbsent) {
  const auto document = document_of({{1, dict({{"Missing", ref(9)}, {"Null", pdf::PdfNull{}}})}});
  EXPECT_EQ(pdf_error_of([&] { resolve(document, ref(9), 8); }).display(),
            "required object has an unexpected type: missing indirect object");
  EXPECT_EQ(resolve_optional(document, ref(9), 8), nullptr);
  const pdf::PdfDictionary& entries = *document.objects.object({1, 0})->dictionary();
  EXPECT_FALSE(has_non_null_entry(document, entries, "Missing", 8));
  EXPECT_FALSE(resolved_name(document, entries, "Missing", 8));
  // contains_key treats a null value as absent but a dangling reference as present, unlike
  // has_non_null_entry, which resolves it.
  EXPECT_TRUE(contains_key(entries, "Missing"));
  EXPECT_FALSE(contains_key(entries, "Null"));
}

TEST(Resolve, TypedEntriesFollowReferences) {
  const auto document = document_of({{1, dict({{"B", ref(2)},
                                               {"N", pdf::PdfName{"X"}},
                                               {"I", ref(3)},
                                               {"S", pdf::PdfString{"", false}},
                                               {"T", pdf::PdfString{"t", false}}})},
                                     {2, true},
                                     {3, std::int64_t{-4}}});
  const pdf::PdfDictionary& entries = *document.objects.object({1, 0})->dictionary();
  EXPECT_EQ(resolved_bool(document, entries, "B", 8), true);
  EXPECT_EQ(resolved_name(document, entries, "N", 8), "X");
  EXPECT_EQ(resolved_integer(document, entries, "I", 8), -4);
  // A name is not an integer, so the typed helper gives nothing rather than converting it.
  EXPECT_FALSE(resolved_integer(document, entries, "N", 8));
  EXPECT_FALSE(has_non_empty_string_entry(document, entries, "S", 8));
  EXPECT_TRUE(has_non_empty_string_entry(document, entries, "T", 8));
}

// Trailer whose /Root is a reference to object 1.
pdf::PdfObject catalog_trailer() { return dict({{"Root", ref(1)}}); }

TEST(ReadingContext, TypedEntriesHaveTheTypeAsked) {
  const auto document = document_of({{1, dict({{"A", ref(2)},
                                               {"D", obj("<< /K 1 >>")},
                                               {"N", pdf::PdfName{"X"}},
                                               {"Dangling", ref(9)}})},
                                     {2, obj("[1 2]")}});
  const pdf::ReadingContext reader(document, SafetyLimits{});
  const pdf::PdfDictionary& entries = *document.objects.object({1, 0})->dictionary();
  // entry<T> resolves the reference and returns nullptr when the value is of another type, dangles
  // or is missing.
  ASSERT_NE(reader.entry<pdf::PdfArray>(entries, "A"), nullptr);
  EXPECT_EQ(reader.entry<pdf::PdfArray>(entries, "A")->size(), 2u);
  EXPECT_EQ(reader.entry<pdf::PdfDictionary>(entries, "A"), nullptr);
  ASSERT_NE(reader.entry<pdf::PdfDictionary>(entries, "D"), nullptr);
  EXPECT_EQ(reader.entry<pdf::PdfName>(entries, "N")->bytes, "X");
  EXPECT_EQ(reader.entry<std::int64_t>(entries, "N"), nullptr);
  EXPECT_EQ(reader.entry(entries, "Dangling"), nullptr);
  EXPECT_EQ(reader.entry(entries, "Missing"), nullptr);
}

TEST(ReadingContext, InheritableWalksAsManyParentsAsTheDepthLimit) {
  // 1 -> 2 -> 3 -> 4 through /Parent; only 4 holds /Rotate, as a reference.
  const auto document = document_of({{1, dict({{"Parent", ref(2)}})},
                                     {2, dict({{"Parent", ref(3)}})},
                                     {3, dict({{"Parent", ref(4)}, {"Own", std::int64_t{1}}})},
                                     {4, dict({{"Rotate", ref(5)}})},
                                     {5, std::int64_t{90}}});
  const pdf::PdfDictionary& leaf = *document.objects.object({1, 0})->dictionary();
  SafetyLimits three;
  three.max_reference_depth = 3;
  const pdf::ReadingContext reader(document, three);
  // With depth 3, the walk follows three /Parent references to reach object 4 and returns its
  // /Rotate unresolved, still a reference. resolved<T> then follows it.
  const pdf::PdfObject* rotate = reader.inheritable(leaf, "Rotate");
  ASSERT_NE(rotate, nullptr);
  EXPECT_NE(rotate->reference(), nullptr);
  EXPECT_EQ(*reader.resolved<std::int64_t>(*rotate), 90);
  EXPECT_EQ(*reader.inheritable(leaf, "Own")->integer(), 1);
  // Missing ends at object 4, which has no /Parent, and yields nullptr.
  EXPECT_EQ(reader.inheritable(leaf, "Missing"), nullptr);

  SafetyLimits two;
  two.max_reference_depth = 2;
  const pdf::ReadingContext shallow(document, two);
  // At depth 2, /Own on object 3 is two parents away and is still found, but /Rotate needs a
  // third.
  EXPECT_EQ(*shallow.inheritable(leaf, "Own")->integer(), 1);
  EXPECT_EQ(pdf_error_of([&] { shallow.inheritable(leaf, "Rotate"); }).display(),
            "reference chain exceeds the configured depth of 2");
}

TEST(ReadingContext, InheritableRefusesLoopsAndEndsAtNonDictionaries) {
  const auto document = document_of({{1, dict({{"Parent", ref(2)}})},
                                     {2, dict({{"Parent", ref(1)}})},
                                     {3, dict({{"Parent", ref(9)}})},
                                     {4, dict({{"Parent", ref(5)}})},
                                     {5, obj("[/Rotate 90]")}});
  const pdf::ReadingContext reader(document, SafetyLimits{});
  const auto at = [&](std::uint32_t number) -> const pdf::PdfDictionary& {
    return *document.objects.object({number, 0})->dictionary();
  };
  // Objects 1 and 2 name each other as parent, which ends in a depth error.
  EXPECT_TRUE(std::holds_alternative<core::pdf_errors::ReferenceDepth>(
      pdf_error_of([&] { reader.inheritable(at(1), "Rotate"); }).value()));
  // A dangling parent and a parent that is an array both end the walk with nullptr, even though
  // the array holds /Rotate.
  EXPECT_EQ(reader.inheritable(at(3), "Rotate"), nullptr);
  EXPECT_EQ(reader.inheritable(at(4), "Rotate"), nullptr);
}

TEST(Catalog, RootMustBeAReferenceToACatalog) {
  const auto pages_root =
      document_of({{1, dict({{"Type", pdf::PdfName{"Pages"}}})}}, catalog_trailer());
  // /Root must reference a dictionary typed Catalog, so a Pages dictionary or a direct catalog
  // dictionary is refused.
  EXPECT_FALSE(resolve_catalog(pages_root, SafetyLimits{}));
  const auto direct_root =
      document_of({}, dict({{"Root", dict({{"Type", pdf::PdfName{"Catalog"}}})}}));
  EXPECT_FALSE(resolve_catalog(direct_root, SafetyLimits{}));
  const auto good =
      document_of({{1, dict({{"Type", pdf::PdfName{"Catalog"}}})}}, catalog_trailer());
  const auto catalog = resolve_catalog(good, SafetyLimits{});
  ASSERT_TRUE(catalog);
  EXPECT_EQ(catalog->object_id, (core::PdfObjectId{1, 0}));
}

// Resolves the catalog and collects its pages with the given limits, flagging a test failure when
// no catalog resolves.
std::vector<PageEntry> pages_of(const pdf::ParsedDocument& document,
                                const SafetyLimits& limits = SafetyLimits{}) {
  const auto catalog = resolve_catalog(document, limits);
  EXPECT_TRUE(catalog);
  return collect_pages(document, *catalog->dictionary, limits);
}

// Builds a page tree node of the given /Type with the given /Kids.
pdf::PdfObject node(const char* type, pdf::PdfArray kids) {
  return dict({{"Type", pdf::PdfName{type}}, {"Kids", std::move(kids)}});
}

pdf::PdfObject catalog() { return dict({{"Type", pdf::PdfName{"Catalog"}}, {"Pages", ref(2)}}); }
pdf::PdfObject page() { return dict({{"Type", pdf::PdfName{"Page"}}}); }

// Three pages come out: page 3 directly, page 3 again through node 4, and the direct page. The
// ancestor node 2 in both Kids arrays, the stream and the dangling kid are skipped, while a
// repeated page is kept each time.
TEST(PageTree, OrderDuplicatesCyclesAndSkippedKids) {
  const pdf::PdfObject stream = pdf::PdfStream(*page().dictionary(), "", 0);
  const auto document = document_of(
      {{1, catalog()},
       // page 3 twice, the root itself (an ancestor), a stream, a dangling kid, a direct page
       {2, node("Pages", {ref(3), ref(4), ref(2), ref(5), ref(9), page()})},
       {3, page()},
       {4, node("Pages", {ref(3), ref(2)})},
       {5, stream}},
      catalog_trailer());
  const auto pages = pages_of(document);
  ASSERT_EQ(pages.size(), 3U);
  EXPECT_EQ(pages[0].object_id(), (core::PdfObjectId{3, 0}));
  EXPECT_EQ(pages[1].object_id(), (core::PdfObjectId{3, 0}));
  // A direct page has no object id, but resolve still returns its dictionary.
  EXPECT_FALSE(pages[2].object_id());
  ASSERT_NE(pages[2].resolve(document), nullptr);
  EXPECT_TRUE(pages[2].resolve(document)->get("Type")->is_name("Page"));
}

TEST(PageTree, NodeOfUnknownTypeEndsTheRun) {
  for (const char* type : {"Pagez", ""}) {
    // For the empty entry the kid is a dictionary without any /Type.
    pdf::PdfObject bad = *type == '\0' ? dict({}) : node(type, {});
    const auto document =
        document_of({{1, catalog()}, {2, node("Pages", {ref(3)})}, {3, bad}}, catalog_trailer());
    EXPECT_EQ(pdf_error_of([&] { pages_of(document); }).display(),
              "required object has an unexpected type: page tree node has a missing or "
              "unrecognized /Type")
        << type;
  }
}

// Only 41 distinct objects exist, yet the walk charges each node visit against max_object_count.
// The repeated paths therefore hit the limit of 10000, and the message reports the first count
// past it.
TEST(PageTree, SharedKidsStayBoundedByTheNodeCounter) {
  // Forty levels that each list the next level twice: 2^40 paths to the one page.
  std::vector<std::pair<std::uint32_t, pdf::PdfObject>> objects{{1, catalog()}};
  for (std::uint32_t level = 2; level < 42; ++level) {
    objects.emplace_back(level, node("Pages", {ref(level + 1), ref(level + 1)}));
  }
  objects.emplace_back(42, page());
  const auto document = document_of(std::move(objects), catalog_trailer());
  SafetyLimits limits;
  limits.max_object_count = 10000;
  EXPECT_EQ(pdf_error_of([&] { pages_of(document, limits); }).display(),
            "PDF contains 10001 objects, exceeding the 10000-object limit");
}

TEST(PageTree, DepthIsBoundedWithoutRecursion) {
  std::vector<std::pair<std::uint32_t, pdf::PdfObject>> objects{{1, catalog()}};
  constexpr std::uint32_t LEVELS = 100000;
  for (std::uint32_t level = 2; level < LEVELS; ++level)
    objects.emplace_back(level, node("Pages", {ref(level + 1)}));
  objects.emplace_back(LEVELS, page());
  const auto document = document_of(std::move(objects), catalog_trailer());
  SafetyLimits limits;
  limits.max_reference_depth = 300;
  // A chain of 99998 Pages nodes passes the depth limit of 300. With unlimited limits the walk
  // still finishes with one page, so it cannot rely on a call frame per level.
  EXPECT_EQ(pdf_error_of([&] { pages_of(document, limits); }).display(),
            "reference chain exceeds the configured depth of 300");
  EXPECT_EQ(pages_of(document, SafetyLimits::unlimited()).size(), 1U);
}

}  // namespace
}  // namespace corvane::model
