/*
 * Tests the role map, the structure-tree walk and the rule functions that turn its summary into
 * PDF/A and PDF/UA failures. RoleMap tests call from_mappings directly. Tree tests write a catalog
 * at object 1 and a structure tree root at object 2 with chosen entries, load it, and read
 * DocumentFeatureSummary fields from inspect_document_features, under PDF/UA-1 demand unless
 * stated. ElementRules pairs each small tree with a member pointer into StructureTreeSummary, so
 * one loop can compare whichever finding list a case names. The last test feeds hand-built
 * summaries to the validate_structure_* functions and checks which rule rows they emit.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/error.hpp"
#include "model_test_support.hpp"
#include "pdf_writer.hpp"
#include "structure/document_features.hpp"
#include "structure/role_map.hpp"
#include "structure/structure_rules.hpp"

namespace corvane::structure {
namespace {

using testing::pdf_error_of;
using List = std::vector<core::RuleFailure> StructureTreeSummary::*;

// PDF/UA-1 demand, which reads the element rules; most tests inspect under it.
constexpr FeatureDemand UA = FeatureDemand::for_profile(core::ValidationProfile::PdfUa1);

// A document whose catalog (1) has a structure tree root (2) with `root_entries`, and the
// given further objects from number 3 on.
struct Tagged {
  std::string root_entries;
  std::vector<std::pair<std::uint32_t, std::string>> objects;
};

// The catalog's page tree is empty and inline, so only the structure tree and the extra objects
// vary between tests.
std::string tagged_pdf(const Tagged& tagged) {
  testing::PdfWriter writer;
  writer.object(
      1, "<< /Type /Catalog /Pages << /Type /Pages /Kids [] /Count 0 >> /StructTreeRoot 2 0 R >>");
  writer.object(2, "<< /Type /StructTreeRoot " + tagged.root_entries + " >>");
  for (const auto& [number, body] : tagged.objects) writer.object(number, body);
  writer.xref("/Root 1 0 R");
  return writer.bytes();
}

// The same limits are used both to load the document and to inspect it.
DocumentFeatureSummary inspect(const Tagged& tagged, FeatureDemand demand = UA,
                               const core::SafetyLimits& limits = {}) {
  const pdf::ParsedDocument document = testing::loaded(tagged_pdf(tagged), limits);
  return inspect_document_features(document, {}, limits, demand, {});
}

// Reduces findings to their descriptions, keeping the order the summary holds them in.
std::vector<std::string> descriptions(const std::vector<core::RuleFailure>& findings) {
  std::vector<std::string> texts;
  for (const core::RuleFailure& finding : findings) texts.push_back(finding.description);
  return texts;
}

// ---------------------------------------------------------------------------------------

TEST(RoleMap, ResolvesStandardChainedCyclicAndUnmappedTypes) {
  // P to Span remaps a standard type. A and B map to each other, ToCycle leads into that loop, and
  // Lost leads to a type nothing maps further.
  const RoleMap map = RoleMap::from_mappings({{"Custom", "Heading"},
                                              {"Heading", "H1"},
                                              {"P", "Span"},
                                              {"A", "B"},
                                              {"B", "A"},
                                              {"ToCycle", "A"},
                                              {"Lost", "Nowhere"}});
  // Both steps of the chain fit easily within a bound of 1000.
  EXPECT_EQ(map.resolved_standard_type("Custom", 1000), "H1");
  EXPECT_EQ(map.resolved_standard_type("Heading", 1000), "H1");
  // A remapped standard type still stands for itself.
  EXPECT_EQ(map.resolved_standard_type("P", 1000), "P");
  // The P to Span entry is what sets the standard-remap flag.
  EXPECT_TRUE(map.has_standard_remap());
  EXPECT_TRUE(map.has_cycle());
  // None of these reaches a standard type: A, B and ToCycle go round the loop, Lost and Nowhere
  // end at a non-standard name, and lowercase p shows the names are compared case-sensitively.
  for (const char* type : {"A", "B", "ToCycle", "Lost", "Nowhere", "p"}) {
    EXPECT_FALSE(map.resolved_standard_type(type, 1000)) << type;
  }
  // The chain Custom -> Heading -> H1 takes two steps.
  EXPECT_FALSE(map.resolved_standard_type("Custom", 2));
  // A bound of zero gives nothing even for a standard type such as Table.
  EXPECT_FALSE(map.resolved_standard_type("Table", 0));

  // Span mapped to itself is not a standard remap, and a single non-standard key mapped to a
  // standard type is no cycle.
  const RoleMap plain = RoleMap::from_mappings({{"Custom", "P"}, {"Span", "Span"}});
  EXPECT_FALSE(plain.has_standard_remap());
  EXPECT_FALSE(plain.has_cycle());
  EXPECT_FALSE(RoleMap::from_mappings({{"Custom", "P"}}).has_cycle());
}

TEST(RoleMap, OnlyANonStandardTypeMappedToItselfIsACycle) {
  struct Case {
    RoleMap::Mappings mappings;
    bool cycle;
  };
  // A standard type mapped to itself is neither a cycle nor a remap. A non-standard type mapped to
  // itself, or two non-standard types mapped to each other, is a cycle even beside harmless
  // standard self-maps.
  const Case cases[] = {
      {{{"Document", "Document"}, {"H1", "H1"}, {"Text body", "P"}}, false},
      {{{"Custom", "H1"}, {"H1", "H1"}}, false},
      {{{"Custom", "Custom"}, {"H1", "H1"}}, true},
      {{{"Custom", "Other"}, {"Other", "Custom"}, {"P", "P"}}, true},
  };
  for (const Case& c : cases) {
    const RoleMap map = RoleMap::from_mappings(c.mappings);
    // The first key of the mappings labels a failed case.
    EXPECT_EQ(map.has_cycle(), c.cycle) << c.mappings.begin()->first;
    EXPECT_FALSE(map.has_standard_remap());
  }
  // The H1 self-map does not stop Custom from resolving through it to H1.
  EXPECT_EQ(RoleMap::from_mappings(cases[1].mappings).resolved_standard_type("Custom", 10), "H1");
}

TEST(RoleMap, CycleThroughStandardTypesIsACycle) {
  // P and Span mapped to each other form a cycle, yet Span, being standard, still resolves to
  // itself.
  const RoleMap map = RoleMap::from_mappings({{"P", "Span"}, {"Span", "P"}});
  EXPECT_TRUE(map.has_cycle());
  EXPECT_EQ(map.resolved_standard_type("Span", 10), "Span");
}

TEST(RoleMap, LongChainsEndingInACycle) {
  // A long chain that runs into a two-key cycle resolves nowhere from any of its keys,
  // while a separate chain still resolves.
  RoleMap::Mappings mappings;
  constexpr int COUNT = 20000;
  for (int i = 0; i < COUNT; ++i) {
    // T0 maps to T1 and so on up to T20000.
    mappings.emplace("T" + std::to_string(i), "T" + std::to_string(i + 1));
  }
  // T20000 maps back to T19999, closing a two-key loop at the end of the chain.
  mappings.emplace("T" + std::to_string(COUNT), "T" + std::to_string(COUNT - 1));
  mappings.emplace("Chain0", "Chain1");
  mappings.emplace("Chain1", "Sect");
  const RoleMap map = RoleMap::from_mappings(std::move(mappings));
  // Samples every 997th key, from T0 onward, with the bound as large as the chain.
  for (int i = 0; i <= COUNT; i += 997) {
    EXPECT_FALSE(map.resolved_standard_type("T" + std::to_string(i), COUNT)) << i;
  }
  EXPECT_EQ(map.resolved_standard_type("Chain0", COUNT), "Sect");
  EXPECT_TRUE(map.has_cycle());
}

TEST(StructureTree, RootAndRoleMapFacts) {
  // A catalog without /StructTreeRoot, whose /Lang still counts as a catalog /Lang.
  const DocumentFeatureSummary missing = [] {
    testing::PdfWriter writer;
    writer.object(1, "<< /Type /Catalog /Pages 2 0 R /Lang (en) >>");
    writer.object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
    writer.xref("/Root 1 0 R");
    const pdf::ParsedDocument document = testing::loaded(writer.bytes());
    return inspect_document_features(document, {}, {}, UA, {});
  }();
  EXPECT_FALSE(missing.structure_tree.present);
  EXPECT_TRUE(missing.catalog_contains_lang);
  EXPECT_EQ(missing.catalog_id, (core::PdfObjectId{1, 0}));

  // P to Span sets the standard remap and Loop to itself the cycle. Element 4's /Unknown type has
  // no mapping and no standard name, so it sets the unmapped flag.
  const DocumentFeatureSummary mapped =
      inspect({"/RoleMap << /Custom /P /P /Span /Loop /Loop >> "
               "/K [3 0 R 4 0 R]",
               {{3, "<< /S /Custom /P 2 0 R >>"}, {4, "<< /S /Unknown /P 2 0 R >>"}}});
  const StructureTreeSummary& tree = mapped.structure_tree;
  EXPECT_TRUE(tree.present && tree.valid);
  EXPECT_EQ(tree.root_object_id, (core::PdfObjectId{2, 0}));
  EXPECT_TRUE(tree.role_map_has_cycle);
  EXPECT_TRUE(tree.role_map_has_standard_remap);
  EXPECT_TRUE(tree.has_unmapped_type);
  // The /S names are recorded as written, not as the role map resolves them.
  EXPECT_EQ(tree.structure_types, (std::set<std::string>{"Custom", "Unknown"}));

  // Custom resolving straight to P leaves both flags clear.
  const DocumentFeatureSummary clean =
      inspect({"/RoleMap << /Custom /P >> /K 3 0 R", {{3, "<< /S /Custom /P 2 0 R >>"}}});
  EXPECT_FALSE(clean.structure_tree.has_unmapped_type);
  EXPECT_FALSE(clean.structure_tree.role_map_has_cycle);
}

// One small tree per element rule: the root's /K and the objects from 3 on.
struct ElementCase {
  const char* name;
  std::string kids;
  std::vector<std::pair<std::uint32_t, std::string>> objects;
  List list;
  std::vector<std::string> expected;
};

TEST(StructureTree, ElementRules) {
  using S = StructureTreeSummary;
  // A null /P counts as missing. TOCI passes under Contents, which the root's /RoleMap maps to
  // TOC. One tree can fill two lists, as with TD directly in a Table. A kid referenced twice
  // counts twice: the two H kids, and the Form whose two OBJR kids are not exactly one.
  const std::vector<ElementCase> cases = {
      {"missing /P",
       "3 0 R",
       {{3, "<< /S /P >>"}},
       &S::structure_elements_missing_parent,
       {"a structure element dictionary does not contain the /P parent entry"}},
      {"null /P",
       "3 0 R",
       {{3, "<< /S /P /P null >>"}},
       &S::structure_elements_missing_parent,
       {"a structure element dictionary does not contain the /P parent entry"}},
      {"TOCI outside TOC",
       "3 0 R",
       {{3, "<< /S /TOCI /P 2 0 R >>"}},
       &S::toci_elements_not_contained_in_toc,
       {"a TOCI structure element is not contained in a TOC structure element"}},
      {"TOCI under role-mapped TOC passes",
       "3 0 R",
       {{3, "<< /S /Contents /P 2 0 R /K 4 0 R >>"}, {4, "<< /S /TOCI /P 3 0 R >>"}},
       &S::toci_elements_not_contained_in_toc,
       {}},
      {"TD directly in Table",
       "3 0 R",
       {{3, "<< /S /Table /P 2 0 R /K [4 0 R] >>"}, {4, "<< /S /TD /P 3 0 R >>"}},
       &S::td_elements_not_contained_in_tr,
       {"a TD structure element is not contained in a TR structure element"}},
      {"TD directly in Table: the Table",
       "3 0 R",
       {{3, "<< /S /Table /P 2 0 R /K [4 0 R] >>"}, {4, "<< /S /TD /P 3 0 R >>"}},
       &S::table_elements_with_invalid_children,
       {"a Table structure element contains a child other than TR, THead, TBody, TFoot, or "
        "Caption"}},
      {"LI outside L",
       "3 0 R",
       {{3, "<< /S /LI /P 2 0 R >>"}},
       &S::li_elements_not_contained_in_list,
       {"an LI structure element is not contained in an L structure element"}},
      {"LBody outside LI",
       "3 0 R",
       {{3, "<< /S /LBody /P 2 0 R >>"}},
       &S::lbody_elements_not_contained_in_li,
       {"an LBody structure element is not contained in an LI structure element"}},
      {"TR outside a table",
       "3 0 R",
       {{3, "<< /S /TR /P 2 0 R >>"}},
       &S::tr_elements_not_contained_in_table_section,
       {"a TR structure element is not contained in a Table, THead, TBody, or TFoot structure "
        "element"}},
      {"TBody outside Table",
       "3 0 R",
       {{3, "<< /S /TBody /P 2 0 R >>"}},
       &S::tbody_elements_not_contained_in_table,
       {"a TBody structure element is not contained in a Table structure element"}},
      {"TR with a P kid",
       "3 0 R",
       {{3, "<< /S /Table /P 2 0 R /K 4 0 R >>"},
        {4, "<< /S /TR /P 3 0 R /K [5 0 R] >>"},
        {5, "<< /S /P /P 4 0 R >>"}},
       &S::tr_elements_with_invalid_children,
       {"a TR structure element contains a child other than TH or TD"}},
      {"TOC with a P kid names the kid",
       "3 0 R",
       {{3, "<< /S /TOC /P 2 0 R /K [4 0 R] >>"}, {4, "<< /S /P /P 3 0 R >>"}},
       &S::toc_elements_with_invalid_children,
       {"a TOC structure element contains a child other than TOC, TOCI, or Caption"}},
      {"L with a late Caption and a P",
       "3 0 R",
       {{3, "<< /S /L /P 2 0 R /K [4 0 R 5 0 R 6 0 R] >>"},
        {4, "<< /S /LI /P 3 0 R >>"},
        {5, "<< /S /Caption /P 3 0 R >>"},
        {6, "<< /S /P /P 3 0 R >>"}},
       &S::list_elements_with_caption_not_first,
       {"an L structure element contains a Caption child after its first child"}},
      {"LI with a P kid",
       "3 0 R",
       {{3, "<< /S /L /P 2 0 R /K 4 0 R >>"},
        {4, "<< /S /LI /P 3 0 R /K [5 0 R << /S /Lbl /P 4 0 R >>] >>"},
        {5, "<< /S /P /P 4 0 R >>"}},
       &S::list_items_with_invalid_children,
       {"an LI structure element contains a child other than Lbl or LBody"}},
      {"Table with two captions, a middle one",
       "3 0 R",
       {{3, "<< /S /Table /P 2 0 R /K [4 0 R 5 0 R 4 0 R 5 0 R] >>"},
        {4, "<< /S /Caption /P 3 0 R >>"},
        {5, "<< /S /TR /P 3 0 R >>"}},
       &S::table_elements_with_caption_not_first_or_last,
       {"a Table structure element contains a Caption child that is neither first nor last"}},
      {"Table with THead and TFoot but no TBody",
       "3 0 R",
       {{3, "<< /S /Table /P 2 0 R /K [4 0 R 5 0 R] >>"},
        {4, "<< /S /THead /P 3 0 R >>"},
        {5, "<< /S /TFoot /P 3 0 R >>"}},
       &S::table_elements_with_thead_without_tbody,
       {"a Table structure element contains a THead child but no TBody child"}},
      {"THead with a TD kid",
       "3 0 R",
       {{3, "<< /S /Table /P 2 0 R /K [4 0 R << /S /TBody /P 3 0 R >>] >>"},
        {4, "<< /S /THead /P 3 0 R /K << /S /TD /P 4 0 R >> >>"}},
       &S::thead_elements_with_invalid_children,
       {"a THead structure element contains a child other than TR"}},
      {"Figure with empty /Alt only",
       "3 0 R",
       {{3, "<< /S /Figure /P 2 0 R /Alt () >>"}},
       &S::figure_elements_missing_alternative_text,
       {"a Figure structure element has neither a non-empty /Alt nor an /ActualText string"}},
      {"Figure with empty /ActualText passes",
       "3 0 R",
       {{3, "<< /S /Figure /P 2 0 R /ActualText () >>"}},
       &S::figure_elements_missing_alternative_text,
       {}},
      {"Formula without text",
       "3 0 R",
       {{3, "<< /S /Formula /P 2 0 R >>"}},
       &S::formula_elements_missing_alternative_text,
       {"a Formula structure element has neither a non-empty /Alt nor an /ActualText string"}},
      {"Note without ID",
       "3 0 R",
       {{3, "<< /S /Note /P 2 0 R /ID () >>"}},
       &S::note_elements_missing_id,
       {"a Note structure element does not contain a non-empty /ID string"}},
      {"Form without role or widget",
       "3 0 R",
       {{3, "<< /S /Form /P 2 0 R /K [4 0 R 4 0 R] >>"},
        {4, "<< /Type /OBJR /Obj 5 0 R >>"},
        {5, "<< /Type /Annot /Subtype /Widget >>"}},
       &S::form_elements_without_role_with_invalid_children,
       {"a Form structure element without a /Role attribute does not have exactly one OBJR child "
        "identifying a Widget annotation"}},
      {"Form with one widget passes",
       "3 0 R",
       {{3, "<< /S /Form /P 2 0 R /K [4 0 R] >>"},
        {4, "<< /Type /OBJR /Obj 5 0 R >>"},
        {5, "<< /Type /Annot /Subtype /Widget >>"}},
       &S::form_elements_without_role_with_invalid_children,
       {}},
      {"Form with a role through its class passes",
       "3 0 R",
       {{3, "<< /S /Form /P 2 0 R /C [/Other /Field] >>"}},
       &S::form_elements_without_role_with_invalid_children,
       {}},
      {"two H kids",
       "3 0 R",
       {{3, "<< /S /Sect /P 2 0 R /K [4 0 R 4 0 R] >>"}, {4, "<< /S /H /P 3 0 R >>"}},
       &S::structure_elements_with_multiple_h_children,
       {"a structure element contains more than one H child"}},
      {"Alt without any /Lang",
       "3 0 R",
       {{3, "<< /S /Span /P 2 0 R /Alt (x) /E (y) >>"}},
       &S::alt_text_language_failures,
       {"a structure element /Alt string has no local, inherited, or catalog /Lang"}},
      {"ActualText under an ancestor's /Lang passes",
       "3 0 R",
       {{3, "<< /S /Sect /P 2 0 R /Lang (en) /K 4 0 R >>"},
        {4, "<< /S /Span /P 3 0 R /ActualText (x) >>"}},
       &S::actual_text_language_failures,
       {}},
  };
  for (const ElementCase& test : cases) {
    // Every case shares a /RoleMap mapping Contents to TOC. It also shares a /ClassMap whose Field
    // class holds an attribute with /Role, which is how the Form element naming class /Field
    // passes.
    const DocumentFeatureSummary summary = inspect(
        {"/RoleMap << /Contents /TOC >> /ClassMap << /Field << /O /PrintField /Role /tv >> >> /K " +
             test.kids,
         test.objects});
    // Applies the case's member pointer to pick the finding list under test.
    EXPECT_EQ(descriptions(summary.structure_tree.*test.list), test.expected) << test.name;
  }
}

TEST(StructureTree, FindingsCarryTheElementsObject) {
  // The second LI is written inline in the root's /K, so its finding has no object id.
  const DocumentFeatureSummary summary =
      inspect({"/K [3 0 R << /S /LI >>]", {{3, "<< /S /LI /P 2 0 R >>"}}});
  const auto& found = summary.structure_tree.li_elements_not_contained_in_list;
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].object_id, (core::PdfObjectId{3, 0}));
  EXPECT_FALSE(found[1].object_id);  // written directly
}

TEST(StructureTree, HeadingOrder) {
  // Returns the heading-nesting descriptions for the given root /K and objects.
  const auto nesting = [](const std::string& kids,
                          std::vector<std::pair<std::uint32_t, std::string>> objects) {
    return descriptions(inspect({"/K " + kids, std::move(objects)})
                            .structure_tree.heading_elements_with_invalid_nesting);
  };
  const std::vector<std::pair<std::uint32_t, std::string>> headings = {
      {3, "<< /S /H1 /P 2 0 R >>"}, {4, "<< /S /H2 /P 2 0 R >>"}, {5, "<< /S /H3 /P 2 0 R >>"}};
  // H1 followed by H3 skips H2.
  EXPECT_EQ(nesting("[3 0 R 5 0 R]", headings),
            (std::vector<std::string>{"heading level H3 skips an intervening heading level"}));
  // A document starting at H2 skips H1, so the first heading is measured from level one.
  EXPECT_EQ(nesting("[4 0 R]", headings),
            (std::vector<std::string>{"heading level H2 skips an intervening heading level"}));
  // Going back to H1 and down again to H2 skips no level.
  EXPECT_TRUE(nesting("[3 0 R 4 0 R 3 0 R 4 0 R]", headings).empty());

  // Object 3 is an H and object 4 an H1.
  const auto h_with_hn = [](const std::string& kids) {
    return inspect({"/K " + kids, {{3, "<< /S /H /P 2 0 R >>"}, {4, "<< /S /H1 /P 2 0 R >>"}}})
        .structure_tree.heading_elements_with_h_in_presence_of_hn.size();
  };
  // H beside H1 gives one finding; the same H listed twice with no numbered heading gives none.
  EXPECT_EQ(h_with_hn("[3 0 R 4 0 R]"), 1u);
  EXPECT_EQ(h_with_hn("[3 0 R 3 0 R]"), 0u);
}

TEST(StructureTree, DuplicateNoteIdsReportTheFirstOwnerOnce) {
  // Elements 3, 4 and 5 share the id n1, while the inline Note's id appears only once.
  const DocumentFeatureSummary summary =
      inspect({"/K [3 0 R 4 0 R 5 0 R << /S /Note /P 2 0 R /ID (other) >>]",
               {{3, "<< /S /Note /P 2 0 R /ID (n1) >>"},
                {4, "<< /S /Note /P 2 0 R /ID (n1) >>"},
                {5, "<< /S /Note /P 2 0 R /ID (n1) >>"}}});
  std::vector<std::optional<core::PdfObjectId>> ids;
  for (const auto& finding : summary.structure_tree.note_elements_with_duplicate_id) {
    ids.push_back(finding.object_id);
  }
  // Each element holding n1 is reported once in tree order, the first owner included; the inline
  // Note is not reported.
  EXPECT_EQ(ids, (std::vector<std::optional<core::PdfObjectId>>{
                     core::PdfObjectId{3, 0}, core::PdfObjectId{4, 0}, core::PdfObjectId{5, 0}}));
  EXPECT_EQ(summary.structure_tree.note_elements_with_duplicate_id.size(), 3u);
}

TEST(StructureTree, ContentReferencesAreNotElements) {
  // Marked-content and object references carry no /P; they are not elements, but an MCR
  // still gives its marked content a language.
  const DocumentFeatureSummary summary = inspect(
      {"/K 3 0 R",
       {{3,
         "<< /S /Link /P 2 0 R /Lang (en) /Pg 8 0 R /K [4 0 R 5 0 R << /Type /MCR /MCID 6 >> 7] "
         ">>"},
        {4, "<< /Type /OBJR /Obj 6 0 R >>"},
        {5, "<< /Type /MCR /Pg 9 0 R /MCID 2 >>"},
        {6, "<< /Type /Annot /Subtype /Link >>"},
        {8, "<< /Type /Page >>"}}});
  // The OBJR at object 4 and the MCRs have no /P, yet no missing-parent finding arises.
  EXPECT_TRUE(summary.structure_tree.structure_elements_missing_parent.empty());
  // MCID 7 (a bare integer kid) and the inline MCR's MCID 6 take the element's /Pg 8. Object 5's
  // MCR names its own /Pg 9. The OBJR adds no entry.
  const TaggedTextLanguage expected = {
      {core::PdfObjectId{8, 0}, 6}, {core::PdfObjectId{8, 0}, 7}, {core::PdfObjectId{9, 0}, 2}};
  EXPECT_EQ(summary.structure_tree.tagged_text_language, expected);
}

TEST(StructureTree, MarkedContentWithoutLanguageIsNotRecorded) {
  // Neither the element nor the catalog has /Lang, so the MCID kids 1 and 2 are not listed.
  const DocumentFeatureSummary summary = inspect(
      {"/K 3 0 R", {{3, "<< /S /P /P 2 0 R /Pg 8 0 R /K [1 << /Type /MCR /MCID 2 >>] >>"}}});
  EXPECT_TRUE(summary.structure_tree.tagged_text_language.empty());
}

TEST(StructureTree, WalkErrors) {
  core::SafetyLimits limits;
  // An element reaching itself through /K, and a /P cycle, which the walk never follows.
  const core::PdfError cycle = pdf_error_of([&] {
    inspect({"/K 3 0 R",
             {{3, "<< /S /Sect /P 4 0 R /K [4 0 R] >>"}, {4, "<< /S /P /P 3 0 R /K 3 0 R >>"}}});
  });
  EXPECT_TRUE(std::holds_alternative<core::pdf_errors::ReferenceDepth>(cycle.value()));

  // Shared subtrees are visited once per path, within the visit bound.
  limits.max_object_count = 50;
  const core::PdfError wide = pdf_error_of([&] {
    // The root reaches element 3 six times and each visit reaches element 4 three times. These 6
    // plus 18 element visits, each with its three marked-content kids, add up past the visit bound
    // of 50.
    inspect({"/K [3 0 R 3 0 R 3 0 R 3 0 R 3 0 R 3 0 R]",
             {{3, "<< /S /Div /P 2 0 R /K [4 0 R 4 0 R 4 0 R] >>"},
              {4, "<< /S /P /P 3 0 R /K [0 1 2] >>"}}},
            UA, limits);
  });
  EXPECT_TRUE(std::holds_alternative<core::pdf_errors::TooManyObjects>(wide.value()));

  // Every element and every /K array is one level down: here /K names the next element
  // directly, so element n sits at depth n - 3.
  limits = {};
  limits.max_reference_depth = 5;
  std::vector<std::pair<std::uint32_t, std::string>> chain;
  // Elements 3 to 7 each name the next as their only kid, and element 8 ends the chain at depth 5.
  for (std::uint32_t n = 3; n < 8; ++n) {
    chain.push_back({n, "<< /S /Div /P 2 0 R /K " + std::to_string(n + 1) + " 0 R >>"});
  }
  chain.push_back({8, "<< /S /P /P 2 0 R >>"});
  // A bound of 5 admits element 8 at depth 5; a bound of 4 fails with ReferenceDepth carrying that
  // bound.
  EXPECT_NO_THROW(inspect({"/K 3 0 R", chain}, UA, limits));
  limits.max_reference_depth = 4;
  const core::PdfError deep = pdf_error_of([&] { inspect({"/K 3 0 R", chain}, UA, limits); });
  EXPECT_EQ(deep.display(), core::PdfError(core::pdf_errors::ReferenceDepth{4}).display());
}

TEST(StructureTree, DeepTreesDoNotDeepenTheStack) {
  // Twenty thousand nested single kids with the depth bound lifted: the walk keeps its own
  // stack, so this neither overflows nor needs the bound to stay small.
  std::vector<std::pair<std::uint32_t, std::string>> chain;
  constexpr std::uint32_t LAST = 20000;
  // Elements 3 to 19999 each hold the next as their single kid, and 20000 is a P leaf.
  for (std::uint32_t n = 3; n < LAST; ++n) {
    chain.push_back({n, "<< /S /Div /P 2 0 R /K " + std::to_string(n + 1) + " 0 R >>"});
  }
  chain.push_back({LAST, "<< /S /P /P 2 0 R >>"});
  core::SafetyLimits limits;
  limits.max_reference_depth = 100000;
  const DocumentFeatureSummary summary = inspect({"/K 3 0 R", chain}, UA, limits);
  // The walk reaches the leaf and records just the two types used.
  EXPECT_EQ(summary.structure_tree.structure_types, (std::set<std::string>{"Div", "P"}));
}

TEST(StructureTree, LevelADemandReadsNoElementRules) {
  // The LI has no /P and no L around it, which PDF/UA demand would report twice.
  const Tagged tagged{"/K 3 0 R", {{3, "<< /S /LI >>"}}};
  const DocumentFeatureSummary a =
      inspect(tagged, FeatureDemand::for_profile(core::ValidationProfile::PdfA2a));
  // Under PDF/A-2a demand neither finding is produced, though the element's type is still
  // collected.
  EXPECT_TRUE(a.structure_tree.li_elements_not_contained_in_list.empty());
  EXPECT_TRUE(a.structure_tree.structure_elements_missing_parent.empty());
  EXPECT_EQ(a.structure_tree.structure_types, (std::set<std::string>{"LI"}));
  // /S names are checked for UTF-8 under PDF/A-2 and PDF/A-3 only.
  const Tagged latin{"/K 3 0 R", {{3, "<< /S /Caf#E9 /P 2 0 R >>"}}};
  EXPECT_EQ(descriptions(inspect(latin, FeatureDemand::for_profile(core::ValidationProfile::PdfA2b))
                             .structure_tree.invalid_unicode_structure_types),
            (std::vector<std::string>{"a structure element /S name is not valid UTF-8"}));
  // The same name gives no finding under the default PDF/UA demand.
  EXPECT_TRUE(inspect(latin).structure_tree.invalid_unicode_structure_types.empty());
  // Without any structure demand the tree is not read at all.
  EXPECT_FALSE(inspect(tagged, FeatureDemand::for_profile(core::ValidationProfile::PdfA1b))
                   .structure_tree.present);
}

TEST(StructureTree, LanguageTagsOfElementsThenTheCatalog) {
  testing::PdfWriter writer;
  // The catalog's /Lang is an empty string, while elements 3 and 4 carry en_US and de-1996.
  writer.object(1,
                "<< /Type /Catalog /Pages << /Type /Pages /Kids [] /Count 0 >> "
                "/StructTreeRoot 2 0 R /Lang () >>");
  writer.object(2, "<< /Type /StructTreeRoot /K [3 0 R 4 0 R] >>");
  writer.object(3, "<< /S /P /P 2 0 R /Lang (en_US) >>");
  writer.object(4, "<< /S /P /P 2 0 R /Lang (de-1996) >>");
  writer.xref("/Root 1 0 R");
  const pdf::ParsedDocument document = testing::loaded(writer.bytes());
  const auto ids = [](const std::vector<core::RuleFailure>& findings) {
    std::vector<std::optional<core::PdfObjectId>> found;
    for (const auto& finding : findings) found.push_back(finding.object_id);
    return found;
  };
  using Ids = std::vector<std::optional<core::PdfObjectId>>;
  // Under PDF/UA demand, element 3 fails for its underscore and the empty catalog tag fails.
  // de-1996 passes, since only the PDF/A-1 grammar refuses digit subtags.
  const DocumentFeatureSummary ua = inspect_document_features(document, {}, {}, UA, {});
  // The PDF/A grammars are not asked for of the elements.
  EXPECT_EQ(ids(ua.language_failures.under(core::ValidationProfile::PdfA1a)), Ids{});
  const std::vector<core::RuleFailure> ua_failures =
      ua.language_failures.under(core::ValidationProfile::PdfUa1);
  // Element findings come first, then the catalog's.
  EXPECT_EQ(ids(ua_failures), (Ids{core::PdfObjectId{3, 0}, core::PdfObjectId{1, 0}}));
  // The descriptions name the kind of owner but carry no object label.
  EXPECT_EQ(ua_failures[0].description,
            "structure element /Lang is not an RFC 1766 language identifier");
  EXPECT_EQ(ua_failures[1].description,
            "document catalog /Lang is not an RFC 1766 language identifier");

  // Under PDF/A-1a demand both element tags fail the PDF/A-1 grammar, while the empty catalog tag
  // passes it. Under PDF/A-2a only en_US fails.
  const DocumentFeatureSummary a = inspect_document_features(
      document, {}, {}, FeatureDemand::for_profile(core::ValidationProfile::PdfA1a), {});
  EXPECT_EQ(ids(a.language_failures.under(core::ValidationProfile::PdfA1a)),
            (Ids{core::PdfObjectId{3, 0}, core::PdfObjectId{4, 0}}));
  EXPECT_EQ(ids(a.language_failures.under(core::ValidationProfile::PdfA2a)),
            (Ids{core::PdfObjectId{3, 0}}));
  // An empty catalog /Lang still counts as present.
  EXPECT_TRUE(a.catalog_contains_lang);
}

TEST(StructureRules, ReportTheRowsOfEachProfileFamily) {
  // A default summary has no structure tree, so only the PDF/A root rule fires, pointing at the
  // catalog.
  DocumentFeatureSummary summary;
  summary.catalog_id = core::PdfObjectId{1, 0};
  core::ValidationFailures pdfa;
  validate_structure_tree_pdfa(summary, pdfa);
  ASSERT_EQ(pdfa.entries.size(), 1u);
  EXPECT_EQ(pdfa.entries[0].rule_id, "PDFA1A-STRUCT-TREE-ROOT-001");
  EXPECT_EQ(pdfa.entries[0].object_id, (core::PdfObjectId{1, 0}));

  // The tree is marked present without being valid, and its root_object_id stays unset.
  summary.structure_tree.present = true;
  summary.structure_tree.role_map_has_standard_remap = true;
  core::ValidationFailures ua;
  validate_structure_tree_pdfua(summary, ua);
  core::ValidationFailures a;
  validate_structure_tree_pdfa(summary, a);
  // A present but invalid root fails only the PDF/A rule; the remap carries the root's
  // id under PDF/A, and falls back to the catalog under PDF/UA.
  ASSERT_EQ(ua.entries.size(), 1u);
  EXPECT_EQ(ua.entries[0].rule_id, "PDFUA1-STRUCT-TREE-ROLE-MAP-STANDARD-001");
  EXPECT_EQ(ua.entries[0].object_id, (core::PdfObjectId{1, 0}));
  ASSERT_EQ(a.entries.size(), 2u);
  // The second PDF/A row, the remap, has no root id to carry, so its object id is empty.
  EXPECT_FALSE(a.entries[1].object_id);

  // Two Alt-language findings with neither an element /Lang nor a catalog /Lang.
  summary.structure_tree.alt_text_language_failures = {{"first", core::PdfObjectId{4, 0}},
                                                       {"second", core::PdfObjectId{5, 0}}};
  core::ValidationFailures language;
  validate_structure_text_language_pdfua(summary, language);
  // Only the first finding becomes an entry, but failed_checks counts both.
  ASSERT_EQ(language.entries.size(), 1u);
  EXPECT_EQ(language.entries[0].message, "first");
  EXPECT_EQ(language.failed_checks, 2u);
  // A catalog /Lang makes the same summary produce no entries at all.
  summary.catalog_contains_lang = true;
  core::ValidationFailures none;
  validate_structure_text_language_pdfua(summary, none);
  EXPECT_TRUE(none.is_empty());
}

}  // namespace
}  // namespace corvane::structure
