/*
 * Tests rule-id printing and the assembly and rendering of validation reports. Failures go into
 * ValidationFailures, either through report() or through the local add helper. finish_report then
 * combines them with a small document fixture and a profile. The tests check sorting, rule and
 * check counts that saturate rather than wrap, and the text and JSON renderings, including how a
 * byte that is not valid UTF-8 is handled.
 */
#include <gtest/gtest.h>

#include <limits>

#include "core/rule.hpp"
#include "validation/report.hpp"

namespace corvane::validation {
using namespace core;
namespace {

// The report takes failures as the catalogue leaves them; these add them directly.
void add(ValidationFailures& failures, std::string id, std::string message,
         FailureCategory category = FailureCategory::Conformance, std::size_t checks = 1,
         std::optional<PdfObjectId> object_id = std::nullopt) {
  // The category sits before a trailing optional field that is left empty here.
  failures.entries.push_back(
      {std::move(id), std::move(message), object_id, category, std::nullopt});
  // Saturating addition lets a test push failed_checks to the size_t maximum without wrapping.
  failures.failed_checks = saturating_add(failures.failed_checks, checks);
}

// These fixture values reappear in the rendered "Document: PDF 1.7, 3 page(s), 12 object(s)" line.
model::PdfDocument document() {
  model::PdfDocument document;
  document.version = "1.7";
  document.page_count = 3;
  document.object_count = 12;
  return document;
}

// id_for swaps the declared prefix for the evaluated profile's prefix, so PDFA1B-HEADER-001 under
// PdfA2u prints as PDFA2U-HEADER-001. Under both PDF/A-1 profiles each rule keeps its declared id.
TEST(Rule, PrintedIdFollowsTheEvaluatedProfile) {
  constexpr Rule HEADER{"PDFA1B-HEADER-001", PDFA};
  constexpr Rule LANG{"PDFA1A-LANG-001", LEVEL_A};
  constexpr Rule UA{"PDFUA1-X-001", PDFUA};
  EXPECT_EQ(HEADER.id_for(ValidationProfile::PdfA2u), "PDFA2U-HEADER-001");
  EXPECT_EQ(HEADER.id_for(ValidationProfile::PdfA3b), "PDFA3B-HEADER-001");
  EXPECT_EQ(LANG.id_for(ValidationProfile::PdfA3a), "PDFA3A-LANG-001");
  for (const auto profile : {ValidationProfile::PdfA1b, ValidationProfile::PdfA1a}) {
    EXPECT_EQ(HEADER.id_for(profile), "PDFA1B-HEADER-001");
    EXPECT_EQ(LANG.id_for(profile), "PDFA1A-LANG-001");
  }
  EXPECT_EQ(UA.id_for(ValidationProfile::PdfUa1), "PDFUA1-X-001");

  // report() takes the id from the failures' profile and adds the given check count, here 3.
  ValidationFailures evaluated(ValidationProfile::PdfA2a);
  evaluated.report(LANG, "no language", PdfObjectId{4, 0}, 3);
  ASSERT_EQ(evaluated.entries.size(), 1u);
  EXPECT_EQ(evaluated.entries[0].rule_id, "PDFA2A-LANG-001");
  EXPECT_EQ(evaluated.entries[0].object_id, (PdfObjectId{4, 0}));
  EXPECT_EQ(evaluated.failed_checks, 3u);
  // A default-constructed ValidationFailures has no profile, so the declared id is used unchanged.
  ValidationFailures unprofiled;
  unprofiled.report(LANG, "no language");
  EXPECT_EQ(unprofiled.entries[0].rule_id, "PDFA1A-LANG-001");
}

// Failures come out ordered by rule id, and equal ids keep insertion order. Rules count distinct
// ids, so PdfA1b gives 134 total, 2 failed and 134 - 2 = 132 passed. Checks sum the per-failure
// counts: 1 + 1 + 5 = 7.
TEST(FinishReport, StableSortAndDistinctCounts) {
  ValidationFailures failures;
  add(failures, "PDFA1B-XMP-001", "x", FailureCategory::Metadata);
  add(failures, "PDFA1B-CATALOG-001", "first");
  add(failures, "PDFA1B-CATALOG-001", "second", FailureCategory::Conformance, 5);
  const auto report = finish_report(document(), std::move(failures), ValidationProfile::PdfA1b);
  ASSERT_EQ(report.failures.size(), 3u);
  EXPECT_EQ(report.failures[0].message, "first");
  EXPECT_EQ(report.failures[1].message, "second");
  EXPECT_EQ(report.failures[2].rule_id, "PDFA1B-XMP-001");
  EXPECT_EQ(report.rules.failed, 2u);
  EXPECT_EQ(report.rules.passed, 132u);
  EXPECT_EQ(report.rules.total, 134u);
  EXPECT_EQ(report.checks.failed, 7u);
  EXPECT_FALSE(report.is_compliant);
}

// There are 121 distinct failed ids but PdfUa1 has only 104 rules. Passed is therefore clamped to
// 0 instead of wrapping, and the check sum stops at the size_t maximum.
TEST(FinishReport, PassedSaturatesAndChecksSaturate) {
  ValidationFailures failures;
  for (int i = 0; i < 120; ++i) {
    add(failures, "PDFUA1-R-" + std::to_string(1000 + i), "m");
  }
  add(failures, "PDFUA1-R-9999", "m", FailureCategory::Conformance,
      std::numeric_limits<std::size_t>::max());
  const auto report = finish_report(document(), std::move(failures), ValidationProfile::PdfUa1);
  EXPECT_EQ(report.rules.failed, 121u);
  EXPECT_EQ(report.rules.passed, 0u);
  EXPECT_EQ(report.checks.failed, std::numeric_limits<std::size_t>::max());
}

TEST(Renderings, TextAndJson) {
  ValidationFailures failures;
  add(failures, "PDFA1B-CATALOG-001", "document trailer does not resolve to a Catalog dictionary",
      FailureCategory::Conformance, 1, PdfObjectId{1, 0});
  add(failures, "PDFA1B-XMP-001", "quote \" and \xff", FailureCategory::Metadata);
  // The profile sets only the heading, the rule totals (104) and the JSON profile name. The PDFA1B
  // ids are printed as given.
  const auto report = finish_report(document(), std::move(failures), ValidationProfile::PdfUa1);
  EXPECT_EQ(report.display(),
            "PDF/UA validation\n"
            "Profile: PDF/UA-1\n"
            "Result: failed\n"
            "Rules: 102 passed, 2 failed, 104 total\n"
            "Checks: 2 failed\n"
            "Document: PDF 1.7, 3 page(s), 12 object(s)\n"
            "[PDFA1B-CATALOG-001] Conformance: document trailer does not resolve to a Catalog "
            "dictionary (object 1 0)\n"
            "[PDFA1B-XMP-001] Metadata: quote \" and \xff\n");
  // In JSON the quote is escaped and the lone 0xFF byte becomes the UTF-8 replacement character,
  // while display() passes both through raw. A missing object id is written as null.
  EXPECT_EQ(report.to_json(),
            "{\"profile\":\"ua1\",\"compliant\":false,\"rules\":{\"total\":104,\"passed\":102,"
            "\"failed\":2},"
            "\"checks\":{\"failed\":2},\"failures\":[{\"rule\":\"PDFA1B-CATALOG-001\",\"message\":"
            "\"document "
            "trailer does not resolve to a Catalog dictionary\",\"object_id\":{\"object_number\":1,"
            "\"generation\":0},\"category\":\"conformance\"},{\"rule\":\"PDFA1B-XMP-001\","
            "\"message\":\"quote "
            "\\\" and \xEF\xBF\xBD\",\"object_id\":null,\"category\":\"metadata\"}]}");
}

TEST(Renderings, CompliantReportOfBytesAndPathSource) {
  // With no failures the report is compliant and passed equals total. The text output avoids
  // claiming full conformance.
  const auto report = finish_report(document(), {}, ValidationProfile::PdfA1b);
  EXPECT_EQ(report.to_json(),
            "{\"profile\":\"1b\",\"compliant\":true,\"rules\":{\"total\":134,\"passed\":134,"
            "\"failed\":0},"
            "\"checks\":{\"failed\":0},\"failures\":[]}");
  EXPECT_NE(report.display().find("Result: no failures in implemented checks\n"),
            std::string::npos);
  // with_source places a "file" key first in the JSON and cleans invalid bytes in the path the
  // same way as in messages.
  auto with_path =
      finish_report(document(), {}, ValidationProfile::PdfA1b).with_source("/tmp/a\xff.pdf");
  EXPECT_EQ(with_path.to_json().rfind("{\"file\":\"/tmp/a\xEF\xBF\xBD.pdf\",\"profile\":\"1b\"", 0),
            0u);
}

}  // namespace
}  // namespace corvane::validation
