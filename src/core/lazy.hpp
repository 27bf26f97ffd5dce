#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/validation.hpp"
#include "model/pdf_document.hpp"
#include "syntax/header.hpp"

namespace corvane::core {

// Document-level rules that need no inspector; any of them failing settles the answer.
// Each condition is the failing condition of a rule the full run evaluates.
bool has_preflight_failure(const model::PdfDocument& document, const syntax::HeaderSummary& header,
                           ValidationProfile profile);

// The yes/no query: preflight, then the inspection stages with the catalogue evaluated
// after each, stopping at the first failure.
ComplianceResult validate_bytes_lazy(std::string_view bytes, std::optional<ValidationProfile> profile,
                                     const SafetyLimits& limits);
ComplianceResult validate_pdf_lazy(const std::string& path, const ValidationOptions& options);

}  // namespace corvane::core
