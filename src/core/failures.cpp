#include "core/failures.hpp"

#include <cassert>
#include <utility>

#include "core/rule.hpp"

namespace corvane::core {

const char* display(FailureCategory category) {
  return category == FailureCategory::Metadata ? "Metadata" : "Conformance";
}

const char* as_str(FailureCategory category) {
  return category == FailureCategory::Metadata ? "metadata" : "conformance";
}

std::vector<RuleFailure> findings_under(const std::vector<ProfileFinding>& findings,
                                        ValidationProfile profile) {
  std::vector<RuleFailure> held;
  for (const ProfileFinding& finding : findings) {
    if (finding.profiles.contains(profile)) held.push_back(finding.finding);
  }
  return held;
}

std::string ValidationFailure::display() const {
  std::string text = "[" + rule_id + "] " + core::display(category) + ": " + message;
  if (object_id) {
    text += " (object " + std::to_string(object_id->number) + " " +
            std::to_string(object_id->generation) + ")";
  }
  return text;
}

void ValidationFailures::report(const Rule& rule, std::string message,
                                std::optional<PdfObjectId> object_id, std::size_t checks) {
  // A row that reports under a profile it does not list is a catalogue error.
  assert(!profile || rule.profiles.contains(*profile));
  entries.push_back(ValidationFailure{profile ? rule.id_for(*profile) : std::string(rule.id),
                                      std::move(message), object_id, rule.category});
  failed_checks = saturating_add(failed_checks, checks);
}

}  // namespace corvane::core
