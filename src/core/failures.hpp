#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/object_id.hpp"
#include "core/profile.hpp"

namespace corvane::core {

struct Rule;

enum class FailureCategory : std::uint8_t { Metadata = 0, Conformance = 1 };

// "Metadata" / "Conformance".
const char* display(FailureCategory category);
// "metadata" / "conformance": the serialised form.
const char* as_str(FailureCategory category);

// One finding of an inspector; inspectors never name rules.
struct RuleFailure {
  std::string description;
  std::optional<PdfObjectId> object_id;
};

// A finding that holds under some profiles only, such as a value that one family's
// grammar rejects and another's accepts: one record with the profiles it fails under.
struct ProfileFinding {
  ProfileSet profiles;
  RuleFailure finding;
};

// The findings that hold under `profile`, in order.
std::vector<RuleFailure> findings_under(const std::vector<ProfileFinding>& findings,
                                        ValidationProfile profile);

// One reported rule failure.
struct ValidationFailure {
  std::string rule_id;
  std::string message;
  std::optional<PdfObjectId> object_id;
  FailureCategory category = FailureCategory::Conformance;

  // "[{rule_id}] {category}: {message}" with " (object N G)" when there is an object.
  std::string display() const;
};

inline std::size_t saturating_add(std::size_t a, std::size_t b) {
  const std::size_t sum = a + b;
  return sum < a ? static_cast<std::size_t>(-1) : sum;
}

// The failures of one catalogue run, in evaluation order, with the number of
// individual failed checks behind them (never fewer than the entries).
struct ValidationFailures {
  // The profile being evaluated, which decides the printed form of every id; without one
  // the ids keep the form their rows write.
  std::optional<ValidationProfile> profile;
  std::vector<ValidationFailure> entries;
  std::size_t failed_checks = 0;

  ValidationFailures() = default;
  explicit ValidationFailures(ValidationProfile evaluated) : profile(evaluated) {}

  // One failure of `rule` behind `checks` individual failed checks.
  void report(const Rule& rule, std::string message,
              std::optional<PdfObjectId> object_id = std::nullopt, std::size_t checks = 1);
  bool is_empty() const { return entries.empty(); }
};

}  // namespace corvane::core
