#pragma once

#include <cstdint>
#include <optional>

#include "core/profile.hpp"
#include "structure/api.hpp"

namespace corvane::validation {

// Whether an inspector's work is wanted. NotApplicable lets it return an empty summary
// without reading the document.
enum class InspectionNeed : std::uint8_t { Required = 0, NotApplicable = 1, Unknown = 2 };

constexpr bool should_run(InspectionNeed need) { return need != InspectionNeed::NotApplicable; }

// What the inspection sequence asks of each inspector; content execution settles the
// needs that depend on what the pages actually use.
struct InspectionPlan {
  structure::FeatureDemand document_features;
  InspectionNeed font_details = InspectionNeed::Unknown;
  InspectionNeed xobjects = InspectionNeed::Unknown;
  InspectionNeed annotations = InspectionNeed::Unknown;
  InspectionNeed forms = InspectionNeed::Unknown;
  InspectionNeed actions = InspectionNeed::Unknown;
  InspectionNeed unicode_names = InspectionNeed::Unknown;
  // The content findings that only PDF/UA rules read.
  bool pdfua_content = true;

  static InspectionPlan for_profile(core::ValidationProfile profile);
  static InspectionNeed after_fact(InspectionNeed need, std::optional<bool> fact);
  static InspectionPlan after_content_discovery(InspectionPlan plan, std::optional<bool> fonts,
                                                std::optional<bool> xobjects,
                                                std::optional<bool> annotations,
                                                std::optional<bool> forms,
                                                std::optional<bool> actions);

  friend bool operator==(const InspectionPlan&, const InspectionPlan&) = default;
};

}  // namespace corvane::validation
