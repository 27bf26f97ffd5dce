#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/report.hpp"
#include "core/sequence.hpp"
#include "core/validation.hpp"

namespace corvane::core {

// The whole file, refused before reading when its size passes `limit`, and never more
// than limit + 1 bytes read.
std::string read_file(const std::string& path, std::uint64_t limit);

// read_file, with its limit error as the run's error.
std::string read_input(const std::string& path, const SafetyLimits& limits);

// The caller's profile, or else the document's own declaration.
ValidationProfile decide_profile(std::optional<ValidationProfile> given, const model::PdfDocument& document);

ValidationReport validate_bytes_with_mode(std::string_view bytes,
                                          std::optional<ValidationProfile> profile,
                                          const SafetyLimits& limits, ValidationMode mode);

ValidationReport validate_pdf(const std::string& path, const ValidationOptions& options);
ValidationReport validate_pdf_bytes(std::string_view bytes, const ValidationOptions& options);
bool is_pdf_compliant(const std::string& path, const ValidationOptions& options);
bool is_pdf_compliant_bytes(std::string_view bytes, const ValidationOptions& options);

// The profile the document's XMP identification declares. Throws ValidationError:
// MissingProfileDeclaration, or InvalidProfileDeclaration with the reason.
ValidationProfile declared_profile(const model::PdfDocument& document);

// The rule catalogue followed by the report's finishing.
ValidationReport validate_document(const model::PdfDocument& document,
                                   const InspectionSummary& inspections,
                                   ValidationProfile profile, ValidationMode mode);

}  // namespace corvane::core
