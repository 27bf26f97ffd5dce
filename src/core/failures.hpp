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

// The pages an object sits on, counted from 1: the first few in page order and how many
// there are in all, so that an object shared by every page of a long document stays small.
struct PageSpan {
  static constexpr std::size_t SHOWN = 5;

  std::vector<std::size_t> first;  // ascending, at most SHOWN
  std::size_t count = 0;

  // Pages are added in ascending order, each once.
  void add(std::size_t page);
  // The pages of `other`, none of which are among these.
  void add_disjoint(const PageSpan& other);
  // "page 3", "pages 1, 4" or "pages 1, 2, 3, 4, 5 and 7 more"; empty when there are none.
  std::string display() const;

  friend bool operator==(const PageSpan&, const PageSpan&) = default;
};

// One reported rule failure.
struct ValidationFailure {
  std::string rule_id;
  std::string message;
  std::optional<PdfObjectId> object_id;
  FailureCategory category = FailureCategory::Conformance;
  // Present only when the run was asked where failures are; empty when the failure names
  // no object, or one that no page reaches.
  std::optional<PageSpan> pages;

  // "[{rule_id}] {category}: {message}" with " (object N G)" when there is an object, and
  // " (pages …)" when its pages were located and there are any.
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
