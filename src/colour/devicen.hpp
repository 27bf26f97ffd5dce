#pragma once

// DeviceN colour spaces: how many components they name, whether their spot colorants are
// described, and a walk over every object of the document that finds them wherever they
// sit. The walk trusts nothing about the shape of the object graph: it enters each
// indirect object once and keeps its own stack.
#include <cstddef>
#include <vector>

#include "core/aggregation.hpp"
#include "core/failures.hpp"
#include "core/limits.hpp"
#include "pdf/document.hpp"

namespace corvane::colour {

// The number of colorant names of a DeviceN array; 0 when they are not an array.
std::size_t devicen_component_count(const pdf::ParsedDocument& document, const pdf::PdfArray& items,
                                    const core::SafetyLimits& limits);

// Exactly Cyan, Magenta, Yellow or Black.
bool is_process_colorant(const pdf::PdfObject& object);

// Every colorant is a process colorant or a key of the attributes' /Colorants.
bool devicen_colorants_present(const pdf::ParsedDocument& document, const pdf::PdfArray& items,
                               const core::SafetyLimits& limits);

// The profiles that refuse a DeviceN space of `count` components: PDF/A-1 allows 8,
// PDF/A-2 and PDF/A-3 allow 32.
core::ProfileSet devicen_component_profiles(std::size_t count);

struct DeviceNFindings {
  core::ProfileFindings too_many_components;
  std::vector<core::RuleFailure> missing_colorants;
};

// Every DeviceN array of every object, each finding carrying the indirect object that
// holds the array.
DeviceNFindings inspect_all_devicen_components(const pdf::ParsedDocument& document,
                                               const core::SafetyLimits& limits);

}  // namespace corvane::colour
