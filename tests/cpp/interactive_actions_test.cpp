/*
 * Checks the action inspection and the rule validators that read its results. Small documents are
 * built from PDF object text and walked by inspect_actions over a chosen page list and safety
 * limits. The ActionSummary lists and tallies it fills are then turned into short strings and
 * compared. The ActionRules tests fill a summary by hand instead, and check which rule ids each
 * validation profile emits and how many failed checks are counted.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "interactive/api.hpp"
#include "model/file_specification.hpp"
#include "model_test_support.hpp"

namespace corvane::interactive {
namespace {

using core::PdfObjectId;
using core::RuleFailure;
using core::ValidationProfile;
using testing::document_of;
using testing::obj;
using testing::pdf_error_of;

using Objects = std::vector<std::pair<std::uint32_t, std::string>>;

// Catalog 1 (its body given), page tree 2 and the pages listed, then the other objects.
pdf::ParsedDocument document_with(const std::string& catalog, const Objects& objects = {}) {
  // The catalog always goes first as object 1, so every trailer built here can point its /Root at
  // 1 0 R.
  std::vector<std::pair<std::uint32_t, pdf::PdfObject>> parsed;
  // The caller's text is spliced in before the closing >>; an empty string leaves a catalog with
  // only /Type and /Pages.
  parsed.emplace_back(1, obj("<< /Type /Catalog /Pages 2 0 R " + catalog + " >>"));
  for (const auto& [number, body] : objects) parsed.emplace_back(number, obj(body));
  return document_of(std::move(parsed), obj("<< /Root 1 0 R >>"));
}

// Each number becomes an indirect reference with generation 0, kept in the given order and with
// repeats, so pages_of({3, 4, 3}) yields three entries; findings name a page by its 1-based
// position in this list.
std::vector<model::PageEntry> pages_of(std::initializer_list<std::uint32_t> numbers) {
  std::vector<model::PageEntry> pages;
  for (const std::uint32_t number : numbers)
    pages.push_back(model::PageEntry::indirect({number, 0}));
  return pages;
}

// The final true is the flag whose false value makes inspect_actions return an empty summary;
// limits default to a value-initialised SafetyLimits.
ActionSummary inspect(const pdf::ParsedDocument& document,
                      const std::vector<model::PageEntry>& pages = {},
                      const core::SafetyLimits& limits = {}) {
  return inspect_actions(document, pages, limits, true);
}

// Each finding becomes its description plus " @" and the object number when it has one, dropping
// the generation, e.g. {"page 1 contains /AA", {3, 0}} gives "page 1 contains /AA @3".
std::vector<std::string> texts(const std::vector<RuleFailure>& findings) {
  std::vector<std::string> out;
  for (const RuleFailure& finding : findings) {
    out.push_back(finding.description +
                  (finding.object_id ? " @" + std::to_string(finding.object_id->number) : ""));
  }
  return out;
}

// A tally as what it reports: its first text, with the object when every finding repeats
// it, and how many findings it stands for.
std::vector<std::string> texts(const core::FindingTally& findings) {
  // An empty tally gives an empty vector, which the tests compare against {} to mean no findings.
  if (findings.empty()) return {};
  const RuleFailure& first = findings.first();
  // The object is shown only when uniform() holds and the first finding has one, so a tally mixing
  // direct and indirect places prints no " @".
  const bool object = findings.uniform() && first.object_id;
  // The result is always two strings, the first finding's text and the count, e.g. {"outline item
  // is an outline entry", "x3"}.
  return {first.description + (object ? " @" + std::to_string(first.object_id->number) : ""),
          "x" + std::to_string(findings.size())};
}

// Object ids are left out of these strings; the tests check them separately through
// entries[i].object_id.
std::vector<std::string> rules(const core::ValidationFailures& failures) {
  std::vector<std::string> out;
  for (const auto& entry : failures.entries) out.push_back(entry.rule_id + " " + entry.message);
  return out;
}

TEST(Actions, EveryEntryPointWithItsContext) {
  const auto document = document_with(
      "/OpenAction << /S /JavaScript >> /AA << /WC 5 0 R /XX << /S /Launch >> >> "
      "/Outlines << /First 6 0 R >>",
      {{3,
        "<< /Type /Page /AA << /O << /S /GoToE >> >> /Annots [8 0 R << /Subtype /Link /A 5 0 "
        "R >>] >>"},
       {5, "<< /S /Named /N /Print >>"},
       {6, "<< /First 7 0 R >>"},
       {7, "<< /Next << /A << /S /Launch >> >> >>"},
       {8, "<< /Subtype /Widget /A << /S /URI >> /AA << /Fo << /S /ResetForm >> >> >>"}});
  // Object 3 is the only listed page, so it is reported as page 1.
  const ActionSummary summary = inspect(document, pages_of({3}));

  EXPECT_EQ(texts(summary.catalog_with_additional_actions),
            (std::vector<std::string>{"document catalog contains /AA @1"}));
  // The four PDF/A-1b failures are the /OpenAction JavaScript, the Launch under the catalog /AA
  // /XX, the page's /AA /O GoToE and the Launch on outline item 7's direct sibling; the tally's
  // first entry is the /OpenAction one, so its text is shown.
  EXPECT_EQ(texts(summary.invalid_action_types.under(ValidationProfile::PdfA1b)),
            (std::vector<std::string>{"catalog /OpenAction has a missing or forbidden /S", "x4"}));
  // GoToE is allowed from PDF/A-2 on; the shared Named action is inspected once, under
  // the catalog's /AA where it was first met.
  EXPECT_EQ(texts(summary.invalid_action_types.under(ValidationProfile::PdfA2b)),
            (std::vector<std::string>{"catalog /OpenAction has a missing or forbidden /S", "x3"}));
  // Object 5 is reached both from the catalog /AA /WC and from the Link annotation, yet the tally
  // counts it once.
  EXPECT_EQ(texts(summary.invalid_named_actions),
            (std::vector<std::string>{
                "catalog /AA /WC has a missing or forbidden named action /N @5", "x1"}));
  // Items 6 and 7 and the direct dictionary in 7's /Next make three entries, so direct outline
  // items are counted too.
  EXPECT_EQ(texts(summary.outline_entries),
            (std::vector<std::string>{"outline item is an outline entry", "x3"}));
  EXPECT_EQ(texts(summary.pages_with_additional_actions),
            (std::vector<std::string>{"page 1 contains /AA @3"}));
  // The Widget is element 0 of /Annots; the Link at element 1 adds no widget finding.
  EXPECT_EQ(texts(summary.widgets_with_actions),
            (std::vector<std::string>{"annotation 0 on page 1 is a Widget containing /A @8"}));
  EXPECT_EQ(texts(summary.widgets_with_additional_actions),
            (std::vector<std::string>{"annotation 0 on page 1 is a Widget containing /AA @8"}));
}

TEST(Actions, ActionTypesAndNamedActions) {
  // pdfa1 and pdfa2 say whether one invalid-type finding is expected under PDF/A-1b and PDF/A-2b,
  // and named whether one invalid named-action finding is expected.
  struct Case {
    const char* action;
    bool pdfa1;
    bool pdfa2;
    bool named;
  };
  // /S must be a name: the string (GoTo) fails, and so does a missing /S, even when its /Next is
  // valid. Named actions pass the type check, but /Print or a missing /N fail the named-action
  // check.
  const Case cases[] = {
      {"<< /S /GoTo >>", false, false, false},
      {"<< /S /GoToE >>", true, false, false},
      {"<< /S /Rendition >>", true, true, false},
      {"<< /S /JavaScript >>", true, true, false},
      {"<< /S (GoTo) >>", true, true, false},
      {"<< /Next << /S /GoTo >> >>", true, true, false},
      {"<< /S /Named /N /NextPage >>", false, false, false},
      {"<< /S /Named /N /Print >>", false, false, true},
      {"<< /S /Named >>", false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.action);
    // Each case is the catalog's direct /OpenAction, with no pages listed.
    const ActionSummary summary = inspect(document_with("/OpenAction " + std::string(c.action)));
    EXPECT_EQ(summary.invalid_action_types.under(ValidationProfile::PdfA1b).size(),
              c.pdfa1 ? 1U : 0U);
    EXPECT_EQ(summary.invalid_action_types.under(ValidationProfile::PdfA2b).size(),
              c.pdfa2 ? 1U : 0U);
    EXPECT_EQ(summary.invalid_named_actions.size(), c.named ? 1U : 0U);
  }
}

TEST(Actions, WrongKindsAndDirectNullsAreSkipped) {
  // /OpenAction names object 9 and /Link /A names object 12, and neither is in the document;
  // /Outlines is an array; /Annots holds a string and a Widget whose /A is a direct null.
  const auto document =
      document_with("/AA null /OpenAction 9 0 R /Outlines 4 0 R",
                    {{3, "<< /AA null /Annots [7 0 R (text) << /Subtype /Widget /A null >>] >>"},
                     {4, "[1 2]"},
                     {7, "<< /Subtype /Link /A 12 0 R /AA [1] >>"}});
  // Page 20 has no object, yet listing it raises no error and adds no finding.
  const ActionSummary summary = inspect(document, pages_of({3, 20}));
  EXPECT_TRUE(summary.catalog_with_additional_actions.empty());
  EXPECT_TRUE(summary.pages_with_additional_actions.empty());
  EXPECT_TRUE(summary.invalid_action_types.under(ValidationProfile::PdfA1b).empty());
  EXPECT_TRUE(summary.widgets_with_actions.empty());
  EXPECT_TRUE(summary.outline_entries.empty());
}

TEST(Actions, NextChainsArraysCyclesAndDepth) {
  // Arrays keep element 0's whole chain before element 1; an indirect cycle ends at the
  // second visit.
  const auto document = document_with("/OpenAction << /S /GoTo /Next [5 0 R << /S /Launch >>] >>",
                                      {{5, "<< /S /Launch /Next << /S /Movie /Next 5 0 R >> >>"}});
  // The walk meets GoTo, then Launch in 5 at /Next[0], then Movie in 5's /Next, which leads back
  // to 5 and stops there; the direct Launch at /Next[1] makes three.
  EXPECT_EQ(texts(inspect(document).invalid_action_types.under(ValidationProfile::PdfA1b)),
            (std::vector<std::string>{"catalog /OpenAction /Next[0] has a missing or forbidden /S",
                                      "x3"}));

  // Each place of a chain as the first finding, spelled out from the steps above it.
  struct Case {
    // The /OpenAction text whose only forbidden action is at the place in expected.
    const char* open_action;
    // The context that is expected to precede " has a missing or forbidden /S"; a direct /Next
    // adds "/Next", and an array element adds "/Next[i]".
    const char* expected;
  };
  // In the second case the Launch is reached through object 6's nested /Next array at index 2. In
  // the third case the repeated 5 0 R still takes an index, so the Movie is at [2].
  const Case places[] = {
      {"<< /S /GoTo /Next [5 0 R << /S /GoTo /Next << /S /Launch >> >>] >>",
       "catalog /OpenAction /Next[1] /Next"},
      {"<< /S /GoTo /Next [6 0 R] >>", "catalog /OpenAction /Next[0] /Next /Next[2]"},
      {"<< /S /GoTo /Next << /S /GoTo /Next [5 0 R 5 0 R << /S /Movie >>] >> >>",
       "catalog /OpenAction /Next /Next[2]"},
  };
  for (const Case& c : places) {
    SCOPED_TRACE(c.open_action);
    const auto chained = document_with(
        "/OpenAction " + std::string(c.open_action),
        {{5, "<< /S /GoTo >>"},
         {6, "<< /S /GoTo /Next << /S /GoTo /Next [5 0 R 7 0 R << /S /Launch >>] >> >>"},
         {7, "<< /S /GoTo >>"}});
    // No " @" is expected, since every failing action in these cases is a direct dictionary.
    EXPECT_EQ(texts(inspect(chained).invalid_action_types.under(ValidationProfile::PdfA1b)),
              (std::vector<std::string>{std::string(c.expected) + " has a missing or forbidden /S",
                                        "x1"}));
  }

  // A chain of distinct indirect actions one longer than the depth limit.
  Objects chain;
  // Objects 10 to 14 each name the next one as /Next, and object 15 ends the chain, giving six
  // indirect actions reached from /OpenAction.
  for (std::uint32_t n = 10; n < 15; ++n) {
    chain.emplace_back(n, "<< /S /GoTo /Next " + std::to_string(n + 1) + " 0 R >>");
  }
  chain.emplace_back(15, "<< /S /GoTo >>");
  core::SafetyLimits shallow;
  // With a limit of 4 the chain raises ReferenceDepth; with 5, below, it runs to the end.
  shallow.max_reference_depth = 4;
  const auto deep = document_with("/OpenAction 10 0 R", chain);
  // The lambda is expected to throw a PdfError, whose variant names the limit that was hit.
  const core::PdfError too_deep = pdf_error_of([&] { inspect(deep, {}, shallow); });
  EXPECT_TRUE(std::holds_alternative<core::pdf_errors::ReferenceDepth>(too_deep.value()));
  shallow.max_reference_depth = 5;
  EXPECT_NO_THROW(inspect(deep, {}, shallow));
}

TEST(Actions, SharedArraysOfDirectActionsAreBoundedByVisits) {
  // Thirty indirect arrays, each of two direct actions naming the next array: direct
  // actions are never deduplicated, so the walk doubles at every level (2^30 actions)
  // while staying well within the depth limit.
  Objects layers;
  for (std::uint32_t n = 10; n < 40; ++n) {
    const std::string next = "/Next " + std::to_string(n + 1) + " 0 R";
    // Both elements carry the same text and point at the next array, so every array is reached
    // once from each of the two actions in the layer above.
    layers.emplace_back(n, "[<< /S /GoTo " + next + " >> << /S /GoTo " + next + " >>]");
  }
  layers.emplace_back(40, "<< /S /GoTo >>");
  const auto document = document_with("/OpenAction << /S /GoTo /Next 10 0 R >>", layers);
  core::SafetyLimits limits;
  // A limit of 1000 lies far below the 2^30 actions of a full walk, so the walk has to end with
  // TooManyObjects carrying that limit.
  limits.max_object_count = 1000;
  const core::PdfError error = pdf_error_of([&] { inspect(document, {}, limits); });
  const auto* too_many = std::get_if<core::pdf_errors::TooManyObjects>(&error.value());
  ASSERT_NE(too_many, nullptr);
  EXPECT_EQ(too_many->limit, 1000U);
}

TEST(Actions, LongNextArraysAreHandedOutOneElementAtATime) {
  // Every element names the array again: the walk goes deep through element 0 long before
  // it reaches element 1, so the depth limit must end it without the rest of the array
  // having been queued at every level on the way down.
  const auto document =
      document_of({{1, obj("<< /Type /Catalog /OpenAction << /S /GoTo /Next 5 0 R >> >>")},
                   {5, pdf::PdfArray(20000, obj("<< /S /GoTo /Next 5 0 R >>"))}},
                  obj("<< /Root 1 0 R >>"));
  // Default limits are used here; the error has to be ReferenceDepth, not a count limit.
  const core::PdfError error = pdf_error_of([&] { inspect(document); });
  EXPECT_TRUE(std::holds_alternative<core::pdf_errors::ReferenceDepth>(error.value()));
}

TEST(Actions, FileSpecificationsOfRemoteAndSubmitActions) {
  // The specification has a non-empty /F, an empty /UF and an /EF.
  const char* file_specification = "<< /Type /Filespec /F (a.pdf) /UF () /EF << /F 9 0 R >> >>";
  const auto direct = document_with(
      "/OpenAction 4 0 R", {{4, "<< /S /GoToR /F " + std::string(file_specification) + " >>"}});
  ActionSummary summary = inspect(direct);
  EXPECT_TRUE(summary.file_specs_missing_f_or_uf.empty());
  // The empty /UF is what trips this list; the object is 4, the action holding the direct
  // specification.
  EXPECT_EQ(texts(summary.file_specs_missing_or_empty_f_or_uf),
            (std::vector<std::string>{"catalog /OpenAction /F embedded-file specification is "
                                      "missing or has an empty /F or /UF @4"}));
  // This EF finding carries no object, unlike the one for an indirect specification below.
  EXPECT_EQ(texts(summary.file_specs_with_embedded_files),
            (std::vector<std::string>{"catalog /OpenAction /F contains an EF entry"}));

  // Made indirect, the specification is left to the document-wide check, and the EF
  // finding names the specification rather than the action.
  const auto indirect = document_with("/OpenAction << /S /SubmitForm /F 6 0 R >>",
                                      {{6, "<< /Type /Filespec /F (a.pdf) /EF << /F 9 0 R >> >>"}});
  summary = inspect(indirect);
  EXPECT_TRUE(summary.file_specs_missing_or_empty_f_or_uf.empty());
  // Object 6 has /F but no /UF, which lands in file_specs_missing_f_or_uf rather than the
  // missing-or-empty list.
  EXPECT_EQ(texts(summary.file_specs_missing_f_or_uf),
            (std::vector<std::string>{
                "catalog /OpenAction /F embedded-file specification is missing /F or /UF"}));
  EXPECT_EQ(texts(summary.file_specs_with_embedded_files),
            (std::vector<std::string>{"catalog /OpenAction /F contains an EF entry @6"}));

  // Other action types, and an /EF that is a direct null, say nothing.
  EXPECT_TRUE(inspect(document_with("/OpenAction << /S /Launch /F " +
                                    std::string(file_specification) + " >>"))
                  .file_specs_with_embedded_files.empty());
  // An /EF that is a direct null is treated as absent.
  EXPECT_TRUE(inspect(document_with("/OpenAction << /S /GoToR /F << /EF null >> >>"))
                  .file_specs_with_embedded_files.empty());
}

TEST(Actions, FileSpecificationCheckOnItsOwn) {
  // Object 4 has an /EF, though an empty one, and object 5 has none.
  const auto document = document_with("", {{4, "<< /EF << >> >>"}, {5, "<< /F (x) >>"}});
  const core::SafetyLimits limits;
  // The last argument is the context text that starts the finding's description.
  const auto finding =
      model::inspect_file_specification(document, obj("4 0 R"), limits, "names /x");
  ASSERT_TRUE(finding);
  EXPECT_EQ(finding->description, "names /x contains an EF entry");
  EXPECT_EQ(finding->object_id, (PdfObjectId{4, 0}));
  EXPECT_FALSE(model::inspect_file_specification(document, obj("5 0 R"), limits, "x"));
  // Object 77 is not in the document, so nothing is found; a plain string specification, below,
  // gives nothing either.
  EXPECT_FALSE(model::inspect_file_specification(document, obj("77 0 R"), limits, "x"));
  EXPECT_FALSE(model::inspect_file_specification(document, obj("(a.pdf)"), limits, "x"));
}

TEST(Actions, MediaClipsOfRenditions) {
  struct Case {
    // The clip dictionary text, stored as object 7.
    const char* clip;
    // Whether a missing-/CT finding is expected.
    bool missing_ct;
    // Whether a bad-/Alt finding is expected.
    bool bad_alt;
  };
  // /Alt has to be an array of language and text pairs, each text non-empty. An empty array
  // passes, and so does an empty language string. An odd length, an empty text or a plain string
  // fails, and a direct null /CT counts as missing.
  const Case cases[] = {
      {"<< /CT (video/mp4) /Alt [(en) (A film)] >>", false, false},
      {"<< /CT (video/mp4) /Alt [] >>", false, false},
      {"<< /CT (video/mp4) /Alt [(en) ()] >>", false, true},
      {"<< /CT (video/mp4) /Alt [(en)] >>", false, true},
      {"<< /CT (video/mp4) /Alt (A film) >>", false, true},
      {"<< /CT null /Alt [() (A film)] >>", true, false},
      {"<< >>", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.clip);
    // The clip is indirect, so both findings are expected to name object 7.
    const auto document =
        document_with("/OpenAction << /S /Rendition /R << /S /MR /C 7 0 R >> >>", {{7, c.clip}});
    const ActionSummary summary = inspect(document);
    const std::vector<std::string> missing_ct = {"catalog /OpenAction media clip is missing /CT @7",
                                                 "x1"};
    const std::vector<std::string> bad_alt = {
        "catalog /OpenAction media clip is missing /Alt or /Alt has an incorrect value @7", "x1"};
    EXPECT_EQ(texts(summary.media_clips_missing_ct),
              c.missing_ct ? missing_ct : std::vector<std::string>{});
    EXPECT_EQ(texts(summary.media_clips_missing_alt),
              c.bad_alt ? bad_alt : std::vector<std::string>{});
  }
  // Only media renditions are looked into.
  EXPECT_TRUE(inspect(document_with("/OpenAction << /S /Rendition /R << /S /SR /C << >> >> >>"))
                  .media_clips_missing_ct.empty());
}

// An outline of one level with `count` indirect items from object 10 on; the item at
// `launching` starts a forbidden action.
pdf::ParsedDocument outline_level(std::uint32_t count, bool cyclic = false,
                                  std::optional<std::uint32_t> launching = std::nullopt) {
  Objects items;
  for (std::uint32_t i = 0; i < count; ++i) {
    // For count 3: item 10 points at 11 and 11 at 12. 12 has no /Next, or points back at 10 when
    // cyclic; a next of 0 means no /Next entry.
    const std::uint32_t next = i + 1 < count ? 10 + i + 1 : (cyclic ? 10 : 0);
    // Comparing the optional with i is true only when launching is set and equals i.
    items.emplace_back(10 + i, "<< " +
                                   (next == 0 ? "" : "/Next " + std::to_string(next) + " 0 R ") +
                                   (launching == i ? "/A << /S /Launch >> " : "") + ">>");
  }
  return document_with("/Outlines << /First 10 0 R >>", items);
}

TEST(Actions, LongOutlineLevelsValidateWithLinearContexts) {
  const ActionSummary summary = inspect(outline_level(300));
  EXPECT_EQ(texts(summary.outline_entries),
            (std::vector<std::string>{"outline item is an outline entry", "x300"}));
  // Up to 256 siblings the context is spelled out word by word. Item 256 is "outline item"
  // followed by 256 " sibling"s, and item 257 switches to the counted form "sibling[257]".
  std::string spelled_out = "outline item";
  for (int i = 0; i < 256; ++i) spelled_out += " sibling";
  EXPECT_EQ(texts(inspect(outline_level(300, false, 256))
                      .invalid_action_types.under(ValidationProfile::PdfA1b)),
            (std::vector<std::string>{spelled_out + " /A has a missing or forbidden /S", "x1"}));
  EXPECT_EQ(texts(inspect(outline_level(300, false, 257))
                      .invalid_action_types.under(ValidationProfile::PdfA1b)),
            (std::vector<std::string>{"outline item sibling[257] /A has a missing or forbidden /S",
                                      "x1"}));

  // The cycle from the last item back to 10 ends at the revisit, so each of the five items is
  // counted once.
  EXPECT_EQ(inspect(outline_level(5, true)).outline_entries.size(), 5U);

  core::SafetyLimits limits;
  // 300 items exceed a limit of 100 objects, so the outline walk raises TooManyObjects.
  limits.max_object_count = 100;
  const core::PdfError error = pdf_error_of([&] { inspect(outline_level(300), {}, limits); });
  EXPECT_TRUE(std::holds_alternative<core::pdf_errors::TooManyObjects>(error.value()));
}

TEST(Actions, OutlineNestingCountsAgainstTheDepthLimit) {
  Objects items;
  for (std::uint32_t i = 0; i < 6; ++i) {
    // Items 10 to 15 each have their next number as their only child, so item 16 lies six levels
    // below item 10.
    items.emplace_back(10 + i, "<< /First " + std::to_string(11 + i) + " 0 R >>");
  }
  items.emplace_back(16, "<< /A << /S /Launch >> >>");
  const auto document = document_with("/Outlines << /First 10 0 R >>", items);
  core::SafetyLimits limits;
  // With a limit of 6, all seven items are counted and the Launch context shows six " child"
  // steps; a limit of 5 raises ReferenceDepth.
  limits.max_reference_depth = 6;
  const ActionSummary summary = inspect(document, {}, limits);
  EXPECT_EQ(summary.outline_entries.size(), 7U);
  EXPECT_EQ(texts(summary.invalid_action_types.under(ValidationProfile::PdfA1b)),
            (std::vector<std::string>{
                "outline item child child child child child child /A has a missing or forbidden /S",
                "x1"}));
  limits.max_reference_depth = 5;
  const core::PdfError error = pdf_error_of([&] { inspect(document, {}, limits); });
  EXPECT_TRUE(std::holds_alternative<core::pdf_errors::ReferenceDepth>(error.value()));
}

TEST(Actions, PagesListedTwiceAreInspectedOnce) {
  const auto document = document_with(
      "", {{3,
            "<< /AA << /O << /S /Launch >> >> /Annots [<< /Subtype /Widget /A << /S /GoTo >> "
            ">>] >>"},
           {4, "<< /AA << >> >>"}});
  // Object 3 is listed twice but reported only as page 1. Object 4's empty /AA still counts as
  // containing /AA.
  const ActionSummary summary = inspect(document, pages_of({3, 4, 3}));
  EXPECT_EQ(texts(summary.pages_with_additional_actions),
            (std::vector<std::string>{"page 1 contains /AA @3", "page 2 contains /AA @4"}));
  EXPECT_EQ(texts(summary.invalid_action_types.under(ValidationProfile::PdfA1b)),
            (std::vector<std::string>{"page 1 /AA /O has a missing or forbidden /S", "x1"}));
  // The Widget is direct, so the finding has no object; its GoTo action adds no type finding.
  EXPECT_EQ(texts(summary.widgets_with_actions),
            (std::vector<std::string>{"annotation 0 on page 1 is a Widget containing /A"}));
}

TEST(Actions, FormFieldAdditionalActions) {
  const auto document = document_with(
      "/AcroForm << /Fields [4 0 R] >>",
      {{4,
        "<< /T (a) /AA << /K << /S /JavaScript >> /X << /S /Launch >> >> /Kids [<< /T (b) "
        "/AA << /V << /S /Launch >> >> >>] >>"}});
  // Field 4 is indirect and its kid is direct, so the /AA tally is not uniform and prints no
  // object.
  const ActionSummary summary = inspect(document);
  EXPECT_EQ(texts(summary.fields_with_additional_actions),
            (std::vector<std::string>{"AcroForm field 0 contains /AA", "x2"}));
  // Only two forbidden actions are counted, /K on field 0 and /V on its kid; the Launch under /X
  // adds none.
  EXPECT_EQ(
      texts(summary.invalid_action_types.under(ValidationProfile::PdfA1b)),
      (std::vector<std::string>{"AcroForm field 0 /AA /K has a missing or forbidden /S", "x2"}));
  // A kid's actions are reported under the kid's place.
  const auto kid = document_with(
      "/AcroForm << /Fields [4 0 R] >>",
      {{4, "<< /T (a) /Kids [<< /T (b) >> << /T (c) /AA << /V << /S /Launch >> >> >>] >>"}});
  // Kid (c) is the second element of /Kids, hence "child 1".
  EXPECT_EQ(texts(inspect(kid).invalid_action_types.under(ValidationProfile::PdfA1b)),
            (std::vector<std::string>{
                "AcroForm field 0 child 1 /AA /V has a missing or forbidden /S", "x1"}));
}

TEST(Actions, NothingRunsWithoutNeedOrCatalog) {
  const auto document = document_with("/AA << >>");
  // With the flag false, even a catalog /AA gives no finding.
  EXPECT_TRUE(inspect_actions(document, {}, {}, false).catalog_with_additional_actions.empty());
  // The root object is typed /Pages, not /Catalog, and the walk returns an empty summary instead
  // of throwing.
  const auto no_catalog = document_of({{1, obj("<< /Type /Pages >>")}}, obj("<< /Root 1 0 R >>"));
  EXPECT_TRUE(inspect(no_catalog).catalog_with_additional_actions.empty());
}

TEST(ActionRules, PerProfileFamily) {
  ActionSummary summary;
  summary.widgets_with_actions = {{"annotation 0 on page 1 is a Widget containing /A", {{8, 0}}}};
  summary.widgets_with_additional_actions = {
      {"annotation 0 on page 1 is a Widget containing /AA", {{8, 0}}}};
  // A finding added under core::PDFA_1 is expected only from the PDF/A-1 profile run below, not
  // from the PDF/A-2u one.
  summary.invalid_action_types.add(core::PDFA_1,
                                   {"catalog /OpenAction has a missing or forbidden /S", {}});
  summary.pages_with_additional_actions = {{"page 1 contains /AA", {{3, 0}}}};
  summary.file_specs_with_embedded_files = {{"catalog /OpenAction /F contains an EF entry", {}}};

  core::ValidationFailures pdfa1;
  validate_actions(ValidationProfile::PdfA1b, summary, pdfa1);
  // The first list holds EF findings from elsewhere in the document; its finding supplies the rule
  // message, while the catalog's finding only adds to the count.
  validate_pdf_specifications(ValidationProfile::PdfA1b, {{"names contains an EF entry", {}}},
                              summary.file_specs_with_embedded_files, pdfa1);
  EXPECT_EQ(rules(pdfa1),
            (std::vector<std::string>{
                "PDFA1B-WIDGET-ACTION-001 annotation 0 on page 1 is a Widget containing /A",
                "PDFA1B-WIDGET-ADDITIONAL-ACTIONS-001 annotation 0 on page 1 is a Widget "
                "containing /AA",
                "PDFA1B-ACTION-TYPE-001 catalog /OpenAction has a missing or forbidden /S",
                "PDFA1B-FILE-SPEC-EMBEDDED-FILE-001 names contains an EF entry"}));
  // Five failed checks: one per widget list, one action type and two EF findings; the page /AA
  // finding adds none under PDF/A-1b.
  EXPECT_EQ(pdfa1.failed_checks, 5U);
  EXPECT_EQ(pdfa1.entries[0].object_id, (PdfObjectId{8, 0}));

  // From PDF/A-2 on both widget lists are one rule, GoToE is allowed and page /AA counts.
  core::ValidationFailures pdfa2;
  // Under PDF/A-2u the widget /AA finding joins the widget /A rule, the PDF/A-1 action-type
  // finding drops out, the page /AA rule appears, and the EF findings give no rule.
  validate_actions(ValidationProfile::PdfA2u, summary, pdfa2);
  validate_pdf_specifications(ValidationProfile::PdfA2u, {}, summary.file_specs_with_embedded_files,
                              pdfa2);
  EXPECT_EQ(rules(pdfa2),
            (std::vector<std::string>{
                "PDFA1B-WIDGET-ACTION-001 annotation 0 on page 1 is a Widget containing /A",
                "PDFA1B-PAGE-ADDITIONAL-ACTIONS-001 page 1 contains /AA"}));
  // Two widget findings and one page finding give three failed checks.
  EXPECT_EQ(pdfa2.failed_checks, 3U);
  // Same object, different descriptions: no object.
  EXPECT_EQ(pdfa2.entries[0].object_id, std::nullopt);

  core::ValidationFailures ua;
  validate_actions(ValidationProfile::PdfUa1, summary, ua);
  // No action rule applies to the PDF/UA-1 profile, so nothing is added.
  EXPECT_TRUE(ua.is_empty());
}

TEST(ActionRules, OutlineLanguageAndMediaClips) {
  ActionSummary summary;
  summary.outline_entries.add({"outline item is an outline entry", {{6, 0}}});
  summary.outline_entries.add({"outline item sibling is an outline entry", {{7, 0}}});
  summary.media_clips_missing_alt.add(
      {"catalog /OpenAction media clip is missing /Alt or /Alt has an incorrect value", {{9, 0}}});

  core::ValidationFailures with_lang;
  // true means the document has a language, and then no outline finding is made.
  validate_outline_language_pdfua(true, summary, with_lang);
  EXPECT_TRUE(with_lang.is_empty());

  core::ValidationFailures failures;
  validate_outline_language_pdfua(false, summary, failures);
  validate_media_clips_pdfua(summary, failures);
  EXPECT_EQ(rules(failures),
            (std::vector<std::string>{
                "PDFUA1-OUTLINE-LANGUAGE-001 outline item is an outline entry",
                "PDFUA1-MEDIA-CLIP-ALT-001 catalog /OpenAction media clip is missing /Alt or /Alt "
                "has an incorrect value"}));
  // Two outline entries and one media clip give three checks, but only two rule entries, each
  // carrying its list's first message.
  EXPECT_EQ(failures.failed_checks, 3U);
  EXPECT_EQ(failures.entries[1].object_id, (PdfObjectId{9, 0}));
}

}  // namespace
}  // namespace corvane::interactive
