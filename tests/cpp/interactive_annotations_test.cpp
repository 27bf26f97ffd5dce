/*
 * Tests annotation inspection and the parent-tree index on small PDFs built from the `Pages` test
 * helper. Most tests load a document, run `inspect_annotations`, and compare which finding lists
 * in the resulting `AnnotationSummary` are non-empty against an expected set of names. Other tests
 * pass a summary to `validate_annotations` or `validate_annotations_pdfua` and check rule ids,
 * messages, object ids and their order. The last group reads parent trees directly through
 * `ParentTreeIndex::read`. It checks which value a key finds, and that loops, depth and object
 * counts end the run with a `PdfError`.
 */
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/error.hpp"
#include "interactive/annotations.hpp"
#include "interactive_test_support.hpp"
#include "model/page_tree.hpp"
#include "model_test_support.hpp"
#include "pdf_writer.hpp"
#include "structure/parent_tree.hpp"

namespace corvane::interactive {
namespace {

using testing::Inspected;
using testing::load;
using testing::Pages;

using core::ValidationProfile;
using testing::pdf_error_of;
using List = core::FindingTally AnnotationSummary::*;

// Loading and inspection share one `limits` value, so a test that tightens a limit affects both
// steps; `catalog_lang` stands for a catalog-level language when true.
AnnotationSummary inspect(const Pages& pages, bool catalog_lang = false,
                          const core::SafetyLimits& limits = {}) {
  const Inspected loaded = load(pages, limits);
  return inspect_annotations(loaded.document, loaded.pages, catalog_lang, limits, true);
}

// One annotation, object 10, on the page.
AnnotationSummary inspect_one(const std::string& annotation,
                              std::vector<std::pair<std::uint32_t, std::string>> more = {}) {
  // The annotation is always object 10, because the default `Pages` annotation list is "10 0 R";
  // `more` holds any objects it references, such as the appearance stream.
  more.emplace_back(10, annotation);
  return inspect(Pages{"10 0 R", std::move(more)});
}

// Keeps the entries' order, so comparing against a vector also checks the order in which rules
// were reported.
std::vector<std::string> rule_ids(const core::ValidationFailures& failures) {
  std::vector<std::string> ids;
  for (const auto& entry : failures.entries) ids.push_back(entry.rule_id);
  return ids;
}

// Pointers to members let `pdfa_findings` report each list by name; the names match the strings
// used in the expected sets below.
const std::vector<std::pair<const char*, List>> PDFA_LISTS = {
    {"invalid_opacities", &AnnotationSummary::invalid_opacities},
    {"missing_flags", &AnnotationSummary::missing_flags},
    {"missing_appearances", &AnnotationSummary::missing_appearances},
    {"color_uses", &AnnotationSummary::color_uses},
    {"invalid_appearance_entries", &AnnotationSummary::invalid_appearance_entries},
    {"invalid_button_appearances", &AnnotationSummary::invalid_button_appearances},
    {"invalid_other_appearances", &AnnotationSummary::invalid_other_appearances},
};

// Lists whose findings differ by family, named for the PDF/A-1 view and, with "_pdfa2",
// for the PDF/A-2 view.
const std::vector<std::pair<const char*, core::ProfileTally AnnotationSummary::*>>
    PDFA_FAMILY_LISTS = {
        {"invalid_subtypes", &AnnotationSummary::invalid_subtypes},
        {"invalid_flags", &AnnotationSummary::invalid_flags},
};

// Only emptiness counts, not the number of findings. Each family list is checked twice: under
// PdfA1b under its plain name, and under PdfA2b with "_pdfa2" appended. For example, /F 260 (Print
// 4 + ToggleNoView 256) yields just {"invalid_flags_pdfa2"}.
std::set<std::string> pdfa_findings(const AnnotationSummary& summary) {
  std::set<std::string> names;
  for (const auto& [name, list] : PDFA_LISTS) {
    if (!(summary.*list).empty()) names.insert(name);
  }
  for (const auto& [name, list] : PDFA_FAMILY_LISTS) {
    if (!(summary.*list).under(ValidationProfile::PdfA1b).empty()) names.insert(name);
    if (!(summary.*list).under(ValidationProfile::PdfA2b).empty())
      names.insert(std::string(name) + "_pdfa2");
  }
  return names;
}

// A printable Square with an appearance stream (object 20): passes every PDF/A rule.
const std::string AP = "/AP << /N 20 0 R >>";
// An empty stream that /AP /N points at; it must exist or the appearance counts as missing, as the
// "dangling AP" case shows.
const std::pair<std::uint32_t, std::string> STREAM = {20, "<< /Length 0 >>\nstream\n\nendstream"};

TEST(Annotations, PdfaFactsPerAnnotation) {
  struct Case {
    const char* name;
    std::string annotation;
    std::set<std::string> expected;
    // Defaults to supplying object 20, so `AP` resolves unless a case replaces the whole list.
    std::vector<std::pair<std::uint32_t, std::string>> more = {STREAM};
  };
  const std::string square = "/Type /Annot /Rect [10 10 20 20] ";
  // Flag values are PDF bits: 2 Hidden, 4 Print, 256 ToggleNoView; /Ff 32768 is Radio and 65536
  // Pushbutton. A missing /F gives both `invalid_flags` and `missing_flags`. A zero-area
  // rectangle, or one off by less than float precision, needs no appearance. Button widgets need
  // state dictionaries unless they are pushbuttons, and the radio flag on the widget itself counts
  // too. A pushbutton needs a stream that resolves, so /N 99 0 R fails.
  const std::vector<Case> cases = {
      {"clean", "<< /Subtype /Square /F 4 " + square + AP + " >>", {}},
      {"print and hidden",
       "<< /Subtype /Square /F 6 " + square + AP + " >>",
       {"invalid_flags", "invalid_flags_pdfa2"}},
      // ToggleNoView is allowed by PDF/A-1 only.
      {"print and toggle-no-view",
       "<< /Subtype /Square /F 260 " + square + AP + " >>",
       {"invalid_flags_pdfa2"}},
      {"no flags",
       "<< /Subtype /Square " + square + AP + " >>",
       {"invalid_flags", "missing_flags"}},
      {"popup without flags", "<< /Subtype /Popup " + square + " >>", {"invalid_flags"}},
      {"opacity within epsilon",
       "<< /Subtype /Square /F 4 /CA 0.99999994 " + square + AP + " >>",
       {}},
      {"half opacity",
       "<< /Subtype /Square /F 4 /CA 0.5 " + square + AP + " >>",
       {"invalid_opacities"}},
      {"file attachment",
       "<< /Subtype /FileAttachment /F 4 " + square + AP + " >>",
       {"invalid_subtypes"}},
      {"3D",
       "<< /Subtype /3D /F 4 " + square + AP + " >>",
       {"invalid_subtypes", "invalid_subtypes_pdfa2"}},
      {"no subtype",
       "<< /F 4 " + square + AP + " >>",
       {"invalid_subtypes", "invalid_subtypes_pdfa2"}},
      {"colour", "<< /Subtype /Square /F 4 /IC [] " + square + AP + " >>", {"color_uses"}},
      {"N and D",
       "<< /Subtype /Square /F 4 " + square + "/AP << /N 20 0 R /D 20 0 R >> >>",
       {"invalid_appearance_entries"}},
      {"N not a stream",
       "<< /Subtype /Square /F 4 " + square + "/AP << /N << /On 20 0 R >> >> >>",
       {"invalid_other_appearances"}},
      {"zero rectangle without AP", "<< /Subtype /Square /F 4 /Rect [10 10 10 10] >>", {}},
      {"rectangle within float epsilon without AP",
       "<< /Subtype /Square /F 4 /Rect [10 10 10.0000001 10] >>",
       {}},
      {"no AP", "<< /Subtype /Square /F 4 " + square + " >>", {"missing_appearances"}},
      {"null AP", "<< /Subtype /Square /F 4 /AP null " + square + " >>", {"missing_appearances"}},
      {"dangling AP",
       "<< /Subtype /Square /F 4 /AP 99 0 R " + square + " >>",
       {"missing_appearances"}},
      {"link needs no AP", "<< /Subtype /Link /F 4 " + square + " >>", {}},
      {"button widget with a stream",
       "<< /Subtype /Widget /F 4 /Parent 21 0 R " + square + AP + " >>",
       {"invalid_button_appearances"},
       {STREAM, {21, "<< /FT /Btn /T (b) >>"}}},
      {"button widget with states",
       "<< /Subtype /Widget /F 4 /Parent 21 0 R " + square + "/AP << /N << /Off 20 0 R >> >> >>",
       {},
       {STREAM, {21, "<< /FT /Btn /T (b) >>"}}},
      {"pushbutton widget with a stream",
       "<< /Subtype /Widget /F 4 /Parent 21 0 R " + square + AP + " >>",
       {},
       {STREAM, {21, "<< /FT /Btn /Ff 65536 /T (b) >>"}}},
      {"radio button widget with a stream",
       "<< /Subtype /Widget /F 4 /Ff 32768 /Parent 21 0 R " + square + AP + " >>",
       {"invalid_button_appearances"},
       {STREAM, {21, "<< /FT /Btn /T (b) >>"}}},
      {"pushbutton widget without a stream",
       "<< /Subtype /Widget /F 4 /Ff 65536 /Parent 21 0 R " + square + "/AP << /N 99 0 R >> >>",
       {"invalid_button_appearances"},
       {STREAM, {21, "<< /FT /Btn /T (b) >>"}}},
      {"text widget with states",
       "<< /Subtype /Widget /FT /Tx /F 4 " + square + "/AP << /N << /Off 20 0 R >> >> >>",
       {"invalid_other_appearances"}},
  };
  // Streaming `c.name` labels each failure with its case, since all cases share one test.
  for (const Case& c : cases) {
    EXPECT_EQ(pdfa_findings(inspect_one(c.annotation, c.more)), c.expected) << c.name;
  }
}

TEST(Annotations, LinkWithoutFlagsPerProfile) {
  // The third entry of page 2's /Annots, object 12.
  Pages pages{"", {STREAM}};
  pages.page_kids = "3 0 R 4 0 R";
  pages.objects.emplace_back(4, "<< /Type /Page /Parent 2 0 R /Annots [10 0 R 11 0 R 12 0 R] >>");
  // Objects 10 and 11 are printable and have zero-area rectangles, so they produce no finding;
  // only the link at index 2 does.
  pages.objects.emplace_back(10, "<< /Subtype /Square /F 4 /Rect [0 0 0 0] >>");
  pages.objects.emplace_back(11, "<< /Subtype /Square /F 4 /Rect [0 0 0 0] >>");
  pages.objects.emplace_back(12, "<< /Subtype /Link /Rect [1 1 2 2] >>");
  const AnnotationSummary summary = inspect(pages);

  core::ValidationFailures pdfa1;
  // The same summary is checked under each profile. PDF/A-1 reports the missing flags as the
  // general flags rule, while PDF/A-2 reports them under the flags-present rule. The messages use
  // a zero-based annotation index and a one-based page number.
  validate_annotations(std::nullopt, ValidationProfile::PdfA1b, summary, pdfa1);
  ASSERT_EQ(rule_ids(pdfa1), std::vector<std::string>{"PDFA1B-ANNOTATION-FLAGS-001"});
  EXPECT_EQ(pdfa1.entries[0].message,
            "annotation 2 on page 2 is not printable or is hidden, invisible, or not viewable");
  EXPECT_EQ(pdfa1.entries[0].object_id, (core::PdfObjectId{12, 0}));

  core::ValidationFailures pdfa2;
  validate_annotations(std::nullopt, ValidationProfile::PdfA2b, summary, pdfa2);
  ASSERT_EQ(rule_ids(pdfa2), std::vector<std::string>{"PDFA1B-ANNOTATION-FLAGS-PRESENT-001"});
  EXPECT_EQ(pdfa2.entries[0].message, "annotation 2 on page 2 has no required /F annotation flags");
}

TEST(Annotations, ColourArraysPassOnlyUnderAnRgbIntentOfPdfa1) {
  const AnnotationSummary summary =
      inspect_one("<< /Subtype /Square /F 4 /C [1 0 0] /Rect [0 0 0 0] >>");
  // The first argument is the output-intent colour space, as a four-character ICC signature such
  // as "RGB " with its trailing space, or none.
  const auto rules = [&](std::optional<std::string> space, ValidationProfile profile) {
    core::ValidationFailures failures;
    validate_annotations(space, profile, summary, failures);
    return rule_ids(failures);
  };
  const std::vector<std::string> colour = {"PDFA1B-ANNOTATION-COLOR-001"};
  // Under PDF/A-1, the RGB /C array passes only with an RGB intent; a CMYK intent, or no intent
  // under PdfA1a, gives the colour rule. PdfA2b reports no colour rule here at all.
  EXPECT_TRUE(rules("RGB ", ValidationProfile::PdfA1b).empty());
  EXPECT_EQ(rules("CMYK", ValidationProfile::PdfA1b), colour);
  EXPECT_EQ(rules(std::nullopt, ValidationProfile::PdfA1a), colour);
  EXPECT_TRUE(rules(std::nullopt, ValidationProfile::PdfA2b).empty());
}

TEST(Annotations, TabOrderAndPagesListedTwice) {
  // A page without annotations needs no /Tabs entry.
  EXPECT_TRUE(inspect(Pages{""}).pages_missing_tabs.empty());

  Pages tabs{"<< /Subtype /Popup /F 4 >>"};
  tabs.page_entries = "/Tabs /R";
  const AnnotationSummary summary = inspect(tabs);
  ASSERT_EQ(summary.pages_missing_tabs.size(), 1u);
  // The finding points at the page object, 3, not at the annotation; /Tabs /R is not accepted,
  // only /S.
  EXPECT_EQ(summary.pages_missing_tabs.first().description,
            "page 1 has annotations but no /Tabs /S entry");
  EXPECT_EQ(summary.pages_missing_tabs.first().object_id, (core::PdfObjectId{3, 0}));
  tabs.page_entries = "/Tabs /S";
  EXPECT_TRUE(inspect(tabs).pages_missing_tabs.empty());

  // The same page object listed three times is one page, with its direct annotation.
  Pages repeated{"<< /Subtype /Square >>"};
  // Object 3 listed three times is counted as one page, so one tabs finding and one flags finding,
  // not three.
  repeated.page_kids = "3 0 R 3 0 R 3 0 R";
  const AnnotationSummary once = inspect(repeated);
  EXPECT_EQ(once.pages_missing_tabs.size(), 1u);
  const core::FindingTally& flags = once.invalid_flags.under(ValidationProfile::PdfA1b);
  ASSERT_EQ(flags.size(), 1u);
  // Only the prefix is compared; the square lacks /F, so it appears once as annotation 0 on page
  // 1.
  EXPECT_EQ(flags.first().description.substr(0, 24), "annotation 0 on page 1 i");
}

TEST(Annotations, AnnotationListedOnTwoPagesIsInspectedWhereFirstMet) {
  Pages pages{"10 0 R"};
  pages.page_kids = "3 0 R 4 0 R";
  // Page 2 lists object 11 first and then object 10 again; /Sound is a subtype forbidden under
  // PDF/A-1.
  pages.objects = {{4, "<< /Type /Page /Parent 2 0 R /Annots [11 0 R 10 0 R] >>"},
                   {10, "<< /Subtype /Sound /F 4 /Rect [0 0 0 0] >>"},
                   {11, "<< /Subtype /Sound /F 4 /Rect [0 0 0 0] >>"}};
  const AnnotationSummary summary = inspect(pages);
  // Object 10 on page 1 and object 11 on page 2; not object 10 again.
  const core::FindingTally& subtypes = summary.invalid_subtypes.under(ValidationProfile::PdfA1b);
  // Two findings, not three: object 10 was already inspected as page 1's annotation.
  ASSERT_EQ(subtypes.size(), 2u);
  EXPECT_EQ(subtypes.first().description,
            "annotation 0 on page 1 has a missing or forbidden /Subtype");
  EXPECT_EQ(subtypes.first().object_id, (core::PdfObjectId{10, 0}));
}

// A tagged document: structure tree root 30 with a parent tree 31 that maps key 0 to
// element 32 (of type `type`, with `element_entries`) and a role map.
Pages tagged(const std::string& annotation, const std::string& type,
             const std::string& element_entries = "") {
  // The role map sends /Reference to /Link and makes /Loop and /Round map to each other, so
  // resolving /Loop never reaches a standard type; the annotation's /StructParent 0 finds element
  // 32.
  return Pages{"10 0 R",
               {{10, annotation},
                {30,
                 "<< /Type /StructTreeRoot /ParentTree 31 0 R /RoleMap << /Reference /Link "
                 "/Loop /Round /Round /Loop >> >>"},
                {31, "<< /Nums [0 32 0 R] >>"},
                {32, "<< /Type /StructElem /S /" + type + " " + element_entries + " >>"}},
               "/StructTreeRoot 30 0 R"};
}

// Same approach as `pdfa_findings`, but over the PDF/UA lists, which have no profile families.
std::set<std::string> ua_findings(const AnnotationSummary& summary) {
  const std::vector<std::pair<const char*, List>> lists = {
      {"annot", &AnnotationSummary::annotations_not_nested_in_annot},
      {"link", &AnnotationSummary::links_not_nested_in_link},
      {"link contents", &AnnotationSummary::links_missing_contents},
      {"contents or alt", &AnnotationSummary::annotations_missing_contents_or_alt},
      {"trapnet", &AnnotationSummary::trapnet_annotations},
      {"printer mark", &AnnotationSummary::printer_mark_annotations},
      {"language", &AnnotationSummary::contents_language_failures},
  };
  std::set<std::string> names;
  for (const auto& [name, list] : lists) {
    if (!(summary.*list).empty()) names.insert(name);
  }
  return names;
}

TEST(Annotations, PdfuaStructureFacts) {
  struct Case {
    const char* name;
    std::string annotation;
    std::string type;
    std::string element_entries;
    std::set<std::string> expected;
  };
  const std::string inside = "/Rect [10 10 20 20] /StructParent 0 ";
  // A hidden square, or one whose rectangle reaches beyond the crop box, escapes the Annot-nesting
  // rule. An untagged square with no /StructParent gives both "annot" and "contents or alt".
  // /Contents with no /Lang on the element gives "language". A link whose role mapping loops never
  // resolves to Link, so it gives "link".
  const std::vector<Case> cases = {
      {"tagged square with Alt", "<< /Subtype /Square " + inside + ">>", "Annot", "/Alt (a)", {}},
      {"hidden square escapes", "<< /Subtype /Square /F 2 " + inside + ">>", "P", "", {}},
      {"square beyond the crop box escapes",
       "<< /Subtype /Square /Rect [-1 10 20 20] /StructParent 0 >>",
       "P",
       "",
       {}},
      {"square in a paragraph", "<< /Subtype /Square " + inside + ">>", "P", "/Alt (a)", {"annot"}},
      {"untagged square without text",
       "<< /Subtype /Square /Rect [10 10 20 20] >>",
       "Annot",
       "",
       {"annot", "contents or alt"}},
      {"square with contents",
       "<< /Subtype /Square /Contents (c) " + inside + ">>",
       "Annot",
       "/Lang (en)",
       {}},
      {"contents without any language",
       "<< /Subtype /Square /Contents (c) " + inside + ">>",
       "Annot",
       "",
       {"language"}},
      {"link mapped to Link",
       "<< /Subtype /Link /Contents (go) " + inside + ">>",
       "Reference",
       "/Lang (en)",
       {}},
      {"link in a role-map loop",
       "<< /Subtype /Link /Contents (go) " + inside + ">>",
       "Loop",
       "/Lang (en)",
       {"link"}},
      {"link without contents",
       "<< /Subtype /Link " + inside + ">>",
       "Link",
       "",
       {"link contents"}},
      {"trap net", "<< /Subtype /TrapNet " + inside + ">>", "Annot", "/Alt (a)", {"trapnet"}},
      {"printer mark in the structure",
       "<< /Subtype /PrinterMark " + inside + ">>",
       "Annot",
       "",
       {"printer mark"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ua_findings(inspect(tagged(c.annotation, c.type, c.element_entries))), c.expected)
        << c.name;
  }
  // A catalog language covers the annotation's text.
  EXPECT_TRUE(inspect(tagged("<< /Subtype /Square /Contents (c) " + inside + ">>", "Annot"), true)
                  .contents_language_failures.empty());
}

TEST(Annotations, ContentsLanguageInheritedFromAncestorElements) {
  // Element 32 sits under element 33; the ancestor's language covers the annotation's text
  // unless it has none, and a /P loop ends the search.
  const std::string square =
      "<< /Subtype /Square /Contents (c) /Rect [10 10 20 20] /StructParent 0 >>";
  // Each pair is ancestor 33 and whether a failure is expected. The third ancestor points back at
  // element 32 through /P, forming a loop; the search stops and still reports the failure.
  const std::pair<std::string, bool> cases[] = {
      {"<< /Type /StructElem /S /Document /Lang (en) /P 30 0 R >>", false},
      {"<< /Type /StructElem /S /Document /P 30 0 R >>", true},
      {"<< /Type /StructElem /S /Document /P 32 0 R >>", true},
  };
  for (const auto& [ancestor, fails] : cases) {
    Pages pages = tagged(square, "Annot", "/P 33 0 R");
    pages.objects.emplace_back(33, ancestor);
    EXPECT_EQ(inspect(pages).contents_language_failures.size(), fails ? 1u : 0u) << ancestor;
  }
}

TEST(Annotations, ManyAnnotationsShareOneParentTreeWalk) {
  // 8,000 annotations, each found in its own leaf of a wide parent tree: searching the
  // tree afresh for each one would visit some 3 * 10^7 nodes.
  constexpr std::uint32_t COUNT = 8000;
  Pages pages;
  std::string kids;
  for (std::uint32_t i = 0; i < COUNT; ++i) {
    // Annotation i has /StructParent i, and leaf 100+i maps key i to a direct element dictionary
    // with /S /Annot and /Alt, so no finding is expected.
    pages.annots +=
        "<< /Subtype /Square /Rect [1 1 2 2] /StructParent " + std::to_string(i) + " >> ";
    kids += std::to_string(100 + i) + " 0 R ";
    pages.objects.emplace_back(100 + i,
                               "<< /Nums [" + std::to_string(i) + " << /S /Annot /Alt (a) >>] >>");
  }
  pages.objects.emplace_back(30, "<< /Type /StructTreeRoot /ParentTree 31 0 R >>");
  // The root's /Kids lists all 8,000 leaves, so the tree is wide with a single level.
  pages.objects.emplace_back(31, "<< /Kids [" + kids + "] >>");
  pages.catalog_entries = "/StructTreeRoot 30 0 R";
  const AnnotationSummary summary = inspect(pages);
  // Both lists staying empty shows that each key was found through the shared walk.
  EXPECT_TRUE(summary.annotations_not_nested_in_annot.empty());
  EXPECT_TRUE(summary.annotations_missing_contents_or_alt.empty());
}

TEST(Annotations, PdfuaRulesInOrder) {
  AnnotationSummary summary;
  // The tabs finding is added first, yet its rule comes last below, so the output order is fixed
  // by the validator, not by insertion order.
  summary.pages_missing_tabs.add({"page 1 has annotations but no /Tabs /S entry", {}});
  summary.links_missing_contents.add({"a", {}});
  summary.annotations_not_nested_in_annot.add({"b", {}});
  core::ValidationFailures failures;
  validate_annotations_pdfua(summary, failures);
  EXPECT_EQ(rule_ids(failures),
            (std::vector<std::string>{"PDFUA1-ANNOTATION-ANNOT-TAG-001", "PDFUA1-LINK-CONTENTS-001",
                                      "PDFUA1-PAGE-TABS-001"}));
}

TEST(Annotations, LoopingParentChainsEndTheRun) {
  // The crop box is looked up through a /Parent chain that loops.
  Pages pages{"<< /Subtype /Square /Rect [0 0 1 1] >>"};
  pages.page_kids = "4 0 R";
  // Page 4's /Parent is 5, 5's is 6, and 6's points back to 5, so a crop-box lookup that follows
  // /Parent would never reach a root.
  pages.objects = {{4,
                    "<< /Type /Page /Parent 5 0 R /Annots [<< /Subtype /Square /Rect [0 0 1 "
                    "1] >>] >>"},
                   {5, "<< /Type /Pages /Kids [4 0 R] /Parent 6 0 R >>"},
                   {6, "<< /Parent 5 0 R >>"}};
  // Loading succeeds; the error is raised only by inspection, which walks the loop until the depth
  // limit.
  const Inspected loaded = load(pages);
  const core::SafetyLimits limits;
  const core::PdfError error = pdf_error_of(
      [&] { inspect_annotations(loaded.document, loaded.pages, false, limits, true); });
  EXPECT_TRUE(std::holds_alternative<core::pdf_errors::ReferenceDepth>(error.value()));
}

// ParentTreeIndex ------------------------------------------------------------------------

// A parent tree rooted at object 2; the index borrows from the document beside it.
struct Tree {
  pdf::ParsedDocument document;
  structure::ParentTreeIndex index;
};

std::unique_ptr<Tree> read_tree(const std::vector<std::pair<std::uint32_t, std::string>>& objects,
                                const core::SafetyLimits& limits = {}) {
  testing::PdfWriter writer;
  writer.object(1, "<< /Type /Catalog >>");
  for (const auto& [number, body] : objects) writer.object(number, body);
  writer.xref("/Root 1 0 R");
  auto tree = std::make_unique<Tree>(Tree{testing::loaded(writer.bytes(), limits), {}});
  // Object 2 must exist and be a dictionary; every call below supplies one.
  const pdf::PdfObject* root = tree->document.objects.object(core::PdfObjectId{2, 0});
  tree->index = structure::ParentTreeIndex::read(tree->document, *root->dictionary(), limits);
  return tree;
}

TEST(ParentTreeIndex, FirstFoundValueInSearchOrder) {
  const std::unique_ptr<Tree> tree = read_tree({
      {2, "<< /Kids [3 0 R << /Nums [9 (direct kid)] >> 4 0 R] >>"},
      // A node with /Nums is a leaf: its /Kids are never searched.
      {3, "<< /Nums [1 (first) 1 (again) /x 7 2] /Kids [5 0 R] >>"},
      {4, "<< /Nums [1 (later) 2 (two)] >>"},
      {5, "<< /Nums [3 (hidden)] >>"},
  });
  // A missing key reads as "none"; every value found in these trees is a string.
  const auto text = [&](std::int64_t key) -> std::string {
    const pdf::PdfObject* value = tree->index.find(key);
    return value == nullptr ? "none" : value->string()->bytes;
  };
  // Node 3 has /Nums, so it is a leaf. Its pairs are (1, first), (1, again), (/x, 7) and a key 2
  // with no value. Key 1 takes the first pair. Key 2 is found only in node 4. Key 3 sits under
  // leaf 3's /Kids, so it is never read. Key 9 is in the direct dictionary kid and is not found.
  // Seven is only a value, so key 7 is not found either.
  EXPECT_EQ(text(1), "first");
  EXPECT_EQ(text(2), "two");
  EXPECT_EQ(text(3), "none");
  EXPECT_EQ(text(9), "none");
  EXPECT_EQ(text(7), "none");
}

TEST(ParentTreeIndex, LoopsDepthAndSizeEndTheRun) {
  const auto error_kind = [](const std::vector<std::pair<std::uint32_t, std::string>>& objects,
                             const core::SafetyLimits& limits = {}) {
    return pdf_error_of([&] { read_tree(objects, limits); }).value().index();
  };
  // Only variant indices are compared, so the payload numbers in these sample errors do not
  // matter.
  const auto depth_index = core::PdfError(core::pdf_errors::ReferenceDepth{0}).value().index();
  const auto count_index = core::PdfError(core::pdf_errors::TooManyObjects{0, 0}).value().index();
  // Nodes 2 and 3 list each other as kids, so the walk ends with a depth error rather than
  // recursing forever.
  EXPECT_EQ(error_kind({{2, "<< /Kids [3 0 R] >>"}, {3, "<< /Kids [2 0 R] >>"}}), depth_index);

  core::SafetyLimits shallow;
  shallow.max_reference_depth = 2;
  // With depth limited to 2, the chain 2 → 3 → 4 → 5 is too deep even though it ends in a leaf.
  EXPECT_EQ(error_kind({{2, "<< /Kids [3 0 R] >>"},
                        {3, "<< /Kids [4 0 R] >>"},
                        {4, "<< /Kids [5 0 R] >>"},
                        {5, "<< /Nums [] >>"}},
                       shallow),
            depth_index);

  // Shared kids are read once however many paths lead to them; the /Nums pairs count.
  core::SafetyLimits small;
  small.max_object_count = 20;
  const std::vector<std::pair<std::uint32_t, std::string>> shared = {
      {2, "<< /Kids [3 0 R 3 0 R] >>"},
      {3, "<< /Kids [4 0 R 4 0 R] >>"},
      {4, "<< /Kids [5 0 R 5 0 R] >>"},
      {5, "<< /Kids [6 0 R 6 0 R] >>"},
      {6, "<< /Nums [1 (one) 2 (two)] >>"}};
  // There are 2^4 = 16 paths to node 6, which would give 32 pairs if each path were read. With
  // each node read once, the count stays under the limit of 20.
  EXPECT_NO_THROW(read_tree(shared, small));
  std::string many_pairs = "<< /Nums [";
  for (int key = 0; key < 21; ++key) many_pairs += std::to_string(key) + " (v) ";
  // A single leaf with 21 pairs goes past `max_object_count` 20 and gives `TooManyObjects`.
  EXPECT_EQ(error_kind({{2, "<< /Kids [3 0 R] >>"}, {3, many_pairs + "] >>"}}, small), count_index);
}

}  // namespace
}  // namespace corvane::interactive
