/*
 * Checks how document features are inspected and how the rules turn them into failures. pdf_of
 * writes a small PDF from a Doc, and inspect loads it with the given limits, resolves the catalog
 * and collects its pages, then calls inspect_document_features with a FeatureDemand. The
 * validate_* functions then turn the returned DocumentFeatureSummary into failures. FakeQuery
 * takes the place of the compliance query for embedded PDF data, and counts its calls so tests can
 * see how often each stream was judged. Most tests compare summary lists by their descriptions or
 * object ids, and rule results by rule id, in order.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/error.hpp"
#include "model/page_tree.hpp"
#include "model_test_support.hpp"
#include "pdf_writer.hpp"
#include "structure/document_features.hpp"
#include "structure/feature_rules.hpp"
#include "structure/rule_rows.hpp"

namespace corvane::structure {
namespace {

using core::PdfObjectId;
using core::ValidationProfile;
using testing::pdf_error_of;

// One demand per profile; the profile passed to inspect decides which checks run, so the same Doc
// can give findings under one profile and none under another.
constexpr FeatureDemand A1B = FeatureDemand::for_profile(ValidationProfile::PdfA1b);
constexpr FeatureDemand A2B = FeatureDemand::for_profile(ValidationProfile::PdfA2b);
constexpr FeatureDemand A3B = FeatureDemand::for_profile(ValidationProfile::PdfA3b);
constexpr FeatureDemand UA = FeatureDemand::for_profile(ValidationProfile::PdfUa1);

// A document whose catalog (1) has `catalog_entries` and a page tree (2) over the pages
// given as page entries, numbered from 3, and further objects numbered as given.
struct Doc {
  // Spliced as-is into the catalog dictionary after /Pages 2 0 R.
  std::string catalog_entries = {};
  // Each string goes into one page dictionary; page i becomes object 3 + i and is listed in /Kids
  // in this order.
  std::vector<std::string> pages = {};
  // Written after the page tree; a number that repeats the catalog, the tree or a page replaces
  // that object's offset in the writer's table, so only the later body can be reached.
  std::vector<std::pair<std::uint32_t, std::string>> objects = {};
};

// The catalog goes first and the page tree after its pages, because /Kids is built while the pages
// are written; the xref table records offsets, so this order in the file does not matter.
std::string pdf_of(const Doc& doc) {
  testing::PdfWriter writer;
  writer.object(1, "<< /Type /Catalog /Pages 2 0 R " + doc.catalog_entries + " >>");
  std::string kids;
  for (std::size_t i = 0; i < doc.pages.size(); ++i) {
    // For pages {"a", "b"} this gives objects 3 and 4, kids "3 0 R 4 0 R " and /Count 2.
    const std::uint32_t number = 3 + static_cast<std::uint32_t>(i);
    writer.object(number, "<< /Type /Page /Parent 2 0 R " + doc.pages[i] + " >>");
    kids += std::to_string(number) + " 0 R ";
  }
  writer.object(
      2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(doc.pages.size()) + " >>");
  for (const auto& [number, body] : doc.objects) writer.object(number, body);
  // The table runs from 0 to the highest number used, and gaps get free entries, so objects such
  // as 20 or 100 can be written without filling 5..19.
  writer.xref("/Root 1 0 R");
  return writer.bytes();
}

// Stands in for the engine's compliance query: answers `verdict` and counts its calls.
struct FakeQuery {
  // Returned for every query, whatever data it is given.
  EmbeddedVerdict verdict = EmbeddedVerdict::Conforms;
  int calls = 0;
  // The lambda captures this, so the FakeQuery must outlive each use of the returned runs; calls
  // then counts on the original object, which is where the tests read it.
  EmbeddedRuns runs() {
    EmbeddedRuns embedded;
    embedded.query = [this](std::string_view) {
      ++calls;
      return verdict;
    };
    return embedded;
  }
};

// The default FakeQuery is a temporary that lasts until the end of the call expression, which
// covers the whole inspection.
DocumentFeatureSummary inspect(const Doc& doc, FeatureDemand demand,
                               const EmbeddedRuns& runs = FakeQuery().runs(),
                               const core::SafetyLimits& limits = {}) {
  const std::string bytes = pdf_of(doc);  // the document's streams point into it
  const pdf::ParsedDocument document = testing::loaded(bytes, limits);
  // The catalog may be absent; pages then stay empty so that catalog-level findings can still be
  // checked.
  const auto catalog = model::resolve_catalog(document, limits);
  const std::vector<model::PageEntry> pages =
      catalog ? model::collect_pages(document, *catalog->dictionary, limits)
              : std::vector<model::PageEntry>{};
  return inspect_document_features(document, pages, limits, demand, runs);
}

// Keeps the findings' order and duplicates, so each comparison also checks order and count.
std::vector<std::string> descriptions(const std::vector<core::RuleFailure>& findings) {
  std::vector<std::string> texts;
  for (const core::RuleFailure& finding : findings) texts.push_back(finding.description);
  return texts;
}

// Same as descriptions, but over rule ids of validation failures.
std::vector<std::string> rule_ids(const core::ValidationFailures& failures) {
  std::vector<std::string> ids;
  for (const auto& failure : failures.entries) ids.push_back(failure.rule_id);
  return ids;
}

// -- Catalog facts and their rules --------------------------------------------------------

TEST(DocumentFeatures, MarkInfoViewerPreferencesAndTheirRules) {
  // Catalog entries, and the UA rule ids expected from the three validate calls, in call order.
  struct Case {
    std::string entries;
    std::vector<std::string> ua_failures;
  };
  // The cases are a valid pair, /Marked as a string, /MarkInfo pointing at a stream, and a missing
  // /ViewerPreferences together with /Suspects true.
  const Case cases[] = {
      {"/MarkInfo << /Marked true >> /ViewerPreferences << /DisplayDocTitle true >>", {}},
      {"/MarkInfo << /Marked (true) >> /ViewerPreferences << /DisplayDocTitle true >>",
       {"PDFUA1-TAGGED-DOCUMENT-001"}},
      {"/MarkInfo 20 0 R /ViewerPreferences << /DisplayDocTitle true >>",
       {"PDFUA1-TAGGED-DOCUMENT-001"}},  // a stream is not a dictionary
      {"/MarkInfo << /Marked true /Suspects true >>",
       {"PDFUA1-VIEWER-PREFERENCES-001", "PDFUA1-SUSPECTS-001"}},
  };
  for (const Case& c : cases) {
    // Object 20 is present in every case; it is a stream whose dictionary holds /Marked true, so
    // only the third case sees it through /MarkInfo 20 0 R.
    const DocumentFeatureSummary summary =
        inspect({c.entries, {}, {{20, "<< /Length 0 /Marked true >>\nstream\n\nendstream"}}}, UA);
    // Viewer preferences are validated first, so in the last case its id comes before the suspects
    // id.
    core::ValidationFailures failures;
    validate_viewer_preferences(summary, failures);
    validate_mark_info(summary, failures, rows::UA_TAGGED_DOCUMENT);
    validate_suspects(summary, failures);
    EXPECT_EQ(rule_ids(failures), c.ua_failures) << c.entries;
  }
  // A stored reference names the object of the failure; otherwise the catalog does.
  const DocumentFeatureSummary referenced =
      inspect({"/MarkInfo 20 0 R", {}, {{20, "<< /Marked false >>"}}}, UA);
  core::ValidationFailures failures;
  // Uses the non-UA row; /Marked false in object 20 fails and is reported against 20, while the
  // missing /ViewerPreferences falls back to the catalog id.
  validate_mark_info(referenced, failures, rows::TAGGED_DOCUMENT);
  validate_viewer_preferences(referenced, failures);
  ASSERT_EQ(failures.entries.size(), 2u);
  EXPECT_EQ(failures.entries[0].object_id, (PdfObjectId{20, 0}));
  EXPECT_EQ(failures.entries[1].object_id, (PdfObjectId{1, 0}));
}

// /Root names object 7, which is never written, and object 1 is a Pages node; the summary still
// reports 7 0 as the catalog and attributes the failure to it.
TEST(DocumentFeatures, MissingCatalogKeepsItsReference) {
  testing::PdfWriter writer;
  writer.object(1, "<< /Type /Pages /Kids [] /Count 0 >>");
  writer.xref("/Root 7 0 R");
  const pdf::ParsedDocument document = testing::loaded(writer.bytes());
  const DocumentFeatureSummary summary =
      inspect_document_features(document, {}, {}, UA, FakeQuery().runs());
  EXPECT_EQ(summary.catalog_id, (PdfObjectId{7, 0}));
  core::ValidationFailures failures;
  validate_mark_info(summary, failures, rows::UA_TAGGED_DOCUMENT);
  ASSERT_EQ(failures.entries.size(), 1u);
  EXPECT_EQ(failures.entries[0].object_id, (PdfObjectId{7, 0}));
}

TEST(DocumentFeatures, CatalogFlagsForTheOtherInspectors) {
  // Entries whose value is null count as absent for all three flags.
  const DocumentFeatureSummary none = inspect({"/Lang null /AcroForm null /AA null"}, A2B);
  EXPECT_FALSE(none.catalog_contains_lang || none.catalog_has_acro_form ||
               none.catalog_has_action_candidates);
  // /AcroForm alone, with no /AA or /OpenAction, already makes the catalog an action candidate.
  const DocumentFeatureSummary form = inspect({"/Lang (en) /AcroForm 30 0 R"}, A2B);
  EXPECT_TRUE(form.catalog_contains_lang && form.catalog_has_acro_form &&
              form.catalog_has_action_candidates);
  // Each of these keys alone also sets the candidate flag.
  for (const char* key : {"/AA << >>", "/OpenAction [3 0 R]", "/Outlines 30 0 R"}) {
    EXPECT_TRUE(inspect({key}, A2B).catalog_has_action_candidates) << key;
  }
}

// -- Pages ------------------------------------------------------------------------------

TEST(DocumentFeatures, PageBoundaries) {
  // A /MediaBox value and whether page 1 is expected to be reported for its size.
  struct Case {
    const char* box;
    bool invalid;
  };
  // The cases cover a width of 2.9, the limits 14400 (accepted) and 14401 (reported), a
  // three-number box, a non-number element and reversed corners; the last two are not reported as
  // invalid sizes.
  const Case cases[] = {
      {"[0 0 2.9 100]", true},
      {"[0 0 14400 14400]", false},
      {"[0 0 14401 10]", true},
      {"[0 0 612]", true},
      {"[0 0 612 (x)]", false},
      {"[612 792 0 0]", false},
      // Beyond single precision: infinite, and infinity minus infinity is NaN.
      {"[0 0 1000000000000000000000000000000000000000000000 10]", true},
      {"[1000000000000000000000000000000000000000000000 0 "
       "1000000000000000000000000000000000000000000000 10]",
       true},
  };
  for (const Case& c : cases) {
    // One page with that /MediaBox, under PDF/A-2.
    const DocumentFeatureSummary summary = inspect({"", {std::string("/MediaBox ") + c.box}}, A2B);
    EXPECT_EQ(descriptions(summary.invalid_page_boundaries),
              c.invalid ? std::vector<std::string>{"page 1 has an invalid /MediaBox size"}
                        : std::vector<std::string>{})
        << c.box;
  }
}

// The explicit page list bypasses collect_pages: object 3 appears twice and object 5 is outside
// /Kids. Page 3 inherits /CropBox [0 0 1 1] through node 4 from the root, and page 5 inherits it
// directly from node 2.
TEST(DocumentFeatures, InheritedBoxesAndPresStepsOncePerPage) {
  testing::PdfWriter writer;
  writer.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  writer.object(2, "<< /Type /Pages /Kids [4 0 R 4 0 R] /Count 4 /CropBox [0 0 1 1] >>");
  writer.object(4, "<< /Type /Pages /Parent 2 0 R /Kids [3 0 R] /Count 1 >>");
  writer.object(3, "<< /Type /Page /Parent 4 0 R /MediaBox [0 0 612 792] /PresSteps 9 0 R >>");
  writer.object(5, "<< /Type /Page /Parent 2 0 R >>");
  writer.xref("/Root 1 0 R");
  const pdf::ParsedDocument document = testing::loaded(writer.bytes());
  const std::vector<model::PageEntry> pages = {model::PageEntry::indirect({3, 0}),
                                               model::PageEntry::indirect({3, 0}),
                                               model::PageEntry::indirect({5, 0})};
  const DocumentFeatureSummary summary =
      inspect_document_features(document, pages, {}, A2B, FakeQuery().runs());
  // Only the first listing of object 3 and page 5 report; the repeated object is skipped, so
  // findings are counted per page object, numbered by position in the list.
  EXPECT_EQ(descriptions(summary.invalid_page_boundaries),
            (std::vector<std::string>{"page 1 has an invalid /CropBox size",
                                      "page 3 has an invalid /CropBox size"}));
  EXPECT_EQ(descriptions(summary.pages_with_pres_steps),
            std::vector<std::string>{"page 1 contains /PresSteps"});
  EXPECT_EQ(summary.pages_with_pres_steps[0].object_id, (PdfObjectId{3, 0}));
}

// Page 3 names itself as /Parent, so the inheritance walk never reaches a root; this must end in a
// ReferenceDepth error, not in a finding or an endless loop.
TEST(DocumentFeatures, PageParentLoopEndsTheInspection) {
  testing::PdfWriter writer;
  writer.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  writer.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  writer.object(3, "<< /Type /Page /Parent 3 0 R >>");
  writer.xref("/Root 1 0 R");
  const pdf::ParsedDocument document = testing::loaded(writer.bytes());
  const core::SafetyLimits limits;
  // pdf_error_of returns the error thrown inside, which shows the loop aborts the inspection.
  const core::PdfError error = pdf_error_of([&] {
    inspect_document_features(document, {model::PageEntry::indirect({3, 0})}, limits, A2B,
                              FakeQuery().runs());
  });
  EXPECT_TRUE(std::holds_alternative<core::pdf_errors::ReferenceDepth>(error.value()));
}

// -- Optional content -------------------------------------------------------------------

TEST(DocumentFeatures, OptionalContentConfigurations) {
  // The default /D is named A and orders 20 and [21]. The first /Configs entry also uses name A
  // and has /AS null; the second has no /Name, orders 20 and 22 (an array object holding 21), and
  // has an empty /AS.
  const Doc doc{
      "/OCProperties << /OCGs [20 0 R 21 0 R] /D << /Name (A) /Order [20 0 R [21 0 R]] >> "
      "/Configs [<< /Name (A) /AS null >> << /Order [20 0 R 22 0 R] /AS [] >>] >>",
      {},
      {{20, "<< /Type /OCG /Name (x) >>"}, {21, "<< /Type /OCG /Name (y) >>"}, {22, "[21 0 R]"}}};
  const DocumentFeatureSummary a2 = inspect(doc, A2B);
  // Configurations are numbered from 1 within /Configs; the default /D is not numbered.
  EXPECT_EQ(descriptions(a2.optional_content_duplicate_names),
            std::vector<std::string>{"optional-content configuration 1 duplicates /Name A"});
  EXPECT_EQ(descriptions(a2.optional_content_missing_names),
            std::vector<std::string>{"optional-content configuration 2 has no nonempty /Name"});
  // Configuration 1 has no /Order; configuration 2 reaches 21 only through a referenced array.
  EXPECT_EQ(descriptions(a2.optional_content_invalid_orders),
            std::vector<std::string>{"optional-content configuration 2 /Order omits an OCG"});
  // /AS null in configuration 1 counts as absent; the empty array still counts as present.
  EXPECT_EQ(descriptions(a2.optional_content_as_entries),
            std::vector<std::string>{"optional-content configuration 2 contains /AS"});

  // Under PDF/UA, duplicate names and orders are not checked, but missing names are; PDF/A-1
  // checks neither.
  const DocumentFeatureSummary ua = inspect(doc, UA);
  EXPECT_TRUE(ua.optional_content_duplicate_names.empty());
  EXPECT_TRUE(ua.optional_content_invalid_orders.empty());
  EXPECT_EQ(ua.optional_content_missing_names.size(), 1u);
  EXPECT_TRUE(ua.contains_optional_content);
  EXPECT_TRUE(inspect(doc, A1B).optional_content_missing_names.empty());
}

TEST(DocumentFeatures, NestedOrderArraysListTheirGroups) {
  // Wraps 21 in depth brackets, e.g. depth 2 gives "[[21 0 R]]", so 21 is listed only inside
  // nested arrays.
  const auto order_findings = [](std::size_t depth) {
    const std::string nested = std::string(depth, '[') + "21 0 R" + std::string(depth, ']');
    const Doc doc{"/OCProperties << /OCGs [20 0 R 21 0 R] /D << /Name (A) /Order [20 0 R " +
                      nested + "] >> >>",
                  {},
                  {{20, "<< /Type /OCG >>"}, {21, "<< /Type /OCG >>"}}};
    return inspect(doc, A2B).optional_content_invalid_orders.size();
  };
  EXPECT_EQ(order_findings(1), 0u);
  EXPECT_EQ(order_findings(250), 0u);  // about as deep as the reader nests values
}

// -- Forbidden catalog entries, permissions, signatures, XFA -------------------------------

TEST(DocumentFeatures, NeedsRenderingIsJudgedAsStored) {
  // Only false and null pass; 0 is not a boolean, and a reference is reported even though its
  // target is false.
  const std::pair<const char*, bool> cases[] = {
      {"false", false}, {"null", false}, {"0", true}, {"20 0 R", true}};
  for (const auto& [value, reported] : cases) {
    const DocumentFeatureSummary summary =
        inspect({std::string("/NeedsRendering ") + value, {}, {{20, "false"}}}, A2B);
    EXPECT_EQ(summary.catalog_with_needs_rendering.size(), reported ? 1u : 0u) << value;
  }
}

TEST(DocumentFeatures, ForbiddenEntriesPermissionsSignaturesAndXfa) {
  // DocMDP and UR3 are allowed /Perms keys, a reference without digest keys passes, and /XFA null
  // counts as absent.
  const DocumentFeatureSummary clean = inspect(
      {"/Perms << /DocMDP 20 0 R /UR3 21 0 R >> /AcroForm << /Fields [] /XFA null >>",
       {},
       {{20, "<< /Type /Sig /Reference [<< /TransformMethod /DocMDP >>] >>"}, {21, "<< >>"}}},
      A2B);
  EXPECT_TRUE(clean.permissions_with_invalid_keys.empty());
  EXPECT_TRUE(clean.signature_refs_with_digest_keys.empty());
  EXPECT_TRUE(clean.acro_forms_with_xfa.empty());

  // An empty /Requirements is still reported. /Perms comes through object 23, whose extra /UR key
  // makes it invalid; object 20 carries one digest key in each of its two references; /XFA points
  // at an array.
  const DocumentFeatureSummary summary = inspect(
      {"/Requirements [] /Names << /AlternatePresentations 22 0 R >> "
       "/Perms 23 0 R /AcroForm << /XFA 24 0 R >>",
       {},
       {{20, "<< /Type /Sig /Reference [<< /DigestMethod /MD5 >> << /DigestValue (x) >>] >>"},
        {22, "<< >>"},
        {23, "<< /DocMDP 20 0 R /UR3 21 0 R /UR 21 0 R >>"},
        {24, "[]"}}},
      A2B);
  EXPECT_EQ(descriptions(summary.catalog_with_requirements),
            std::vector<std::string>{"document catalog contains /Requirements"});
  EXPECT_EQ(descriptions(summary.catalog_with_alternate_presentations),
            std::vector<std::string>{"document name dictionary contains /AlternatePresentations"});
  ASSERT_EQ(summary.permissions_with_invalid_keys.size(), 1u);
  EXPECT_EQ(summary.permissions_with_invalid_keys[0].object_id, (PdfObjectId{23, 0}));
  // Each reference dictionary with a digest key gives its own finding, and both are attributed to
  // the signature object 20.
  ASSERT_EQ(summary.signature_refs_with_digest_keys.size(), 2u);
  EXPECT_EQ(summary.signature_refs_with_digest_keys[1].object_id, (PdfObjectId{20, 0}));
  EXPECT_EQ(descriptions(summary.acro_forms_with_xfa),
            std::vector<std::string>{"the catalog AcroForm contains /XFA"});

  // Digest keys matter only where DocMDP is granted.
  const DocumentFeatureSummary without_mdp =
      inspect({"", {}, {{20, "<< /Type /Sig /Reference [<< /DigestMethod /MD5 >>] >>"}}}, A2B);
  EXPECT_TRUE(without_mdp.signature_refs_with_digest_keys.empty());
}

// -- Embedded files ------------------------------------------------------------------------

TEST(EmbeddedFiles, MimeTypes) {
  // Each accepted string has one slash with nonempty parts; '+', '.' and '-' are allowed in the
  // subtype.
  for (const char* accepted : {"application/pdf", "image/svg+xml", "application/vnd.ms-excel"}) {
    EXPECT_TRUE(is_mime_type(accepted)) << accepted;
  }
  // Rejected: empty, no slash, empty type or subtype, parameters, and more than one slash.
  for (const char* rejected :
       {"", "application", "/pdf", "application/", "text/plain; charset=utf-8", "a/b/c"}) {
    EXPECT_FALSE(is_mime_type(rejected)) << rejected;
  }
}

TEST(EmbeddedFiles, FileNamesUnderEachProfile) {
  // Name (a) maps to indirect spec 20, which has /F but no /UF; name (b) maps to the given spec.
  const auto doc = [](const std::string& file_specification) {
    return Doc{
        "/Names << /EmbeddedFiles << /Names [(a) 20 0 R (b) " + file_specification + "] >> >>",
        {},
        {{20, "<< /Type /Filespec /F (a.pdf) /EF << /F 21 0 R >> >>"},
         {21, "<< /Length 0 >>\nstream\n\nendstream"}}};
  };
  // Has both keys, but /UF is empty.
  const std::string direct = "<< /Type /Filespec /F (b.pdf) /UF () /EF << /F 21 0 R >> >>";
  const DocumentFeatureSummary a2 = inspect(doc(direct), A2B);
  // Under PDF/A-2 only the missing key is reported; the empty /UF of the direct spec passes.
  EXPECT_EQ(descriptions(a2.file_specs_missing_f_or_uf),
            std::vector<std::string>{"embedded-file specification is missing /F or /UF"});
  EXPECT_EQ(a2.file_specs_missing_f_or_uf[0].object_id, (PdfObjectId{20, 0}));
  EXPECT_TRUE(a2.file_specs_missing_or_empty_f_or_uf.empty());

  // PDF/UA-1 reads the names' values too: the indirect one and the direct one, without id.
  const DocumentFeatureSummary ua = inspect(doc(direct), UA);
  // The direct spec comes first, with no object id, ahead of object 20.
  ASSERT_EQ(ua.file_specs_missing_or_empty_f_or_uf.size(), 2u);
  EXPECT_EQ(ua.file_specs_missing_or_empty_f_or_uf[0].object_id, std::nullopt);
  EXPECT_EQ(ua.file_specs_missing_or_empty_f_or_uf[1].object_id, (PdfObjectId{20, 0}));
  EXPECT_EQ(ua.file_specs_missing_or_empty_f_or_uf[1].description,
            "embedded-file specification is missing or has an empty /F or /UF");

  const DocumentFeatureSummary a1 = inspect(doc(direct), A1B);
  EXPECT_TRUE(a1.contains_embedded_files_name);
  // Under PDF/A-1 an /EF entry is itself a finding, once for each spec.
  EXPECT_EQ(descriptions(a1.file_specs_with_embedded_files),
            std::vector<std::string>(
                2, "file specification in the EmbeddedFiles name tree contains an EF entry"));
  EXPECT_TRUE(a1.file_specs_missing_f_or_uf.empty());  // no document-wide walk for PDF/A-1
}

TEST(EmbeddedFiles, NameTreeSharedNodesOnceCyclesAndNodeBound) {
  // Node 20 is listed twice under /Kids but is visited only once, so its one leaf reports once.
  const Doc shared{"/Names << /EmbeddedFiles << /Kids [20 0 R 20 0 R] >> >>",
                   {},
                   {{20, "<< /Names [(a) << /EF << >> >>] >>"}}};
  EXPECT_EQ(inspect(shared, A1B).file_specs_with_embedded_files.size(), 1u);

  // Nodes 20 and 21 name each other as kids; the walk ends with ReferenceDepth.
  const Doc cycle{"/Names << /EmbeddedFiles 20 0 R >>",
                  {},
                  {{20, "<< /Kids [21 0 R] >>"}, {21, "<< /Kids [20 0 R] >>"}}};
  const core::PdfError loop = pdf_error_of([&] { inspect(cycle, A1B); });
  EXPECT_TRUE(std::holds_alternative<core::pdf_errors::ReferenceDepth>(loop.value()));

  // Three direct kid nodes exceed a limit of two, so direct nodes count against max_object_count
  // as well.
  core::SafetyLimits limits;
  limits.max_object_count = 2;
  const Doc wide{"/Names << /EmbeddedFiles << /Kids [<< >> << >> << >>] >> >>"};
  const core::PdfError many = pdf_error_of([&] { inspect(wide, A1B, FakeQuery().runs(), limits); });
  EXPECT_TRUE(std::holds_alternative<core::pdf_errors::TooManyObjects>(many.value()));
}

TEST(EmbeddedFiles, AssociatedFilesAndMimeSubtypes) {
  // The catalog /AF holds 20 and the page /AF holds 21, an array with 22; spec 23 is in no /AF
  // array. Stream 30 names its subtype with a #2F escape, 31 uses a bare /pdf, 32 stores the
  // subtype as a string and 33 has none.
  const Doc doc{
      "/AF [20 0 R]",
      {"/AF 21 0 R"},
      {{20, "<< /F (a) /UF (a) /AFRelationship /Data /EF << /F 30 0 R >> >>"},
       {21, "[22 0 R]"},
       {22, "<< /F (b) /UF (b) /AFRelationship /Source /EF << /F 31 0 R /UF 32 0 R >> >>"},
       {23, "<< /F (c) /UF (c) /EF << /F 33 0 R >> >>"},
       {30, "<< /Length 0 /Subtype /application#2Fpdf >>\nstream\n\nendstream"},
       {31, "<< /Length 0 /Subtype /pdf >>\nstream\n\nendstream"},
       {32, "<< /Length 0 /Subtype (application/pdf) >>\nstream\n\nendstream"},
       {33, "<< /Length 0 >>\nstream\n\nendstream"}}};
  const DocumentFeatureSummary summary = inspect(doc, A3B);
  // Stream 30 passes, so a #-escaped name is read as its decoded text; 31, 32 and 33 are reported
  // in spec order and key order.
  EXPECT_EQ(descriptions(summary.embedded_files_with_invalid_mime),
            (std::vector<std::string>{"embedded-file stream /F has no valid MIME /Subtype",
                                      "embedded-file stream /UF has no valid MIME /Subtype",
                                      "embedded-file stream /F has no valid MIME /Subtype"}));
  ASSERT_EQ(summary.file_specs_missing_af_relationship.size(), 1u);
  EXPECT_EQ(summary.file_specs_missing_af_relationship[0].object_id, (PdfObjectId{23, 0}));
  ASSERT_EQ(summary.file_specs_not_associated.size(), 1u);
  EXPECT_EQ(summary.file_specs_not_associated[0].object_id, (PdfObjectId{23, 0}));
  // MIME subtypes are checked only under PDF/A-3.
  EXPECT_TRUE(inspect(doc, A2B).embedded_files_with_invalid_mime.empty());
}

// `count` specifications, each naming the same stream under /F and /UF.
Doc shared_stream_document(const std::string& data, std::uint32_t count = 2) {
  // Specs are numbered from 100, so count must stay small enough that they do not reach the
  // stream's number 20 or go past the uint32 range.
  Doc doc;
  for (std::uint32_t i = 0; i < count; ++i) {
    doc.objects.push_back({100 + i, "<< /F (a) /UF (a) /EF << /F 20 0 R /UF 20 0 R >> >>"});
  }
  // /Length matches the data exactly, so the stream decodes to data.
  doc.objects.push_back(
      {20, "<< /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream"});
  return doc;
}

TEST(EmbeddedFiles, EachStreamIsJudgedOncePerInspection) {
  FakeQuery rejecting{EmbeddedVerdict::DoesNotConform};
  // A thousand specs with two keys each all name stream 20.
  const DocumentFeatureSummary summary =
      inspect(shared_stream_document("%PDF-1.7 body", 1000), A2B, rejecting.runs());
  // Asked once for the one stream, yet every key still reports.
  EXPECT_EQ(rejecting.calls, 1);
  // 1000 specs × 2 keys gives 2000 findings from a single verdict; entry 1 is the first spec's
  // /UF.
  EXPECT_EQ(summary.embedded_files_not_pdfa.size(), 2000u);
  EXPECT_EQ(summary.embedded_files_not_pdfa[1].description,
            "embedded-file stream /UF is not a valid PDF/A-1 or PDF/A-2 document");
  EXPECT_FALSE(summary.embedded_file_nesting_capped);

  FakeQuery accepting;
  EXPECT_TRUE(inspect(shared_stream_document("%PDF-1.4"), A2B, accepting.runs())
                  .embedded_files_not_pdfa.empty());
  EXPECT_EQ(accepting.calls, 1);

  // Two specs × two keys give four findings, each with the nesting message instead of the
  // conformance one.
  FakeQuery too_deep{EmbeddedVerdict::NestedTooDeep};
  const DocumentFeatureSummary capped =
      inspect(shared_stream_document("%PDF-1.7"), A2B, too_deep.runs());
  EXPECT_TRUE(capped.embedded_file_nesting_capped);
  ASSERT_EQ(capped.embedded_files_not_pdfa.size(), 4u);
  EXPECT_EQ(capped.embedded_files_not_pdfa[0].description,
            "embedded-file stream /F: embedded file nested deeper than 4 levels was not checked");

  // Data that does not begin like a PDF header is reported on every key without calling the query.
  FakeQuery unasked;
  EXPECT_EQ(
      inspect(shared_stream_document("GIF89a"), A2B, unasked.runs()).embedded_files_not_pdfa.size(),
      4u);
  EXPECT_EQ(unasked.calls, 0);
  // The query still has not been called, since nothing is asked under PDF/A-3.
  EXPECT_EQ(inspect(shared_stream_document("%PDF-1.7"), A3B, unasked.runs())
                .embedded_files_not_pdfa.size(),
            0u);  // PDF/A-3 does not judge embedded files
}

TEST(EmbeddedFiles, DecodeLimitsOfEmbeddedData) {
  // The 8-byte data exceeds a per-stream limit of 4.
  core::SafetyLimits limits;
  limits.max_decoded_stream_size = 4;
  const core::PdfError single = pdf_error_of(
      [&] { inspect(shared_stream_document("%PDF-1.7"), A2B, FakeQuery().runs(), limits); });
  EXPECT_TRUE(std::holds_alternative<core::pdf_errors::ContentDecodeLimit>(single.value()));

  // Several streams add up against the document's decode budget, which nested runs share.
  Doc two;
  two.objects = {{20, "<< /F (a) /UF (a) /EF << /F 30 0 R /UF 31 0 R >> >>"},
                 {30, "<< /Length 8 >>\nstream\n%PDF-1.7\nendstream"},
                 {31, "<< /Length 8 >>\nstream\n%PDF-1.6\nendstream"}};
  // Resets every limit except the total, so each 8-byte stream fits alone while together they
  // reach 16, which is over 12.
  limits = {};
  limits.max_total_decoded_content_size = 12;
  const core::PdfError total = pdf_error_of([&] { inspect(two, A2B, FakeQuery().runs(), limits); });
  EXPECT_TRUE(std::holds_alternative<core::pdf_errors::TotalDecodedStreamLimit>(total.value()));
}

TEST(EmbeddedFiles, ErrorsOfNestedRuns) {
  using core::PdfError;
  using core::ValidationError;
  namespace errors = core::pdf_errors;
  // The error the query throws, and whether the inspection must rethrow it instead of counting the
  // stream as nonconforming.
  struct Case {
    ValidationError error;
    bool ends_inspection;
  };
  // The two Parse errors differ only in their flag, and only the one with true is expected to
  // propagate.
  const Case cases[] = {
      {ValidationError(PdfError(errors::Parse{{"broken", false}})), false},
      {ValidationError(PdfError(errors::UnexpectedObject{"page is not a dictionary"})), false},
      {ValidationError(core::validation_errors::MissingProfileDeclaration{}), false},
      {ValidationError(PdfError(errors::Parse{{"inflate bound", true}})), true},
      {ValidationError(PdfError(errors::ReferenceDepth{256})), true},
  };
  for (const Case& c : cases) {
    EmbeddedRuns runs;
    // Captures c by reference, so each pass throws the current case's error.
    runs.query = [&](std::string_view) -> EmbeddedVerdict { throw c.error; };
    if (c.ends_inspection) {
      const PdfError error =
          pdf_error_of([&] { inspect(shared_stream_document("%PDF-1.7"), A2B, runs); });
      // The rethrown error must match the original's display text.
      EXPECT_EQ(error.display(), std::get<PdfError>(c.error.value()).display());
    } else {
      // A swallowed error still leaves every key (two specs × two keys) reported as not
      // conforming.
      EXPECT_EQ(
          inspect(shared_stream_document("%PDF-1.7"), A2B, runs).embedded_files_not_pdfa.size(), 4u)
          << c.error.display();
    }
  }
}

// -- Rules ---------------------------------------------------------------------------------

TEST(DocumentFeatureRules, ProfilesAndOrder) {
  // Built by hand with no document, so each rule sees exactly one injected finding per list.
  DocumentFeatureSummary summary;
  summary.catalog_id = PdfObjectId{1, 0};
  summary.contains_embedded_files_name = summary.contains_optional_content = true;
  // The same finding, with object 5, is pushed to eight lists, so each rule's object id can be
  // traced to it.
  const core::RuleFailure finding{"finding", PdfObjectId{5, 0}};
  for (auto* list :
       {&summary.invalid_page_boundaries, &summary.optional_content_missing_names,
        &summary.optional_content_as_entries, &summary.file_specs_missing_f_or_uf,
        &summary.file_specs_missing_or_empty_f_or_uf, &summary.embedded_files_with_invalid_mime,
        &summary.file_specs_not_associated, &summary.embedded_files_not_pdfa}) {
    list->push_back(finding);
  }
  // Two action findings are passed through to validate_document_features alongside the summary.
  const std::vector<core::RuleFailure> action_findings{finding, finding};
  const auto rules = [&](ValidationProfile profile) {
    core::ValidationFailures failures;
    validate_document_features(profile, summary, action_findings, failures);
    return failures;
  };
  // PDF/A-1a reports only the presence of the embedded-files name and of optional content; the
  // list-based rules do not fire.
  EXPECT_EQ(
      rule_ids(rules(ValidationProfile::PdfA1a)),
      (std::vector<std::string>{"PDFA1B-NAMES-EMBEDDED-FILES-001", "PDFA1B-OPTIONAL-CONTENT-001"}));
  // The F-AND-UF id appears twice in a row, and failed_checks is expected to be 7 while six ids
  // are listed.
  const core::ValidationFailures a2 = rules(ValidationProfile::PdfA2u);
  EXPECT_EQ(rule_ids(a2), (std::vector<std::string>{
                              "PDFA1B-PAGE-BOUNDARY-001", "PDFA1B-OPTIONAL-CONTENT-NAME-001",
                              "PDFA1B-OPTIONAL-CONTENT-AS-001", "PDFA1B-FILE-SPEC-F-AND-UF-001",
                              "PDFA1B-FILE-SPEC-F-AND-UF-001", "PDFA1B-EMBEDDED-FILE-PDFA-001"}));
  EXPECT_EQ(a2.failed_checks, 7u);
  EXPECT_EQ(a2.entries[0].object_id, (PdfObjectId{5, 0}));
  // PDF/A-3b adds the MIME and association rules and drops the embedded-PDF/A rule.
  EXPECT_EQ(
      rule_ids(rules(ValidationProfile::PdfA3b)),
      (std::vector<std::string>{"PDFA1B-PAGE-BOUNDARY-001", "PDFA1B-OPTIONAL-CONTENT-NAME-001",
                                "PDFA1B-OPTIONAL-CONTENT-AS-001", "PDFA1B-FILE-SPEC-F-AND-UF-001",
                                "PDFA1B-FILE-SPEC-F-AND-UF-001", "PDFA1B-EMBEDDED-FILE-MIME-001",
                                "PDFA1B-FILE-SPEC-ASSOCIATION-001"}));
  // validate_document_features returns nothing for PDF/UA; the UA rules come from the separate
  // function called below.
  EXPECT_TRUE(rules(ValidationProfile::PdfUa1).is_empty());

  core::ValidationFailures ua;
  validate_optional_content_and_file_specs_pdfua(summary, action_findings, ua);
  EXPECT_EQ(rule_ids(ua), (std::vector<std::string>{
                              "PDFUA1-OPTIONAL-CONTENT-NAME-001", "PDFUA1-OPTIONAL-CONTENT-AS-001",
                              "PDFUA1-FILE-SPEC-F-AND-UF-001", "PDFUA1-FILE-SPEC-F-AND-UF-001"}));
}

}  // namespace
}  // namespace corvane::structure
