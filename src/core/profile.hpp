#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "core/limits.hpp"

namespace corvane::core {

// The order is significant: rule tables and comparisons rely on it.
enum class ValidationProfile : std::uint8_t {
  PdfA1b,
  PdfA1a,
  PdfA2b,
  PdfA2a,
  PdfA2u,
  PdfA3b,
  PdfA3a,
  PdfA3u,
  PdfUa1,
};

inline constexpr ValidationProfile ALL_PROFILES[] = {
    ValidationProfile::PdfA1b, ValidationProfile::PdfA1a, ValidationProfile::PdfA2b,
    ValidationProfile::PdfA2a, ValidationProfile::PdfA2u, ValidationProfile::PdfA3b,
    ValidationProfile::PdfA3a, ValidationProfile::PdfA3u, ValidationProfile::PdfUa1,
};

// Short token ("1b", ..., "ua1"); also the serialised form.
std::string_view as_str(ValidationProfile profile);
// "PDF/A-1b", ..., "PDF/UA-1".
std::string display(ValidationProfile profile);
// The fixed number of rules implemented for the profile (the report's rule total).
std::size_t implemented_check_count(ValidationProfile profile);
// 1, 2 or 3 for the PDF/A profiles; none for PDF/UA-1.
std::optional<int> pdfa_part(ValidationProfile profile);
// 'B', 'A' or 'U' for the PDF/A profiles; none for PDF/UA-1.
std::optional<char> pdfa_conformance(ValidationProfile profile);
bool is_pdfa_1(ValidationProfile profile);
bool is_pdfa_2_or_3(ValidationProfile profile);
bool is_pdfa(ValidationProfile profile);
bool requires_tagged_structure(ValidationProfile profile);
bool permits_xref_streams(ValidationProfile profile);
bool permits_transparency(ValidationProfile profile);

struct ParseValidationProfileError {
  std::string input;  // exactly as given, not trimmed
  std::string display() const { return "unknown validation profile: " + input; }
};

// Lenient profile names: "PDF/A-1b", "pdfa1b", "PDFA_2U", "1b", "PDF/UA-1", "ua-1", ...
std::variant<ValidationProfile, ParseValidationProfileError> profile_from_str(
    std::string_view text);

enum class ValidationMode : std::uint8_t {
  Exhaustive = 0,  // every rule, every failure
  Lazy = 1,        // stop at the first failed rule
};

struct ValidationOptions {
  SafetyLimits limits;
  // Absent: the document's own declaration decides.
  std::optional<ValidationProfile> profile;
};

struct ComplianceResult {
  bool is_compliant = false;
  ValidationProfile profile = ValidationProfile::PdfA1b;
  // The rule the answer stopped at, as a report names it; absent when compliant.
  std::optional<std::string> first_failed_rule_id = std::nullopt;
};

}  // namespace corvane::core
