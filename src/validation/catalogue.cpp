/*
 * Turns the document model and the inspection summaries into rule failures for one validation
 * profile. Each rule function below hands the relevant facts to an area's validator and returns
 * whether evaluation may go on. Two fixed tables, one for the PDF/A profiles and one for PDF/UA,
 * list those rules in reporting order, each tagged with the inspection stage whose facts it reads.
 * evaluate walks a table, skips rules whose stage is not yet known, and stops early when a rule
 * returns false or, in Lazy mode, once any failure is recorded. collect_validation_failures picks
 * the table by profile, and preflight_failure reuses it with an empty inspection summary to name
 * the first failing rule.
 */
#include "validation/catalogue.hpp"

#include <initializer_list>
#include <span>
#include <string>
#include <vector>

#include "colour/api.hpp"
#include "content/api.hpp"
#include "fonts/api.hpp"
#include "graphics/api.hpp"
#include "interactive/api.hpp"
#include "metadata/api.hpp"
#include "structure/api.hpp"
#include "syntax/api.hpp"
#include "validation/rule_rows.hpp"
#include "validation/validation.hpp"

namespace corvane::validation {
namespace {

// Holds references only, so it must not outlive the document and summary;
// collect_validation_failures builds it and uses it within a single call.
struct CatalogueInput {
  const model::PdfDocument& document;
  const InspectionSummary& inspections;
  core::ValidationProfile profile;

  const syntax::HeaderSummary& header() const { return inspections.header; }
};

// One step of an evaluation order: a rule or a block of rules (returning false ends the
// evaluation) and the inspection stage after which every fact it reads is known. A staged
// evaluation runs the steps whose facts are known and leaves the others for later.
struct Block {
  // Every rule in the PDF/UA table returns true. Only encryption_rule, in the PDF/A table, can
  // return false.
  bool (*evaluate)(const CatalogueInput&, core::ValidationFailures&);
  // evaluate compares this with `>` against the known stage, so the declaration order of
  // InspectionStage's enumerators decides which rules may run.
  InspectionStage needs;
};

// Counts an ID that is present but empty as missing. Only the non-PDF/A-1 branch of the trailer ID
// rule uses this stricter test.
bool is_absent_or_empty(const std::optional<std::string>& id) { return !id || id->empty(); }

// -- General rules of the PDF/A profiles --------------------------------------------

bool encryption_rule(const CatalogueInput& input, core::ValidationFailures& failures) {
  // An unencrypted document passes this rule and evaluation continues.
  if (!input.document.encrypted) return true;
  failures.report(rows::ENCRYPTION, "PDF/A-1b does not permit encryption");
  // Without the decrypted content nothing else can be judged.
  return !input.document.encrypted_content_unavailable;
}

// validate_header is also public, so the same header checks serve outside the tables.
bool header_rules(const CatalogueInput& input, core::ValidationFailures& failures) {
  validate_header(input.profile, input.header(), failures);
  return true;
}

bool trailer_id_rule(const CatalogueInput& input, core::ValidationFailures& failures) {
  const syntax::HeaderSummary& header = input.header();
  bool missing = false;
  // For PDF/A-1, presence is enough: a non-linearized file passes if either the last trailer or
  // the document's trailer has an ID, even an empty one. For the other PDF/A profiles, the one
  // applicable trailer's ID must be non-empty. Example: a non-linearized PDF/A-2 file whose last
  // trailer has ID "" is reported as missing.
  if (core::PDFA_1.contains(input.profile)) {
    missing = header.is_linearized ? !header.has_first_linearized_trailer_id
                                   : !header.last_trailer_id && !input.document.trailer_id;
  } else {
    missing = header.is_linearized ? is_absent_or_empty(header.first_linearized_trailer_id)
                                   : is_absent_or_empty(header.last_trailer_id);
  }
  if (missing) {
    failures.report(rows::TRAILER_ID,
                    "the applicable document trailer does not contain an ID entry");
  }
  return true;
}

bool linearized_trailer_id_rule(const CatalogueInput& input, core::ValidationFailures& failures) {
  const syntax::HeaderSummary& header = input.header();
  // Applies only to linearized PDF/A-1 documents whose last trailer has an ID; a missing last ID
  // is left to the previous rule.
  if (!core::PDFA_1.contains(input.profile) || !header.is_linearized || !header.last_trailer_id)
    return true;
  // std::optional equality compares the values when both are engaged, so an absent first-page ID
  // against a present last ID counts as differing and is reported.
  if (header.first_linearized_trailer_id != header.last_trailer_id) {
    failures.report(rows::LINEARIZED_TRAILER_ID,
                    "the first-page and last trailer ID values differ in a linearized PDF");
  }
  return true;
}

// A missing catalog does not stop evaluation, so later rules still run on whatever the model
// holds.
bool catalog_rule(const CatalogueInput& input, core::ValidationFailures& failures) {
  if (!input.document.catalog_present) {
    // The catalog reference is attached so the failure can name the object the trailer pointed at.
    failures.report(rows::CATALOG, "document trailer does not resolve to a Catalog dictionary",
                    input.document.catalog_reference);
  }
  return true;
}

// -- General rules of PDF/UA-1 -------------------------------------------------------

bool ua_header_rule(const CatalogueInput& input, core::ValidationFailures& failures) {
  // Reads the PDF/A-2/3 header flag for PDF/UA; no other header flag is consulted here.
  if (!input.header().has_valid_pdfa23_header) {
    failures.report(rows::UA_HEADER, "the file header must match %PDF-1.n with n between 0 and 7");
  }
  return true;
}

bool ua_encryption_permissions_rule(const CatalogueInput& input,
                                    core::ValidationFailures& failures) {
  // 512 is 2 to the power 9, which is bit 10 when bit 1 is the lowest.
  constexpr std::uint64_t ACCESSIBILITY_EXTRACTION_BIT = 512;  // bit 10
  const model::PdfDocument& document = input.document;
  if (!document.encrypted) return true;
  const auto& permissions = document.encryption_permissions;
  // An absent /P entry fails the same way as one with the bit clear. Unencrypted documents were
  // already let through above.
  if (!permissions || (*permissions & ACCESSIBILITY_EXTRACTION_BIT) == 0) {
    failures.report(rows::UA_ENCRYPTION_P,
                    "an encrypted document must contain an encryption-dictionary /P entry "
                    "with bit 10 set",
                    document.encryption_dictionary_object);
  }
  return true;
}

// -- Metadata rules -------------------------------------------------------------------

metadata::XmpRuleFacts xmp_rule_facts(const CatalogueInput& input) {
  // Built afresh on each call; the xmp pointer refers into the document's optional, so the facts
  // are only valid while the document lives.
  const model::PdfDocument& document = input.document;
  metadata::XmpRuleFacts facts;
  facts.metadata_stream_valid = document.catalog_metadata.is_valid();
  facts.metadata_stream_has_filter = document.catalog_metadata.has_filter;
  facts.xmp_object = document.xmp_object;
  facts.xmp = document.xmp ? &*document.xmp : nullptr;
  facts.xmp_parse_error = document.xmp_parse_error;
  facts.catalog_contains_lang = input.inspections.document_features.catalog_contains_lang;
  return facts;
}

bool pdfa_metadata_rules(const CatalogueInput& input, core::ValidationFailures& failures) {
  // The three validators run in this order, which fixes the order of their failures and, in Lazy
  // mode, which one is reported first.
  const metadata::XmpRuleFacts facts = xmp_rule_facts(input);
  metadata::validate_pdfa_metadata_stream(input.profile, facts, failures);
  metadata::validate_pdfa_xmp_schemas(input.profile, facts, failures);
  metadata::validate_pdfa_identification(input.profile, facts, failures);
  return true;
}

bool info_consistency_rules(const CatalogueInput& input, core::ValidationFailures& failures) {
  // Info-dictionary consistency with XMP is checked only for PDF/A-1 profiles.
  if (!core::PDFA_1.contains(input.profile)) return true;
  const model::PdfDocument& document = input.document;
  metadata::validate_info_consistency(document.info.values, document.info_object,
                                      document.xmp ? &*document.xmp : nullptr, failures);
  return true;
}

bool pdfua_identification_rules(const CatalogueInput& input, core::ValidationFailures& failures) {
  metadata::validate_pdfua_identification(xmp_rule_facts(input), failures);
  return true;
}

bool pdfua_metadata_rules(const CatalogueInput& input, core::ValidationFailures& failures) {
  metadata::validate_pdfua_metadata(xmp_rule_facts(input), failures);
  return true;
}

// -- Colour ---------------------------------------------------------------------------

bool output_intent_rules(const CatalogueInput& input, core::ValidationFailures& failures) {
  colour::validate_output_intents(input.profile, input.document, failures);
  return true;
}

bool color_space_rules(const CatalogueInput& input, core::ValidationFailures& failures) {
  // Reads only the ICC-based inspection, which is why its table entry needs the IccBased stage.
  colour::validate_color_space_definitions(input.profile, input.inspections.icc_based, failures);
  return true;
}

bool device_colour_rules(const CatalogueInput& input, core::ValidationFailures& failures) {
  // The device colour checks are judged against the output colour space derived from the
  // document's output intent entries.
  colour::validate_device_color_spaces(
      colour::pdfa_output_color_space(input.document.output_intents_summary.entries),
      input.inspections.icc_based, failures);
  return true;
}

// -- Graphics state and XObjects ---------------------------------------------------

bool xobject_rules(const CatalogueInput& input, core::ValidationFailures& failures) {
  // Reads the XObject inspection, so its table entry waits for the XObjects stage.
  graphics::validate_xobjects(input.profile, input.inspections.xobjects, failures);
  return true;
}

bool graphics_rules(const CatalogueInput& input, core::ValidationFailures& failures) {
  graphics::validate_graphics(
      input.profile, input.inspections.graphics, input.inspections.graphics_use,
      colour::pdfa_output_color_space(input.document.output_intents_summary.entries), failures);
  return true;
}

// -- Logical structure and document features ----------------------------------------

bool level_a_tagged_document_rule(const CatalogueInput& input, core::ValidationFailures& failures) {
  // Only level A profiles require a tagged document. PDF/UA runs the same mark-info check under
  // its own row in ua_document_rules.
  if (core::LEVEL_A.contains(input.profile)) {
    structure::validate_mark_info(input.inspections.document_features, failures,
                                  structure::rows::TAGGED_DOCUMENT);
  }
  return true;
}

bool document_feature_rules(const CatalogueInput& input, core::ValidationFailures& failures) {
  // The action inspection's file specifications without /F or /UF follow the document's.
  structure::validate_document_features(input.profile, input.inspections.document_features,
                                        input.inspections.actions.file_specs_missing_f_or_uf,
                                        failures);
  // Reads the actions inspection, so its table entry needs the Actions stage although the rule
  // sits among the document features.
  return true;
}

bool ua_document_rules(const CatalogueInput& input, core::ValidationFailures& failures) {
  const structure::DocumentFeatureSummary& features = input.inspections.document_features;
  // Viewer preferences, mark info and suspects are checked in this order, and failures are
  // reported in the same order.
  structure::validate_viewer_preferences(features, failures);
  structure::validate_mark_info(features, failures, structure::rows::UA_TAGGED_DOCUMENT);
  structure::validate_suspects(features, failures);
  return true;
}

bool ua_optional_content_and_file_specification_rules(const CatalogueInput& input,
                                                      core::ValidationFailures& failures) {
  // PDF/UA counts file specifications whose /F or /UF is missing or empty, a wider set than the
  // PDF/A rule uses.
  structure::validate_optional_content_and_file_specs_pdfua(
      input.inspections.document_features,
      input.inspections.actions.file_specs_missing_or_empty_f_or_uf, failures);
  return true;
}

bool level_a_structure_rules(const CatalogueInput& input, core::ValidationFailures& failures) {
  if (core::LEVEL_A.contains(input.profile)) {
    // The structure tree is checked only for level A profiles.
    structure::validate_structure_tree_pdfa(input.inspections.document_features, failures);
  }
  return true;
}

bool ua_structure_tree_rules(const CatalogueInput& input, core::ValidationFailures& failures) {
  structure::validate_structure_tree_pdfua(input.inspections.document_features, failures);
  return true;
}

bool ua_structure_element_rules(const CatalogueInput& input, core::ValidationFailures& failures) {
  structure::validate_structure_elements_pdfua(input.inspections.document_features, failures);
  return true;
}

bool ua_alternative_text_and_note_rules(const CatalogueInput& input,
                                        core::ValidationFailures& failures) {
  structure::validate_alternative_text_and_notes_pdfua(input.inspections.document_features,
                                                       failures);
  return true;
}

bool ua_heading_rules(const CatalogueInput& input, core::ValidationFailures& failures) {
  structure::validate_headings_pdfua(input.inspections.document_features, failures);
  return true;
}

bool ua_structure_text_language_rules(const CatalogueInput& input,
                                      core::ValidationFailures& failures) {
  structure::validate_structure_text_language_pdfua(input.inspections.document_features, failures);
  return true;
}

// -- Actions and file specifications ------------------------------------------------

bool action_rules(const CatalogueInput& input, core::ValidationFailures& failures) {
  interactive::validate_actions(input.profile, input.inspections.actions, failures);
  return true;
}

bool embedded_file_specification_rule(const CatalogueInput& input,
                                      core::ValidationFailures& failures) {
  // Embedded files found in the document features and those found through actions are passed
  // together.
  interactive::validate_pdf_specifications(
      input.profile, input.inspections.document_features.file_specs_with_embedded_files,
      input.inspections.actions.file_specs_with_embedded_files, failures);
  return true;
}

bool ua_outline_language_rule(const CatalogueInput& input, core::ValidationFailures& failures) {
  // Whether the catalog declares a language is passed in so the outline check can judge outline
  // text against it.
  interactive::validate_outline_language_pdfua(
      input.inspections.document_features.catalog_contains_lang, input.inspections.actions,
      failures);
  return true;
}

bool ua_media_clip_rules(const CatalogueInput& input, core::ValidationFailures& failures) {
  interactive::validate_media_clips_pdfua(input.inspections.actions, failures);
  return true;
}

// -- Implementation limits and stream safety ----------------------------------------

bool object_limit_rules(const CatalogueInput& input, core::ValidationFailures& failures) {
  // Content-stream limits are judged together with the object limits, which is why this rule needs
  // the Content stage.
  syntax::validate_object_limits(input.profile, input.inspections.object_limits,
                                 input.inspections.content.limits, failures);
  return true;
}

bool stream_safety_rules(const CatalogueInput& input, core::ValidationFailures& failures) {
  syntax::validate_stream_safety(input.profile, input.inspections.stream_safety,
                                 input.inspections.content.limits, failures);
  return true;
}

// -- Content --------------------------------------------------------------------------

bool pdfa_language_rule(const CatalogueInput& input, core::ValidationFailures& failures) {
  // The document's own /Lang findings are reported first, under the same id.
  structure::validate_pdfa_document_language(input.profile, input.inspections.document_features,
                                             failures);
  // Needs the marked-content inspection, so the table runs this rule at the Content stage.
  structure::validate_pdfa_content_language(input.profile, input.inspections.marked_content,
                                            failures);
  return true;
}

bool ua_content_tagging_rules(const CatalogueInput& input, core::ValidationFailures& failures) {
  structure::validate_content_tagging(input.inspections.marked_content, failures);
  return true;
}

bool ua_language_tag_rule(const CatalogueInput& input, core::ValidationFailures& failures) {
  // Only the document-level language failures recorded under PDF/UA-1 are passed on, with the
  // marked-content findings.
  structure::validate_pdfua_language_tags(
      input.inspections.document_features.language_failures.under(core::ValidationProfile::PdfUa1),
      input.inspections.marked_content, failures);
  return true;
}

bool ua_text_language_rules(const CatalogueInput& input, core::ValidationFailures& failures) {
  // Text without a language of its own is in the catalog's language when it has one.
  if (input.inspections.document_features.catalog_contains_lang) return true;
  // Runs only when the catalog has no /Lang.
  structure::validate_pdfua_text_language(input.inspections.marked_content, failures);
  return true;
}

// -- Annotations and forms ------------------------------------------------------------

bool annotation_rules(const CatalogueInput& input, core::ValidationFailures& failures) {
  // Annotation appearance colours are judged against the output colour space from the output
  // intents.
  interactive::validate_annotations(
      colour::pdfa_output_color_space(input.document.output_intents_summary.entries), input.profile,
      input.inspections.annotations, failures);
  return true;
}

bool form_rules(const CatalogueInput& input, core::ValidationFailures& failures) {
  interactive::validate_forms(input.inspections.forms, failures);
  return true;
}

bool ua_annotation_contents_language_rule(const CatalogueInput& input,
                                          core::ValidationFailures& failures) {
  interactive::validate_annotation_contents_language(input.inspections.annotations, failures);
  return true;
}

bool ua_field_tooltip_language_rule(const CatalogueInput& input,
                                    core::ValidationFailures& failures) {
  interactive::validate_field_tooltip_language(input.inspections.forms, failures);
  return true;
}

bool ua_dynamic_xfa_rule(const CatalogueInput& input, core::ValidationFailures& failures) {
  interactive::validate_dynamic_xfa(input.inspections.forms, failures);
  return true;
}

bool ua_annotation_rules(const CatalogueInput& input, core::ValidationFailures& failures) {
  interactive::validate_annotations_pdfua(input.inspections.annotations, failures);
  return true;
}

bool ua_form_rules(const CatalogueInput& input, core::ValidationFailures& failures) {
  // The form XObject reference from the XObject inspection is passed so form checks can relate
  // fields to it.
  interactive::validate_forms_pdfua(input.inspections.forms,
                                    input.inspections.xobjects.form_reference, failures);
  return true;
}

// -- Fonts ----------------------------------------------------------------------------

bool font_dictionary_rules(const CatalogueInput& input, core::ValidationFailures& failures) {
  const fonts::FontEmbeddingSummary& summary = input.inspections.font_embedding;
  // The font dictionary check, the graphics state nesting check and the per-family font findings
  // run in this order.
  fonts::validate_font_dictionaries(input.profile, summary, failures);
  // The nesting limit has its place among the font rules, so that a quick answer names
  // the same first failure as it always has.
  graphics::validate_graphics_state_nesting(input.inspections.graphics_use, failures);
  fonts::validate_font_findings_by_family(input.profile, summary, failures);
  return true;
}

bool unicode_name_rule(const CatalogueInput& input, core::ValidationFailures& failures) {
  // Unicode name checks apply to PDF/A-2 and PDF/A-3 only. They also cover structure types flagged
  // as invalid Unicode in the structure tree inspection.
  if (core::PDFA_2_3.contains(input.profile)) {
    fonts::validate_unicode_names(
        input.inspections.unicode_names,
        input.inspections.document_features.structure_tree.invalid_unicode_structure_types,
        failures);
  }
  return true;
}

bool unicode_mapping_rules(const CatalogueInput& input, core::ValidationFailures& failures) {
  fonts::validate_unicode_mappings(input.profile, input.inspections.font_embedding, failures);
  return true;
}

bool font_embedding_rule(const CatalogueInput& input, core::ValidationFailures& failures) {
  // Only the embedding failures already collected by the font inspection are passed.
  fonts::validate_font_embedding(input.inspections.font_embedding.failures, failures);
  return true;
}

bool pdfua_font_rules(const CatalogueInput& input, core::ValidationFailures& failures) {
  fonts::validate_pdfua_fonts(input.inspections.font_embedding, failures);
  return true;
}

// -- Evaluation orders ---------------------------------------------------------------

using enum InspectionStage;

// Order is reporting order, and in Lazy mode it decides the single block whose failures are
// returned. Stages are not monotonic along the table: for example, output_intent_rules (Document)
// follows pdfa_language_rule (Content). A run with known = Document therefore still evaluates
// every Document rule, wherever it sits. encryption_rule comes first so that its false return
// halts everything else.
const Block PDFA_ORDER[] = {
    {encryption_rule, Document},
    {header_rules, Document},
    {trailer_id_rule, Document},
    {linearized_trailer_id_rule, Document},
    {catalog_rule, Document},
    {pdfa_metadata_rules, Document},
    {info_consistency_rules, Document},
    {level_a_tagged_document_rule, DocumentFeatures},
    {level_a_structure_rules, DocumentFeatures},
    {pdfa_language_rule, Content},
    {output_intent_rules, Document},
    {color_space_rules, IccBased},
    {device_colour_rules, IccBased},
    {xobject_rules, XObjects},
    {graphics_rules, Graphics},
    {annotation_rules, Annotations},
    {action_rules, Actions},
    {form_rules, Forms},
    {document_feature_rules, Actions},
    {unicode_name_rule, UnicodeNames},
    {embedded_file_specification_rule, Actions},
    {object_limit_rules, Content},
    {stream_safety_rules, StreamSafety},
    {font_dictionary_rules, Complete},
    {unicode_mapping_rules, Complete},
    {font_embedding_rule, Complete},
};

// No rule here returns false, so only Lazy mode ends this table early.
const Block PDFUA_ORDER[] = {
    {pdfua_identification_rules, Document},
    {ua_header_rule, Document},
    {ua_encryption_permissions_rule, Document},
    {pdfua_metadata_rules, DocumentFeatures},
    {ua_document_rules, DocumentFeatures},
    {ua_structure_tree_rules, DocumentFeatures},
    {ua_structure_element_rules, DocumentFeatures},
    {ua_alternative_text_and_note_rules, DocumentFeatures},
    {ua_optional_content_and_file_specification_rules, Actions},
    {ua_heading_rules, DocumentFeatures},
    {ua_content_tagging_rules, Content},
    {ua_language_tag_rule, Content},
    {ua_outline_language_rule, Actions},
    {ua_structure_text_language_rules, DocumentFeatures},
    {ua_text_language_rules, Content},
    {ua_annotation_contents_language_rule, Annotations},
    {ua_field_tooltip_language_rule, Forms},
    {ua_dynamic_xfa_rule, Forms},
    {ua_annotation_rules, Annotations},
    {ua_form_rules, Forms},
    {ua_media_clip_rules, Actions},
    {pdfua_font_rules, Complete},
};

// The array reference lets N be deduced, so each table is walked whole without a separate length.
template <std::size_t N>
void evaluate(const Block (&order)[N], const CatalogueInput& input, core::ValidationMode mode,
              InspectionStage known, core::ValidationFailures& failures) {
  for (const Block& block : order) {
    // A rule whose stage is beyond the known one is skipped in this call, not deferred; the rules
    // after it are still evaluated.
    if (block.needs > known) continue;
    if (!block.evaluate(input, failures)) return;
    // The check comes after the whole block, so a block that reports several failures keeps them
    // all. For example, validate_header can add both the header and binary comment rows before
    // Lazy mode stops.
    if (mode == core::ValidationMode::Lazy && !failures.is_empty()) return;
  }
}

}  // namespace

// The three checks are independent, so one call can report up to three failures.
void validate_header(core::ValidationProfile profile, const syntax::HeaderSummary& header,
                     core::ValidationFailures& failures) {
  // PDF/A-1 profiles accept the general header form. Every other profile must pass the stricter
  // PDF/A-2/3 header test.
  const bool valid =
      core::PDFA_1.contains(profile) ? header.has_valid_header : header.has_valid_pdfa23_header;
  if (!valid) {
    failures.report(rows::HEADER, "the file must start with a PDF header in the form %PDF-n.m");
  }
  if (!header.has_binary_comment) {
    failures.report(rows::HEADER_BINARY_COMMENT,
                    "the PDF header must be immediately followed by a comment with four "
                    "bytes above 127");
  }
  if (header.has_post_eof_data) {
    failures.report(rows::POST_EOF_DATA, "data follows the last %%EOF marker");
  }
}

// Returns the rule id of the first failure, or none when Document-stage rules all pass.
std::optional<std::string> preflight_failure(const model::PdfDocument& document,
                                             const syntax::HeaderSummary& header,
                                             core::ValidationProfile profile) {
  // Everything but the header is default-constructed. Document-stage rules that read other
  // inspection fields, such as catalog_contains_lang in the XMP facts, see defaults.
  InspectionSummary nothing_inspected{};
  nothing_inspected.header = header;
  // Lazy mode with the Document stage runs only Document-tagged rules and stops after the first
  // block that fails.
  const core::ValidationFailures failures = collect_validation_failures(
      document, nothing_inspected, profile, core::ValidationMode::Lazy, InspectionStage::Document);
  if (failures.is_empty()) return std::nullopt;
  return failures.entries.front().rule_id;
}

// Areas are concatenated in this fixed order without removing duplicates, so a rule listed in two
// areas appears twice.
std::vector<const core::Rule*> catalogue_rules() {
  using Rows = std::span<const core::Rule* const>;
  std::vector<const core::Rule*> all;
  for (const Rows area :
       {Rows(rows::ALL), Rows(syntax::rows::ALL), Rows(metadata::rows::ALL), Rows(fonts::rows::ALL),
        Rows(colour::rows::ALL), Rows(structure::rows::ALL), Rows(graphics::rows::ALL),
        Rows(interactive::rows::ALL)}) {
    all.insert(all.end(), area.begin(), area.end());
  }
  return all;
}

core::ValidationFailures collect_validation_failures(const model::PdfDocument& document,
                                                     const InspectionSummary& inspections,
                                                     core::ValidationProfile profile,
                                                     core::ValidationMode mode,
                                                     std::optional<InspectionStage> stage) {
  // The input refers to the caller's document and summary, so it is valid only for this call.
  const CatalogueInput input{document, inspections, profile};
  core::ValidationFailures failures(profile);
  // No stage means every inspection is done, so every rule in the chosen table may run.
  const InspectionStage known = stage.value_or(InspectionStage::Complete);
  // Any profile outside the PDF/A set, not only PDF/UA-1, is evaluated with the PDF/UA table.
  if (core::PDFA.contains(profile)) {
    evaluate(PDFA_ORDER, input, mode, known, failures);
  } else {
    evaluate(PDFUA_ORDER, input, mode, known, failures);
  }
  return failures;
}

}  // namespace corvane::validation
