#pragma once

#include <optional>

#include "core/failures.hpp"
#include "core/sequence.hpp"
#include "core/stage.hpp"
#include "core/validation.hpp"
#include "model/pdf_document.hpp"
#include "syntax/header.hpp"

namespace corvane::core {

// The three header rules of every PDF/A profile.
void validate_header(ValidationProfile profile, const syntax::HeaderSummary& header,
                     ValidationFailures& failures);

// Whether a rule that needs no inspector fails: encryption, header, trailer identifiers
// and catalog for the PDF/A profiles; header and encryption permissions for PDF/UA-1.
bool fails_general_rules(const model::PdfDocument& document, const syntax::HeaderSummary& header,
                         ValidationProfile profile);

// Turns the inspection facts into failures, block by block in the profile family's
// order. In Lazy mode it returns as soon as a rule or block has recorded a failure;
// given a stage, it returns after the block that belongs to that stage.
ValidationFailures collect_validation_failures(const model::PdfDocument& document,
                                               const InspectionSummary& inspections,
                                               ValidationProfile profile, ValidationMode mode,
                                               std::optional<InspectionStage> stage = std::nullopt);

}  // namespace corvane::core
