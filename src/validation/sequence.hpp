#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "colour/api.hpp"
#include "content/api.hpp"
#include "core/limits.hpp"
#include "fonts/api.hpp"
#include "graphics/api.hpp"
#include "interactive/api.hpp"
#include "model/api.hpp"
#include "pdf/document.hpp"
#include "structure/api.hpp"
#include "syntax/api.hpp"
#include "validation/plan.hpp"
#include "validation/stage.hpp"

namespace corvane::validation {

// Everything the inspectors read besides the input bytes.
struct ValidationPreparation {
  pdf::ParsedDocument document;
  // The page tree in document order; none when the content stayed encrypted, empty when
  // no catalog resolved.
  std::optional<std::vector<model::PageEntry>> pages;
  model::PdfDocument normalized;
  syntax::RawScanIndex raw_scan;
};

// The facts of every inspector, one field each; the catalogue reads only these. Every
// field starts empty, so a sequence stopped early leaves later inspectors' fields clean.
struct InspectionSummary {
  syntax::HeaderSummary header;
  structure::DocumentFeatureSummary document_features;
  colour::IccBasedSummary icc_based;
  graphics::XObjectSummary xobjects;
  graphics::GraphicsSummary graphics;
  syntax::ObjectLimitsSummary object_limits;
  content::ContentExecutionSummary content;
  structure::MarkedContentRecords marked_content;
  colour::ColourUse colour_use;
  graphics::GraphicsUse graphics_use;
  std::vector<fonts::ShownFont> shown_fonts;
  interactive::ActionSummary actions;
  syntax::StreamSafetySummary stream_safety;
  fonts::UnicodeNameSummary unicode_names;
  fonts::FontEmbeddingSummary font_embedding;
  interactive::AnnotationSummary annotations;
  interactive::FormSummary forms;
};

// Called after each stage with what is known so far; returning true stops the sequence.
using StageCallback =
    std::function<bool(InspectionStage, const InspectionSummary&, const model::PdfDocument&)>;

// Size check, raw scan, loading, catalog and pages, then the normalized summary with
// or without the font counts. The document decodes within `decode_budget` when one is
// given (a nested run's share of the validation that embeds it), else within a fresh one
// of max_total_decoded_content_size.
ValidationPreparation prepare_for_validation_with_font_summary(
    std::string_view bytes, const core::SafetyLimits& limits, bool include_font_summary,
    std::shared_ptr<core::DecodeBudget> decode_budget = nullptr);
ValidationPreparation prepare_for_validation(std::string_view bytes,
                                             const core::SafetyLimits& limits);
ValidationPreparation prepare_for_validation_without_font_summary(
    std::string_view bytes, const core::SafetyLimits& limits,
    std::shared_ptr<core::DecodeBudget> decode_budget = nullptr);

// Decodes every page's content for its limits alone, as a full run would before judging
// it. Throws PdfError: the content decode limits, ReferenceDepth, UnexpectedObject.
void check_content_limits(const ValidationPreparation& preparation,
                          const core::SafetyLimits& limits);

// The syntax pass over the raw bytes and the loaded document.
syntax::SyntaxSummary with_syntax(const ValidationPreparation& preparation, std::string_view bytes,
                                  const core::SafetyLimits& limits);

// The inspectors in their fixed order, calling `callback` after every stage; embedded
// files are judged through `embedded_runs`.
InspectionSummary into_inspections_staged(const ValidationPreparation& preparation,
                                          std::string_view bytes, const core::SafetyLimits& limits,
                                          const syntax::SyntaxSummary& syntax,
                                          const InspectionPlan& plan, const StageCallback& callback,
                                          const structure::EmbeddedRuns& embedded_runs);

// The syntax pass, then every inspector.
InspectionSummary into_inspections(const ValidationPreparation& preparation, std::string_view bytes,
                                   const core::SafetyLimits& limits, const InspectionPlan& plan,
                                   const structure::EmbeddedRuns& embedded_runs);

}  // namespace corvane::validation
