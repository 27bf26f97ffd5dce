/*
 * Tests the object limit applied before a file is fully loaded. The raw index scan counts object
 * headers and declared cross-reference entries, and prepare_for_validation refuses the file when
 * that count, or the revision count, passes its configured limit.
 */
#include <gtest/gtest.h>

#include "core/error.hpp"
#include "model/object_limits.hpp"
#include "pdf_writer.hpp"
#include "validation/sequence.hpp"

namespace corvane::model {
namespace {

using core::PdfError;
using core::SafetyLimits;

// Returns the PdfError that preparation throws. If nothing is thrown, it records a test failure
// and returns a Parse error so the caller's comparison still runs.
PdfError preparation_error(const std::string& bytes, const SafetyLimits& limits) {
  try {
    validation::prepare_for_validation(bytes, limits);
  } catch (const PdfError& error) {
    return error;
  }
  ADD_FAILURE() << "preparation succeeded";
  return PdfError(core::pdf_errors::Parse{});
}

TEST(RawObjectLimit, CountsTheLargerOfHeadersAndDeclaredEntries) {
  testing::PdfWriter writer;
  writer.object(1, "<< >>");
  writer.object(2, "<< >>");
  // xref returns the offset of the section it wrote, which the second section names in /Prev.
  const std::size_t older = writer.xref("");
  writer.xref("/Prev " + std::to_string(older));  // two sections of two entries each
  const auto scan = syntax::scan_raw_index(writer.bytes(), SafetyLimits{});
  EXPECT_EQ(scan.object_header_count, 2U);
  EXPECT_EQ(raw_object_count(scan), 4U);
}

TEST(RawObjectLimit, RefusesBeforeLoading) {
  testing::PdfWriter many;
  for (std::uint32_t number = 1; number <= 11; ++number) many.object(number, "<< >>");
  SafetyLimits limits;
  limits.max_object_count = 10;
  EXPECT_EQ(preparation_error(many.bytes(), limits).display(),
            "PDF contains 11 objects, exceeding the 10-object limit");

  // Ten million declared entries cost a few bytes and no allocation for them.
  const std::string declared =
      "%PDF-1.5\n1 0 obj\n<< /Type /XRef /Size 10000001 /W [1 2 1] /Length 0 >>\n"
      "stream\n\nendstream\nendobj\nstartxref\n9\n%%EOF\n";
  // /Size 10000001 is reported as 10000000 objects, one less than the declared size, against the
  // default limit of 1000000.
  EXPECT_EQ(preparation_error(declared, SafetyLimits{}).display(),
            "PDF contains 10000000 objects, exceeding the 1000000-object limit");
}

TEST(RawObjectLimit, RevisionLimitEndsThePreparation) {
  SafetyLimits limits;
  limits.max_xref_revisions = 0;
  EXPECT_EQ(preparation_error(testing::minimal_pdf(), limits).display(),
            "reference chain exceeds the configured depth of 0");
}

}  // namespace
}  // namespace corvane::model
