/*
 * Tests loading whole PDF files built with PdfWriter. Header offsets, damaged version digits,
 * loose cross-reference line endings and broken hex strings are repaired during loading. A file
 * the reader cannot parse becomes a Parse error, and the object limit is enforced both while
 * loading and afterwards.
 */
#include <gtest/gtest.h>

#include "model/loading.hpp"
#include "model/page_tree.hpp"
#include "model_test_support.hpp"
#include "pdf_writer.hpp"

namespace corvane::model {
namespace {

using core::SafetyLimits;
using testing::loaded;
using testing::pdf_error_of;
using testing::PdfWriter;

// Writes a catalog, a Pages node and one Page as objects 1 to 3 after the given header, with
// page_entries spliced into the Page dictionary.
std::string one_page(const std::string& header, const std::string& page_entries = "") {
  PdfWriter writer(header);
  writer.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  writer.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  writer.object(3, "<< /Type /Page /Parent 2 0 R " + page_entries + " >>");
  writer.xref("/Root 1 0 R");
  return writer.bytes();
}

// Counts pages through the catalog with default limits, giving 0 when no catalog resolves.
std::size_t page_count(const pdf::ParsedDocument& document) {
  const auto catalog = resolve_catalog(document, SafetyLimits{});
  return catalog ? collect_pages(document, *catalog->dictionary, SafetyLimits{}).size() : 0;
}

TEST(LoadDocument, GarbageBeforeTheHeaderIsRepairedAway) {
  // The writer counts offsets from the first byte, garbage included.
  const std::string bytes = one_page("twenty bytes garbage%PDF-1.7\n%\xE2\xE3\xCF\xD3\n");
  ASSERT_TRUE(header_is_offset(bytes));
  const pdf::ParsedDocument document = loaded(bytes);
  EXPECT_EQ(document.version, "1.7");
  EXPECT_EQ(page_count(document), 1U);
}

TEST(LoadDocument, HexStringRepairReachesTheReader) {
  // The G is not a hex digit, yet the string does not end there: the second byte still comes out
  // as 0x02.
  const pdf::ParsedDocument document = loaded(one_page("%PDF-1.7\n", "/Label <41G2>"));
  const pdf::PdfObject* label = document.objects.object({3, 0})->dictionary()->get("Label");
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->string()->bytes, "A\x02");
}

TEST(LoadDocument, DamagedMajorVersionAndEntryEols) {
  // With an unreadable major digit, the version is still reported as 1.4 below.
  std::string bytes = one_page("%PDF-x.4\n");
  // Entries ending in a bare LF without the space before it.
  std::string::size_type at = 0;
  while ((at = bytes.find(" n \n", at)) != std::string::npos) bytes.replace(at, 4, " n\n");
  const pdf::ParsedDocument document = loaded(bytes);
  EXPECT_EQ(document.version, "1.4");
  EXPECT_EQ(page_count(document), 1U);
}

TEST(LoadDocument, ReaderFailureIsAParseError) {
  const core::PdfError error = pdf_error_of([] { loaded("not a pdf at all"); });
  ASSERT_TRUE(std::holds_alternative<core::pdf_errors::Parse>(error.value()));
  // rfind from position 0 is a prefix test, so only a message that starts with the reader's prefix
  // matches.
  EXPECT_EQ(error.display().rfind("PDF parser rejected the input: ", 0), 0U);
  EXPECT_FALSE(error.is_safety_limit());
}

TEST(LoadDocument, ObjectCountIsCheckedBeforeAndAfterLoading) {
  const std::string bytes = one_page("%PDF-1.7\n");
  SafetyLimits limits;
  limits.max_object_count = 2;
  // The three objects already exceed a limit of 2 during loading. enforce_object_limit below
  // reports the same message for a document that is already loaded, and passes at exactly 3.
  EXPECT_EQ(pdf_error_of([&] { loaded(bytes, limits); }).display(),
            "PDF contains 3 objects, exceeding the 2-object limit");
  const pdf::ParsedDocument document = loaded(bytes);
  limits.max_object_count = 3;
  EXPECT_NO_THROW(enforce_object_limit(document, limits));
  limits.max_object_count = 2;
  EXPECT_EQ(pdf_error_of([&] { enforce_object_limit(document, limits); }).display(),
            "PDF contains 3 objects, exceeding the 2-object limit");
}

}  // namespace
}  // namespace corvane::model
