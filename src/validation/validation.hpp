#pragma once

// The engine's surface for the binding: a full validation and the compliance query, from
// a path or from bytes, and the rule rows of the catalogue. Each call owns everything it
// creates and ends with a report, a yes/no answer or exactly one core::ValidationError.
#include <string>
#include <string_view>
#include <vector>

#include "core/profile.hpp"
#include "core/rule.hpp"
#include "validation/report.hpp"

namespace corvane::validation {

ValidationReport validate_pdf(const std::string& path, const core::ValidationOptions& options);
ValidationReport validate_pdf_bytes(std::string_view bytes, const core::ValidationOptions& options);
core::ComplianceResult is_pdf_compliant(const std::string& path,
                                        const core::ValidationOptions& options);
core::ComplianceResult is_pdf_compliant_bytes(std::string_view bytes,
                                              const core::ValidationOptions& options);

// The profiles a document declares (see declared_profiles in pipeline.hpp).
std::vector<core::ValidationProfile> declared_profiles(const std::string& path,
                                                       const core::SafetyLimits& limits);
std::vector<core::ValidationProfile> declared_profiles_bytes(std::string_view bytes,
                                                             const core::SafetyLimits& limits);

// Every rule row of the catalogue: the general rules and those of each area, one per id.
std::vector<const core::Rule*> catalogue_rules();

}  // namespace corvane::validation
