#pragma once

// What a rule is: one row per rule id, declared by the area that decides it. The row
// holds the only spelling of the id, the profiles that evaluate the rule and its
// category; the id a report prints is derived from the row for the profile at hand.

#include <cstddef>
#include <string>
#include <string_view>

#include "core/failures.hpp"
#include "core/profile.hpp"

namespace corvane::core {

// One rule of the catalogue.
struct Rule {
  // As the first profile of its family writes it: "PDFA1B-…", "PDFA1A-…" or "PDFUA1-…".
  std::string_view id;
  ProfileSet profiles;
  FailureCategory category = FailureCategory::Conformance;

  // The id a report of `profile` prints: PDF/A-2 and PDF/A-3 profiles put their own part
  // and level into the "PDFA1B-"/"PDFA1A-" prefix ("PDFA2U-FONT-WIDTHS-001").
  std::string id_for(ValidationProfile profile) const;
};

}  // namespace corvane::core
