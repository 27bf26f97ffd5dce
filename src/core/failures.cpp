#include "core/failures.hpp"

#include <utility>

namespace corvane::core {

const char* display(FailureCategory category) {
  return category == FailureCategory::Metadata ? "Metadata" : "Conformance";
}

const char* as_str(FailureCategory category) {
  return category == FailureCategory::Metadata ? "metadata" : "conformance";
}

std::string ValidationFailure::display() const {
  std::string text = "[" + rule_id + "] " + core::display(category) + ": " + message;
  if (object_id) {
    text += " (object " + std::to_string(object_id->number) + " " +
            std::to_string(object_id->generation) + ")";
  }
  return text;
}

ValidationFailure failure(std::string rule_id, std::string message,
                          std::optional<PdfObjectId> object_id, FailureCategory category) {
  return ValidationFailure{std::move(rule_id), std::move(message), object_id, category};
}

}  // namespace corvane::core
