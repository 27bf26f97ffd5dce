#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/profile.hpp"
#include "model/api.hpp"
#include "syntax/api.hpp"

namespace corvane::validation {

// Document-level rules that need no inspector; any of them failing settles the answer.
// Each condition is the failing condition of a rule the full run evaluates.
bool has_preflight_failure(const model::PdfDocument& document, const syntax::HeaderSummary& header,
                           core::ValidationProfile profile);

// The yes/no query: preflight, then the inspection stages with the catalogue evaluated
// after each, stopping at the first failure.
core::ComplianceResult validate_bytes_lazy(std::string_view bytes,
                                           std::optional<core::ValidationProfile> profile,
                                           const core::SafetyLimits& limits);
core::ComplianceResult validate_pdf_lazy(const std::string& path,
                                         const core::ValidationOptions& options);

}  // namespace corvane::validation
