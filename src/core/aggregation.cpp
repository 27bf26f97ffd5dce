#include "core/aggregation.hpp"

#include <cstdio>
#include <cstdlib>

namespace corvane::core {

std::pair<std::string, std::optional<PdfObjectId>> joined_failure(
    const std::vector<RuleFailure>& findings) {
  if (findings.empty()) {
    // Every caller checks for emptiness first; reaching this is a programming error.
    std::fputs("failure aggregation requires at least one entry\n", stderr);
    std::abort();
  }
  const RuleFailure& first = findings.front();
  bool uniform = true;
  for (const RuleFailure& finding : findings) {
    if (finding.description != first.description || finding.object_id != first.object_id) {
      uniform = false;
      break;
    }
  }
  return {first.description, uniform ? first.object_id : std::nullopt};
}

void aggregate_failures_with_location(const std::vector<RuleFailure>& findings, const Rule& rule,
                                      const char* location, ValidationFailures& failures) {
  if (findings.empty()) return;
  auto [message, object_id] = joined_failure(findings);
  if (location != nullptr && !findings.front().object_id) {
    message = std::string(location) + ": " + message;
  }
  failures.report(rule, std::move(message), object_id, findings.size());
}

void aggregate_failures(const std::vector<RuleFailure>& findings, const Rule& rule,
                        ValidationFailures& failures) {
  aggregate_failures_with_location(findings, rule, nullptr, failures);
}

}  // namespace corvane::core
