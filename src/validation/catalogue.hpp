#pragma once

#include <optional>
#include <string>

#include "core/failures.hpp"
#include "core/profile.hpp"
#include "model/api.hpp"
#include "syntax/api.hpp"
#include "validation/sequence.hpp"
#include "validation/stage.hpp"

namespace corvane::validation {

// The three header rules of every PDF/A profile.
void validate_header(core::ValidationProfile profile, const syntax::HeaderSummary& header,
                     core::ValidationFailures& failures);

// The printed id of the first rule that fails among the blocks that need no inspector (the
// blocks of the Document stage): any such failure settles the yes/no query before
// inspection. Absent when none fails.
std::optional<std::string> preflight_failure(const model::PdfDocument& document,
                                             const syntax::HeaderSummary& header,
                                             core::ValidationProfile profile);

// Turns the inspection facts into failures, block by block in the profile family's
// order. In Lazy mode it returns as soon as a rule or block has recorded a failure;
// given a stage, it evaluates only the blocks whose facts that stage has completed.
core::ValidationFailures collect_validation_failures(
    const model::PdfDocument& document, const InspectionSummary& inspections,
    core::ValidationProfile profile, core::ValidationMode mode,
    std::optional<InspectionStage> stage = std::nullopt);

}  // namespace corvane::validation
