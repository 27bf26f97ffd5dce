#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/object_id.hpp"

namespace corvane::core {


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

// One reported rule failure.
struct ValidationFailure {
  std::string rule_id;
  std::string message;
  std::optional<PdfObjectId> object_id;
  FailureCategory category = FailureCategory::Conformance;

  // "[{rule_id}] {category}: {message}" with " (object N G)" when there is an object.
  std::string display() const;
};

ValidationFailure failure(std::string rule_id, std::string message,
                          std::optional<PdfObjectId> object_id, FailureCategory category);

inline std::size_t saturating_add(std::size_t a, std::size_t b) {
  const std::size_t sum = a + b;
  return sum < a ? static_cast<std::size_t>(-1) : sum;
}

// The failures of one catalogue run, in evaluation order, with the number of
// individual failed checks behind them (never fewer than the entries).
struct ValidationFailures {
  std::vector<ValidationFailure> entries;
  std::size_t failed_checks = 0;

  void push(ValidationFailure failure) { push_with_check_count(std::move(failure), 1); }
  void push_with_check_count(ValidationFailure failure, std::size_t checks) {
    entries.push_back(std::move(failure));
    failed_checks = saturating_add(failed_checks, checks);
  }
  bool is_empty() const { return entries.empty(); }
};

}  // namespace corvane::core
