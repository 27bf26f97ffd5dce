/*
 * Derives the rule id a report prints, rewriting only the generic PDF/A-1 ids when the profile is
 * PDF/A-2 or PDF/A-3.
 */
#include "core/rule.hpp"

namespace corvane::core {

std::string Rule::id_for(ValidationProfile evaluated) const {
  const bool generic_pdfa = id.starts_with("PDFA1B-") || id.starts_with("PDFA1A-");
  if (!generic_pdfa || !PDFA_2_3.contains(evaluated)) return std::string(id);
  std::string printed = "PDFA";
  for (const char c : as_str(evaluated)) {
    printed.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
  }
  // Skips the six characters "PDFA1B" or "PDFA1A" and keeps the hyphen and everything after it.
  printed += id.substr(6);
  return printed;
}

}  // namespace corvane::core
