#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/profile.hpp"
#include "validation/report.hpp"
#include "validation/sequence.hpp"
#include "validation/validation.hpp"

namespace corvane::validation {

// The whole file, refused before reading when its size passes `limit`, and never more
// than limit + 1 bytes read.
std::string read_file(const std::string& path, std::uint64_t limit);

// read_file, with its limit error as the run's error.
std::string read_input(const std::string& path, const core::SafetyLimits& limits);

// The caller's profile, or else the document's own declaration.
core::ValidationProfile decide_profile(std::optional<core::ValidationProfile> given,
                                       const model::PdfDocument& document);

// With `locate_pages`, each failure also says on which pages its object sits.
ValidationReport validate_bytes_with_mode(std::string_view bytes,
                                          std::optional<core::ValidationProfile> profile,
                                          const core::SafetyLimits& limits,
                                          core::ValidationMode mode, bool locate_pages = false);

// Every profile the document's XMP identification declares: PDF/A, then PDF/UA; empty
// when it declares none. Throws core::ValidationError InvalidProfileDeclaration when a
// declaration cannot be read.
std::vector<core::ValidationProfile> declared_profiles(const model::PdfDocument& document);

// The profile the document's XMP identification declares. Throws core::ValidationError:
// MissingProfileDeclaration, or InvalidProfileDeclaration with the reason.
core::ValidationProfile declared_profile(const model::PdfDocument& document);

// The rule catalogue followed by the report's finishing; the report keeps `document`.
ValidationReport validate_document(model::PdfDocument document,
                                   const InspectionSummary& inspections,
                                   core::ValidationProfile profile, core::ValidationMode mode);

}  // namespace corvane::validation
