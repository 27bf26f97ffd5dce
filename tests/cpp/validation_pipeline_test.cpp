/*
 * Tests the validation pipeline from input to result. It covers reading input under a size limit,
 * the kinds and messages of the errors raised, header rules per profile family, and agreement
 * between the lazy compliance answer and the full report. It also covers profile detection from
 * the XMP declaration, and checks that deeply nested file content ends in a report or an error
 * rather than a crash. TempFile writes bytes to a temporary path and removes it when destroyed.
 * error_of runs a call and hands back the ValidationError it throws.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "core/error.hpp"
#include "pdf_writer.hpp"
#include "validation/lazy.hpp"
#include "validation/pipeline.hpp"

namespace corvane::validation {
using namespace core;
namespace {

// Holds the bytes on disk for one test and deletes the file when it goes out of scope.
class TempFile {
 public:
  explicit TempFile(const std::string& bytes)
      : path_(std::filesystem::temp_directory_path() /
              ("corvane-pipeline-" +
               std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
               std::to_string(reinterpret_cast<std::uintptr_t>(this)) + ".pdf")) {
    // The temporary stream is flushed and closed at the end of the statement, so the file is
    // complete before the constructor returns.
    std::ofstream(path_, std::ios::binary) << bytes;
  }
  ~TempFile() { std::filesystem::remove(path_); }
  std::string path() const { return path_.string(); }

 private:
  std::filesystem::path path_;
};

template <class Call>
ValidationError error_of(Call call) {
  try {
    call();
  } catch (const ValidationError& error) {
    return error;
  }
  // When nothing is thrown, a test failure is recorded and a MissingProfileDeclaration error is
  // returned, so the caller's checks still have a value to inspect.
  ADD_FAILURE() << "no error";
  return ValidationError(validation_errors::MissingProfileDeclaration{});
}

TEST(ReadFile, LimitIsInclusive) {
  const TempFile file(std::string(10, 'x'));
  // A limit equal to the size is accepted, as is the largest possible limit.
  EXPECT_EQ(read_file(file.path(), 10).size(), 10u);
  EXPECT_EQ(read_file(file.path(), std::numeric_limits<std::uint64_t>::max()).size(), 10u);
  try {
    read_file(file.path(), 9);
    FAIL();
  } catch (const PdfError& error) {
    // Nine bytes is one short of the ten-byte file, so the read throws with this message.
    EXPECT_EQ(error.display(), "input is 10 bytes, exceeding the 9-byte limit");
  }
}

TEST(ReadFile, HoldsTheInputOnceAndStillSeesBytesBeyondTheStatedSize) {
  const std::string content(1 << 20, 'x');
  const TempFile file(content);
  const std::string bytes = read_file(file.path(), 1 << 24);
  EXPECT_EQ(bytes, content);
  // The capacity bound checks that the buffer for a 1 MiB file holds the input without growing far
  // past its size.
  EXPECT_LT(bytes.capacity(), content.size() + 4096);
  // A file whose stated size is 0 but that has content, like one still growing.
  const std::string status = read_file("/proc/self/status", 1 << 20);
  EXPECT_TRUE(status.starts_with("Name:"));
  // The limit applies to the bytes actually read, not to the stated size.
  EXPECT_THROW(read_file("/proc/self/status", 8), PdfError);
}

TEST(ReadFile, MissingFileIsAnIoError) {
  ValidationOptions options;
  options.profile = ValidationProfile::PdfA1b;
  const ValidationError error = error_of([&] { validate_pdf("/nonexistent/file.pdf", options); });
  EXPECT_EQ(error.kind(), ValidationErrorKind::InputIo);
  EXPECT_TRUE(error.is_not_found());
  // rfind from position 0 returning 0 means the message starts with this prefix.
  EXPECT_EQ(error.display().rfind("could not read input: ", 0), 0u);
}

TEST(Pipeline, BytesInputIsBoundedLikeAFile) {
  ValidationOptions options;
  options.profile = ValidationProfile::PdfA1b;
  options.limits.max_input_size = 4;
  const ValidationError error = error_of([&] { validate_pdf_bytes("12345", options); });
  // In-memory input gets the same size check and message as a file, and is reported as a
  // safety-limit error.
  EXPECT_EQ(error.display(), "input is 5 bytes, exceeding the 4-byte limit");
  EXPECT_EQ(error.kind(), ValidationErrorKind::SafetyLimit);
}

// The header and end-of-file rules among a report's failures.
std::vector<std::string> header_rule_ids(const ValidationReport& report) {
  // Keeps the failures whose rule id contains HEADER or POST-EOF, in report order.
  std::vector<std::string> ids;
  for (const auto& entry : report.failures) {
    if (entry.rule_id.find("HEADER") != std::string::npos ||
        entry.rule_id.find("POST-EOF") != std::string::npos) {
      ids.push_back(entry.rule_id);
    }
  }
  return ids;
}

TEST(Pipeline, HeaderRulesPerProfileFamily) {
  testing::PdfWriter writer("%PDF-2.0\n%\xE2\xE3\xCF\xD3\n");
  writer.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  writer.object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
  writer.xref("/Root 1 0 R");
  // The newline appended after the writer's output is data after end of file, which the PDF/A
  // profiles report.
  const std::string file = writer.bytes() + "\n";
  ValidationOptions options;
  options.profile = ValidationProfile::PdfA1b;
  // For PDF/A-1b the 2.0 header passes, so only the post-EOF rule fails.
  EXPECT_EQ(header_rule_ids(validate_pdf_bytes(file, options)),
            std::vector<std::string>{"PDFA1B-POST-EOF-DATA-001"});

  options.profile = ValidationProfile::PdfA2u;
  // PDF/A-2u rejects the header as well.
  EXPECT_EQ(header_rule_ids(validate_pdf_bytes(file, options)),
            (std::vector<std::string>{"PDFA2U-HEADER-001", "PDFA2U-POST-EOF-DATA-001"}));

  options.profile = ValidationProfile::PdfUa1;
  // PDF/UA-1 fails the header but does not report data after end of file.
  EXPECT_EQ(header_rule_ids(validate_pdf_bytes(file, options)),
            std::vector<std::string>{"PDFUA1-HEADER-001"});
}

TEST(Pipeline, LazyAnswerAgreesWithTheFullReport) {
  ValidationOptions options;
  for (const ValidationProfile profile :
       {ValidationProfile::PdfA1b, ValidationProfile::PdfA2b, ValidationProfile::PdfUa1}) {
    options.profile = profile;
    // The variant with a trailing newline gives the lazy and full runs a case that can differ from
    // the plain file.
    for (const std::string& file : {testing::minimal_pdf(), testing::minimal_pdf() + "\n"}) {
      const ComplianceResult quick = is_pdf_compliant_bytes(file, options);
      const ValidationReport report = validate_pdf_bytes(file, options);
      EXPECT_EQ(quick.is_compliant, report.is_compliant);
      // The rule the answer stopped at is one the full report lists.
      EXPECT_EQ(quick.first_failed_rule_id.has_value(), !report.is_compliant);
      if (quick.first_failed_rule_id) {
        EXPECT_TRUE(std::any_of(
            report.failures.begin(), report.failures.end(),
            [&](const auto& entry) { return entry.rule_id == *quick.first_failed_rule_id; }));
      }
    }
  }
}

TEST(Pipeline, LazyResultCarriesTheProfileAFullRunReports) {
  testing::PdfWriter writer;
  writer.object(1, "<< /Type /Catalog /Pages 2 0 R /Metadata 3 0 R >>");
  writer.object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
  writer.stream(
      3, "/Type /Metadata /Subtype /XML",
      "<?xpacket begin=\"\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?><x:xmpmeta xmlns:x=\"adobe:ns:meta/\">"
      "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><rdf:Description "
      "rdf:about=\"\" xmlns:pdfaid=\"http://www.aiim.org/pdfa/ns/id/\" pdfaid:part=\"2\" "
      "pdfaid:conformance=\"U\"/></rdf:RDF></x:xmpmeta><?xpacket end=\"w\"?>");
  // A non-empty /ID pair in the trailer keeps the trailer identifier rules from failing.
  writer.xref("/Root 1 0 R /ID [<00112233> <00112233>]");
  const std::string file = writer.bytes();

  // Default options name no profile, so the profile comes from the declared part 2 and conformance
  // U.
  const ValidationReport report = validate_pdf_bytes(file, ValidationOptions{});
  EXPECT_TRUE(report.is_compliant) << report.display();
  // A null profile makes the lazy run detect the profile the same way.
  const ComplianceResult lazy = validate_bytes_lazy(file, std::nullopt, SafetyLimits{});
  EXPECT_TRUE(lazy.is_compliant);
  EXPECT_EQ(lazy.profile, ValidationProfile::PdfA2u);
  EXPECT_EQ(report.profile, ValidationProfile::PdfA2u);
  // A given profile wins over the declaration, and the declaration's part then fails.
  const ComplianceResult given =
      validate_bytes_lazy(file, ValidationProfile::PdfA3u, SafetyLimits{});
  EXPECT_FALSE(given.is_compliant);
  EXPECT_EQ(given.profile, ValidationProfile::PdfA3u);
}

TEST(Pipeline, MissingDeclarationWithoutProfile) {
  const ValidationError error =
      error_of([] { validate_pdf_bytes(testing::minimal_pdf(), ValidationOptions{}); });
  EXPECT_EQ(error.display(),
            "document does not declare a PDF/A or PDF/UA validation profile; an explicit profile "
            "is required");
}

// A one-page document whose page has `resources` and `content`, with `catalog_entries`,
// and objects from 10 on made by `chain` (the number of the object and of the next).
template <class Link>
std::string chained_document(std::uint32_t links, std::string_view resources,
                             std::string_view content, std::string_view catalog_entries,
                             Link link) {
  testing::PdfWriter writer;
  writer.object(1, "<< /Type /Catalog /Pages 2 0 R " + std::string(catalog_entries) + " >>");
  writer.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  writer.object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 9 9] /Contents 4 0 R /Resources " +
                       std::string(resources) + " >>");
  writer.stream(4, "", content);
  for (std::uint32_t number = 10; number < 10 + links; ++number) {
    // The last link gets no successor, so the chain covers objects 10 to 10 + links - 1 and ends
    // there.
    link(writer, number, number + 1 < 10 + links ? std::optional(number + 1) : std::nullopt);
  }
  writer.xref("/Root 1 0 R");
  return writer.bytes();
}

std::string next_reference(std::optional<std::uint32_t> next) {
  // Returns an empty string for the last link, so that object refers to nothing further.
  return next ? std::to_string(*next) + " 0 R" : "";
}

// Nesting the file decides ends in a report or a ValidationError whatever the limits, and
// never in a stack overflow: forms painting forms, resources referring on and on, and a
// deep EmbeddedFiles name tree.
TEST(Pipeline, FileControlledNestingEndsCleanlyWithoutLimits) {
  // 6000 form XObjects, each with a resource that paints the next one.
  const std::string forms = chained_document(
      6000, "<< /XObject << /X 10 0 R >> >>", "/X Do", "",
      [](testing::PdfWriter& writer, std::uint32_t number, std::optional<std::uint32_t> next) {
        writer.stream(number,
                      "/Type /XObject /Subtype /Form /BBox [0 0 1 1]" +
                          (next ? " /Resources << /XObject << /X " + next_reference(next) + " >> >>"
                                : std::string()),
                      next ? "/X Do" : "");
      });
  // 50000 arrays, each holding a reference to the next, reached through the page's /Properties.
  const std::string resources = chained_document(
      50000, "<< /Properties << /P 10 0 R >> >>", "", "",
      [](testing::PdfWriter& writer, std::uint32_t number, std::optional<std::uint32_t> next) {
        writer.object(number, "[" + next_reference(next) + "]");
      });
  // 50000 name tree nodes, each with one kid, ending in a leaf with an empty /Names array.
  const std::string name_tree = chained_document(
      50000, "<< >>", "", "/Names << /EmbeddedFiles 10 0 R >>",
      [](testing::PdfWriter& writer, std::uint32_t number, std::optional<std::uint32_t> next) {
        writer.object(number,
                      next ? "<< /Kids [" + next_reference(next) + "] >>" : "<< /Names [] >>");
      });
  ValidationOptions options;
  // Unlimited safety limits show that the depth bound below still applies.
  options.limits = SafetyLimits::unlimited();

  options.profile = ValidationProfile::PdfA2b;
  const ValidationError error = error_of([&] { validate_pdf_bytes(forms, options); });
  // The form chain stops at a reference depth of 1024 with an error, not a stack overflow.
  EXPECT_EQ(error.display(), "reference chain exceeds the configured depth of 1024");
  EXPECT_FALSE(
      is_pdf_compliant_bytes(forms, options));  // no declaration: settled before content runs
  for (const auto& [file, profile] : {std::pair{&resources, ValidationProfile::PdfA2b},
                                      std::pair{&name_tree, ValidationProfile::PdfUa1}}) {
    options.profile = profile;
    // Neither declares the profile, so both fail; what matters is the report.
    EXPECT_FALSE(validate_pdf_bytes(*file, options).is_compliant);
    EXPECT_FALSE(is_pdf_compliant_bytes(*file, options));
  }
}

}  // namespace
}  // namespace corvane::validation
