#pragma once

#include <optional>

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

// Whether a rule that needs no inspector fails: encryption, header, trailer identifiers
// and catalog for the PDF/A profiles; header and encryption permissions for PDF/UA-1.
bool fails_general_rules(const model::PdfDocument& document, const syntax::HeaderSummary& header,
                         core::ValidationProfile profile);

// The rule that fails first, in evaluation order, among those that need no inspector
// (the general and the identification and metadata rules); what the quick answer names
// when these settle it. Absent when none fails.
std::optional<std::string> first_document_rule_failure(const model::PdfDocument& document,
                                                       const syntax::HeaderSummary& header,
                                                       core::ValidationProfile profile);

// Turns the inspection facts into failures, block by block in the profile family's
// order. In Lazy mode it returns as soon as a rule or block has recorded a failure;
// given a stage, it returns after the block that belongs to that stage.
core::ValidationFailures collect_validation_failures(
    const model::PdfDocument& document, const InspectionSummary& inspections,
    core::ValidationProfile profile, core::ValidationMode mode,
    std::optional<InspectionStage> stage = std::nullopt);

}  // namespace corvane::validation
