/*
 * Tests the walk over cross-reference sections: inspect_revisions takes the file bytes and
 * SafetyLimits and returns one Revision per visited section, in visit order, with its offset,
 * in-use entry count, layout compliance flags, Prev link and trailer. Files are built with
 * PdfWriter. Where an offset is known only after writing, patch_number overwrites a ten-digit
 * placeholder in place, so no other offset moves. The tests cover classic and stream sections,
 * hybrid files whose XRefStm is visited before Prev, the revision limit reported as a
 * ReferenceDepth error, repeated and damaged offsets, and the trailer IDs that inspect_header
 * reads for linearized files.
 */
#include <gtest/gtest.h>

#include "core/error.hpp"
#include "pdf_writer.hpp"
#include "syntax/header.hpp"
#include "syntax/revisions.hpp"

namespace corvane::syntax {
namespace {

using core::PdfError;
using core::SafetyLimits;
using testing::PdfWriter;

// Gives the visit order as plain offsets, so a test can compare the whole walk with one vector.
std::vector<std::size_t> offsets(const std::vector<Revision>& revisions) {
  std::vector<std::size_t> result;
  for (const auto& revision : revisions) result.push_back(revision.offset);
  return result;
}

// Returns the limit carried by the ReferenceDepth error that inspect_revisions throws; a PdfError
// of another kind, or no error at all, records a test failure and returns 0, while exceptions of
// other types propagate.
std::uint64_t reference_depth_limit(const std::string& bytes, const SafetyLimits& limits) {
  try {
    inspect_revisions(bytes, limits);
  } catch (const PdfError& error) {
    const auto* depth = std::get_if<core::pdf_errors::ReferenceDepth>(&error.value());
    if (depth != nullptr) return depth->limit;
  }
  ADD_FAILURE() << "no ReferenceDepth error";
  return 0;
}

// Overwrites a ten-digit placeholder "0000000000" that follows `marker`.
void patch_number(std::string& bytes, std::string_view marker, std::size_t value) {
  // The marker must occur, and only its first occurrence is patched, so callers choose a marker
  // that is unique up to that point.
  const std::size_t at = bytes.find(marker) + marker.size();
  char digits[11];
  // Eleven bytes hold ten zero-padded digits plus the terminator; for example 523 becomes
  // 0000000523, exactly the placeholder's width.
  std::snprintf(digits, sizeof digits, "%010zu", value);
  // Replacing ten bytes with ten keeps the file length and every later offset unchanged.
  bytes.replace(at, 10, digits);
}

TEST(Revisions, ClassicSectionCountsInUseEntriesAndKeepsTheTrailer) {
  PdfWriter writer;
  writer.object(1, "<< /Type /Catalog >>");
  writer.object(3, "<< >>");
  // Objects 1 and 3 are written and 2 is not, so the expected count of 2 covers in-use entries
  // only.
  const std::size_t xref = writer.xref("/Root 1 0 R /ID [<0102> (ab) 5]");
  const auto revisions = inspect_revisions(writer.bytes(), SafetyLimits{});
  ASSERT_EQ(revisions.size(), 1U);
  EXPECT_EQ(revisions[0].offset, xref);
  EXPECT_EQ(revisions[0].object_count, 2U);
  EXPECT_TRUE(revisions[0].spacing_compliant);
  EXPECT_TRUE(revisions[0].eol_compliant);
  EXPECT_FALSE(revisions[0].previous);
  ASSERT_TRUE(revisions[0].trailer);
  // The expected ID joins the bytes of the first two array elements: hex <0102> decodes to two
  // bytes, followed by the literal ab, and the integer 5 adds nothing.
  EXPECT_EQ(trailer_id(*revisions[0].trailer), std::string("\x01\x02"
                                                           "ab"));
}

TEST(Revisions, ComplianceFlagsOfTheSectionLayout) {
  struct Case {
    std::string_view from;
    std::string_view to;
    bool spacing;
    bool eol;
  };
  // A CR LF followed by another EOL, or a space before the LF, breaks only the EOL rule; a lone CR
  // passes; a double space in the subsection header breaks only the spacing rule.
  const Case cases[] = {
      {"xref\n", "xref\r\n\r\n", true, false},
      {"xref\n", "xref \n", true, false},
      {"xref\n", "xref\r", true, true},
      {"\n0 4\n", "\n0  4\n", false, true},
  };
  for (const auto& c : cases) {
    std::string bytes = testing::minimal_pdf();
    const std::size_t at = bytes.find(c.from);
    bytes.replace(at, c.from.size(), c.to);
    // Keep startxref on "xref": only the section's own layout changed.
    const auto revisions = inspect_revisions(bytes, SafetyLimits{});
    ASSERT_EQ(revisions.size(), 1U) << c.to;
    EXPECT_EQ(revisions[0].spacing_compliant, c.spacing) << c.to;
    EXPECT_EQ(revisions[0].eol_compliant, c.eol) << c.to;
    // Every layout still yields the same three in-use entries, so neither flag stops the entries
    // from being read.
    EXPECT_EQ(revisions[0].object_count, 3U) << c.to;
  }
}

// Newest classic section F with XRefStm X and Prev P: X is visited before P.
struct HybridFile {
  std::string bytes;
  std::size_t older = 0;   // P
  std::size_t stream = 0;  // X
  std::size_t newest = 0;  // F
};

HybridFile hybrid_file(bool stream_points_back) {
  PdfWriter writer;
  writer.object(1, "<< /Type /Catalog >>");
  HybridFile file;
  file.older = writer.xref("");
  // Taken before the raw write, so it is the offset of the 9 0 obj line that XRefStm names.
  file.stream = writer.size();
  writer.raw(std::string("9 0 obj\n<< /Type /XRef /Size 3 /W [1 2 1] /Length 0 ") +
             (stream_points_back ? "/Prev 0000000000 " : "") + ">>\nstream\n\nendstream\nendobj\n");
  writer.object(2, "<< >>");
  file.newest = writer.xref("/Prev " + std::to_string(file.older) + " /XRefStm " +
                            std::to_string(file.stream));
  file.bytes = writer.bytes();
  // The stream's /Prev is the first "/Prev " in the bytes, ahead of the newest trailer's, so this
  // patches it with the newest section's offset, which is known only now.
  if (stream_points_back) patch_number(file.bytes, "/Prev ", file.newest);
  return file;
}

TEST(Revisions, XRefStmSectionIsVisitedBeforePrev) {
  const HybridFile file = hybrid_file(false);
  const auto revisions = inspect_revisions(file.bytes, SafetyLimits{});
  // Newest first, then the XRefStm section, then the older Prev section.
  EXPECT_EQ(offsets(revisions), (std::vector<std::size_t>{file.newest, file.stream, file.older}));
  EXPECT_EQ(revisions[1].object_count, 2U);  // Size 3 less the free head
  ASSERT_TRUE(revisions[1].trailer);
  // The stream's own dictionary serves as its trailer, so its /W entry is reachable there.
  EXPECT_TRUE(revisions[1].trailer->dictionary_value("W"));
}

TEST(Revisions, RevisionLimitEndsTheScan) {
  const HybridFile file = hybrid_file(false);
  // The file has three sections, so each lower limit stops the walk and is reported back
  // unchanged.
  for (const std::uint64_t limit : {0U, 1U, 2U}) {
    SafetyLimits limits;
    limits.max_xref_revisions = limit;
    EXPECT_EQ(reference_depth_limit(file.bytes, limits), limit);
  }
  SafetyLimits exact;
  exact.max_xref_revisions = 3;
  EXPECT_EQ(inspect_revisions(file.bytes, exact).size(), 3U);
}

TEST(Revisions, RepeatedOffsetIsSkippedAndTheWalkGoesOn) {
  // The XRefStm section's Prev points back at the newest section; the Prev section
  // of the newest one is still pending and is still visited.
  const HybridFile file = hybrid_file(true);
  SafetyLimits limits;
  // At limit 3, a revisit of the newest offset would raise ReferenceDepth if it were counted, so
  // this success shows that a skipped offset uses none of the budget.
  limits.max_xref_revisions = 3;
  EXPECT_EQ(offsets(inspect_revisions(file.bytes, limits)),
            (std::vector<std::size_t>{file.newest, file.stream, file.older}));
}

TEST(Revisions, PrevLoopEndsWithoutError) {
  PdfWriter writer;
  writer.object(1, "<< >>");
  const std::size_t xref = writer.xref("/Prev 0000000000");
  std::string bytes = writer.bytes();
  // The only section's Prev now points at itself.
  patch_number(bytes, "/Prev ", xref);
  SafetyLimits limits;
  limits.max_xref_revisions = 1;
  // Limit 1 and no error: the self-reference is skipped rather than counted as a second revision.
  EXPECT_EQ(offsets(inspect_revisions(bytes, limits)), std::vector<std::size_t>{xref});
}

TEST(Revisions, CutShortSectionEndsTheWalkUnrecorded) {
  PdfWriter writer;
  writer.object(1, "<< >>");
  const std::size_t older = writer.xref("");
  const std::size_t newest = writer.xref("/Prev " + std::to_string(older));
  std::string bytes = writer.bytes();
  std::string damaged = bytes;
  // older + 5 is just past "xref\n", so the first three bytes of the subsection header are
  // overwritten; the newest section stays, and the walk ends without error.
  damaged.replace(older + 5, 3, "0 x");  // invalid subsection header in the older section
  EXPECT_EQ(offsets(inspect_revisions(damaged, SafetyLimits{})), std::vector<std::size_t>{newest});

  // The file is cut 40 bytes into the newest section and given a new startxref pointing there;
  // with its entries lost, even that section is not recorded.
  damaged = bytes.substr(0, newest + 40) + "\nstartxref\n" + std::to_string(newest) + "\n%%EOF";
  EXPECT_TRUE(inspect_revisions(damaged, SafetyLimits{}).empty());  // entries cut off
}

TEST(Revisions, OffsetThatHoldsNoSectionGivesAnEmptyRevision) {
  // The first startxref points past the end of the file; in the second, offset 9 falls right after
  // the 9-byte header line, at an object that is not a cross-reference stream.
  for (const std::string_view bytes : {"%PDF-1.4\nstartxref\n99999\n%%EOF\n",
                                       "%PDF-1.4\n1 0 obj\n<< /Type /Page >>\nendobj\n"
                                       "startxref\n9\n%%EOF\n"}) {
    const auto revisions = inspect_revisions(bytes, SafetyLimits{});
    ASSERT_EQ(revisions.size(), 1U) << bytes;
    EXPECT_FALSE(revisions[0].trailer);
    EXPECT_EQ(revisions[0].object_count, 0U);
    // A revision that holds no section keeps both compliance flags true.
    EXPECT_TRUE(revisions[0].spacing_compliant && revisions[0].eol_compliant);
  }
  // Without %%EOF no startxref is followed and no revision appears.
  EXPECT_TRUE(inspect_revisions("%PDF-1.4\nxref\n0 1\n", SafetyLimits{}).empty());  // no %%EOF
}

TEST(Revisions, CrossReferenceStreamObjectCount) {
  struct Case {
    std::string_view entries;
    std::size_t expected;
  };
  // Size counts all but the free head at 0; Index pairs add their counts, less one only where a
  // subsection starts at 0: [3 2 10 4] gives 2 + 4 = 6, and [0 5 7 -1 8 2] gives 4 + 2 = 6 with
  // the negative count adding nothing; an odd-length or non-array Index gives 0.
  const Case cases[] = {
      {"/Size 10", 9},
      {"/Size 0", 0},
      {"", 0},
      {"/Size 10 /Index [0 5]", 4},
      {"/Size 10 /Index [3 2 10 4]", 6},
      {"/Size 10 /Index [0 5 7 -1 8 2]", 6},
      {"/Size 10 /Index [5]", 0},
      {"/Size 10 /Index /All", 0},
      {"/Size 10000001", 10000000},
  };
  for (const auto& c : cases) {
    // startxref 0 points at the object itself, since the file has no header line.
    const std::string bytes = "1 0 obj\n<< /Type /XRef " + std::string(c.entries) +
                              " >>\nstream\n\nendstream\nendobj\nstartxref\n0\n%%EOF\n";
    const auto revisions = inspect_revisions(bytes, SafetyLimits{});
    ASSERT_EQ(revisions.size(), 1U) << c.entries;
    EXPECT_EQ(revisions[0].object_count, c.expected) << c.entries;
  }
}

TEST(HeaderTrailerIds, LastAndFirstLinearizedSections) {
  // A linearized layout: the first-page section near the start, the main one at the end.
  PdfWriter writer;
  writer.object(1, "<< /Linearized 1 /L 0000000000 >>");
  writer.object(2, "<< /Type /Catalog >>");
  const std::string first_page =
      "xref\n0 1\n0000000000 65535 f \ntrailer\n<< /Size 3 /Prev 0000000000 /ID [<01> <02>] >>\n";
  const std::size_t first_offset = writer.size();
  writer.raw(first_page);
  const std::size_t main_offset = writer.xref("/ID [<AA> <BB>]");
  std::string bytes = writer.bytes();
  // The marker includes the trailer text, so only the first-page section's Prev placeholder is
  // patched, pointing it at the main section.
  patch_number(bytes, "trailer\n<< /Size 3 /Prev ", main_offset);
  // The final startxref, which the writer set to the main section, is rewritten to the first-page
  // section, so the walk starts there and follows Prev to the main one; this is the last edit that
  // may change the length.
  bytes.replace(bytes.rfind("startxref\n") + 10, std::to_string(main_offset).size(),
                std::to_string(first_offset));

  for (const std::size_t delta : {0U, 1U}) {
    std::string file = bytes;
    // The /L placeholder keeps its width, so file.size() is already the final length; delta 1
    // makes the declared length one byte too long.
    patch_number(file, "/L ", file.size() + delta);
    const auto revisions = inspect_revisions(file, SafetyLimits{});
    ASSERT_EQ(offsets(revisions), (std::vector<std::size_t>{first_offset, main_offset}));
    const HeaderSummary header = inspect_header(file, revisions);
    EXPECT_EQ(header.last_trailer_id, std::string("\xAA\xBB"));
    // Only an exact file length makes the file linearized, and only then is the first-page ID
    // reported; the last trailer ID comes from the main section either way.
    EXPECT_EQ(header.is_linearized, delta == 0);
    EXPECT_EQ(header.has_first_linearized_trailer_id, delta == 0);
    EXPECT_EQ(header.first_linearized_trailer_id,
              delta == 0 ? std::optional<std::string>("\x01\x02") : std::nullopt);
  }
}

}  // namespace
}  // namespace corvane::syntax
