#pragma once

#include <string_view>

#include "core/limits.hpp"
#include "model/pdf_document.hpp"
#include "syntax/raw_scan.hpp"
#include "syntax/syntax.hpp"

namespace corvane::core {

// Everything the inspectors read: the input, the raw scan and the normalized document.
struct ValidationPreparation {
  std::string_view bytes;
  syntax::RawScanIndex raw_scan;
  model::PdfDocument document;
};

// The facts of every inspector, one field each; the catalogue reads only these.
struct InspectionSummary {
  syntax::SyntaxSummary syntax;
};

// Size check, then the document's preparation.
ValidationPreparation prepare_for_validation(std::string_view bytes, const SafetyLimits& limits);

// The syntax pass and the inspectors, in their fixed order.
InspectionSummary into_inspections(const ValidationPreparation& preparation);

}  // namespace corvane::core
