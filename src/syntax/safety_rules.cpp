#include "syntax/safety_rules.hpp"

#include <algorithm>

#include "core/aggregation.hpp"

namespace corvane::syntax {
namespace {

using core::FailureCategory;
using core::RuleFailure;
using core::ValidationFailures;
using core::PdfObjectId;

// One finding per listed object, then the content findings, reported as one failure.
void aggregate_objects(const std::vector<PdfObjectId>& ids, const char* message,
                       const std::vector<RuleFailure>* content, const char* rule_id,
                       ValidationFailures& failures) {
  std::vector<RuleFailure> findings;
  findings.reserve(ids.size() + (content == nullptr ? 0 : content->size()));
  for (const PdfObjectId& id : ids) findings.push_back({message, id});
  if (content != nullptr) findings.insert(findings.end(), content->begin(), content->end());
  core::aggregate_failures(findings, rule_id, failures);
}

void push_flag(bool failed, const char* rule_id, const char* message, ValidationFailures& failures) {
  if (failed) failures.push(core::failure(rule_id, message, std::nullopt, FailureCategory::Conformance));
}

std::optional<PdfObjectId> single(const std::vector<PdfObjectId>& ids) {
  return ids.size() == 1 ? std::optional(ids.front()) : std::nullopt;
}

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
  const bool pdfa_1 = core::is_pdfa_1(profile);
  aggregate_objects(limits.out_of_range_integers, "an integer is outside the inclusive PDF/A-1 range",
                    &content.out_of_range_integers, "PDFA1B-INTEGER-RANGE-001", failures);
  aggregate_objects(pdfa_1 ? limits.out_of_range_reals : limits.out_of_range_reals_pdfa_2,
                    "a real number is outside the inclusive PDF/A range",
                    pdfa_1 ? &content.out_of_range_reals : &content.out_of_range_reals_pdfa_2,
                    "PDFA1B-REAL-RANGE-001", failures);
  aggregate_objects(pdfa_1 ? limits.overlong_strings : limits.overlong_strings_pdfa_2,
                    "a string exceeds the PDF/A string-length limit",
                    pdfa_1 ? &content.overlong_strings : &content.overlong_strings_pdfa_2,
                    "PDFA1B-STRING-LENGTH-001", failures);
  aggregate_objects(limits.overlong_names, "a name exceeds the 127-byte PDF/A-1 limit",
                    &content.overlong_names, "PDFA1B-NAME-LENGTH-001", failures);
  if (pdfa_1) {
    aggregate_objects(limits.oversized_arrays, "an array exceeds the 8,191-entry PDF/A-1 limit",
                      nullptr, "PDFA1B-ARRAY-LENGTH-001", failures);
    aggregate_objects(limits.oversized_dictionaries,
                      "a dictionary exceeds the 4,095-entry PDF/A-1 limit", nullptr,
                      "PDFA1B-DICTIONARY-LENGTH-001", failures);
  } else {
    // Reported with the first object found, objects before content, and every finding
    // of both sources counted.
    const std::size_t count = limits.underflow_reals_pdfa_2.size() + content.underflow_reals_pdfa_2.size();
    if (count > 0) {
      const std::optional<PdfObjectId> first =
          !limits.underflow_reals_pdfa_2.empty() ? std::optional(limits.underflow_reals_pdfa_2.front())
                                                 : content.underflow_reals_pdfa_2.front().object_id;
      failures.push_with_check_count(
          core::failure("PDFA1B-REAL-MINIMUM-001",
                        "a real number is nonzero but closer to zero than the PDF/A-2/3 minimum",
                        first, FailureCategory::Conformance),
          count);
    }
  }
  push_flag(limits.too_many_indirect_objects, "PDFA1B-INDIRECT-OBJECT-COUNT-001",
            "the document exceeds the 8,388,607 indirect-object PDF/A-1 limit", failures);
}

void validate_stream_safety(core::ValidationProfile profile, const StreamSafetySummary& streams,
                            const ContentLimitFindings& content, ValidationFailures& failures) {
  const bool pdfa_1 = core::is_pdfa_1(profile);
  if (!streams.external_stream_entries.empty()) {
    std::string message;
    for (const StreamFailure& entry : streams.external_stream_entries) {
      if (!message.empty()) message += "; ";
      message += external_data_text(entry);
    }
    const auto& entries = streams.external_stream_entries;
    failures.push_with_check_count(
        core::failure("PDFA1B-STREAM-EXTERNAL-DATA-001", std::move(message),
                      entries.size() == 1 ? std::optional(entries.front().object_id) : std::nullopt,
                      FailureCategory::Conformance),
        entries.size());
  }
  if (pdfa_1) {
    aggregate_objects(streams.lzw_filters, "a parsed stream declares the forbidden LZWDecode filter",
                      nullptr, "PDFA1B-STREAM-LZW-001", failures);
  } else {
    aggregate_objects(streams.invalid_filters_pdfa2,
                      "a parsed stream declares a filter that PDF/A-2 and PDF/A-3 do not permit, "
                      "including LZWDecode",
                      nullptr, "PDFA1B-STREAM-FILTER-001", failures);
    aggregate_objects(streams.invalid_signature_byte_ranges,
                      "a signature /ByteRange does not cover the complete PDF except for its "
                      "signature contents",
                      nullptr, "PDFA1B-SIGNATURE-BYTERANGE-001", failures);
    aggregate_objects(streams.invalid_signature_certificates,
                      "a parsed PKCS#7 signature does not contain a signing certificate", nullptr,
                      "PDFA1B-SIGNATURE-CERTIFICATE-001", failures);
    aggregate_objects(streams.invalid_signature_signer_counts,
                      "a parsed PKCS#7 signature does not contain exactly one signer", nullptr,
                      "PDFA1B-SIGNATURE-SIGNER-COUNT-001", failures);
    if (content.inline_image_invalid_filter_context) {
      failures.push(core::failure(
          "PDFA1B-INLINE-IMAGE-FILTER-001",
          *content.inline_image_invalid_filter_context +
              " declares a filter that PDF/A-2 and PDF/A-3 do not permit",
          std::nullopt, FailureCategory::Conformance));
    }
  }
  if (pdfa_1 && (streams.has_xref_stream || !streams.xref_streams.empty())) {
    failures.push_with_check_count(
        core::failure("PDFA1B-XREF-STREAM-001", "the document contains an xref stream",
                      single(streams.xref_streams), FailureCategory::Conformance),
        std::max<std::size_t>(streams.xref_streams.size(), streams.has_xref_stream ? 1 : 0));
  }
  push_flag(streams.has_odd_hex_string || content.has_odd_hex_string, "PDFA1B-HEX-STRING-LENGTH-001",
            "a hexadecimal string contains an odd number of non-whitespace characters", failures);
  push_flag(streams.has_non_hex_character || content.has_non_hex_character,
            "PDFA1B-HEX-STRING-CHARACTERS-001",
            "a hexadecimal string contains a non-hexadecimal character", failures);
  push_flag(pdfa_1 && streams.has_invalid_xref_subsection_spacing,
            "PDFA1B-XREF-SUBSECTION-SPACING-001",
            "an xref subsection header does not separate its numbers with one SPACE character",
            failures);
  push_flag(streams.has_invalid_xref_eol, "PDFA1B-XREF-EOL-001",
            "the xref keyword is not followed by exactly one EOL marker", failures);
  push_flag(streams.has_invalid_indirect_object_syntax, "PDFA1B-INDIRECT-OBJECT-SYNTAX-001",
            "an indirect object header or endobj keyword has invalid PDF/A-1 spacing", failures);
  aggregate_objects(streams.invalid_lengths, "a stream /Length does not match its raw content length",
                    nullptr, "PDFA1B-STREAM-LENGTH-001", failures);
  aggregate_objects(streams.invalid_eol_markers,
                    "a stream has invalid EOL markers around stream data", nullptr,
                    "PDFA1B-STREAM-EOL-001", failures);
}

}  // namespace corvane::syntax
