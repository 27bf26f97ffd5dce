#include "core/inspection.hpp"

#include "core/error.hpp"
#include "model/loading.hpp"

namespace corvane::core {

ValidationPreparation prepare_for_validation_with_font_summary(std::string_view bytes,
                                                               const SafetyLimits& limits,
                                                               bool include_font_summary) {
  if (bytes.size() > limits.max_input_size) {
    throw PdfError(pdf_errors::InputTooLarge{bytes.size(), limits.max_input_size});
  }
  syntax::RawScanIndex raw_scan = syntax::scan_raw_index(bytes, limits);
  pdf::ParsedDocument document = model::load_document(bytes, limits, raw_scan);
  model::enforce_object_limit(document, limits);

  std::optional<std::vector<model::PageEntry>> pages;
  if (!model::encryption_status(document).content_unavailable) {
    const std::optional<model::Catalog> catalog = model::resolve_catalog(document, limits);
    pages = catalog ? model::collect_pages(document, *catalog->dictionary, limits)
                    : std::vector<model::PageEntry>{};
  }
  model::PdfDocument normalized = model::PdfDocument::normalize(
      document, limits, pages ? &*pages : nullptr, include_font_summary);
  return ValidationPreparation{std::move(document), std::move(pages), std::move(normalized),
                               std::move(raw_scan)};
}

ValidationPreparation prepare_for_validation(std::string_view bytes, const SafetyLimits& limits) {
  return prepare_for_validation_with_font_summary(bytes, limits, true);
}

ValidationPreparation prepare_for_validation_without_font_summary(std::string_view bytes,
                                                                  const SafetyLimits& limits) {
  return prepare_for_validation_with_font_summary(bytes, limits, false);
}

syntax::SyntaxSummary with_syntax(const ValidationPreparation& preparation, std::string_view bytes,
                                  const SafetyLimits&) {
  syntax::SyntaxSummary summary;
  summary.header = syntax::inspect_header(bytes, preparation.raw_scan.revisions);
  return summary;
}

InspectionSummary into_inspections_staged(const ValidationPreparation& preparation,
                                          const syntax::SyntaxSummary& syntax,
                                          const InspectionPlan& plan, const StageCallback& callback) {
  (void)plan;  // read by the inspectors as they join the sequence
  InspectionSummary summary;
  summary.header = syntax.header;
  const model::PdfDocument& document = preparation.normalized;
  if (document.encrypted_content_unavailable) return summary;

  // The stages in the order the inspectors run: document features, content execution
  // (after which the plan learns what the pages use), colour, XObjects, graphics,
  // actions, forms, annotations, stream safety, Unicode names and fonts. Actions and
  // forms run before annotations although the catalogue evaluates them after.
  using enum InspectionStage;
  for (const InspectionStage stage : {DocumentFeatures, Content, IccBased, XObjects, Graphics, Actions,
                                      Forms, Annotations, DocumentFeaturesComplete, StreamSafety,
                                      UnicodeNames, Complete}) {
    if (callback(stage, summary, document)) break;
  }
  return summary;
}

InspectionSummary into_inspections(const ValidationPreparation& preparation, std::string_view bytes,
                                   const SafetyLimits& limits, const InspectionPlan& plan) {
  const syntax::SyntaxSummary syntax = with_syntax(preparation, bytes, limits);
  return into_inspections_staged(preparation, syntax, plan,
                                 [](InspectionStage, const InspectionSummary&, const model::PdfDocument&) {
                                   return false;
                                 });
}

}  // namespace corvane::core
