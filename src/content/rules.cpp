#include "content/rules.hpp"

#include "content/rule_rows.hpp"
#include "core/aggregation.hpp"
#include "structure/rule_rows.hpp"

namespace corvane::content {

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

void validate_content_tagging(const ContentExecutionSummary& summary,
                              core::ValidationFailures& failures) {
  core::aggregate_failures(summary.artifacts_inside_tagged_content, rows::UA_ARTIFACT_NESTED,
                           failures);
  core::aggregate_failures(summary.tagged_content_inside_artifacts,
                           rows::UA_TAGGED_CONTENT_INSIDE_ARTIFACT, failures);
  core::aggregate_failures(summary.untagged_content, rows::UA_CONTENT_TAGGING, failures);
  std::vector<RuleFailure> shared_forms;
  for (const auto& [id, use] : summary.form_xobjects) {
    if (!use.contains_mcid || use.references < 2) continue;
    const std::string object = std::to_string(id.number) + " " + std::to_string(id.generation);
    shared_forms.push_back(
        {"Form XObject " + object + " contains marked content with MCIDs and is referenced " +
             std::to_string(use.references) + " times; its semantic parent is not unique",
         id});
  }
  core::aggregate_failures(shared_forms, rows::UA_FORM_STRUCTURE, failures);
}

void validate_pdfua_language_tags(const std::vector<RuleFailure>& document_findings,
                                  const ContentExecutionSummary& summary,
                                  core::ValidationFailures& failures) {
  std::vector<RuleFailure> findings = document_findings;
  findings.insert(findings.end(), summary.language_failures_pdfua1.begin(),
                  summary.language_failures_pdfua1.end());
  core::aggregate_failures(findings, rows::UA_LANGUAGE_TAG, failures);
}

void validate_pdfua_text_language(const ContentExecutionSummary& summary,
                                  core::ValidationFailures& failures) {
  core::aggregate_failures(summary.span_actual_text_language_failures,
                           rows::UA_SPAN_ACTUAL_TEXT_LANGUAGE, failures);
  core::aggregate_failures(summary.span_alt_text_language_failures, rows::UA_SPAN_ALT_TEXT_LANGUAGE,
                           failures);
  core::aggregate_failures(summary.span_expansion_text_language_failures,
                           rows::UA_SPAN_E_TEXT_LANGUAGE, failures);
  core::aggregate_failures(summary.text_language_failures, rows::UA_TEXT_LANGUAGE, failures);
}

void validate_pdfa_content_language(core::ValidationProfile profile,
                                    const ContentExecutionSummary& summary,
                                    core::ValidationFailures& failures) {
  if (!core::LEVEL_A.contains(profile)) return;
  core::aggregate_failures(
      core::PDFA_1.contains(profile) ? summary.language_failures : summary.language_failures_pdfa23,
      structure::rows::LANG, failures);
}

}  // namespace corvane::content
