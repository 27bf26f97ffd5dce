/*
 * Maps each profile to its short token and rule count through one table. The display name, PDF/A
 * part and conformance letter are all derived from the token, and lenient names are parsed back
 * into profiles.
 */
#include "core/profile.hpp"

#include <array>

namespace corvane::core {
namespace {

struct ProfileRow {
  std::string_view token;
  std::size_t implemented_checks;
};

// Rows are indexed by the enum's numeric value, so their order must match the ValidationProfile
// declaration.
constexpr std::array<ProfileRow, 9> PROFILE_TABLE = {{
    {"1b", 134},
    {"1a", 140},
    {"2b", 144},
    {"2a", 154},
    {"2u", 146},
    {"3b", 146},
    {"3a", 156},
    {"3u", 148},
    {"ua1", 104},
}};

const ProfileRow& row(ValidationProfile profile) {
  return PROFILE_TABLE[static_cast<std::size_t>(profile)];
}

}  // namespace

std::string_view as_str(ValidationProfile profile) { return row(profile).token; }

std::string display(ValidationProfile profile) {
  const std::string_view token = as_str(profile);
  if (token.starts_with("ua")) {
    return "PDF/UA-" + std::string(token.substr(2));
  }
  return "PDF/A-" + std::string(token);
}

std::size_t implemented_check_count(ValidationProfile profile) {
  return row(profile).implemented_checks;
}

std::optional<int> pdfa_part(ValidationProfile profile) {
  if (profile == ValidationProfile::PdfUa1) {
    return std::nullopt;
  }
  // The first character of the token is the part digit, e.g. "2u" gives 2.
  return as_str(profile)[0] - '0';
}

std::optional<char> pdfa_conformance(ValidationProfile profile) {
  if (profile == ValidationProfile::PdfUa1) {
    return std::nullopt;
  }
  // The second character, upper-cased, e.g. "3u" gives 'U'.
  return static_cast<char>(as_str(profile)[1] - 'a' + 'A');
}

std::variant<ValidationProfile, ParseValidationProfileError> profile_from_str(
    std::string_view text) {
  constexpr std::string_view whitespace = " \t\n\v\f\r";
  std::string_view trimmed = text;
  const auto first = trimmed.find_first_not_of(whitespace);
  trimmed = first == std::string_view::npos ? std::string_view{} : trimmed.substr(first);
  // For all-whitespace input the view is already empty. find_last_not_of then returns npos, and
  // npos + 1 is 0, so the view stays empty.
  trimmed = trimmed.substr(0, trimmed.find_last_not_of(whitespace) + 1);

  std::string normalised;
  normalised.reserve(trimmed.size());
  for (const char c : trimmed) {
    if (c == '-' || c == '/' || c == '_') {
      continue;
    }
    // Separators are dropped and ASCII letters lower-cased, so "PDF/A-1b" becomes "pdfa1b".
    normalised.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
  }

  std::string_view remainder = normalised;
  std::string ua_form;
  if (remainder.size() > 4 && remainder.starts_with("pdfua")) {
    // "pdfua1" becomes "ua1", which matches the PDF/UA-1 token. ua_form owns the string that the
    // view then points into.
    ua_form = "ua" + std::string(remainder.substr(5));
    remainder = ua_form;
  } else if (remainder.size() >= 4 && remainder.starts_with("pdfa")) {
    remainder.remove_prefix(4);
  }

  for (const ValidationProfile profile : ALL_PROFILES) {
    if (remainder == as_str(profile)) {
      return profile;
    }
  }
  // The error keeps the caller's text untrimmed.
  return ParseValidationProfileError{std::string(text)};
}

}  // namespace corvane::core
