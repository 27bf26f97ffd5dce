/*
 * Turns the object-limit and stream-safety summaries, together with findings from content streams,
 * into rule failures for one validation profile. Each check tests whether the profile is in PDFA_1
 * to choose a row or a summary list. It then takes one of three paths: it gathers per-object
 * findings into a FindingTally for core::aggregate_failures, it reports a flag with no object, or
 * it builds its own message and count. The two entry points only append to the failures they are
 * given.
 */
#include "syntax/safety_rules.hpp"

#include <algorithm>

#include "core/aggregation.hpp"
#include "syntax/rule_rows.hpp"

namespace corvane::syntax {
namespace {

using core::FailureCategory;
using core::PdfObjectId;
using core::RuleFailure;
using core::ValidationFailures;

// One finding per listed object, then the content findings, reported as one failure.
void aggregate_objects(const std::vector<PdfObjectId>& ids, const char* message,
                       const core::FindingTally* content, const core::Rule& rule,
                       ValidationFailures& failures) {
  // Every listed id gets a finding with the same message, and the content tally is merged in after
  // them; what becomes of an empty tally rests with aggregate_failures.
  core::FindingTally findings;
  for (const PdfObjectId& id : ids) findings.add(id, {message});
  if (content != nullptr) findings.add_all(*content);
  core::aggregate_failures(findings, rule, failures);
}

void push_flag(bool failed, const core::Rule& rule, const char* message,
               ValidationFailures& failures) {
  // Flag rules report no object id and no count.
  if (failed) failures.report(rule, message, std::nullopt);
}

std::optional<PdfObjectId> single(const std::vector<PdfObjectId>& ids) {
  // Gives an id only when exactly one object was found; zero or several give none, so the report
  // names no object.
  return ids.size() == 1 ? std::optional(ids.front()) : std::nullopt;
}

// Object 12 0 with keys F and FFilter gives "stream object 12 0 contains F, FFilter".
std::string external_data_text(const StreamFailure& entry) {
  std::string text = "stream object " + std::to_string(entry.object_id.number) + " " +
                     std::to_string(entry.object_id.generation) + " contains ";
  for (std::size_t index = 0; index < entry.keys.size(); ++index) {
    if (index > 0) text += ", ";
    text += entry.keys[index];
  }
  return text;
}

}  // namespace

void validate_object_limits(core::ValidationProfile profile, const ObjectLimitsSummary& limits,
                            const ContentLimitFindings& content, ValidationFailures& failures) {
  // The PDF/A-1 test picks which lists feed the real and string checks; integers and names use the
  // same lists for every profile.
  const bool pdfa_1 = core::PDFA_1.contains(profile);
  aggregate_objects(limits.out_of_range_integers,
                    "an integer is outside the inclusive PDF/A-1 range",
                    &content.out_of_range_integers, rows::INTEGER_RANGE, failures);
  aggregate_objects(pdfa_1 ? limits.out_of_range_reals : limits.out_of_range_reals_pdfa_2,
                    "a real number is outside the inclusive PDF/A range",
                    pdfa_1 ? &content.out_of_range_reals : &content.out_of_range_reals_pdfa_2,
                    rows::REAL_RANGE, failures);
  aggregate_objects(pdfa_1 ? limits.overlong_strings : limits.overlong_strings_pdfa_2,
                    "a string exceeds the PDF/A string-length limit",
                    pdfa_1 ? &content.overlong_strings : &content.overlong_strings_pdfa_2,
                    rows::STRING_LENGTH, failures);
  aggregate_objects(limits.overlong_names, "a name exceeds the 127-byte PDF/A-1 limit",
                    &content.overlong_names, rows::NAME_LENGTH, failures);
  // Array and dictionary sizes have no content findings, so null is passed and only objects count.
  if (pdfa_1) {
    aggregate_objects(limits.oversized_arrays, "an array exceeds the 8,191-entry PDF/A-1 limit",
                      nullptr, rows::ARRAY_LENGTH, failures);
    aggregate_objects(limits.oversized_dictionaries,
                      "a dictionary exceeds the 4,095-entry PDF/A-1 limit", nullptr,
                      rows::DICTIONARY_LENGTH, failures);
  } else {
    // Reported with the first object found, objects before content, and every finding
    // of both sources counted.
    const std::size_t count =
        limits.underflow_reals_pdfa_2.size() + content.underflow_reals_pdfa_2.size();
    // Two object findings and three content findings report a count of 5 with the first object's
    // id; with no object findings the first content finding supplies the id.
    if (count > 0) {
      const std::optional<PdfObjectId> first =
          !limits.underflow_reals_pdfa_2.empty()
              ? std::optional(limits.underflow_reals_pdfa_2.front())
              : content.underflow_reals_pdfa_2.first().object_id;
      failures.report(rows::REAL_MINIMUM,
                      "a real number is nonzero but closer to zero than the PDF/A-2/3 minimum",
                      first, count);
    }
  }
  // The indirect-object count flag is reported for every profile, although its message names the
  // PDF/A-1 limit.
  push_flag(limits.too_many_indirect_objects, rows::INDIRECT_OBJECT_COUNT,
            "the document exceeds the 8,388,607 indirect-object PDF/A-1 limit", failures);
}

void validate_stream_safety(core::ValidationProfile profile, const StreamSafetySummary& streams,
                            const ContentLimitFindings& content, ValidationFailures& failures) {
  const bool pdfa_1 = core::PDFA_1.contains(profile);
  // Each stream's text is joined with "; " into one failure whose count is the number of streams;
  // it names an object only when there is a single stream.
  if (!streams.external_stream_entries.empty()) {
    std::string message;
    for (const StreamFailure& entry : streams.external_stream_entries) {
      if (!message.empty()) message += "; ";
      message += external_data_text(entry);
    }
    const auto& entries = streams.external_stream_entries;
    failures.report(rows::STREAM_EXTERNAL_DATA, std::move(message),
                    entries.size() == 1 ? std::optional(entries.front().object_id) : std::nullopt,
                    entries.size());
  }
  if (pdfa_1) {
    aggregate_objects(streams.lzw_filters,
                      "a parsed stream declares the forbidden LZWDecode filter", nullptr,
                      rows::STREAM_LZW, failures);
  } else {
    aggregate_objects(streams.invalid_filters,
                      "a parsed stream declares a filter that PDF/A-2 and PDF/A-3 do not permit, "
                      "including LZWDecode",
                      nullptr, rows::STREAM_FILTER, failures);
    aggregate_objects(streams.invalid_signature_byte_ranges,
                      "a signature /ByteRange does not cover the complete PDF except for its "
                      "signature contents",
                      nullptr, rows::SIGNATURE_BYTERANGE, failures);
    aggregate_objects(streams.invalid_signature_certificates,
                      "a parsed PKCS#7 signature does not contain a signing certificate", nullptr,
                      rows::SIGNATURE_CERTIFICATE, failures);
    aggregate_objects(streams.invalid_signature_signer_counts,
                      "a parsed PKCS#7 signature does not contain exactly one signer", nullptr,
                      rows::SIGNATURE_SIGNER_COUNT, failures);
    // The stored text describes the offending inline image and opens the message.
    if (content.inline_image_invalid_filter_context) {
      failures.report(rows::INLINE_IMAGE_FILTER,
                      *content.inline_image_invalid_filter_context +
                          " declares a filter that PDF/A-2 and PDF/A-3 do not permit",
                      std::nullopt);
    }
  }
  // A set flag with no listed streams still reports, with count 1 and no object; with three listed
  // streams the count is 3.
  if (pdfa_1 && (streams.has_xref_stream || !streams.xref_streams.empty())) {
    failures.report(
        rows::XREF_STREAM, "the document contains an xref stream", single(streams.xref_streams),
        std::max<std::size_t>(streams.xref_streams.size(), streams.has_xref_stream ? 1 : 0));
  }
  // The hex string flags merge the stream summary and the content findings, so either source alone
  // is enough to report.
  push_flag(streams.has_odd_hex_string || content.has_odd_hex_string, rows::HEX_STRING_LENGTH,
            "a hexadecimal string contains an odd number of non-whitespace characters", failures);
  push_flag(streams.has_non_hex_character || content.has_non_hex_character,
            rows::HEX_STRING_CHARACTERS,
            "a hexadecimal string contains a non-hexadecimal character", failures);
  // Subsection spacing is checked only for PDF/A-1, while the xref EOL below applies to every
  // profile.
  push_flag(pdfa_1 && streams.has_invalid_xref_subsection_spacing, rows::XREF_SUBSECTION_SPACING,
            "an xref subsection header does not separate its numbers with one SPACE character",
            failures);
  push_flag(streams.has_invalid_xref_eol, rows::XREF_EOL,
            "the xref keyword is not followed by exactly one EOL marker", failures);
  push_flag(streams.has_invalid_indirect_object_syntax, rows::INDIRECT_OBJECT_SYNTAX,
            "an indirect object header or endobj keyword has invalid PDF/A-1 spacing", failures);
  // Stream length and EOL findings are reported for every profile, from parsed objects only.
  aggregate_objects(streams.invalid_lengths,
                    "a stream /Length does not match its raw content length", nullptr,
                    rows::STREAM_LENGTH, failures);
  aggregate_objects(streams.invalid_eol_markers,
                    "a stream has invalid EOL markers around stream data", nullptr,
                    rows::STREAM_EOL, failures);
}

}  // namespace corvane::syntax
