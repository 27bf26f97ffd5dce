/*
 * Turns the findings gathered in a DocumentFeatureSummary into reported rule failures for the
 * catalog-level PDF/A and PDF/UA rules. The /MarkInfo, /Suspects and /ViewerPreferences checks
 * each read a few summary fields and report at most one failure. That failure is placed on the
 * dictionary's own object when the summary recorded one, else on the catalog.
 * validate_document_features branches on the PDF/A part: part 1 reports only whether the
 * EmbeddedFiles name and OCProperties are present. Other parts aggregate the summary's finding
 * lists through a table of rule and member-pointer pairs, then add rules specific to their part.
 */
#include "structure/feature_rules.hpp"

#include <initializer_list>
#include <utility>

#include "core/aggregation.hpp"
#include "structure/rule_rows.hpp"

namespace corvane::structure {
namespace {

using List = std::vector<core::RuleFailure> DocumentFeatureSummary::*;

void push(core::ValidationFailures& failures, const core::Rule& rule, const char* message,
          std::optional<core::PdfObjectId> object_id) {
  failures.report(rule, message, object_id);
}

// Each pair holds a rule and a pointer to one of the summary's finding vectors; the pairs are
// aggregated in the order listed.
void aggregate(const DocumentFeatureSummary& summary,
               std::initializer_list<std::pair<const core::Rule&, List>> rules,
               core::ValidationFailures& failures) {
  for (const auto& [rule, list] : rules) {
    core::aggregate_failures(summary.*list, rule, failures);
  }
}

// Prefers the /MarkInfo object when the summary recorded one and falls back to the catalog id,
// which may itself be empty.
std::optional<core::PdfObjectId> mark_info_object(const DocumentFeatureSummary& summary) {
  return summary.mark_info_object_id ? summary.mark_info_object_id : summary.catalog_id;
}

}  // namespace

void validate_mark_info(const DocumentFeatureSummary& summary, core::ValidationFailures& failures,
                        const core::Rule& rule) {
  // Only a recorded true for /Marked inside a /MarkInfo dictionary passes; an absent, false or
  // non-boolean /Marked, or a non-dictionary /MarkInfo, reports one failure.
  if (summary.mark_info_is_dictionary && summary.marked == true) return;
  push(failures, rule, "the document catalog MarkInfo dictionary must contain boolean /Marked true",
       mark_info_object(summary));
}

void validate_suspects(const DocumentFeatureSummary& summary, core::ValidationFailures& failures) {
  // Only a recorded true reports; a false or missing /Suspects passes.
  if (summary.suspects != true) return;
  push(failures, rows::UA_SUSPECTS,
       "the document catalog MarkInfo dictionary must not contain boolean /Suspects true",
       mark_info_object(summary));
}

void validate_viewer_preferences(const DocumentFeatureSummary& summary,
                                 core::ValidationFailures& failures) {
  // Same pattern as /MarkInfo: anything but a dictionary with /DisplayDocTitle true fails, located
  // on the ViewerPreferences object or else the catalog.
  if (summary.viewer_preferences_is_dictionary && summary.display_doc_title == true) return;
  push(failures, rows::UA_VIEWER_PREFERENCES,
       "the document catalog ViewerPreferences dictionary must contain boolean /DisplayDocTitle "
       "true",
       summary.viewer_preferences_object_id ? summary.viewer_preferences_object_id
                                            : summary.catalog_id);
}

void validate_document_features(
    core::ValidationProfile profile, const DocumentFeatureSummary& summary,
    const std::vector<core::RuleFailure>& action_file_specs_missing_f_or_uf,
    core::ValidationFailures& failures) {
  // Profiles outside PDF/A report nothing here.
  if (!core::PDFA.contains(profile)) return;
  // PDF/A-1 only forbids the presence of EmbeddedFiles and OCProperties, and it returns before the
  // lists that parts 2 and 3 share.
  if (core::PDFA_1.contains(profile)) {
    if (summary.contains_embedded_files_name) {
      push(failures, rows::NAMES_EMBEDDED_FILES,
           "the catalog Names dictionary contains an EmbeddedFiles entry", summary.catalog_id);
    }
    if (summary.contains_optional_content) {
      push(failures, rows::OPTIONAL_CONTENT, "the document catalog contains an OCProperties entry",
           summary.catalog_id);
    }
    return;
  }
  using S = DocumentFeatureSummary;
  // The rows shared by parts 2 and 3, aggregated in this order.
  aggregate(summary,
            {
                {rows::PAGE_BOUNDARY, &S::invalid_page_boundaries},
                {rows::PRES_STEPS, &S::pages_with_pres_steps},
                {rows::CATALOG_REQUIREMENTS, &S::catalog_with_requirements},
                {rows::ALTERNATE_PRESENTATIONS, &S::catalog_with_alternate_presentations},
                {rows::CATALOG_NEEDS_RENDERING, &S::catalog_with_needs_rendering},
                {rows::PERMS_ENTRIES, &S::permissions_with_invalid_keys},
                {rows::ACROFORM_XFA, &S::acro_forms_with_xfa},
                {rows::OPTIONAL_CONTENT_NAME, &S::optional_content_missing_names},
                {rows::OPTIONAL_CONTENT_DUPLICATE_NAME, &S::optional_content_duplicate_names},
                {rows::OPTIONAL_CONTENT_ORDER, &S::optional_content_invalid_orders},
                {rows::OPTIONAL_CONTENT_AS, &S::optional_content_as_entries},
                {rows::SIGNATURE_REFERENCE, &S::signature_refs_with_digest_keys},
                {rows::FILE_SPEC_F_AND_UF, &S::file_specs_missing_f_or_uf},
            },
            failures);
  // The action inspection's file specifications go under the same rule as the document's, after
  // them.
  core::aggregate_failures(action_file_specs_missing_f_or_uf, rows::FILE_SPEC_F_AND_UF, failures);
  // Part 3 checks MIME types, /AFRelationship and associations; any other part reaching here
  // instead reports embedded files that are not PDF/A.
  if (core::pdfa_part(profile) == 3) {
    aggregate(summary,
              {
                  {rows::EMBEDDED_FILE_MIME, &S::embedded_files_with_invalid_mime},
                  {rows::FILE_SPEC_AF_RELATIONSHIP, &S::file_specs_missing_af_relationship},
                  {rows::FILE_SPEC_ASSOCIATION, &S::file_specs_not_associated},
              },
              failures);
  } else {
    core::aggregate_failures(summary.embedded_files_not_pdfa, rows::EMBEDDED_FILE_PDFA, failures);
  }
}

void validate_optional_content_and_file_specs_pdfua(
    const DocumentFeatureSummary& summary,
    const std::vector<core::RuleFailure>& action_file_specs_missing_or_empty_f_or_uf,
    core::ValidationFailures& failures) {
  // Every PDF/UA row uses the aggregation that takes a location, passing nullptr for it.
  const auto aggregate_ua = [&](const std::vector<core::RuleFailure>& findings,
                                const core::Rule& rule) {
    core::aggregate_failures_with_location(findings, rule, nullptr, failures);
  };
  aggregate_ua(summary.optional_content_missing_names, rows::UA_OPTIONAL_CONTENT_NAME);
  aggregate_ua(summary.optional_content_as_entries, rows::UA_OPTIONAL_CONTENT_AS);
  // The document's and the action inspection's missing or empty /F and /UF findings share one
  // rule, the document's first.
  aggregate_ua(summary.file_specs_missing_or_empty_f_or_uf, rows::UA_FILE_SPEC_F_AND_UF);
  aggregate_ua(action_file_specs_missing_or_empty_f_or_uf, rows::UA_FILE_SPEC_F_AND_UF);
}

}  // namespace corvane::structure
