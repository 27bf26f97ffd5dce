#pragma once

#include <functional>
#include <string_view>

#include "core/inspection_plan.hpp"
#include "core/inspection_stage.hpp"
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

// The facts of every inspector, one field each; the catalogue reads only these. Every
// field starts empty, so a sequence stopped early leaves later inspectors' fields clean.
struct InspectionSummary {
  syntax::HeaderSummary header;
};

// Called after each stage with what is known so far; returning true stops the sequence.
using StageCallback =
    std::function<bool(InspectionStage, const InspectionSummary&, const model::PdfDocument&)>;

// Size check, then the document's preparation.
ValidationPreparation prepare_for_validation(std::string_view bytes, const SafetyLimits& limits);

// The syntax pass over the raw bytes and the loaded document.
syntax::SyntaxSummary with_syntax(const ValidationPreparation& preparation, const SafetyLimits& limits);

// The inspectors in their fixed order, calling `callback` after every stage.
InspectionSummary into_inspections_staged(const ValidationPreparation& preparation,
                                          const syntax::SyntaxSummary& syntax,
                                          const InspectionPlan& plan, const StageCallback& callback);

// The syntax pass, then every inspector.
InspectionSummary into_inspections(const ValidationPreparation& preparation,
                                   const SafetyLimits& limits, const InspectionPlan& plan);

}  // namespace corvane::core
