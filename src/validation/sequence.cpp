/*
 * Prepares a PDF for validation and then runs the inspectors in a fixed order. Preparation checks
 * the input size, builds the raw scan index, loads the document with that index and optionally
 * installs the caller's decode budget. It then enforces the object limit, resolves the catalog and
 * page tree unless the content is encrypted, and builds the normalized document.
 * ValidationPreparation bundles all four results. into_inspections_staged reads that bundle plus a
 * syntax summary from with_syntax and fills one InspectionSummary field per stage. After each
 * stage a callback may end the run early. into_inspections runs the syntax pass first and then
 * every stage.
 */
#include "validation/sequence.hpp"

#include "core/error.hpp"
#include "model/api.hpp"

namespace corvane::validation {

ValidationPreparation prepare_for_validation_with_font_summary(
    std::string_view bytes, const core::SafetyLimits& limits, bool include_font_summary,
    std::shared_ptr<core::DecodeBudget> decode_budget) {
  // Checked before any scanning, so oversized input is rejected without reading it. A size equal
  // to the limit passes.
  if (bytes.size() > limits.max_input_size) {
    throw core::PdfError(core::pdf_errors::InputTooLarge{bytes.size(), limits.max_input_size});
  }
  // load_document consumes this index, and the preparation keeps it for the later syntax and
  // stream-safety passes.
  syntax::RawScanIndex raw_scan = syntax::scan_raw_index(bytes, limits);
  pdf::ParsedDocument document = model::load_document(bytes, limits, raw_scan);
  // Loading reads its object streams outside the budget, so the document can take up
  // the caller's before its first decode.
  if (decode_budget) document.decode_budget = std::move(decode_budget);
  model::enforce_object_limit(document, limits);

  std::optional<std::vector<model::PageEntry>> pages;
  // pages stays nullopt when encryption leaves the content unavailable. When the content is
  // readable but no catalog resolves, pages becomes an empty vector, so page-based steps run over
  // zero pages.
  if (!model::encryption_status(document).content_unavailable) {
    const std::optional<model::Catalog> catalog = model::resolve_catalog(document, limits);
    pages = catalog ? model::collect_pages(document, *catalog->dictionary, limits)
                    : std::vector<model::PageEntry>{};
  }
  // normalize receives a null page pointer for encrypted content and the collected list otherwise.
  model::PdfDocument normalized = model::PdfDocument::normalize(
      document, limits, pages ? &*pages : nullptr, include_font_summary);
  return ValidationPreparation{std::move(document), std::move(pages), std::move(normalized),
                               std::move(raw_scan)};
}

ValidationPreparation prepare_for_validation(std::string_view bytes,
                                             const core::SafetyLimits& limits) {
  // The default path includes the font summary and leaves decode_budget null, so the document
  // keeps the budget loading gave it.
  return prepare_for_validation_with_font_summary(bytes, limits, true);
}

ValidationPreparation prepare_for_validation_without_font_summary(
    std::string_view bytes, const core::SafetyLimits& limits,
    std::shared_ptr<core::DecodeBudget> decode_budget) {
  // Skips the font counts and forwards the caller's budget, which lets a nested run share it.
  return prepare_for_validation_with_font_summary(bytes, limits, false, std::move(decode_budget));
}

void check_content_limits(const ValidationPreparation& preparation,
                          const core::SafetyLimits& limits) {
  // With pages nullopt (encrypted content) nothing is decoded and nothing is thrown.
  if (preparation.pages)
    content::check_content_limits(preparation.document, *preparation.pages, limits);
}

syntax::SyntaxSummary with_syntax(const ValidationPreparation& preparation, std::string_view bytes,
                                  const core::SafetyLimits& limits) {
  // Reuses the raw scan index from preparation, so the bytes passed here must be the same ones
  // that were prepared.
  return syntax::inspect(preparation.raw_scan, preparation.document, bytes, limits);
}

InspectionSummary into_inspections_staged(const ValidationPreparation& preparation,
                                          std::string_view bytes, const core::SafetyLimits& limits,
                                          const syntax::SyntaxSummary& syntax,
                                          const InspectionPlan& plan, const StageCallback& callback,
                                          const structure::EmbeddedRuns& embedded_runs) {
  using enum InspectionStage;
  InspectionSummary summary;
  // Copied before the encryption check, so even a summary that returns early carries the header
  // facts.
  summary.header = syntax.header;
  const model::PdfDocument& document = preparation.normalized;
  // When content stays encrypted, every later field keeps its default and the callback is never
  // called, not even with Complete.
  if (document.encrypted_content_unavailable) return summary;
  // The callback sees the summary filled so far and the normalized document. Returning true
  // returns the summary with later fields untouched.
  const auto stop_after = [&](InspectionStage stage) { return callback(stage, summary, document); };
  const std::vector<model::PageEntry> no_pages;
  // The local no_pages lives until the function returns, so the reference to it stays valid across
  // every inspector.
  const std::vector<model::PageEntry>& pages = preparation.pages ? *preparation.pages : no_pages;

  // Inspectors run in this order; each one stores its summary before its stage is
  // announced.
  summary.document_features = structure::inspect_document_features(
      preparation.document, pages, limits, plan.document_features, embedded_runs);
  // Taken from the syntax pass and reported as part of the DocumentFeatures stage.
  summary.object_limits = syntax.object_limits;
  if (stop_after(DocumentFeatures)) return summary;
  {
    // Decoded content lives until every inspector that reads content streams has run.
    content::DecodedStreamCache cache;
    structure::MarkedContentProcessor marked_content(preparation.document, limits,
                                                     plan.pdfua_content);
    colour::ColourUseProcessor colour_use;
    graphics::GraphicsUseProcessor graphics_use;
    fonts::FontUseProcessor font_use(preparation.document, limits);
    content::ContentProcessor* const processors[] = {&marked_content, &colour_use, &graphics_use,
                                                     &font_use};
    // The processors see each page's content in one shared pass. The tagged-text language comes
    // from document features, which is why that stage must run first. Each take() after execution
    // moves a processor's result into the summary.
    summary.content = content::execute_content(
        preparation.document, pages, cache,
        summary.document_features.structure_tree.tagged_text_language, limits, processors);
    summary.marked_content = marked_content.take();
    summary.colour_use = colour_use.take();
    summary.graphics_use = graphics_use.take();
    summary.shown_fonts = font_use.take();
  }
  if (stop_after(Content)) return summary;
  const content::ContentExecutionSummary& content = summary.content;
  const structure::DocumentFeatureSummary& features = summary.document_features;
  // Needs colour_use from the content pass, so it cannot run before the Content stage.
  summary.icc_based = colour::inspect(preparation.document, summary.colour_use, limits);
  if (stop_after(IccBased)) return summary;
  // The plan's need for XObjects is adjusted by whether content used any XObject. should_run turns
  // that into the flag the inspector takes.
  const InspectionNeed xobjects =
      InspectionPlan::after_fact(plan.xobjects, !summary.graphics_use.xobjects.empty());
  summary.xobjects =
      graphics::inspect(preparation.document, summary.graphics_use, limits, should_run(xobjects));
  if (stop_after(XObjects)) return summary;
  // Runs with no plan flag on every path that reaches it.
  summary.graphics = graphics::inspect(preparation.document, summary.graphics_use, pages, limits);
  if (stop_after(Graphics)) return summary;
  // The need is adjusted by whether the catalog has action candidates or the content saw page or
  // annotation actions.
  summary.actions =
      interactive::inspect_actions(preparation.document, pages, limits,
                                   should_run(InspectionPlan::after_fact(
                                       plan.actions, features.catalog_has_action_candidates ||
                                                         content.has_page_or_annotation_actions)));
  if (stop_after(Actions)) return summary;
  summary.forms = interactive::inspect_forms(
      preparation.document, pages, limits,
      should_run(InspectionPlan::after_fact(
          plan.forms, features.catalog_has_acro_form || content.has_widget_annotations)));
  if (stop_after(Forms)) return summary;
  summary.annotations = interactive::inspect_annotations(
      preparation.document, pages, features.catalog_contains_lang, limits,
      should_run(InspectionPlan::after_fact(plan.annotations, content.has_annotations)));
  if (stop_after(Annotations)) return summary;
  // Reads the raw scan, the syntax summary and the raw bytes, not the normalized document.
  summary.stream_safety = syntax::stream_safety::inspect(preparation.document, preparation.raw_scan,
                                                         syntax, bytes, limits);
  if (stop_after(StreamSafety)) return summary;
  // Runs in full only when the plan marks the unicode names as Required. It is not adjusted by any
  // fact found earlier.
  summary.unicode_names = fonts::inspect_unicode_names(
      preparation.document, pages, limits, plan.unicode_names == InspectionNeed::Required);
  if (stop_after(UnicodeNames)) return summary;
  // Without a font in use the font inspection reduces to the document-wide CMap scan.
  const InspectionNeed font_details =
      InspectionPlan::after_fact(plan.font_details, !summary.shown_fonts.empty());
  summary.font_embedding =
      fonts::inspect(preparation.document, summary.shown_fonts, limits, should_run(font_details));
  // The callback's answer at Complete is ignored, since the summary is returned either way.
  stop_after(Complete);
  return summary;
}

InspectionSummary into_inspections(const ValidationPreparation& preparation, std::string_view bytes,
                                   const core::SafetyLimits& limits, const InspectionPlan& plan,
                                   const structure::EmbeddedRuns& embedded_runs) {
  // This local outlives the staged call, which only holds a reference to it.
  const syntax::SyntaxSummary syntax = with_syntax(preparation, bytes, limits);
  // The callback always answers false, so every stage runs.
  return into_inspections_staged(
      preparation, bytes, limits, syntax, plan,
      [](InspectionStage, const InspectionSummary&, const model::PdfDocument&) { return false; },
      embedded_runs);
}

}  // namespace corvane::validation
