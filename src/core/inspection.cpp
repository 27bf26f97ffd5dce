#include "core/inspection.hpp"

#include "core/error.hpp"
#include "model/object_limits.hpp"

namespace corvane::core {
namespace {

// The characters after "%PDF-" on the header line.
std::string header_version(std::string_view bytes) {
  const std::size_t header = bytes.find("%PDF-");
  if (header == std::string_view::npos) return {};
  const std::size_t start = header + 5;
  const std::size_t end = bytes.find_first_of("\r\n", start);
  return std::string(bytes.substr(start, end == std::string_view::npos ? end : end - start));
}

}  // namespace

ValidationPreparation prepare_for_validation(std::string_view bytes, const SafetyLimits& limits) {
  if (bytes.size() > limits.max_input_size) {
    throw PdfError(pdf_errors::InputTooLarge{bytes.size(), limits.max_input_size});
  }
  ValidationPreparation preparation;
  preparation.bytes = bytes;
  preparation.raw_scan = syntax::scan_raw_index(bytes, limits);
  model::enforce_raw_object_limit(preparation.raw_scan, limits);
  preparation.document.version = header_version(bytes);
  return preparation;
}

syntax::SyntaxSummary with_syntax(const ValidationPreparation& preparation, const SafetyLimits&) {
  syntax::SyntaxSummary summary;
  summary.header = syntax::inspect_header(preparation.bytes, preparation.raw_scan.revisions);
  return summary;
}

InspectionSummary into_inspections_staged(const ValidationPreparation& preparation,
                                          const syntax::SyntaxSummary& syntax,
                                          const InspectionPlan& plan, const StageCallback& callback) {
  (void)plan;  // read by the inspectors as they join the sequence
  InspectionSummary summary;
  summary.header = syntax.header;
  const model::PdfDocument& document = preparation.document;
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

InspectionSummary into_inspections(const ValidationPreparation& preparation,
                                   const SafetyLimits& limits, const InspectionPlan& plan) {
  const syntax::SyntaxSummary syntax = with_syntax(preparation, limits);
  return into_inspections_staged(preparation, syntax, plan,
                                 [](InspectionStage, const InspectionSummary&, const model::PdfDocument&) {
                                   return false;
                                 });
}

}  // namespace corvane::core
