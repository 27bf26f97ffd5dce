#include "structure/feature_rules.hpp"

#include <initializer_list>
#include <utility>

#include "core/aggregation.hpp"

namespace corvane::structure {
namespace {

using List = std::vector<core::RuleFailure> DocumentFeatureSummary::*;

void push(core::ValidationFailures& failures, const char* rule_id, const char* message,
          std::optional<core::PdfObjectId> object_id) {
  failures.push(core::failure(rule_id, message, object_id, core::FailureCategory::Conformance));
}

void aggregate(const DocumentFeatureSummary& summary,
               std::initializer_list<std::pair<const char*, List>> rules,
               core::ValidationFailures& failures) {
  for (const auto& [rule_id, list] : rules) {
    core::aggregate_failures(summary.*list, rule_id, failures);
  }
}

std::optional<core::PdfObjectId> mark_info_object(const DocumentFeatureSummary& summary) {
  return summary.mark_info_object_id ? summary.mark_info_object_id : summary.catalog_id;
}

}  // namespace

void validate_mark_info(const DocumentFeatureSummary& summary, core::ValidationFailures& failures,
                        const char* rule_id) {
  if (summary.mark_info_is_dictionary && summary.marked == true) return;
  push(failures, rule_id,
       "the document catalog MarkInfo dictionary must contain boolean /Marked true",
       mark_info_object(summary));
}

void validate_suspects(const DocumentFeatureSummary& summary, core::ValidationFailures& failures) {
  if (summary.suspects != true) return;
  push(failures, "PDFUA1-SUSPECTS-001",
       "the document catalog MarkInfo dictionary must not contain boolean /Suspects true",
       mark_info_object(summary));
}

void validate_viewer_preferences(const DocumentFeatureSummary& summary,
                                 core::ValidationFailures& failures) {
  if (summary.viewer_preferences_is_dictionary && summary.display_doc_title == true) return;
  push(failures, "PDFUA1-VIEWER-PREFERENCES-001",
       "the document catalog ViewerPreferences dictionary must contain boolean /DisplayDocTitle "
       "true",
       summary.viewer_preferences_object_id ? summary.viewer_preferences_object_id
                                            : summary.catalog_id);
}

void validate_document_features(
    core::ValidationProfile profile, const DocumentFeatureSummary& summary,
    const std::vector<core::RuleFailure>& action_file_specs_missing_f_or_uf,
    core::ValidationFailures& failures) {
  if (!core::is_pdfa(profile)) return;
  if (core::is_pdfa_1(profile)) {
    if (summary.contains_embedded_files_name) {
      push(failures, "PDFA1B-NAMES-EMBEDDED-FILES-001",
           "the catalog Names dictionary contains an EmbeddedFiles entry", summary.catalog_id);
    }
    if (summary.contains_optional_content) {
      push(failures, "PDFA1B-OPTIONAL-CONTENT-001",
           "the document catalog contains an OCProperties entry", summary.catalog_id);
    }
    return;
  }
  using S = DocumentFeatureSummary;
  aggregate(
      summary,
      {
          {"PDFA1B-PAGE-BOUNDARY-001", &S::invalid_page_boundaries},
          {"PDFA1B-PRES-STEPS-001", &S::pages_with_pres_steps},
          {"PDFA1B-CATALOG-REQUIREMENTS-001", &S::catalog_with_requirements},
          {"PDFA1B-ALTERNATE-PRESENTATIONS-001", &S::catalog_with_alternate_presentations},
          {"PDFA1B-CATALOG-NEEDS-RENDERING-001", &S::catalog_with_needs_rendering},
          {"PDFA1B-PERMS-ENTRIES-001", &S::permissions_with_invalid_keys},
          {"PDFA1B-ACROFORM-XFA-001", &S::acro_forms_with_xfa},
          {"PDFA1B-OPTIONAL-CONTENT-NAME-001", &S::optional_content_missing_names},
          {"PDFA1B-OPTIONAL-CONTENT-DUPLICATE-NAME-001", &S::optional_content_duplicate_names},
          {"PDFA1B-OPTIONAL-CONTENT-ORDER-001", &S::optional_content_invalid_orders},
          {"PDFA1B-OPTIONAL-CONTENT-AS-001", &S::optional_content_as_entries},
          {"PDFA1B-SIGNATURE-REFERENCE-001", &S::signature_refs_with_digest_keys},
          {"PDFA1B-FILE-SPEC-F-AND-UF-001", &S::file_specs_missing_f_or_uf},
      },
      failures);
  core::aggregate_failures(action_file_specs_missing_f_or_uf, "PDFA1B-FILE-SPEC-F-AND-UF-001",
                           failures);
  if (core::pdfa_part(profile) == 3) {
    aggregate(summary,
              {
                  {"PDFA1B-EMBEDDED-FILE-MIME-001", &S::embedded_files_with_invalid_mime},
                  {"PDFA1B-FILE-SPEC-AF-RELATIONSHIP-001", &S::file_specs_missing_af_relationship},
                  {"PDFA1B-FILE-SPEC-ASSOCIATION-001", &S::file_specs_not_associated},
              },
              failures);
  } else {
    core::aggregate_failures(summary.embedded_files_not_pdfa, "PDFA1B-EMBEDDED-FILE-PDFA-001",
                             failures);
  }
}

void validate_optional_content_and_file_specs_pdfua(
    const DocumentFeatureSummary& summary,
    const std::vector<core::RuleFailure>& action_file_specs_missing_or_empty_f_or_uf,
    core::ValidationFailures& failures) {
  const auto aggregate_ua = [&](const std::vector<core::RuleFailure>& findings,
                                const char* rule_id) {
    core::aggregate_failures_with_location(findings, rule_id, nullptr, failures);
  };
  aggregate_ua(summary.optional_content_missing_names, "PDFUA1-OPTIONAL-CONTENT-NAME-001");
  aggregate_ua(summary.optional_content_as_entries, "PDFUA1-OPTIONAL-CONTENT-AS-001");
  aggregate_ua(summary.file_specs_missing_or_empty_f_or_uf, "PDFUA1-FILE-SPEC-F-AND-UF-001");
  aggregate_ua(action_file_specs_missing_or_empty_f_or_uf, "PDFUA1-FILE-SPEC-F-AND-UF-001");
}

}  // namespace corvane::structure
