#pragma once

#include <vector>

#include "core/failures.hpp"
#include "core/profile.hpp"
#include "structure/document_features.hpp"

namespace corvane::structure {

// The tagged-document rule under `rule`: /MarkInfo must be a dictionary with /Marked
// true.
void validate_mark_info(const DocumentFeatureSummary& summary, core::ValidationFailures& failures,
                        const core::Rule& rule);

// /MarkInfo must not say /Suspects true.
void validate_suspects(const DocumentFeatureSummary& summary, core::ValidationFailures& failures);

// /ViewerPreferences must be a dictionary with /DisplayDocTitle true.
void validate_viewer_preferences(const DocumentFeatureSummary& summary,
                                 core::ValidationFailures& failures);

// The catalog-level rules of the PDF/A profiles. `action_file_specs_missing_f_or_uf` are the
// action inspection's file specifications without /F or /UF, reported after the document's.
void validate_document_features(
    core::ValidationProfile profile, const DocumentFeatureSummary& summary,
    const std::vector<core::RuleFailure>& action_file_specs_missing_f_or_uf,
    core::ValidationFailures& failures);

// The optional-content and file-name rules of PDF/UA-1; the action inspection's findings
// of missing or empty /F and /UF follow the document's under the same id.
void validate_optional_content_and_file_specs_pdfua(
    const DocumentFeatureSummary& summary,
    const std::vector<core::RuleFailure>& action_file_specs_missing_or_empty_f_or_uf,
    core::ValidationFailures& failures);

}  // namespace corvane::structure
