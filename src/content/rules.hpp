#pragma once

// The rules that read the content summary alone, and the content findings that the
// implementation-limit and stream rules join with their own. The catalogue decides where
// in a profile's order each group runs; these functions decide the ids and messages.
#include <vector>

#include "content/summary.hpp"
#include "core/failures.hpp"
#include "core/profile.hpp"
#include "syntax/safety_rules.hpp"

namespace corvane::content {

// The content-stream findings of the limit and stream-safety rules.
syntax::ContentLimitFindings content_limit_findings(const ContentExecutionSummary& summary);

// Artifacts and tagged content nesting, untagged content and forms with more than one
// semantic parent (PDF/UA-1).
void validate_content_tagging(const ContentExecutionSummary& summary,
                              core::ValidationFailures& failures);

// The language-tag rule of PDF/UA-1: the document's own findings, then the content's, as
// one list.
void validate_pdfua_language_tags(const std::vector<RuleFailure>& document_findings,
                                  const ContentExecutionSummary& summary,
                                  core::ValidationFailures& failures);

// Span texts and shown text without a language (PDF/UA-1).
void validate_pdfua_text_language(const ContentExecutionSummary& summary,
                                  core::ValidationFailures& failures);

// The content's half of the level A language rule; the document's half comes first.
void validate_pdfa_content_language(core::ValidationProfile profile,
                                    const ContentExecutionSummary& summary,
                                    core::ValidationFailures& failures);

}  // namespace corvane::content
