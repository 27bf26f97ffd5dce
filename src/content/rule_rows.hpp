#pragma once

// The rules of content-stream tagging and language, one row each: the only place their ids are
// written. A report prints the id of the profile it validates (see core::Rule::id_for).

#include "core/rule.hpp"

namespace corvane::content::rows {

inline constexpr core::Rule UA_ARTIFACT_NESTED{"PDFUA1-ARTIFACT-NESTED-001", core::PDFUA};
inline constexpr core::Rule UA_CONTENT_TAGGING{"PDFUA1-CONTENT-TAGGING-001", core::PDFUA};
inline constexpr core::Rule UA_FORM_STRUCTURE{"PDFUA1-FORM-STRUCTURE-001", core::PDFUA};
inline constexpr core::Rule UA_LANGUAGE_TAG{"PDFUA1-LANGUAGE-TAG-001", core::PDFUA};
inline constexpr core::Rule UA_SPAN_ACTUAL_TEXT_LANGUAGE{"PDFUA1-SPAN-ACTUAL-TEXT-LANGUAGE-001",
                                                         core::PDFUA};
inline constexpr core::Rule UA_SPAN_ALT_TEXT_LANGUAGE{"PDFUA1-SPAN-ALT-TEXT-LANGUAGE-001",
                                                      core::PDFUA};
inline constexpr core::Rule UA_SPAN_E_TEXT_LANGUAGE{"PDFUA1-SPAN-E-TEXT-LANGUAGE-001", core::PDFUA};
inline constexpr core::Rule UA_TAGGED_CONTENT_INSIDE_ARTIFACT{
    "PDFUA1-TAGGED-CONTENT-INSIDE-ARTIFACT-001", core::PDFUA};
inline constexpr core::Rule UA_TEXT_LANGUAGE{"PDFUA1-TEXT-LANGUAGE-001", core::PDFUA};

// Every row above, for the catalogue.
inline constexpr const core::Rule* ALL[] = {
    &UA_ARTIFACT_NESTED,
    &UA_CONTENT_TAGGING,
    &UA_FORM_STRUCTURE,
    &UA_LANGUAGE_TAG,
    &UA_SPAN_ACTUAL_TEXT_LANGUAGE,
    &UA_SPAN_ALT_TEXT_LANGUAGE,
    &UA_SPAN_E_TEXT_LANGUAGE,
    &UA_TAGGED_CONTENT_INSIDE_ARTIFACT,
    &UA_TEXT_LANGUAGE,
};

}  // namespace corvane::content::rows
