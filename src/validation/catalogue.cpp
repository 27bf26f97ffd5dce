#include "validation/catalogue.hpp"

#include <initializer_list>
#include <span>
#include <string>

#include "colour/api.hpp"
#include "content/api.hpp"
#include "fonts/api.hpp"
#include "graphics/api.hpp"
#include "interactive/api.hpp"
#include "metadata/api.hpp"
#include "structure/api.hpp"
#include "syntax/api.hpp"

namespace corvane::validation {
namespace {

struct CatalogueInput {
  const model::PdfDocument& document;
  const InspectionSummary& inspections;
  core::ValidationProfile profile;

  const syntax::HeaderSummary& header() const { return inspections.header; }
};

// One step of an evaluation order: a rule or a block of rules (returning false ends the
// evaluation), and the stages whose staged evaluation ends after it. A step without
// rules marks the place of a stage whose inspector has no rules yet.
struct Block {
  bool (*evaluate)(const CatalogueInput&, core::ValidationFailures&);
  std::initializer_list<InspectionStage> ends_stages = {};
};

core::ValidationFailure conformance(const char* rule_id, const char* message,
                                    std::optional<core::PdfObjectId> object_id = std::nullopt) {
  return failure(rule_id, message, object_id, core::FailureCategory::Conformance);
}

bool is_absent_or_empty(const std::optional<std::string>& id) { return !id || id->empty(); }

// -- General rules of the PDF/A profiles --------------------------------------------

bool encryption_rule(const CatalogueInput& input, core::ValidationFailures& failures) {
  if (!input.document.encrypted) return true;
  failures.push(conformance("PDFA1B-ENCRYPTION-001", "PDF/A-1b does not permit encryption"));
  // Without the decrypted content nothing else can be judged.
  return !input.document.encrypted_content_unavailable;
}

bool header_rules(const CatalogueInput& input, core::ValidationFailures& failures) {
  validate_header(input.profile, input.header(), failures);
  return true;
}

bool trailer_id_rule(const CatalogueInput& input, core::ValidationFailures& failures) {
  const syntax::HeaderSummary& header = input.header();
  bool missing = false;
  if (core::is_pdfa_1(input.profile)) {
    missing = header.is_linearized ? !header.has_first_linearized_trailer_id
                                   : !header.last_trailer_id && !input.document.trailer_id;
  } else {
    missing = header.is_linearized ? is_absent_or_empty(header.first_linearized_trailer_id)
                                   : is_absent_or_empty(header.last_trailer_id);
  }
  if (missing) {
    failures.push(conformance("PDFA1B-TRAILER-ID-001",
                              "the applicable document trailer does not contain an ID entry"));
  }
  return true;
}

bool linearized_trailer_id_rule(const CatalogueInput& input, core::ValidationFailures& failures) {
  const syntax::HeaderSummary& header = input.header();
  if (!core::is_pdfa_1(input.profile) || !header.is_linearized || !header.last_trailer_id)
    return true;
  if (header.first_linearized_trailer_id != header.last_trailer_id) {
    failures.push(
        conformance("PDFA1B-LINEARIZED-TRAILER-ID-001",
                    "the first-page and last trailer ID values differ in a linearized PDF"));
  }
  return true;
}

bool catalog_rule(const CatalogueInput& input, core::ValidationFailures& failures) {
  if (!input.document.catalog_present) {
    failures.push(conformance("PDFA1B-CATALOG-001",
                              "document trailer does not resolve to a Catalog dictionary",
                              input.document.catalog_reference));
  }
  return true;
}

// -- General rules of PDF/UA-1 -------------------------------------------------------

bool ua_header_rule(const CatalogueInput& input, core::ValidationFailures& failures) {
  if (!input.header().has_valid_pdfa23_header) {
    failures.push(conformance("PDFUA1-HEADER-001",
                              "the file header must match %PDF-1.n with n between 0 and 7"));
  }
  return true;
}

bool ua_encryption_permissions_rule(const CatalogueInput& input,
                                    core::ValidationFailures& failures) {
  constexpr std::uint64_t ACCESSIBILITY_EXTRACTION_BIT = 512;  // bit 10
  const model::PdfDocument& document = input.document;
  if (!document.encrypted) return true;
  const auto& permissions = document.encryption_permissions;
  if (!permissions || (*permissions & ACCESSIBILITY_EXTRACTION_BIT) == 0) {
    failures.push(
        conformance("PDFUA1-ENCRYPTION-P-001",
                    "an encrypted document must contain an encryption-dictionary /P entry "
                    "with bit 10 set",
                    document.encryption_dictionary_object));
  }
  return true;
}

// -- Metadata rules -------------------------------------------------------------------

metadata::XmpRuleFacts xmp_rule_facts(const CatalogueInput& input) {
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
  const metadata::XmpRuleFacts facts = xmp_rule_facts(input);
  metadata::validate_pdfa_metadata_stream(input.profile, facts, failures);
  metadata::validate_pdfa_xmp_schemas(input.profile, facts, failures);
  metadata::validate_pdfa_identification(input.profile, facts, failures);
  return true;
}

bool info_consistency_rules(const CatalogueInput& input, core::ValidationFailures& failures) {
  if (!core::is_pdfa_1(input.profile)) return true;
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
  colour::validate_color_space_definitions(input.profile, input.inspections.icc_based, failures);
  return true;
}

bool device_colour_rules(const CatalogueInput& input, core::ValidationFailures& failures) {
  colour::validate_device_color_spaces(
      colour::pdfa_output_color_space(input.document.output_intents_summary.entries),
      input.inspections.icc_based, failures);
  return true;
}

// -- Graphics state and XObjects ---------------------------------------------------

bool xobject_rules(const CatalogueInput& input, core::ValidationFailures& failures) {
  graphics::validate_xobjects(input.profile, input.inspections.xobjects, failures);
  return true;
}

bool graphics_rules(const CatalogueInput& input, core::ValidationFailures& failures) {
  graphics::validate_graphics(
      input.profile, input.inspections.graphics, input.inspections.content,
      colour::pdfa_output_color_space(input.document.output_intents_summary.entries), failures);
  return true;
}

// -- Logical structure and document features ----------------------------------------

bool level_a_tagged_document_rule(const CatalogueInput& input, core::ValidationFailures& failures) {
  if (core::requires_tagged_structure(input.profile)) {
    structure::validate_mark_info(input.inspections.document_features, failures,
                                  "PDFA1A-TAGGED-DOCUMENT-001");
  }
  return true;
}

bool document_feature_rules(const CatalogueInput& input, core::ValidationFailures& failures) {
  // The action inspection's file specifications without /F or /UF follow the document's.
  structure::validate_document_features(input.profile, input.inspections.document_features,
                                        input.inspections.actions.file_specs_missing_f_or_uf,
                                        failures);
  return true;
}

bool ua_document_rules(const CatalogueInput& input, core::ValidationFailures& failures) {
  const structure::DocumentFeatureSummary& features = input.inspections.document_features;
  structure::validate_viewer_preferences(features, failures);
  structure::validate_mark_info(features, failures, "PDFUA1-TAGGED-DOCUMENT-001");
  structure::validate_suspects(features, failures);
  return true;
}

bool ua_optional_content_and_file_specification_rules(const CatalogueInput& input,
                                                      core::ValidationFailures& failures) {
  structure::validate_optional_content_and_file_specs_pdfua(
      input.inspections.document_features,
      input.inspections.actions.file_specs_missing_or_empty_f_or_uf, failures);
  return true;
}

bool level_a_structure_rules(const CatalogueInput& input, core::ValidationFailures& failures) {
  if (core::requires_tagged_structure(input.profile)) {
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
  interactive::validate_pdf_specifications(
      input.profile, input.inspections.document_features.file_specs_with_embedded_files,
      input.inspections.actions.file_specs_with_embedded_files, failures);
  return true;
}

bool ua_outline_language_rule(const CatalogueInput& input, core::ValidationFailures& failures) {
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
  syntax::validate_object_limits(input.profile, input.inspections.object_limits,
                                 content::content_limit_findings(input.inspections.content),
                                 failures);
  return true;
}

bool stream_safety_rules(const CatalogueInput& input, core::ValidationFailures& failures) {
  syntax::validate_stream_safety(input.profile, input.inspections.stream_safety,
                                 content::content_limit_findings(input.inspections.content),
                                 failures);
  return true;
}

// -- Content --------------------------------------------------------------------------

bool pdfa_language_rule(const CatalogueInput& input, core::ValidationFailures& failures) {
  // The document's own /Lang findings are reported first, under the same id.
  structure::validate_pdfa_document_language(input.profile, input.inspections.document_features,
                                             failures);
  content::validate_pdfa_content_language(input.profile, input.inspections.content, failures);
  return true;
}

bool ua_content_tagging_rules(const CatalogueInput& input, core::ValidationFailures& failures) {
  content::validate_content_tagging(input.inspections.content, failures);
  return true;
}

bool ua_language_tag_rule(const CatalogueInput& input, core::ValidationFailures& failures) {
  content::validate_pdfua_language_tags(
      input.inspections.document_features.language_failures_pdfua1, input.inspections.content,
      failures);
  return true;
}

bool ua_text_language_rules(const CatalogueInput& input, core::ValidationFailures& failures) {
  // Text without a language of its own is in the catalog's language when it has one.
  if (input.inspections.document_features.catalog_contains_lang) return true;
  content::validate_pdfua_text_language(input.inspections.content, failures);
  return true;
}

// -- Annotations and forms ------------------------------------------------------------

bool annotation_rules(const CatalogueInput& input, core::ValidationFailures& failures) {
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
  interactive::validate_forms_pdfua(input.inspections.forms,
                                    input.inspections.xobjects.form_reference, failures);
  return true;
}

// -- Fonts ----------------------------------------------------------------------------

bool font_dictionary_rules(const CatalogueInput& input, core::ValidationFailures& failures) {
  fonts::validate_font_dictionaries(input.profile, input.inspections.font_embedding, failures);
  return true;
}

bool unicode_name_rule(const CatalogueInput& input, core::ValidationFailures& failures) {
  if (core::is_pdfa_2_or_3(input.profile)) {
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
  fonts::validate_font_embedding(input.inspections.font_embedding.failures, failures);
  return true;
}

bool pdfua_font_rules(const CatalogueInput& input, core::ValidationFailures& failures) {
  fonts::validate_pdfua_fonts(input.inspections.font_embedding, failures);
  return true;
}

// -- Evaluation orders ---------------------------------------------------------------

using enum InspectionStage;

const Block PDFA_ORDER[] = {
    {encryption_rule},
    {header_rules},
    {trailer_id_rule},
    {linearized_trailer_id_rule},
    {catalog_rule},
    {pdfa_metadata_rules},
    {info_consistency_rules},
    {level_a_tagged_document_rule},
    {level_a_structure_rules},
    {pdfa_language_rule},
    {output_intent_rules, {Content}},
    {color_space_rules},
    {device_colour_rules, {IccBased}},
    {xobject_rules, {XObjects}},
    {graphics_rules, {Graphics}},
    {annotation_rules, {Annotations}},
    {action_rules, {Actions}},
    {form_rules, {Forms}},
    {document_feature_rules, {DocumentFeaturesComplete}},
    {unicode_name_rule},
    {embedded_file_specification_rule},
    {object_limit_rules},
    {stream_safety_rules, {StreamSafety, UnicodeNames}},
    {font_dictionary_rules},
    {unicode_mapping_rules},
    {font_embedding_rule, {Complete}},
};

const Block PDFUA_ORDER[] = {
    {pdfua_identification_rules},
    {ua_header_rule},
    {ua_encryption_permissions_rule},
    {pdfua_metadata_rules},
    {ua_document_rules},
    {ua_structure_tree_rules},
    {ua_structure_element_rules},
    {ua_alternative_text_and_note_rules},
    {ua_optional_content_and_file_specification_rules},
    {ua_heading_rules, {DocumentFeatures}},
    {ua_content_tagging_rules, {Content}},
    {ua_language_tag_rule},
    {ua_outline_language_rule},
    {ua_structure_text_language_rules},
    {ua_text_language_rules},
    {ua_annotation_contents_language_rule},
    {ua_field_tooltip_language_rule},
    {ua_dynamic_xfa_rule},
    {ua_annotation_rules},
    {ua_form_rules},
    // The last rules of the stage that annotations, actions and forms complete.
    {ua_media_clip_rules, {Annotations, Actions, Forms}},
    {pdfua_font_rules, {Complete}},
};

template <std::size_t N>
void evaluate(const Block (&order)[N], const CatalogueInput& input, core::ValidationMode mode,
              std::optional<InspectionStage> stage, core::ValidationFailures& failures) {
  for (const Block& block : order) {
    if (block.evaluate != nullptr) {
      if (!block.evaluate(input, failures)) return;
      if (mode == core::ValidationMode::Lazy && !failures.is_empty()) return;
    }
    if (stage) {
      for (const InspectionStage ends : block.ends_stages) {
        if (ends == *stage) return;
      }
    }
  }
}

}  // namespace

void validate_header(core::ValidationProfile profile, const syntax::HeaderSummary& header,
                     core::ValidationFailures& failures) {
  const bool valid =
      core::is_pdfa_1(profile) ? header.has_valid_header : header.has_valid_pdfa23_header;
  if (!valid) {
    failures.push(conformance("PDFA1B-HEADER-001",
                              "the file must start with a PDF header in the form %PDF-n.m"));
  }
  if (!header.has_binary_comment) {
    failures.push(conformance("PDFA1B-HEADER-BINARY-COMMENT-001",
                              "the PDF header must be immediately followed by a comment with four "
                              "bytes above 127"));
  }
  if (header.has_post_eof_data) {
    failures.push(conformance("PDFA1B-POST-EOF-DATA-001", "data follows the last %%EOF marker"));
  }
}

bool fails_general_rules(const model::PdfDocument& document, const syntax::HeaderSummary& header,
                         core::ValidationProfile profile) {
  InspectionSummary summary{};
  summary.header = header;
  const CatalogueInput input{document, summary, profile};
  core::ValidationFailures scratch;
  if (core::is_pdfa(profile)) {
    for (const auto rule : {encryption_rule, header_rules, trailer_id_rule,
                            linearized_trailer_id_rule, catalog_rule}) {
      rule(input, scratch);
    }
  } else {
    ua_header_rule(input, scratch);
    ua_encryption_permissions_rule(input, scratch);
  }
  return !scratch.is_empty();
}

std::optional<std::string> first_document_rule_failure(const model::PdfDocument& document,
                                                       const syntax::HeaderSummary& header,
                                                       core::ValidationProfile profile) {
  InspectionSummary summary{};
  summary.header = header;
  const CatalogueInput input{document, summary, profile};
  // The leading steps of each order, up to and including the metadata rules.
  const std::span<const Block> steps = core::is_pdfa(profile)
                                           ? std::span<const Block>(PDFA_ORDER).first(6)
                                           : std::span<const Block>(PDFUA_ORDER).first(4);
  core::ValidationFailures failures;
  for (const Block& step : steps) {
    if (step.evaluate != nullptr && (!step.evaluate(input, failures) || !failures.is_empty()))
      break;
  }
  if (failures.is_empty()) return std::nullopt;
  return failures.entries.front().rule_id;
}

core::ValidationFailures collect_validation_failures(const model::PdfDocument& document,
                                                     const InspectionSummary& inspections,
                                                     core::ValidationProfile profile,
                                                     core::ValidationMode mode,
                                                     std::optional<InspectionStage> stage) {
  const CatalogueInput input{document, inspections, profile};
  core::ValidationFailures failures;
  if (core::is_pdfa(profile)) {
    evaluate(PDFA_ORDER, input, mode, stage, failures);
  } else {
    evaluate(PDFUA_ORDER, input, mode, stage, failures);
  }
  return failures;
}

}  // namespace corvane::validation
