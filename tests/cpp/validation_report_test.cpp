#include <gtest/gtest.h>

#include <limits>

#include "validation/report.hpp"

namespace corvane::validation {
using namespace core;
namespace {

ValidationFailures failures_of(std::initializer_list<const char*> ids) {
  ValidationFailures failures;
  for (const char* id : ids) {
    failures.push(
        failure(id, std::string("message of ") + id, std::nullopt, FailureCategory::Conformance));
  }
  return failures;
}

model::PdfDocument document() {
  model::PdfDocument document;
  document.version = "1.7";
  document.page_count = 3;
  document.object_count = 12;
  return document;
}

TEST(FinishReport, RewritesPrefixesOnlyForPartTwoAndThree) {
  const auto ids = {"PDFA1B-HEADER-001", "PDFA1A-LANG-001", "PDFUA1-X-001", "PDFA1"};
  const auto u2 = finish_report(document(), failures_of(ids), ValidationProfile::PdfA2u);
  std::vector<std::string> rewritten;
  for (const auto& entry : u2.failures) rewritten.push_back(entry.rule_id);
  EXPECT_EQ(rewritten, (std::vector<std::string>{"PDFA1", "PDFA2U-HEADER-001", "PDFA2U-LANG-001",
                                                 "PDFUA1-X-001"}));
  EXPECT_EQ(u2.failures[1].message, "message of PDFA1B-HEADER-001");

  for (const auto profile :
       {ValidationProfile::PdfA1b, ValidationProfile::PdfA1a, ValidationProfile::PdfUa1}) {
    const auto kept = finish_report(document(), failures_of({"PDFA1B-HEADER-001"}), profile);
    EXPECT_EQ(kept.failures[0].rule_id, "PDFA1B-HEADER-001");
  }
}

TEST(FinishReport, StableSortAndDistinctCounts) {
  ValidationFailures failures;
  failures.push(failure("PDFA1B-XMP-001", "x", std::nullopt, FailureCategory::Metadata));
  failures.push(failure("PDFA1B-CATALOG-001", "first", std::nullopt, FailureCategory::Conformance));
  failures.push_with_check_count(
      failure("PDFA1B-CATALOG-001", "second", std::nullopt, FailureCategory::Conformance), 5);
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

TEST(FinishReport, PassedSaturatesAndChecksSaturate) {
  ValidationFailures failures;
  for (int i = 0; i < 120; ++i) {
    failures.push(failure("PDFUA1-R-" + std::to_string(1000 + i), "m", std::nullopt,
                          FailureCategory::Conformance));
  }
  failures.push_with_check_count(
      failure("PDFUA1-R-9999", "m", std::nullopt, FailureCategory::Conformance),
      std::numeric_limits<std::size_t>::max());
  const auto report = finish_report(document(), std::move(failures), ValidationProfile::PdfUa1);
  EXPECT_EQ(report.rules.failed, 121u);
  EXPECT_EQ(report.rules.passed, 0u);
  EXPECT_EQ(report.checks.failed, std::numeric_limits<std::size_t>::max());
}

TEST(Renderings, TextAndJson) {
  ValidationFailures failures;
  failures.push(failure("PDFA1B-CATALOG-001",
                        "document trailer does not resolve to a Catalog dictionary",
                        PdfObjectId{1, 0}, FailureCategory::Conformance));
  failures.push(
      failure("PDFA1B-XMP-001", "quote \" and \xff", std::nullopt, FailureCategory::Metadata));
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
  const auto report = finish_report(document(), {}, ValidationProfile::PdfA1b);
  EXPECT_EQ(report.to_json(),
            "{\"profile\":\"1b\",\"compliant\":true,\"rules\":{\"total\":134,\"passed\":134,"
            "\"failed\":0},"
            "\"checks\":{\"failed\":0},\"failures\":[]}");
  EXPECT_NE(report.display().find("Result: no failures in implemented checks\n"),
            std::string::npos);
  auto with_path =
      finish_report(document(), {}, ValidationProfile::PdfA1b).with_source("/tmp/a\xff.pdf");
  EXPECT_EQ(with_path.to_json().rfind("{\"file\":\"/tmp/a\xEF\xBF\xBD.pdf\",\"profile\":\"1b\"", 0),
            0u);
}

}  // namespace
}  // namespace corvane::validation
