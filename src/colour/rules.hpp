#pragma once

// The colour rules: output intents from the normalized document, then the ICC-based,
// DeviceN, Separation and device colour rules from the colour inspector's summary. They
// trust both inputs as given and only decide which facts fail which rule.
#include <optional>
#include <string>
#include <vector>

#include "colour/icc_based.hpp"
#include "core/failures.hpp"
#include "core/profile.hpp"
#include "model/pdf_document.hpp"

namespace corvane::colour {

// The data colour space of the last PDF/A output intent's profile.
std::optional<std::string> pdfa_output_color_space(
    const std::vector<model::OutputIntentSummary>& entries);

// Output intent profiles, their identity across intents, and the PDF/X profile reference.
void validate_output_intents(core::ValidationProfile profile, const model::PdfDocument& document,
                             core::ValidationFailures& failures);

// ICC-based profiles and their components, DeviceN components and colorants, and
// Separation consistency.
void validate_color_space_definitions(core::ValidationProfile profile,
                                      const IccBasedSummary& summary,
                                      core::ValidationFailures& failures);

// Device colour spaces against the output colour space.
void validate_device_color_spaces(const std::optional<std::string>& output_color_space,
                                  const IccBasedSummary& summary,
                                  core::ValidationFailures& failures);

}  // namespace corvane::colour
