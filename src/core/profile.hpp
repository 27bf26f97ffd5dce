#pragma once

#include <cstdint>
#include <initializer_list>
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

// A set of profiles as a value. Rows and inspectors ask it ("is this a PDF/A-1
// profile?", "a level A one?") instead of naming profiles or part numbers.
class ProfileSet {
 public:
  constexpr ProfileSet() = default;
  constexpr ProfileSet(std::initializer_list<ValidationProfile> profiles) {
    for (const ValidationProfile profile : profiles) bits_ |= bit(profile);
  }

  constexpr bool contains(ValidationProfile profile) const { return (bits_ & bit(profile)) != 0; }
  constexpr bool empty() const { return bits_ == 0; }
  constexpr ProfileSet operator|(ProfileSet other) const { return from_bits(bits_ | other.bits_); }
  constexpr ProfileSet operator&(ProfileSet other) const { return from_bits(bits_ & other.bits_); }
  constexpr ProfileSet without(ProfileSet other) const {
    return from_bits(static_cast<std::uint16_t>(bits_ & ~other.bits_));
  }
  friend constexpr bool operator==(ProfileSet, ProfileSet) = default;

 private:
  static constexpr std::uint16_t bit(ValidationProfile profile) {
    return static_cast<std::uint16_t>(1U << static_cast<unsigned>(profile));
  }
  static constexpr ProfileSet from_bits(std::uint16_t bits) {
    ProfileSet set;
    set.bits_ = bits;
    return set;
  }

  std::uint16_t bits_ = 0;
};

inline constexpr ProfileSet PDFA_1{ValidationProfile::PdfA1b, ValidationProfile::PdfA1a};
inline constexpr ProfileSet PDFA_2{ValidationProfile::PdfA2b, ValidationProfile::PdfA2a,
                                   ValidationProfile::PdfA2u};
inline constexpr ProfileSet PDFA_3{ValidationProfile::PdfA3b, ValidationProfile::PdfA3a,
                                   ValidationProfile::PdfA3u};
inline constexpr ProfileSet PDFA_2_3 = PDFA_2 | PDFA_3;
inline constexpr ProfileSet PDFA = PDFA_1 | PDFA_2_3;
// The accessible conformance level: tagged structure and Unicode text.
inline constexpr ProfileSet LEVEL_A{ValidationProfile::PdfA1a, ValidationProfile::PdfA2a,
                                    ValidationProfile::PdfA3a};
// The Unicode conformance level of PDF/A-2 and PDF/A-3.
inline constexpr ProfileSet UNICODE_LEVEL{ValidationProfile::PdfA2u, ValidationProfile::PdfA3u};
inline constexpr ProfileSet PDFUA{ValidationProfile::PdfUa1};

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
  // Say on which pages the object of each failure sits.
  bool locate_pages = false;
};

struct ComplianceResult {
  bool is_compliant = false;
  ValidationProfile profile = ValidationProfile::PdfA1b;
  // The rule the answer stopped at, as a report names it; absent when compliant.
  std::optional<std::string> first_failed_rule_id = std::nullopt;
};

}  // namespace corvane::core
