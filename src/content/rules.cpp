#include "content/rules.hpp"

#include "core/aggregation.hpp"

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
  core::aggregate_failures(summary.artifacts_inside_tagged_content, "PDFUA1-ARTIFACT-NESTED-001",
                           failures);
  core::aggregate_failures(summary.tagged_content_inside_artifacts,
                           "PDFUA1-TAGGED-CONTENT-INSIDE-ARTIFACT-001", failures);
  core::aggregate_failures(summary.untagged_content, "PDFUA1-CONTENT-TAGGING-001", failures);
  std::vector<RuleFailure> shared_forms;
  for (const auto& [id, use] : summary.form_xobjects) {
    if (!use.contains_mcid || use.references < 2) continue;
    const std::string object = std::to_string(id.number) + " " + std::to_string(id.generation);
    shared_forms.push_back(
        {"Form XObject " + object + " contains marked content with MCIDs and is referenced " +
             std::to_string(use.references) + " times; its semantic parent is not unique",
         id});
  }
  core::aggregate_failures(shared_forms, "PDFUA1-FORM-STRUCTURE-001", failures);
}

void validate_pdfua_language_tags(const std::vector<RuleFailure>& document_findings,
                                  const ContentExecutionSummary& summary,
                                  core::ValidationFailures& failures) {
  std::vector<RuleFailure> findings = document_findings;
  findings.insert(findings.end(), summary.language_failures_pdfua1.begin(),
                  summary.language_failures_pdfua1.end());
  core::aggregate_failures(findings, "PDFUA1-LANGUAGE-TAG-001", failures);
}

void validate_pdfua_text_language(const ContentExecutionSummary& summary,
                                  core::ValidationFailures& failures) {
  core::aggregate_failures(summary.span_actual_text_language_failures,
                           "PDFUA1-SPAN-ACTUAL-TEXT-LANGUAGE-001", failures);
  core::aggregate_failures(summary.span_alt_text_language_failures,
                           "PDFUA1-SPAN-ALT-TEXT-LANGUAGE-001", failures);
  core::aggregate_failures(summary.span_expansion_text_language_failures,
                           "PDFUA1-SPAN-E-TEXT-LANGUAGE-001", failures);
  core::aggregate_failures(summary.text_language_failures, "PDFUA1-TEXT-LANGUAGE-001", failures);
}

void validate_pdfa_content_language(core::ValidationProfile profile,
                                    const ContentExecutionSummary& summary,
                                    core::ValidationFailures& failures) {
  if (!core::requires_tagged_structure(profile)) return;
  core::aggregate_failures(
      core::is_pdfa_1(profile) ? summary.language_failures : summary.language_failures_pdfa23,
      "PDFA1A-LANG-001", failures);
}

}  // namespace corvane::content
