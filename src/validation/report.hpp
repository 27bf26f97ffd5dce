#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "core/failures.hpp"
#include "core/profile.hpp"
#include "model/api.hpp"

namespace corvane::validation {

struct ValidationCounts {
  std::size_t total = 0;
  std::size_t passed = 0;
  std::size_t failed = 0;
};

struct ValidationCheckCounts {
  std::size_t failed = 0;
};

struct ValidationReport {
  model::PdfDocument document;
  std::vector<core::ValidationFailure> failures;
  std::optional<std::string> source;  // the path as given (native bytes); absent for bytes
  ValidationCounts rules;
  ValidationCheckCounts checks;
  bool is_compliant = true;
  core::ValidationProfile profile = core::ValidationProfile::PdfA1b;

  ValidationReport with_source(std::string path) &&;
  // The plain-text rendering, one line per fact and failure, each ended by a newline.
  std::string display() const;
  nlohmann::ordered_json json_report() const;
  // Compact JSON text.
  std::string to_json() const;
};

// Stable byte-order sort, rule and check counts.
ValidationReport finish_report(model::PdfDocument document, core::ValidationFailures failures,
                               core::ValidationProfile profile);

}  // namespace corvane::validation
