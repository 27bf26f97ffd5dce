/*
 * Tests how validate_object_limits and validate_stream_safety turn summaries of limit and stream
 * findings into ValidationFailures for each PDF/A profile. Each rule that has findings gives one
 * entry, while failed_checks grows by the number of findings behind it. When a rule has a single
 * finding, its entry takes that finding's object; with several, it keeps a general message and
 * names no object. The profile decides which rules apply: some run only for PDF/A-1 and others
 * only for PDF/A-2 and PDF/A-3.
 */
#include <gtest/gtest.h>

#include "syntax/safety_rules.hpp"

namespace corvane::syntax {
namespace {

using core::PdfObjectId;
using core::ValidationFailures;
using core::ValidationProfile;

// Projects a failure entry onto the three fields the tests compare, so whole result lists can be
// checked with one equality.
struct Reported {
  std::string rule_id;
  std::string message;
  std::optional<PdfObjectId> object_id;
  bool operator==(const Reported&) const = default;
};

std::vector<Reported> reported(const ValidationFailures& failures) {
  std::vector<Reported> out;
  for (const auto& failure : failures.entries)
    out.push_back({failure.rule_id, failure.message, failure.object_id});
  return out;
}

TEST(SafetyRules, ObjectLimitsPerProfileFamily) {
  ObjectLimitsSummary limits;
  limits.out_of_range_integers = {{5, 0}};
  limits.out_of_range_reals = {{5, 0}, {6, 0}};
  limits.underflow_reals_pdfa_2 = {{6, 0}, {7, 0}};
  limits.overlong_strings_pdfa_2 = {{8, 0}};
  limits.oversized_dictionaries = {{9, 0}};
  limits.too_many_indirect_objects = true;
  ContentLimitFindings content;
  content.out_of_range_integers.add({"content integer", std::nullopt});
  content.underflow_reals_pdfa_2.add({"content real", PdfObjectId{11, 0}});

  ValidationFailures pdfa1;
  // PDF/A-1 draws on the integer, real, dictionary and object-count findings; the lists marked
  // pdfa_2 are not used here.
  validate_object_limits(ValidationProfile::PdfA1b, limits, content, pdfa1);
  EXPECT_EQ(
      reported(pdfa1),
      (std::vector<Reported>{
          {"PDFA1B-INTEGER-RANGE-001", "an integer is outside the inclusive PDF/A-1 range",
           std::nullopt},
          {"PDFA1B-REAL-RANGE-001", "a real number is outside the inclusive PDF/A range",
           std::nullopt},
          {"PDFA1B-DICTIONARY-LENGTH-001", "a dictionary exceeds the 4,095-entry PDF/A-1 limit",
           PdfObjectId{9, 0}},
          {"PDFA1B-INDIRECT-OBJECT-COUNT-001",
           "the document exceeds the 8,388,607 indirect-object PDF/A-1 limit", std::nullopt}}));
  // One summary integer plus one content integer, two out-of-range reals, one dictionary and the
  // object-count flag: six checks behind four entries.
  EXPECT_EQ(pdfa1.failed_checks, 2U + 2U + 1U + 1U);

  ValidationFailures pdfa2;
  // For PDF/A-2 the real-range and dictionary-length lists drop out, and the string and
  // real-minimum rules read the pdfa_2 lists.
  validate_object_limits(ValidationProfile::PdfA2u, limits, content, pdfa2);
  EXPECT_EQ(
      reported(pdfa2),
      (std::vector<Reported>{
          {"PDFA1B-INTEGER-RANGE-001", "an integer is outside the inclusive PDF/A-1 range",
           std::nullopt},
          {"PDFA1B-STRING-LENGTH-001", "a string exceeds the PDF/A string-length limit",
           PdfObjectId{8, 0}},
          {"PDFA1B-REAL-MINIMUM-001",
           "a real number is nonzero but closer to zero than the PDF/A-2/3 minimum",
           PdfObjectId{6, 0}},
          {"PDFA1B-INDIRECT-OBJECT-COUNT-001",
           "the document exceeds the 8,388,607 indirect-object PDF/A-1 limit", std::nullopt}}));
  // Two integers, one string, two summary underflows plus the content one, and the flag: seven
  // checks.
  EXPECT_EQ(pdfa2.failed_checks, 2U + 1U + 3U + 1U);

  // Content alone: its first finding names the object and the message.
  ValidationFailures content_only;
  validate_object_limits(ValidationProfile::PdfA3b, ObjectLimitsSummary{}, content, content_only);
  // The single integer finding lends its own message, while the real-minimum entry keeps its fixed
  // wording but takes the content finding's object.
  EXPECT_EQ(reported(content_only),
            (std::vector<Reported>{
                {"PDFA1B-INTEGER-RANGE-001", "content integer", std::nullopt},
                {"PDFA1B-REAL-MINIMUM-001",
                 "a real number is nonzero but closer to zero than the PDF/A-2/3 minimum",
                 PdfObjectId{11, 0}}}));

  // Content reals beyond the wider maximum count for PDF/A-2 and PDF/A-3 too.
  ContentLimitFindings large;
  large.out_of_range_reals_pdfa_2.add({"content large real", PdfObjectId{12, 0}});
  ValidationFailures large_reals;
  // The content list for the wider PDF/A-2 real range feeds the same real-range rule, with its
  // only finding's message and object.
  validate_object_limits(ValidationProfile::PdfA2b, ObjectLimitsSummary{}, large, large_reals);
  EXPECT_EQ(
      reported(large_reals),
      (std::vector<Reported>{{"PDFA1B-REAL-RANGE-001", "content large real", PdfObjectId{12, 0}}}));
}

TEST(SafetyRules, StreamRulesPerProfileFamily) {
  StreamSafetySummary streams;
  streams.external_stream_entries = {{{"F", "FDecodeParms"}, {5, 0}}};
  streams.lzw_filters = {{6, 0}};
  streams.invalid_filters = {{6, 0}};
  streams.invalid_signature_byte_ranges = {{7, 0}, {8, 0}};
  streams.has_xref_stream = true;
  streams.has_invalid_xref_subsection_spacing = true;
  streams.invalid_eol_markers = {{4, 0}};
  ContentLimitFindings content;
  content.has_odd_hex_string = true;
  content.inline_image_invalid_filter_context = "inline image 0 in page 1 content";

  ValidationFailures pdfa1;
  // PDF/A-1 reports LZW, the xref stream and subsection spacing, and leaves out the
  // invalid-filter, signature and inline image rules.
  validate_stream_safety(ValidationProfile::PdfA1a, streams, content, pdfa1);
  EXPECT_EQ(reported(pdfa1),
            (std::vector<Reported>{
                {"PDFA1B-STREAM-EXTERNAL-DATA-001", "stream object 5 0 contains F, FDecodeParms",
                 PdfObjectId{5, 0}},
                {"PDFA1B-STREAM-LZW-001", "a parsed stream declares the forbidden LZWDecode filter",
                 PdfObjectId{6, 0}},
                {"PDFA1B-XREF-STREAM-001", "the document contains an xref stream", std::nullopt},
                {"PDFA1B-HEX-STRING-LENGTH-001",
                 "a hexadecimal string contains an odd number of non-whitespace characters",
                 std::nullopt},
                {"PDFA1B-XREF-SUBSECTION-SPACING-001",
                 "an xref subsection header does not separate its numbers with one SPACE character",
                 std::nullopt},
                {"PDFA1B-STREAM-EOL-001", "a stream has invalid EOL markers around stream data",
                 PdfObjectId{4, 0}}}));
  // Each of the six rules here has one finding behind it.
  EXPECT_EQ(pdfa1.failed_checks, 6U);

  // A second object with external keys makes the entry join both descriptions with a semicolon and
  // name no object.
  streams.external_stream_entries.push_back({{"FFilter"}, {9, 1}});
  ValidationFailures pdfa2;
  // For PDF/A-2 the general filter rule replaces the LZW one, and the xref stream and subsection
  // spacing rules drop out.
  validate_stream_safety(ValidationProfile::PdfA2b, streams, content, pdfa2);
  EXPECT_EQ(reported(pdfa2),
            (std::vector<Reported>{
                {"PDFA1B-STREAM-EXTERNAL-DATA-001",
                 "stream object 5 0 contains F, FDecodeParms; stream object 9 1 contains FFilter",
                 std::nullopt},
                {"PDFA1B-STREAM-FILTER-001",
                 "a parsed stream declares a filter that PDF/A-2 and PDF/A-3 do not permit, "
                 "including LZWDecode",
                 PdfObjectId{6, 0}},
                {"PDFA1B-SIGNATURE-BYTERANGE-001",
                 "a signature /ByteRange does not cover the complete PDF except for its signature "
                 "contents",
                 std::nullopt},
                {"PDFA1B-INLINE-IMAGE-FILTER-001",
                 "inline image 0 in page 1 content declares a filter that PDF/A-2 and PDF/A-3 do "
                 "not permit",
                 std::nullopt},
                {"PDFA1B-HEX-STRING-LENGTH-001",
                 "a hexadecimal string contains an odd number of non-whitespace characters",
                 std::nullopt},
                {"PDFA1B-STREAM-EOL-001", "a stream has invalid EOL markers around stream data",
                 PdfObjectId{4, 0}}}));
  // Two external-data objects, one filter, two byte ranges, and one each for the inline image, hex
  // string and EOL: eight checks.
  EXPECT_EQ(pdfa2.failed_checks, 2U + 1U + 2U + 1U + 1U + 1U);
}

TEST(SafetyRules, XrefStreamCountsTheLargerOfListAndFlag) {
  StreamSafetySummary streams;
  streams.xref_streams = {{3, 0}};
  ValidationFailures one;
  // One listed xref stream and no flag still give an entry, and it names that stream.
  validate_stream_safety(ValidationProfile::PdfA1b, streams, ContentLimitFindings{}, one);
  ASSERT_EQ(one.entries.size(), 1U);
  EXPECT_EQ(one.entries[0].object_id, (PdfObjectId{3, 0}));
  streams.xref_streams.push_back({4, 0});
  streams.has_xref_stream = true;
  ValidationFailures two;
  validate_stream_safety(ValidationProfile::PdfA1b, streams, ContentLimitFindings{}, two);
  // Two listed streams outweigh the flag's single count, so two checks fail, and with more than
  // one finding no object is named.
  EXPECT_EQ(two.failed_checks, 2U);
  EXPECT_EQ(two.entries[0].object_id, std::nullopt);
}

}  // namespace
}  // namespace corvane::syntax
