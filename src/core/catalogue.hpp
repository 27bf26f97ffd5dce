#pragma once

#include "core/failures.hpp"
#include "core/inspection.hpp"
#include "core/validation.hpp"
#include "model/pdf_document.hpp"
#include "syntax/header.hpp"

namespace corvane::core {

// The three header rules of every PDF/A profile.
void validate_header(ValidationProfile profile, const syntax::HeaderSummary& header,
                     ValidationFailures& failures);

// Turns the inspection facts into failures, block by block in the profile family's
// order; in Lazy mode it returns as soon as a block has recorded a failure.
ValidationFailures collect_validation_failures(const model::PdfDocument& document,
                                               const InspectionSummary& inspections,
                                               ValidationProfile profile, ValidationMode mode);

}  // namespace corvane::core
