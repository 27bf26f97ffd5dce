/*
 * Declares one constexpr core::Rule for each annotation, action, file specification and form rule.
 * Each pairs a fixed id string with the profile group it belongs to, and ALL lists every row in
 * declaration order for the catalogue. Validation code passes these rows to
 * core::aggregate_failures; in forms.cpp the form rows are used this way. Because the rows are
 * inline variables, every translation unit that includes the header shares one definition. A new
 * row must also be added to ALL, which currently holds 35 entries matching the 35 rows.
 */
#pragma once

// The rules of annotations, actions, file specifications and forms, one row each: the only place
// their ids are written. A report prints the id of the profile it validates (see
// core::Rule::id_for).

#include "core/rule.hpp"

namespace corvane::interactive::rows {

// Filled from FormSummary::invalid_need_appearances, which flags a catalog /AcroForm whose
// /NeedAppearances is present and is neither null nor false.
inline constexpr core::Rule ACROFORM_NEED_APPEARANCES{"PDFA1B-ACROFORM-NEED-APPEARANCES-001",
                                                      core::PDFA};
// Every PDF/A row's id starts with PDFA1B whatever its group; the second argument, core::PDFA,
// core::PDFA_1 or core::PDFA_2_3, sets the group.
inline constexpr core::Rule ACTION_TYPE{"PDFA1B-ACTION-TYPE-001", core::PDFA};
inline constexpr core::Rule ANNOTATION_AP_ENTRIES{"PDFA1B-ANNOTATION-AP-ENTRIES-001", core::PDFA};
// This row is in core::PDFA_2_3, while the normal-appearance row below is in core::PDFA.
inline constexpr core::Rule ANNOTATION_AP_REQUIRED{"PDFA1B-ANNOTATION-AP-REQUIRED-001",
                                                   core::PDFA_2_3};
// In core::PDFA_1, like the opacity row.
inline constexpr core::Rule ANNOTATION_COLOR{"PDFA1B-ANNOTATION-COLOR-001", core::PDFA_1};
inline constexpr core::Rule ANNOTATION_FLAGS{"PDFA1B-ANNOTATION-FLAGS-001", core::PDFA};
// In core::PDFA_2_3, next to the flags row, which is in core::PDFA.
inline constexpr core::Rule ANNOTATION_FLAGS_PRESENT{"PDFA1B-ANNOTATION-FLAGS-PRESENT-001",
                                                     core::PDFA_2_3};
inline constexpr core::Rule ANNOTATION_NORMAL_APPEARANCE{"PDFA1B-ANNOTATION-NORMAL-APPEARANCE-001",
                                                         core::PDFA};
inline constexpr core::Rule ANNOTATION_OPACITY{"PDFA1B-ANNOTATION-OPACITY-001", core::PDFA_1};
inline constexpr core::Rule ANNOTATION_SUBTYPE{"PDFA1B-ANNOTATION-SUBTYPE-001", core::PDFA};
inline constexpr core::Rule CATALOG_ADDITIONAL_ACTIONS{"PDFA1B-CATALOG-ADDITIONAL-ACTIONS-001",
                                                       core::PDFA};
inline constexpr core::Rule FIELD_ADDITIONAL_ACTIONS{"PDFA1B-FIELD-ADDITIONAL-ACTIONS-001",
                                                     core::PDFA};
inline constexpr core::Rule FILE_SPEC_EMBEDDED_FILE{"PDFA1B-FILE-SPEC-EMBEDDED-FILE-001",
                                                    core::PDFA};
inline constexpr core::Rule NAMED_ACTION{"PDFA1B-NAMED-ACTION-001", core::PDFA};
// The only additional-actions row in core::PDFA_2_3; the catalog and field rows are in core::PDFA.
inline constexpr core::Rule PAGE_ADDITIONAL_ACTIONS{"PDFA1B-PAGE-ADDITIONAL-ACTIONS-001",
                                                    core::PDFA_2_3};
inline constexpr core::Rule WIDGET_ACTION{"PDFA1B-WIDGET-ACTION-001", core::PDFA};
// In core::PDFA_1, unlike the widget action row above.
inline constexpr core::Rule WIDGET_ADDITIONAL_ACTIONS{"PDFA1B-WIDGET-ADDITIONAL-ACTIONS-001",
                                                      core::PDFA_1};
// Filled from widgets_without_appearances: any Widget with a non-zero-sized /Rect and no
// appearance dictionary, whether or not it is visible.
inline constexpr core::Rule WIDGET_APPEARANCE{"PDFA1B-WIDGET-APPEARANCE-001", core::PDFA};
inline constexpr core::Rule WIDGET_BUTTON_APPEARANCE{"PDFA1B-WIDGET-BUTTON-APPEARANCE-001",
                                                     core::PDFA};
// The PDF/UA rows use the PDFUA1 prefix and the core::PDFUA group.
inline constexpr core::Rule UA_ANNOTATION_ANNOT_TAG{"PDFUA1-ANNOTATION-ANNOT-TAG-001", core::PDFUA};
inline constexpr core::Rule UA_ANNOTATION_CONTENTS_ALT{"PDFUA1-ANNOTATION-CONTENTS-ALT-001",
                                                       core::PDFUA};
inline constexpr core::Rule UA_ANNOTATION_CONTENTS_LANGUAGE{
    "PDFUA1-ANNOTATION-CONTENTS-LANGUAGE-001", core::PDFUA};
// Filled by validate_dynamic_xfa when the catalog /AcroForm's /XFA declares dynamic rendering.
inline constexpr core::Rule UA_DYNAMIC_XFA{"PDFUA1-DYNAMIC-XFA-001", core::PDFUA};
// Filled for visible widgets that have neither a non-empty inherited /TU nor a non-empty /Alt on
// their own structure element.
inline constexpr core::Rule UA_FORM_FIELD_TU_ALT{"PDFUA1-FORM-FIELD-TU-ALT-001", core::PDFUA};
// Filled for fields with a non-null /TU when the catalog lacks /Lang and neither the field's
// structure element nor its ancestors carry one.
inline constexpr core::Rule UA_FORM_FIELD_TU_LANGUAGE{"PDFUA1-FORM-FIELD-TU-LANGUAGE-001",
                                                      core::PDFUA};
// Filled from the list the caller passes to validate_forms_pdfua, not from FormSummary.
inline constexpr core::Rule UA_FORM_REFERENCE{"PDFUA1-FORM-REFERENCE-001", core::PDFUA};
inline constexpr core::Rule UA_LINK_CONTENTS{"PDFUA1-LINK-CONTENTS-001", core::PDFUA};
inline constexpr core::Rule UA_LINK_LINK_TAG{"PDFUA1-LINK-LINK-TAG-001", core::PDFUA};
inline constexpr core::Rule UA_MEDIA_CLIP_ALT{"PDFUA1-MEDIA-CLIP-ALT-001", core::PDFUA};
inline constexpr core::Rule UA_MEDIA_CLIP_CT{"PDFUA1-MEDIA-CLIP-CT-001", core::PDFUA};
inline constexpr core::Rule UA_OUTLINE_LANGUAGE{"PDFUA1-OUTLINE-LANGUAGE-001", core::PDFUA};
inline constexpr core::Rule UA_PAGE_TABS{"PDFUA1-PAGE-TABS-001", core::PDFUA};
inline constexpr core::Rule UA_PRINTER_MARK_ARTIFACT{"PDFUA1-PRINTER-MARK-ARTIFACT-001",
                                                     core::PDFUA};
inline constexpr core::Rule UA_TRAPNET_ANNOTATION{"PDFUA1-TRAPNET-ANNOTATION-001", core::PDFUA};
// Filled for visible widgets whose structure element, after role mapping, is not Form; this
// includes widgets with no element at all.
inline constexpr core::Rule UA_WIDGET_FORM_TAG{"PDFUA1-WIDGET-FORM-TAG-001", core::PDFUA};

// Every row above, for the catalogue.
inline constexpr const core::Rule* ALL[] = {
    &ACROFORM_NEED_APPEARANCES,
    &ACTION_TYPE,
    &ANNOTATION_AP_ENTRIES,
    &ANNOTATION_AP_REQUIRED,
    &ANNOTATION_COLOR,
    &ANNOTATION_FLAGS,
    &ANNOTATION_FLAGS_PRESENT,
    &ANNOTATION_NORMAL_APPEARANCE,
    &ANNOTATION_OPACITY,
    &ANNOTATION_SUBTYPE,
    &CATALOG_ADDITIONAL_ACTIONS,
    &FIELD_ADDITIONAL_ACTIONS,
    &FILE_SPEC_EMBEDDED_FILE,
    &NAMED_ACTION,
    &PAGE_ADDITIONAL_ACTIONS,
    &WIDGET_ACTION,
    &WIDGET_ADDITIONAL_ACTIONS,
    &WIDGET_APPEARANCE,
    &WIDGET_BUTTON_APPEARANCE,
    &UA_ANNOTATION_ANNOT_TAG,
    &UA_ANNOTATION_CONTENTS_ALT,
    &UA_ANNOTATION_CONTENTS_LANGUAGE,
    &UA_DYNAMIC_XFA,
    &UA_FORM_FIELD_TU_ALT,
    &UA_FORM_FIELD_TU_LANGUAGE,
    &UA_FORM_REFERENCE,
    &UA_LINK_CONTENTS,
    &UA_LINK_LINK_TAG,
    &UA_MEDIA_CLIP_ALT,
    &UA_MEDIA_CLIP_CT,
    &UA_OUTLINE_LANGUAGE,
    &UA_PAGE_TABS,
    &UA_PRINTER_MARK_ARTIFACT,
    &UA_TRAPNET_ANNOTATION,
    &UA_WIDGET_FORM_TAG,
};

}  // namespace corvane::interactive::rows
