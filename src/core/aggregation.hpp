#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/failures.hpp"
#include "core/rule.hpp"

namespace corvane::core {

// The message and object of many findings reported as one failure: the first
// description, and the first object only when every finding agrees on both.
std::pair<std::string, std::optional<PdfObjectId>> joined_failure(
    const std::vector<RuleFailure>& findings);

// One failure for a rule however many objects fail it; every finding counts as a check.
void aggregate_failures(const std::vector<RuleFailure>& findings, const Rule& rule,
                        ValidationFailures& failures);

// As aggregate_failures; a finding without an object is prefixed with `location`.
void aggregate_failures_with_location(const std::vector<RuleFailure>& findings, const Rule& rule,
                                      const char* location, ValidationFailures& failures);

}  // namespace corvane::core
