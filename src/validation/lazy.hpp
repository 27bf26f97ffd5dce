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
// How many compliance queries on embedded files may nest inside one another. An embedded
// file that would need a deeper query (a file that embeds itself, a deflate stream that
// inflates to its own container) is not a conforming document as far as this run can tell.
inline constexpr std::uint32_t MAX_EMBEDDED_NESTING = 4;

// The compliance query that a run at nesting `depth` hands to the document features
// inspection for its embedded files: each nested run charges its decoded content to
// `budget`, which the whole validation shares.
structure::EmbeddedRuns embedded_runs(const core::SafetyLimits& limits, std::uint32_t depth,
                                      std::shared_ptr<structure::DecodedBudget> budget);
// The same for an outer run, with a fresh budget of max_total_decoded_content_size.
structure::EmbeddedRuns embedded_runs(const core::SafetyLimits& limits);

core::ComplianceResult validate_pdf_lazy(const std::string& path,
                                         const core::ValidationOptions& options);

}  // namespace corvane::validation
