#pragma once

// The colour inspector: follows every colour space that content selected into its ICC
// profile, alternate space and base, walks the whole document for DeviceN spaces and
// compares Separation spaces that share a colorant. It trusts the content summary's list
// of selected spaces; everything else it reads through bounded resolution.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "colour/colour_use.hpp"
#include "core/aggregation.hpp"
#include "core/failures.hpp"
#include "core/limits.hpp"
#include "model/icc_header.hpp"
#include "pdf/document.hpp"

namespace corvane::colour {

using core::RuleFailure;

enum class DeviceColorSpace : std::uint8_t { Gray, Rgb, Cmyk };

struct IccBasedSummary {
  // ICC profile findings, at most one per profile key.
  core::ProfileFindings failures;
  // Profiles whose data colour space disagrees with /N, or that cannot be read.
  std::vector<RuleFailure> component_failures;
  // Where each device colour space was first used.
  std::optional<std::string> device_gray_context;
  std::optional<std::string> device_rgb_context;
  std::optional<std::string> device_cmyk_context;
  core::ProfileFindings invalid_devicen_components;
  std::vector<RuleFailure> invalid_devicen_colorants;
  // One finding per inconsistent Separation met on a first walk of its object; an object
  // shared by several colour spaces is compared once and its findings counted again in
  // `inconsistent_separation_checks` for every further use.
  std::vector<RuleFailure> inconsistent_separations;
  std::size_t inconsistent_separation_checks = 0;
};

// "{what} has class {class}, colour space {space}, and version {major}.{minor}", with the
// two signatures quoted.
std::string icc_header_description(const char* what, const model::IccHeader& header);

// Runs once per validation, after content execution has recorded `execution`.
IccBasedSummary inspect(const pdf::ParsedDocument& document, const ColourUse& execution,
                        const core::SafetyLimits& limits);

}  // namespace corvane::colour
