#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/profile.hpp"
#include "model/api.hpp"
#include "structure/api.hpp"
#include "syntax/api.hpp"

namespace corvane::validation {

// The yes/no query: preflight, then the inspection stages with the catalogue evaluated
// after each, stopping at the first failure.
core::ComplianceResult validate_bytes_lazy(std::string_view bytes,
                                           std::optional<core::ValidationProfile> profile,
                                           const core::SafetyLimits& limits);
// The compliance query that a full run hands to the document features inspection for
// its embedded files. The nested runs decode within `budget`, the running document's own,
// and each distinct embedded file is judged once however many streams and levels hold
// it. Embedded data is judged under the PDF/A-1 or PDF/A-2 profile it declares, or,
// declaring neither, under PDF/A-1b and then PDF/A-2b; queries nest at most
// structure::MAX_EMBEDDED_NESTING deep.
structure::EmbeddedRuns embedded_runs(const core::SafetyLimits& limits,
                                      std::shared_ptr<core::DecodeBudget> budget);

core::ComplianceResult validate_pdf_lazy(const std::string& path,
                                         const core::ValidationOptions& options);

}  // namespace corvane::validation
