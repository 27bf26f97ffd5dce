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

InspectionSummary into_inspections(const ValidationPreparation& preparation, std::string_view bytes) {
  InspectionSummary summary;
  summary.syntax.header = syntax::inspect_header(bytes, preparation.raw_scan.revisions);
  return summary;
}

}  // namespace corvane::core
