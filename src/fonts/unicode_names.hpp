#pragma once

// The names PDF/A-2 and PDF/A-3 require to be UTF-8: font /BaseFont names and Separation
// and DeviceN colourant names reachable from the pages' resources. It trusts nothing it
// walks: every indirect object is visited once and nesting is bounded by the reference
// depth limit.
#include <vector>

#include "core/failures.hpp"
#include "core/limits.hpp"
#include "model/page_tree.hpp"
#include "pdf/document.hpp"

namespace corvane::fonts {

struct UnicodeNameSummary {
  // Sorted by object (those without one first), then description; no duplicates.
  std::vector<core::RuleFailure> failures;
};

// `required` false returns an empty summary. Throws PdfError::ReferenceDepth.
UnicodeNameSummary inspect_unicode_names(const pdf::ParsedDocument& document,
                                         const std::vector<model::PageEntry>& pages,
                                         const core::SafetyLimits& limits, bool required);

// rows::UNICODE_NAME over the name findings and the structure type findings.
void validate_unicode_names(const UnicodeNameSummary& summary,
                            const std::vector<core::RuleFailure>& invalid_structure_types,
                            core::ValidationFailures& failures);

}  // namespace corvane::fonts
