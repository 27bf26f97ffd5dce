/*
 * Builds the content-stream findings that the limit and stream rules report by copying, one field
 * at a time, what content execution recorded in its summary.
 */
#include "content/rules.hpp"

namespace corvane::content {

// Copies field by field, so any findings field not assigned here is returned at its default value.
syntax::ContentLimitFindings content_limit_findings(const ContentExecutionSummary& summary) {
  syntax::ContentLimitFindings findings;
  findings.out_of_range_integers = summary.out_of_range_integers;
  findings.out_of_range_reals = summary.out_of_range_reals;
  findings.out_of_range_reals_pdfa_2 = summary.out_of_range_reals_pdfa_2;
  findings.underflow_reals_pdfa_2 = summary.underflow_reals_pdfa_2;
  findings.overlong_names = summary.overlong_names;
  findings.overlong_strings = summary.overlong_strings;
  findings.overlong_strings_pdfa_2 = summary.overlong_strings_pdfa_2;
  findings.inline_image_invalid_filter_context = summary.inline_image_invalid_filter_context;
  findings.has_odd_hex_string = summary.has_odd_hex_string;
  findings.has_non_hex_character = summary.has_non_hex_character;
  return findings;
}

}  // namespace corvane::content
