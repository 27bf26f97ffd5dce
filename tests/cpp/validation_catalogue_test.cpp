/*
 * Tests the validation catalogue. It checks how findings merge into failure entries, which rules
 * fire for each profile, the order of the general rules, where lazy and staged evaluation stop,
 * preflight checks, that rule ids are unique, and the inspection plans built per profile.
 * clean_document and clean_summary build a document and inspection summary that pass every rule
 * the catalogue evaluates. declare then writes the XMP identification for one profile. Each test
 * changes a few facts from that base and compares the rule ids that fail, in order.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/aggregation.hpp"
#include "validation/catalogue.hpp"
#include "validation/lazy.hpp"
#include "validation/plan.hpp"
#include "validation/rule_rows.hpp"
#include "validation/validation.hpp"

namespace corvane::validation {
using namespace core;
namespace {

// Keeps report order, so comparisons check both which rules failed and in what sequence.
std::vector<std::string> ids(const ValidationFailures& failures) {
  std::vector<std::string> out;
  for (const auto& entry : failures.entries) out.push_back(entry.rule_id);
  return out;
}

TEST(Aggregation, JoinsFindingsIntoOneFailure) {
  ValidationFailures failures;
  std::vector<RuleFailure> annotations;
  for (int i = 0; i < 12; ++i)
    annotations.push_back({"annotation " + std::to_string(i), PdfObjectId{7, 0}});
  // Twelve findings become one entry with the first message and no object id, while failed_checks
  // still counts all twelve.
  aggregate_failures(annotations, interactive::rows::ANNOTATION_FLAGS, failures);
  ASSERT_EQ(failures.entries.size(), 1u);
  EXPECT_EQ(failures.entries[0].message, "annotation 0");
  EXPECT_FALSE(failures.entries[0].object_id);
  EXPECT_EQ(failures.failed_checks, 12u);

  const std::vector<RuleFailure> same(3, RuleFailure{"same", PdfObjectId{7, 0}});
  // joined_failure keeps an object id only when every finding shares it: three on 7 0 keep it, but
  // 7 0 plus 8 0 drops it.
  EXPECT_EQ(joined_failure(same).second, (PdfObjectId{7, 0}));
  const std::vector<RuleFailure> two_objects = {{"same", PdfObjectId{7, 0}},
                                                {"same", PdfObjectId{8, 0}}};
  EXPECT_FALSE(joined_failure(two_objects).second);

  // Neither an empty list nor an empty tally adds an entry, so the count stays at one.
  aggregate_failures(std::vector<RuleFailure>{}, interactive::rows::ANNOTATION_FLAGS, failures);
  aggregate_failures(core::FindingTally{}, interactive::rows::ANNOTATION_FLAGS, failures);
  EXPECT_EQ(failures.entries.size(), 1u);
}

TEST(Aggregation, LocationPrefixesFindingsWithoutObject) {
  ValidationFailures failures;
  aggregate_failures_with_location({{"bad profile", std::nullopt}}, colour::rows::ICCBASED,
                                   "direct profile", failures);
  aggregate_failures_with_location({{"bad profile", PdfObjectId{3, 0}}}, colour::rows::ICCBASED,
                                   "direct profile", failures);
  // The location is prefixed only to a finding that has no object. The finding on object 3 0 keeps
  // its bare message.
  EXPECT_EQ(failures.entries[0].message, "direct profile: bad profile");
  EXPECT_EQ(failures.entries[1].message, "bad profile");
  EXPECT_EQ(failures.entries[1].category, FailureCategory::Conformance);
}

// A document that passes every rule the catalogue evaluates today.
model::PdfDocument clean_document() {
  model::PdfDocument document;
  document.version = "1.7";
  document.catalog_present = true;
  document.catalog_reference = PdfObjectId{1, 0};
  // Sets every XMP identification flag, so declare must clear the family that does not apply.
  document.catalog_metadata = {true, true, true, true, false};
  document.xmp_object = PdfObjectId{5, 0};
  metadata::XmpMetadata xmp;
  xmp.pdfa_identification_present = true;
  xmp.pdfua_identification_present = true;
  xmp.actual_encoding_is_utf8 = true;
  xmp.dc_title_present = true;
  document.xmp = xmp;
  return document;
}

InspectionSummary clean_summary() {
  InspectionSummary summary;
  // Both header facts are set, so the header rule passes for PDF/A-1 and for the later families
  // alike.
  summary.header.has_valid_header = summary.header.has_valid_pdfa23_header = true;
  summary.header.has_binary_comment = true;
  // A non-empty last trailer id is what TrailerIdentifierRulesPerFamily turns into a failure when
  // it is empty.
  summary.header.last_trailer_id = "0123";
  structure::DocumentFeatureSummary& features = summary.document_features;
  features.structure_tree.present = true;
  features.structure_tree.valid = true;
  features.mark_info_is_dictionary = features.viewer_preferences_is_dictionary = true;
  features.marked = features.display_doc_title = true;
  return summary;
}

// For PDF/UA-1 it writes part 1 and drops the PDF/A identification. For any other profile it drops
// the PDF/UA identification and writes the part and conformance level that pdfa_part and
// pdfa_conformance give for the profile.
void declare(model::PdfDocument& document, ValidationProfile profile) {
  if (profile == ValidationProfile::PdfUa1) {
    document.xmp->pdfua_parts = {"1"};
    document.xmp->pdfa_identification_present = false;
    return;
  }
  document.xmp->pdfua_identification_present = false;
  // Both optionals are dereferenced, so this branch must only be reached with a PDF/A profile.
  document.xmp->pdfa_parts = {std::to_string(*pdfa_part(profile))};
  document.xmp->pdfa_conformances = {std::string(1, *pdfa_conformance(profile))};
}

TEST(Catalogue, CleanDocumentPassesEveryProfile) {
  for (const ValidationProfile profile : ALL_PROFILES) {
    model::PdfDocument document = clean_document();
    declare(document, profile);
    // The clean pair must pass for every profile in exhaustive mode and must not trip preflight
    // either.
    EXPECT_TRUE(
        collect_validation_failures(document, clean_summary(), profile, ValidationMode::Exhaustive)
            .is_empty())
        << as_str(profile);
    EXPECT_FALSE(preflight_failure(document, clean_summary().header, profile)) << as_str(profile);
  }
}

TEST(Catalogue, EncryptedWithoutContentYieldsOneFailure) {
  model::PdfDocument document = clean_document();
  declare(document, ValidationProfile::PdfA1b);
  document.encrypted = document.encrypted_content_unavailable = true;
  document.catalog_present = false;
  // A default summary fails every header fact, yet unavailable encrypted content leaves the
  // encryption rule as the only failure, counted as one check.
  InspectionSummary summary;  // every header fact failing too
  const auto failures = collect_validation_failures(document, summary, ValidationProfile::PdfA1b,
                                                    ValidationMode::Exhaustive);
  EXPECT_EQ(ids(failures), std::vector<std::string>{"PDFA1B-ENCRYPTION-001"});
  EXPECT_EQ(failures.failed_checks, 1u);
}

TEST(Catalogue, GeneralRulesInOrderAndLazyStop) {
  model::PdfDocument document = clean_document();
  declare(document, ValidationProfile::PdfA1b);
  document.encrypted = true;
  document.catalog_present = false;
  InspectionSummary summary;
  summary.header.has_post_eof_data = true;
  const auto all = collect_validation_failures(document, summary, ValidationProfile::PdfA1b,
                                               ValidationMode::Exhaustive);
  // With encryption, a bad header and a missing catalog, the general rules report in this order.
  EXPECT_EQ(ids(all),
            (std::vector<std::string>{
                "PDFA1B-ENCRYPTION-001", "PDFA1B-HEADER-001", "PDFA1B-HEADER-BINARY-COMMENT-001",
                "PDFA1B-POST-EOF-DATA-001", "PDFA1B-TRAILER-ID-001", "PDFA1B-CATALOG-001"}));
  // The catalog failure points at catalog_reference even though catalog_present is false.
  EXPECT_EQ(all.entries.back().object_id, (PdfObjectId{1, 0}));
  const auto lazy = collect_validation_failures(document, summary, ValidationProfile::PdfA1b,
                                                ValidationMode::Lazy);
  // Lazy mode stops after the encryption block, so the header failures that follow are not
  // reached.
  EXPECT_EQ(ids(lazy), std::vector<std::string>{"PDFA1B-ENCRYPTION-001"});
  // A block completes before the check: the header block reports all three.
  document.encrypted = false;
  const auto header_block = collect_validation_failures(
      document, summary, ValidationProfile::PdfA1b, ValidationMode::Lazy);
  EXPECT_EQ(header_block.entries.size(), 3u);
}

TEST(Catalogue, TrailerIdentifierRulesPerFamily) {
  struct Case {
    ValidationProfile profile;
    bool linearized;
    std::optional<std::string> first;
    std::optional<std::string> last;
    bool document_id;
    std::vector<const Rule*> expected;
  };
  const Rule* trailer = &rows::TRAILER_ID;
  const Rule* linearized = &rows::LINEARIZED_TRAILER_ID;
  // Traced rows: PDF/A-1 with no trailer ids passes if the document has an id and fails TRAILER_ID
  // without one. PDF/A-2 with an empty last id fails TRAILER_ID. A linearized PDF/A-1 file with no
  // first id fails both rules. First "ab" against last "ac" fails only the linearized rule for
  // PDF/A-1, while PDF/A-2 accepts that pair. An empty first id fails TRAILER_ID for PDF/A-2.
  const Case cases[] = {
      {ValidationProfile::PdfA1b, false, std::nullopt, std::nullopt, true, {}},
      {ValidationProfile::PdfA1b, false, std::nullopt, std::nullopt, false, {trailer}},
      {ValidationProfile::PdfA2b, false, std::nullopt, "", true, {trailer}},
      {ValidationProfile::PdfA1b, true, std::nullopt, "ab", true, {trailer, linearized}},
      {ValidationProfile::PdfA1b, true, "ab", "ac", true, {linearized}},
      {ValidationProfile::PdfA2b, true, "ab", "ac", true, {}},
      {ValidationProfile::PdfA2b, true, "", "ac", true, {trailer}},
  };
  for (const Case& c : cases) {
    model::PdfDocument document = clean_document();
    declare(document, c.profile);
    if (c.document_id) document.trailer_id = std::vector<std::string>{"a", "b"};
    InspectionSummary summary = clean_summary();
    summary.header.is_linearized = c.linearized;
    summary.header.first_linearized_trailer_id = c.first;
    // The presence flag is kept in step with the optional so the two never disagree.
    summary.header.has_first_linearized_trailer_id = c.first.has_value();
    summary.header.last_trailer_id = c.last;
    std::vector<std::string> expected;
    // id_for turns a rule row into the id written for the profile under test.
    for (const Rule* rule : c.expected) expected.push_back(rule->id_for(c.profile));
    EXPECT_EQ(
        ids(collect_validation_failures(document, summary, c.profile, ValidationMode::Exhaustive)),
        expected);
    // Preflight fails exactly when some trailer rule fails.
    EXPECT_EQ(preflight_failure(document, summary.header, c.profile).has_value(),
              !c.expected.empty());
  }
}

TEST(Catalogue, UniversalAccessibilityEncryptionPermission) {
  model::PdfDocument document = clean_document();
  declare(document, ValidationProfile::PdfUa1);
  document.encryption_dictionary_object = PdfObjectId{9, 0};
  auto evaluate = [&] {
    return ids(collect_validation_failures(document, clean_summary(), ValidationProfile::PdfUa1,
                                           ValidationMode::Exhaustive));
  };
  // An encryption dictionary alone triggers nothing while encrypted stays false.
  EXPECT_TRUE(evaluate().empty());  // not encrypted
  document.encrypted = true;
  // Encrypted with no permission value set, the permission rule fails.
  EXPECT_EQ(evaluate(), std::vector<std::string>{"PDFUA1-ENCRYPTION-P-001"});
  document.encryption_permissions = 0xFFFFFFFFFFFFFDFFull;  // every bit but the tenth
  EXPECT_EQ(evaluate(), std::vector<std::string>{"PDFUA1-ENCRYPTION-P-001"});
  // 512 sets only the tenth bit, and that alone satisfies the rule, so the tenth bit is the one
  // that matters.
  document.encryption_permissions = 512;
  EXPECT_TRUE(evaluate().empty());
  // The permission rule is not part of preflight.
  EXPECT_FALSE(preflight_failure(document, clean_summary().header, ValidationProfile::PdfUa1));
}

TEST(Catalogue, StagedEvaluationReturnsAfterTheStagesBlock) {
  model::PdfDocument document = clean_document();
  declare(document, ValidationProfile::PdfUa1);
  InspectionSummary summary = clean_summary();
  summary.header.has_valid_pdfa23_header = false;
  // Asking for the earliest and the last stage both yield only the header failure, because lazy
  // evaluation returns after the block that failed.
  for (const InspectionStage stage :
       {InspectionStage::DocumentFeatures, InspectionStage::Complete}) {
    EXPECT_EQ(ids(collect_validation_failures(document, summary, ValidationProfile::PdfUa1,
                                              ValidationMode::Lazy, stage)),
              std::vector<std::string>{"PDFUA1-HEADER-001"});
  }
}

TEST(Catalogue, DocumentFeatureRulesAtTheirStages) {
  // PDF/UA-1 judges the catalog's features with the structure, before content runs.
  model::PdfDocument ua = clean_document();
  declare(ua, ValidationProfile::PdfUa1);
  InspectionSummary untitled = clean_summary();
  // Turning off display_doc_title should fail only the viewer-preferences rule, already at the
  // DocumentFeatures stage.
  untitled.document_features.display_doc_title = false;
  EXPECT_EQ(
      ids(collect_validation_failures(ua, untitled, ValidationProfile::PdfUa1, ValidationMode::Lazy,
                                      InspectionStage::DocumentFeatures)),
      std::vector<std::string>{"PDFUA1-VIEWER-PREFERENCES-001"});

  // PDF/A reports them after the annotation, action and form rules; level A reports the
  // tagged-document rule with the structure rules.
  model::PdfDocument a = clean_document();
  declare(a, ValidationProfile::PdfA2a);
  InspectionSummary summary = clean_summary();
  // A single page PresSteps finding and an unmarked catalog give two PDF/A-2a failures whose
  // timing differs.
  summary.document_features.pages_with_pres_steps.push_back({"page 1 contains /PresSteps", {}});
  summary.document_features.marked = false;
  const auto at = [&](InspectionStage stage) {
    return ids(collect_validation_failures(a, summary, ValidationProfile::PdfA2a,
                                           ValidationMode::Exhaustive, stage));
  };
  // Evaluating only up to Graphics reports the tagged-document rule alone. The PresSteps rule
  // appears once Actions is included.
  EXPECT_EQ(at(InspectionStage::Graphics), std::vector<std::string>{"PDFA2A-TAGGED-DOCUMENT-001"});
  EXPECT_EQ(at(InspectionStage::Actions),
            (std::vector<std::string>{"PDFA2A-TAGGED-DOCUMENT-001", "PDFA2A-PRES-STEPS-001"}));
}

TEST(Catalogue, OneRowPerIdWithinItsFamily) {
  const std::vector<const Rule*> rows = catalogue_rules();
  std::set<std::string_view> ids;
  for (const Rule* rule : rows) {
    // insert returns false for an id already seen, which marks a second row with that id.
    EXPECT_TRUE(ids.insert(rule->id).second) << rule->id << " has two rows";
    EXPECT_FALSE(rule->profiles.empty()) << rule->id;
    // The prefix names the family whose first profile writes the id.
    const ProfileSet family = rule->id.starts_with("PDFUA1-")   ? PDFUA
                              : rule->id.starts_with("PDFA1A-") ? LEVEL_A | UNICODE_LEVEL
                                                                : PDFA;
    // The row's profiles must be a subset of the family named by the prefix; for example, a
    // PDFUA1- row may name only PDF/UA profiles.
    EXPECT_EQ(rule->profiles & family, rule->profiles) << rule->id;
  }
  // The catalogue holds exactly 296 distinct ids.
  EXPECT_EQ(ids.size(), 296u);
}

TEST(Preflight, ConformanceLevelsAndParts) {
  const struct {
    ValidationProfile profile;
    const char* part;
    const char* conformance;
    bool fails;
  } cases[] = {
      {ValidationProfile::PdfA2b, "2", "A", true},   {ValidationProfile::PdfA1b, "1", "A", false},
      {ValidationProfile::PdfA1a, "1", "B", true},   {ValidationProfile::PdfA2u, "2", "u", true},
      {ValidationProfile::PdfA3u, "+3", "U", false}, {ValidationProfile::PdfA3u, "2", "U", true},
  };
  for (const auto& c : cases) {
    model::PdfDocument document = clean_document();
    declare(document, c.profile);
    document.xmp->pdfa_parts = {c.part};
    document.xmp->pdfa_conformances = {c.conformance};
    EXPECT_EQ(preflight_failure(document, clean_summary().header, c.profile).has_value(), c.fails)
        << as_str(c.profile) << " " << c.part << c.conformance;
  }
  model::PdfDocument encrypted = clean_document();
  declare(encrypted, ValidationProfile::PdfA2b);
  encrypted.encrypted = true;
  // Encryption alone is enough to fail preflight for PDF/A-2b.
  EXPECT_TRUE(preflight_failure(encrypted, clean_summary().header, ValidationProfile::PdfA2b));
}

TEST(Plan, ProfilesAndContentDiscovery) {
  // The plan fixes per profile which inspections run and which feature bits are requested.
  const auto a1b = InspectionPlan::for_profile(ValidationProfile::PdfA1b);
  EXPECT_EQ(a1b.document_features.bits, 0x0080);
  EXPECT_EQ(a1b.unicode_names, InspectionNeed::Unknown);
  // An Unknown need still runs, since nothing has ruled it out yet.
  EXPECT_TRUE(should_run(a1b.unicode_names));
  // Level A reads no element or table rule, so it leaves out that demand (0x0002).
  EXPECT_EQ(InspectionPlan::for_profile(ValidationProfile::PdfA3a).document_features.bits, 0x166D);
  EXPECT_EQ(InspectionPlan::for_profile(ValidationProfile::PdfUa1).document_features.bits, 0x0333);
  EXPECT_EQ(InspectionPlan::for_profile(ValidationProfile::PdfA2u).unicode_names,
            InspectionNeed::Required);
  EXPECT_FALSE(a1b.pdfua_content);
  EXPECT_TRUE(InspectionPlan::for_profile(ValidationProfile::PdfUa1).pdfua_content);

  const auto after =
      InspectionPlan::after_content_discovery(a1b, false, true, std::nullopt, false, true);
  EXPECT_EQ(after.font_details, InspectionNeed::NotApplicable);
  EXPECT_FALSE(should_run(after.font_details));
  EXPECT_EQ(after.xobjects, InspectionNeed::Required);
  EXPECT_EQ(after.annotations, InspectionNeed::Unknown);
  EXPECT_EQ(after.actions, InspectionNeed::Required);
  // A Required need stays Required when the fact comes back false.
  EXPECT_EQ(InspectionPlan::after_fact(InspectionNeed::Required, false), InspectionNeed::Required);
}

}  // namespace
}  // namespace corvane::validation
