#pragma once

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
// The compliance query that a run at nesting `depth` hands to the document features
// inspection for its embedded files: each nested run charges its decoded content to
// `budget`, which the whole validation shares. Embedded data is judged under the PDF/A-1
// or PDF/A-2 profile it declares, or, declaring neither, under PDF/A-1b and then
// PDF/A-2b; queries nest at most structure::MAX_EMBEDDED_NESTING deep.
structure::EmbeddedRuns embedded_runs(const core::SafetyLimits& limits, std::uint32_t depth,
                                      std::shared_ptr<structure::DecodedBudget> budget);
// The same for an outer run, with a fresh budget of max_total_decoded_content_size.
structure::EmbeddedRuns embedded_runs(const core::SafetyLimits& limits);

core::ComplianceResult validate_pdf_lazy(const std::string& path,
                                         const core::ValidationOptions& options);

}  // namespace corvane::validation
