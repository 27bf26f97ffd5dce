/*
 * Tests for profile name parsing, the profile table and its family sets, error display texts and
 * kinds, reading the declared profile from a document's XMP fields, and the profile-tagged finding
 * collections used during aggregation. Each test builds its inputs directly, calls the library and
 * compares against literal expectations. The finding tests use a second route as the reference:
 * each profile's findings are filtered from the tagged list, sorted and deduplicated on their own,
 * and the shared structures must give the same result.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "core/aggregation.hpp"
#include "core/error.hpp"
#include "core/profile.hpp"
#include "validation/pipeline.hpp"

namespace corvane::core {
namespace {

// The accepted cases cover any letter case, the separators '/', '-', '_' or none, surrounding
// spaces, and an optional "PDF/A" or "PDF/UA" prefix before the part and level.
TEST(ProfileParsing, AcceptsLenientSpellings) {
  const std::pair<const char*, ValidationProfile> cases[] = {
      {"PDF/A-1b", ValidationProfile::PdfA1b}, {"pdfa1b", ValidationProfile::PdfA1b},
      {"PDFA_2U", ValidationProfile::PdfA2u},  {" PDF/A-2u ", ValidationProfile::PdfA2u},
      {"PDF/A-2U", ValidationProfile::PdfA2u}, {"pdf-a-3b", ValidationProfile::PdfA3b},
      {"1b", ValidationProfile::PdfA1b},       {"3A", ValidationProfile::PdfA3a},
      {"PDF/UA-1", ValidationProfile::PdfUa1}, {"pdfua1", ValidationProfile::PdfUa1},
      {"ua-1", ValidationProfile::PdfUa1},     {"UA1", ValidationProfile::PdfUa1},
  };
  for (const auto& [text, expected] : cases) {
    // The result is a variant holding either the profile or a ParseValidationProfileError, so each
    // case checks which alternative it holds before reading it.
    const auto parsed = profile_from_str(text);
    ASSERT_TRUE(std::holds_alternative<ValidationProfile>(parsed)) << text;
    EXPECT_EQ(std::get<ValidationProfile>(parsed), expected) << text;
  }
}

// The refused cases are prefixes without a part, a level without its part, a space inside, an
// unlisted part such as 4 and an unlisted level such as c. The message repeats the input exactly,
// so " 9z " is reported with its spaces even though accepted spellings are trimmed.
TEST(ProfileParsing, RefusesOtherTextsKeepingTheInputUntrimmed) {
  for (const char* text : {"", "pdfa", "pdfua", "ua", "a1b", "pdfa 1b", "PDF/A-4", "1c", " 9z "}) {
    const auto parsed = profile_from_str(text);
    ASSERT_TRUE(std::holds_alternative<ParseValidationProfileError>(parsed)) << text;
    EXPECT_EQ(std::get<ParseValidationProfileError>(parsed).display(),
              std::string("unknown validation profile: ") + text);
  }
}

TEST(Profile, TableAndFamilies) {
  EXPECT_EQ(display(ValidationProfile::PdfUa1), "PDF/UA-1");
  EXPECT_EQ(display(ValidationProfile::PdfA3u), "PDF/A-3u");
  EXPECT_EQ(as_str(ValidationProfile::PdfUa1), "ua1");
  // Expected check counts follow the order of ALL_PROFILES, one per profile across its nine
  // entries, so a newly implemented check changes exactly one of these numbers.
  const std::size_t counts[] = {134, 140, 144, 154, 146, 146, 156, 148, 104};
  for (std::size_t i = 0; i < 9; ++i) {
    EXPECT_EQ(implemented_check_count(ALL_PROFILES[i]), counts[i]);
  }
  // PDFA_2_3 holds parts 2 and 3 of PDF/A and none of part 1 or PDF/UA, while LEVEL_A holds only
  // the PDF/A "a" conformance level.
  EXPECT_TRUE(PDFA_2_3.contains(ValidationProfile::PdfA3u));
  EXPECT_FALSE(PDFA_2_3.contains(ValidationProfile::PdfA1a));
  EXPECT_FALSE(PDFA_2_3.contains(ValidationProfile::PdfUa1));
  EXPECT_TRUE(LEVEL_A.contains(ValidationProfile::PdfA2a));
  EXPECT_FALSE(LEVEL_A.contains(ValidationProfile::PdfA2u));
  EXPECT_FALSE(LEVEL_A.contains(ValidationProfile::PdfUa1));
  // The conformance comes back as an uppercase letter even though the profile's short name uses
  // lowercase, and pdfa_part gives an empty optional for a PDF/UA profile.
  EXPECT_EQ(pdfa_conformance(ValidationProfile::PdfA3u), 'U');
  EXPECT_EQ(pdfa_part(ValidationProfile::PdfA2b), 2);
  EXPECT_FALSE(pdfa_part(ValidationProfile::PdfUa1).has_value());
  EXPECT_TRUE(PDFA_2_3.contains(ValidationProfile::PdfA2b));
  EXPECT_FALSE(PDFA_2_3.contains(ValidationProfile::PdfA1b));
}

TEST(Errors, DisplayTextsAndKinds) {
  using namespace pdf_errors;
  // Going by the message, the TableGridLimit fields are rows, columns, then the row, column and
  // cell limits; here 2000 rows exceed the 1024-row limit.
  EXPECT_EQ(PdfError(TableGridLimit{2000, 3, 1024, 1024, 1000000}).display(),
            "table grid dimensions 2000x3 violate configured limits: at most 1024 rows, 1024 "
            "columns, and 1000000 cells");
  const ValidationError too_large(PdfError(InputTooLarge{300, 200}));
  EXPECT_EQ(too_large.display(), "input is 300 bytes, exceeding the 200-byte limit");
  EXPECT_EQ(too_large.kind(), ValidationErrorKind::SafetyLimit);
  EXPECT_EQ(ValidationError(PdfError(UnexpectedObject{"Catalog dictionary"})).kind(),
            ValidationErrorKind::Parser);
  // The boolean in a parse error picks the kind, Parser when false and SafetyLimit when true, and
  // never appears in the display text.
  EXPECT_EQ(ValidationError(PdfError::parse({"bad xref", false})).kind(),
            ValidationErrorKind::Parser);
  EXPECT_EQ(ValidationError(PdfError::parse({"inflate bound", true})).kind(),
            ValidationErrorKind::SafetyLimit);
  EXPECT_EQ(PdfError::parse({"bad xref", false}).display(),
            "PDF parser rejected the input: bad xref");
  EXPECT_EQ(ValidationError(validation_errors::InvalidProfileDeclaration{"why"}).display(),
            "document has an invalid validation profile declaration: why");
  EXPECT_EQ(ValidationError(validation_errors::MissingProfileDeclaration{}).kind(),
            ValidationErrorKind::Profile);
  EXPECT_EQ(PdfError(UnicodeCmapMappingLimit{5, 4}).display(),
            "ToUnicode CMap expands to 5 mappings, exceeding the configured 4-mapping limit");
  EXPECT_EQ(PdfError(ReferenceDepth{256}).display(),
            "reference chain exceeds the configured depth of 256");
  EXPECT_TRUE(PdfError(FormInvocationLimit{1}).is_safety_limit());
}

}  // namespace
}  // namespace corvane::core

namespace corvane::core {
namespace {

// Each case fills the XMP identification fields and expects either a profile's short name or the
// full error text. The cases show that conformance is matched only in uppercase ("U" passes, "b"
// fails), that conformance values print as Some("...") or None, and that quotes inside a value are
// escaped. When both schemas are present, the message names both profiles only if each resolves on
// its own: part 9 leaves that part out.
TEST(DeclaredProfile, ReasonsAndSelections) {
  struct Case {
    std::vector<std::string> parts;
    std::vector<std::string> conformances;
    std::vector<std::string> ua_parts;
    bool pdfa;
    bool pdfua;
    std::string outcome;  // a profile token or the error display
  };
  const std::string invalid = "document has an invalid validation profile declaration: ";
  const Case cases[] = {
      {{"2"}, {"U"}, {}, true, false, "2u"},
      {{"3"}, {"A"}, {}, true, false, "3a"},
      {{}, {}, {"1"}, false, true, "ua1"},
      {{"2"},
       {"b"},
       {},
       true,
       false,
       invalid + "pdfaid:part 2 and pdfaid:conformance Some(\"b\") do not identify a supported "
                 "PDF/A profile"},
      {{"1"},
       {},
       {},
       true,
       false,
       invalid +
           "pdfaid:part 1 and pdfaid:conformance None do not identify a supported PDF/A profile"},
      {{"1", "2"},
       {"B"},
       {},
       true,
       false,
       invalid + "expected exactly one pdfaid:part value, found [\"1\", \"2\"]"},
      {{}, {"B"}, {}, true, false, invalid + "expected exactly one pdfaid:part value, found []"},
      {{"one"}, {"B"}, {}, true, false, invalid + "pdfaid:part value \"one\" is not an integer"},
      {{"1"},
       {"A", "B"},
       {},
       true,
       false,
       invalid + "expected at most one pdfaid:conformance value, found [\"A\", \"B\"]"},
      {{"1"},
       {"B"},
       {"1"},
       true,
       true,
       invalid +
           "both PDF/A and PDF/UA identification schemas are present (PDF/A-1b and PDF/UA-1); "
           "name one of them as the profile to validate against"},
      {{"9"},
       {"B"},
       {"1"},
       true,
       true,
       invalid + "both PDF/A and PDF/UA identification schemas are present"},
      {{},
       {},
       {"2"},
       false,
       true,
       invalid + "pdfuaid:part 2 does not identify a supported PDF/UA profile"},
      {{}, {}, {"x\"y"}, false, true, invalid + "pdfuaid:part value \"x\\\"y\" is not an integer"},
      {{},
       {},
       {},
       false,
       false,
       "document does not declare a PDF/A or PDF/UA validation profile; an explicit profile is "
       "required"},
  };
  for (const Case& c : cases) {
    model::PdfDocument document;
    document.xmp.emplace();
    document.xmp->pdfa_parts = c.parts;
    document.xmp->pdfa_conformances = c.conformances;
    document.xmp->pdfua_parts = c.ua_parts;
    document.xmp->pdfa_identification_present = c.pdfa;
    document.xmp->pdfua_identification_present = c.pdfua;
    std::string outcome;
    // declared_profile reports every failure by throwing ValidationError, so catching it lets
    // success and failure be compared as one string.
    try {
      outcome = std::string(as_str(validation::declared_profile(document)));
    } catch (const ValidationError& error) {
      outcome = error.display();
    }
    EXPECT_EQ(outcome, c.outcome);
  }
  // A document with no XMP packet at all also throws rather than returning a default profile.
  model::PdfDocument without_xmp;
  EXPECT_THROW(validation::declared_profile(without_xmp), ValidationError);
}

// With no XMP this gives an empty list rather than throwing. With both schemas present it lists
// the PDF/A profile before the PDF/UA one, and a single unsupported declaration makes the whole
// call throw.
TEST(Profile, DeclaredProfilesListsEachDeclaration) {
  model::PdfDocument document;
  EXPECT_TRUE(validation::declared_profiles(document).empty());
  document.xmp.emplace();
  document.xmp->pdfa_parts = {"2"};
  document.xmp->pdfa_conformances = {"A"};
  document.xmp->pdfua_parts = {"1"};
  document.xmp->pdfa_identification_present = true;
  document.xmp->pdfua_identification_present = true;
  EXPECT_EQ(validation::declared_profiles(document),
            (std::vector{ValidationProfile::PdfA2a, ValidationProfile::PdfUa1}));
  document.xmp->pdfua_parts = {"2"};
  EXPECT_THROW(validation::declared_profiles(document), ValidationError);
}

}  // namespace
}  // namespace corvane::core

namespace corvane::core {
namespace {

std::vector<std::string> descriptions(const std::vector<RuleFailure>& findings) {
  std::vector<std::string> texts;
  for (const RuleFailure& finding : findings) texts.push_back(finding.description);
  return texts;
}

// Six findings are kept because the one with an empty set is dropped. Before sorting, under()
// returns PDF/A-1b's findings in insertion order, "b", "a", "b". Sorting merges the two "a" on
// object 7 although their sets differ, and the two "b" on object 7, leaving four entries; "b" on
// object 3 stays apart because its object differs. The loop then proves every profile still sees
// what its own sorted list would hold.
TEST(ProfileFindings, EachProfileSeesWhatItsOwnSortedListWould) {
  // Kept separately per family, then each list sorted and deduplicated on its own.
  const std::vector<std::pair<ProfileSet, RuleFailure>> found = {
      {PDFA_1, {"b", PdfObjectId{7, 0}}},     {PDFA_2_3 | PDFUA, {"a", PdfObjectId{7, 0}}},
      {PDFUA, {"c", std::nullopt}},           {PDFA, {"a", PdfObjectId{7, 0}}},
      {PDFA_2_3, {"b", PdfObjectId{3, 0}}},   {PDFA_1, {"b", PdfObjectId{7, 0}}},
      {ProfileSet{}, {"never", std::nullopt}}};
  ProfileFindings tagged;
  for (const auto& [profiles, finding] : found) tagged.add(profiles, finding);
  EXPECT_EQ(tagged.entries().size(), 6u);  // an empty set keeps nothing
  EXPECT_EQ(descriptions(tagged.under(ValidationProfile::PdfA1b)),
            (std::vector<std::string>{"b", "a", "b"}));
  tagged.sort_and_deduplicate();
  EXPECT_EQ(tagged.entries().size(), 4u);  // both "a 7" and both "b 7" merged
  for (const ValidationProfile profile : ALL_PROFILES) {
    std::vector<RuleFailure> own;
    for (const auto& [profiles, finding] : found) {
      if (profiles.contains(profile)) own.push_back(finding);
    }
    sort_and_deduplicate(own);
    const std::vector<RuleFailure> seen = tagged.under(profile);
    ASSERT_EQ(seen.size(), own.size()) << as_str(profile);
    for (std::size_t i = 0; i < own.size(); ++i) {
      EXPECT_EQ(seen[i].description, own[i].description) << as_str(profile);
      EXPECT_EQ(seen[i].object_id, own[i].object_id) << as_str(profile);
    }
  }
}

// The rule covers all of PDF/A and PDF/UA, but each call counts only findings tagged with the
// profile being evaluated.
TEST(ProfileFindings, AggregationCountsOnlyTheEvaluatedProfile) {
  const Rule rule{"PDFA1B-TEST-001", PDFA | PDFUA};
  ProfileFindings tagged;
  tagged.add(PDFA_1, {"only one", std::nullopt});
  tagged.add(PDFA, {"shared", PdfObjectId{4, 0}});
  tagged.add(PDFA_2_3, {"shared", PdfObjectId{4, 0}});

  ValidationFailures pdfa1(ValidationProfile::PdfA1b);
  aggregate_failures(tagged, ValidationProfile::PdfA1b, rule, pdfa1, "somewhere");
  // PDF/A-1b sees two differing findings, so one entry stands for both: the context followed by
  // the description "only one", with no object, while failed_checks still counts 2.
  ASSERT_EQ(pdfa1.entries.size(), 1u);
  EXPECT_EQ(pdfa1.entries[0].message, "somewhere: only one");
  EXPECT_EQ(pdfa1.entries[0].object_id, std::nullopt);
  EXPECT_EQ(pdfa1.failed_checks, 2u);

  ValidationFailures pdfa2(ValidationProfile::PdfA2b);
  aggregate_failures(tagged, ValidationProfile::PdfA2b, rule, pdfa2, "somewhere");
  // PDF/A-2b sees the two "shared" findings on object 4; as they agree, the entry keeps their
  // description and object without the context prefix.
  ASSERT_EQ(pdfa2.entries.size(), 1u);
  EXPECT_EQ(pdfa2.entries[0].message, "shared");
  EXPECT_EQ(pdfa2.entries[0].object_id, (PdfObjectId{4, 0}));  // both findings agree
  EXPECT_EQ(pdfa2.failed_checks, 2u);

  ValidationFailures ua(ValidationProfile::PdfUa1);
  // No finding is tagged PDF/UA, so nothing is recorded even though the rule covers it; the
  // context argument can be left out here.
  aggregate_failures(tagged, ValidationProfile::PdfUa1, rule, ua);
  EXPECT_TRUE(ua.is_empty());
}

}  // namespace
}  // namespace corvane::core

namespace corvane::core {
namespace {

// add_described takes a callback that builds the description, and the described counter records
// how often it runs across calls whose sets span one or two profile groups.
TEST(ProfileTally, EachProfileCountsWhatItsOwnTallyWould) {
  ProfileTally tally;
  int described = 0;
  const auto add = [&](ProfileSet profiles, const char* text, std::uint32_t object) {
    tally.add_described(profiles, PdfObjectId{object, 0}, [&] {
      ++described;
      return std::string(text);
    });
  };
  add(PDFA_1, "a", 1);
  add(PDFA, "b", 2);
  add(PDFA_2_3, "b", 2);
  tally.add(PDFUA, {"c", std::nullopt});

  // PDF/A-1 receives "a" on object 1 and "b" on object 2, two differing findings, so its tally is
  // not uniform and keeps "a" as the first.
  const FindingTally& pdfa1 = tally.under(ValidationProfile::PdfA1a);
  EXPECT_EQ(pdfa1.size(), 2u);
  EXPECT_EQ(pdfa1.first().description, "a");
  EXPECT_FALSE(pdfa1.uniform());
  // PDF/A-2 and PDF/A-3 receive "b" on object 2 twice, once through PDFA and once through
  // PDFA_2_3, so that tally is uniform.
  const FindingTally& pdfa3 = tally.under(ValidationProfile::PdfA3u);
  EXPECT_EQ(pdfa3.size(), 2u);
  EXPECT_EQ(pdfa3.first().object_id, (PdfObjectId{2, 0}));
  EXPECT_TRUE(pdfa3.uniform());
  EXPECT_EQ(tally.under(ValidationProfile::PdfUa1).size(), 1u);
  // Equal addresses show that PDF/A-2b and PDF/A-3u share one FindingTally object rather than each
  // holding a copy.
  EXPECT_EQ(&tally.under(ValidationProfile::PdfA2b), &pdfa3);  // one tally per group
  EXPECT_EQ(described, 3);  // as many as a separate tally per family would ask for
}

}  // namespace
}  // namespace corvane::core
