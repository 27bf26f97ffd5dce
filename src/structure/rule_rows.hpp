/*
 * Declares each rule as a constexpr core::Rule built from an id string and the profile set it
 * belongs to, and gathers pointers to them in ALL. Validators pass a row by name to the
 * aggregation calls, as validate_content_tagging passes UA_CONTENT_TAGGING, so a row's id and set
 * go with every failure aggregated under it. Being inline constexpr, each row is one entity shared
 * by every translation unit that includes this header. A new row must also be listed in ALL for
 * the catalogue to show it.
 */
#pragma once

// The rules of logical structure, tables and document features, one row each: the only place their
// ids are written. A report prints the id of the profile it validates (see core::Rule::id_for).

#include "core/rule.hpp"

namespace corvane::structure::rows {

// validate_pdfa_content_language aggregates the content's /Lang failures under this row. It does
// so only for profiles that LEVEL_A contains, passing the validated profile along with the tally.
inline constexpr core::Rule LANG{"PDFA1A-LANG-001", core::LEVEL_A};
// Each role-map row under LEVEL_A has a twin under core::PDFUA, whose id starts PDFUA1, further
// down. They are separate rows, so editing one leaves the other unchanged.
inline constexpr core::Rule STRUCT_TREE_ROLE_MAP{"PDFA1A-STRUCT-TREE-ROLE-MAP-001", core::LEVEL_A};
inline constexpr core::Rule STRUCT_TREE_ROLE_MAP_CYCLE{"PDFA1A-STRUCT-TREE-ROLE-MAP-CYCLE-001",
                                                       core::LEVEL_A};
inline constexpr core::Rule STRUCT_TREE_ROLE_MAP_STANDARD{
    "PDFA1A-STRUCT-TREE-ROLE-MAP-STANDARD-001", core::LEVEL_A};
inline constexpr core::Rule STRUCT_TREE_ROOT{"PDFA1A-STRUCT-TREE-ROOT-001", core::LEVEL_A};
// From here the ids are written with a PDFA1B prefix, while the sets vary among PDFA_2_3, PDFA_3,
// PDFA_2 and PDFA_1. As the note above says, the id a report prints is chosen for the profile
// validated.
inline constexpr core::Rule ACROFORM_XFA{"PDFA1B-ACROFORM-XFA-001", core::PDFA_2_3};
inline constexpr core::Rule ALTERNATE_PRESENTATIONS{"PDFA1B-ALTERNATE-PRESENTATIONS-001",
                                                    core::PDFA_2_3};
inline constexpr core::Rule CATALOG_NEEDS_RENDERING{"PDFA1B-CATALOG-NEEDS-RENDERING-001",
                                                    core::PDFA_2_3};
inline constexpr core::Rule CATALOG_REQUIREMENTS{"PDFA1B-CATALOG-REQUIREMENTS-001", core::PDFA_2_3};
// This row and the two FILE_SPEC rows after it sit under PDFA_3 alone, and EMBEDDED_FILE_PDFA sits
// under PDFA_2 alone. Every other row in this block is PDFA_2_3, PDFA_1 or LEVEL_A.
inline constexpr core::Rule EMBEDDED_FILE_MIME{"PDFA1B-EMBEDDED-FILE-MIME-001", core::PDFA_3};
inline constexpr core::Rule EMBEDDED_FILE_PDFA{"PDFA1B-EMBEDDED-FILE-PDFA-001", core::PDFA_2};
inline constexpr core::Rule FILE_SPEC_AF_RELATIONSHIP{"PDFA1B-FILE-SPEC-AF-RELATIONSHIP-001",
                                                      core::PDFA_3};
inline constexpr core::Rule FILE_SPEC_ASSOCIATION{"PDFA1B-FILE-SPEC-ASSOCIATION-001", core::PDFA_3};
// Its PDF/UA counterpart is the separate row UA_FILE_SPEC_F_AND_UF under core::PDFUA.
inline constexpr core::Rule FILE_SPEC_F_AND_UF{"PDFA1B-FILE-SPEC-F-AND-UF-001", core::PDFA_2_3};
// This row and OPTIONAL_CONTENT are the only two declared under PDFA_1.
inline constexpr core::Rule NAMES_EMBEDDED_FILES{"PDFA1B-NAMES-EMBEDDED-FILES-001", core::PDFA_1};
inline constexpr core::Rule OPTIONAL_CONTENT{"PDFA1B-OPTIONAL-CONTENT-001", core::PDFA_1};
// OPTIONAL_CONTENT_AS and OPTIONAL_CONTENT_NAME have PDFUA twins further down. DUPLICATE_NAME and
// ORDER have none.
inline constexpr core::Rule OPTIONAL_CONTENT_AS{"PDFA1B-OPTIONAL-CONTENT-AS-001", core::PDFA_2_3};
inline constexpr core::Rule OPTIONAL_CONTENT_DUPLICATE_NAME{
    "PDFA1B-OPTIONAL-CONTENT-DUPLICATE-NAME-001", core::PDFA_2_3};
inline constexpr core::Rule OPTIONAL_CONTENT_NAME{"PDFA1B-OPTIONAL-CONTENT-NAME-001",
                                                  core::PDFA_2_3};
inline constexpr core::Rule OPTIONAL_CONTENT_ORDER{"PDFA1B-OPTIONAL-CONTENT-ORDER-001",
                                                   core::PDFA_2_3};
inline constexpr core::Rule PAGE_BOUNDARY{"PDFA1B-PAGE-BOUNDARY-001", core::PDFA_2_3};
inline constexpr core::Rule PERMS_ENTRIES{"PDFA1B-PERMS-ENTRIES-001", core::PDFA_2_3};
inline constexpr core::Rule PRES_STEPS{"PDFA1B-PRES-STEPS-001", core::PDFA_2_3};
inline constexpr core::Rule SIGNATURE_REFERENCE{"PDFA1B-SIGNATURE-REFERENCE-001", core::PDFA_2_3};
// The PDFUA1 rows start here, and every one of them is under core::PDFUA. These three are distinct
// from the UA_SPAN_* rows below, which validate_pdfua_text_language feeds from Span marked
// content.
inline constexpr core::Rule UA_ACTUAL_TEXT_LANGUAGE{"PDFUA1-ACTUAL-TEXT-LANGUAGE-001", core::PDFUA};
inline constexpr core::Rule UA_ALT_TEXT_LANGUAGE{"PDFUA1-ALT-TEXT-LANGUAGE-001", core::PDFUA};
inline constexpr core::Rule UA_E_TEXT_LANGUAGE{"PDFUA1-E-TEXT-LANGUAGE-001", core::PDFUA};
inline constexpr core::Rule UA_FIGURE_ALTERNATIVE_TEXT{"PDFUA1-FIGURE-ALTERNATIVE-TEXT-001",
                                                       core::PDFUA};
inline constexpr core::Rule UA_FILE_SPEC_F_AND_UF{"PDFUA1-FILE-SPEC-F-AND-UF-001", core::PDFUA};
inline constexpr core::Rule UA_FORM_CHILDREN{"PDFUA1-FORM-CHILDREN-001", core::PDFUA};
inline constexpr core::Rule UA_FORMULA_ALTERNATIVE_TEXT{"PDFUA1-FORMULA-ALTERNATIVE-TEXT-001",
                                                        core::PDFUA};
// The heading, list, note and role-map rows that follow each have their own id, so a report can
// separate their failures.
inline constexpr core::Rule UA_HEADING_CHILD_COUNT{"PDFUA1-HEADING-CHILD-COUNT-001", core::PDFUA};
inline constexpr core::Rule UA_HEADING_NESTING{"PDFUA1-HEADING-NESTING-001", core::PDFUA};
inline constexpr core::Rule UA_HEADING_STRUCTURE{"PDFUA1-HEADING-STRUCTURE-001", core::PDFUA};
inline constexpr core::Rule UA_L_CAPTION{"PDFUA1-L-CAPTION-001", core::PDFUA};
inline constexpr core::Rule UA_L_KIDS{"PDFUA1-L-KIDS-001", core::PDFUA};
inline constexpr core::Rule UA_LBODY_PARENT{"PDFUA1-LBODY-PARENT-001", core::PDFUA};
inline constexpr core::Rule UA_LI_KIDS{"PDFUA1-LI-KIDS-001", core::PDFUA};
inline constexpr core::Rule UA_LI_PARENT{"PDFUA1-LI-PARENT-001", core::PDFUA};
inline constexpr core::Rule UA_NOTE_ID{"PDFUA1-NOTE-ID-001", core::PDFUA};
inline constexpr core::Rule UA_NOTE_ID_UNIQUE{"PDFUA1-NOTE-ID-UNIQUE-001", core::PDFUA};
inline constexpr core::Rule UA_OPTIONAL_CONTENT_AS{"PDFUA1-OPTIONAL-CONTENT-AS-001", core::PDFUA};
inline constexpr core::Rule UA_OPTIONAL_CONTENT_NAME{"PDFUA1-OPTIONAL-CONTENT-NAME-001",
                                                     core::PDFUA};
inline constexpr core::Rule UA_STRUCT_ELEMENT_PARENT{"PDFUA1-STRUCT-ELEMENT-PARENT-001",
                                                     core::PDFUA};
inline constexpr core::Rule UA_STRUCT_TREE_ROLE_MAP{"PDFUA1-STRUCT-TREE-ROLE-MAP-001", core::PDFUA};
inline constexpr core::Rule UA_STRUCT_TREE_ROLE_MAP_CYCLE{"PDFUA1-STRUCT-TREE-ROLE-MAP-CYCLE-001",
                                                          core::PDFUA};
inline constexpr core::Rule UA_STRUCT_TREE_ROLE_MAP_STANDARD{
    "PDFUA1-STRUCT-TREE-ROLE-MAP-STANDARD-001", core::PDFUA};
inline constexpr core::Rule UA_STRUCT_TREE_ROOT{"PDFUA1-STRUCT-TREE-ROOT-001", core::PDFUA};
inline constexpr core::Rule UA_SUSPECTS{"PDFUA1-SUSPECTS-001", core::PDFUA};
// The table rows run from here to UA_TR_PARENT, one per caption, header, section or cell condition
// named in the id.
inline constexpr core::Rule UA_TABLE_CAPTION_COUNT{"PDFUA1-TABLE-CAPTION-COUNT-001", core::PDFUA};
inline constexpr core::Rule UA_TABLE_CAPTION_POSITION{"PDFUA1-TABLE-CAPTION-POSITION-001",
                                                      core::PDFUA};
inline constexpr core::Rule UA_TABLE_CELL_INTERSECTION{"PDFUA1-TABLE-CELL-INTERSECTION-001",
                                                       core::PDFUA};
inline constexpr core::Rule UA_TABLE_COLUMN_ROWSPAN{"PDFUA1-TABLE-COLUMN-ROWSPAN-001", core::PDFUA};
inline constexpr core::Rule UA_TABLE_HEADERS_SCOPE{"PDFUA1-TABLE-HEADERS-SCOPE-001", core::PDFUA};
inline constexpr core::Rule UA_TABLE_HEADERS_UNDEFINED{"PDFUA1-TABLE-HEADERS-UNDEFINED-001",
                                                       core::PDFUA};
inline constexpr core::Rule UA_TABLE_KIDS{"PDFUA1-TABLE-KIDS-001", core::PDFUA};
inline constexpr core::Rule UA_TABLE_ROW_COLUMNSPAN{"PDFUA1-TABLE-ROW-COLUMNSPAN-001", core::PDFUA};
inline constexpr core::Rule UA_TABLE_TFOOT_COUNT{"PDFUA1-TABLE-TFOOT-COUNT-001", core::PDFUA};
inline constexpr core::Rule UA_TABLE_TFOOT_TBODY{"PDFUA1-TABLE-TFOOT-TBODY-001", core::PDFUA};
inline constexpr core::Rule UA_TABLE_THEAD_COUNT{"PDFUA1-TABLE-THEAD-COUNT-001", core::PDFUA};
inline constexpr core::Rule UA_TABLE_THEAD_TBODY{"PDFUA1-TABLE-THEAD-TBODY-001", core::PDFUA};
inline constexpr core::Rule UA_TBODY_KIDS{"PDFUA1-TBODY-KIDS-001", core::PDFUA};
inline constexpr core::Rule UA_TBODY_PARENT{"PDFUA1-TBODY-PARENT-001", core::PDFUA};
inline constexpr core::Rule UA_TD_PARENT{"PDFUA1-TD-PARENT-001", core::PDFUA};
inline constexpr core::Rule UA_TFOOT_KIDS{"PDFUA1-TFOOT-KIDS-001", core::PDFUA};
inline constexpr core::Rule UA_TFOOT_PARENT{"PDFUA1-TFOOT-PARENT-001", core::PDFUA};
inline constexpr core::Rule UA_TH_PARENT{"PDFUA1-TH-PARENT-001", core::PDFUA};
inline constexpr core::Rule UA_THEAD_KIDS{"PDFUA1-THEAD-KIDS-001", core::PDFUA};
inline constexpr core::Rule UA_THEAD_PARENT{"PDFUA1-THEAD-PARENT-001", core::PDFUA};
inline constexpr core::Rule UA_TOC_CAPTION{"PDFUA1-TOC-CAPTION-001", core::PDFUA};
inline constexpr core::Rule UA_TOC_KIDS{"PDFUA1-TOC-KIDS-001", core::PDFUA};
inline constexpr core::Rule UA_TOCI_PARENT{"PDFUA1-TOCI-PARENT-001", core::PDFUA};
inline constexpr core::Rule UA_TR_KIDS{"PDFUA1-TR-KIDS-001", core::PDFUA};
inline constexpr core::Rule UA_TR_PARENT{"PDFUA1-TR-PARENT-001", core::PDFUA};
// This is the last of the PDFUA rows kept in name order. The content rows below are grouped apart
// because a single processor feeds them.
inline constexpr core::Rule UA_VIEWER_PREFERENCES{"PDFUA1-VIEWER-PREFERENCES-001", core::PDFUA};

// Tagging and language of the pages' content, as the marked-content processor records them.
inline constexpr core::Rule UA_ARTIFACT_NESTED{"PDFUA1-ARTIFACT-NESTED-001", core::PDFUA};
// This row is fed by records.untagged_content: text, path painting, shading, inline image or image
// XObject outside every /Artifact and tagged sequence. Those are recorded only when the processor
// is built with pdfua_content.
inline constexpr core::Rule UA_CONTENT_TAGGING{"PDFUA1-CONTENT-TAGGING-001", core::PDFUA};
// This row receives one failure per form XObject that holds MCID content and is counted as
// referenced at least twice.
inline constexpr core::Rule UA_FORM_STRUCTURE{"PDFUA1-FORM-STRUCTURE-001", core::PDFUA};
// This row is aggregated once from the document's own findings followed by the content's PDF/UA-1
// share of language_failures.
inline constexpr core::Rule UA_LANGUAGE_TAG{"PDFUA1-LANGUAGE-TAG-001", core::PDFUA};
// Each of the three Span rows takes a finding for a Span that carries the named entry but has no
// language from its own /Lang, an enclosing sequence or a coverage flag.
inline constexpr core::Rule UA_SPAN_ACTUAL_TEXT_LANGUAGE{"PDFUA1-SPAN-ACTUAL-TEXT-LANGUAGE-001",
                                                         core::PDFUA};
inline constexpr core::Rule UA_SPAN_ALT_TEXT_LANGUAGE{"PDFUA1-SPAN-ALT-TEXT-LANGUAGE-001",
                                                      core::PDFUA};
inline constexpr core::Rule UA_SPAN_E_TEXT_LANGUAGE{"PDFUA1-SPAN-E-TEXT-LANGUAGE-001", core::PDFUA};
// This row is fed by MCID-carrying begins met inside /Artifact content. UA_ARTIFACT_NESTED is its
// converse: an /Artifact tag met inside tagged content.
inline constexpr core::Rule UA_TAGGED_CONTENT_INSIDE_ARTIFACT{
    "PDFUA1-TAGGED-CONTENT-INSIDE-ARTIFACT-001", core::PDFUA};
// This row is fed only for non-empty text shown in page content with no /Lang in force, and only
// when pdfua_content is set.
inline constexpr core::Rule UA_TEXT_LANGUAGE{"PDFUA1-TEXT-LANGUAGE-001", core::PDFUA};

// Declared last but listed first in ALL. It pairs a LEVEL_A row with the PDFUA row that follows.
inline constexpr core::Rule TAGGED_DOCUMENT{"PDFA1A-TAGGED-DOCUMENT-001", core::LEVEL_A};
inline constexpr core::Rule UA_TAGGED_DOCUMENT{"PDFUA1-TAGGED-DOCUMENT-001", core::PDFUA};

// Every row above, for the catalogue.
inline constexpr const core::Rule* ALL[] = {
    &TAGGED_DOCUMENT,
    &UA_TAGGED_DOCUMENT,
    &LANG,
    &STRUCT_TREE_ROLE_MAP,
    &STRUCT_TREE_ROLE_MAP_CYCLE,
    &STRUCT_TREE_ROLE_MAP_STANDARD,
    &STRUCT_TREE_ROOT,
    &ACROFORM_XFA,
    &ALTERNATE_PRESENTATIONS,
    &CATALOG_NEEDS_RENDERING,
    &CATALOG_REQUIREMENTS,
    &EMBEDDED_FILE_MIME,
    &EMBEDDED_FILE_PDFA,
    &FILE_SPEC_AF_RELATIONSHIP,
    &FILE_SPEC_ASSOCIATION,
    &FILE_SPEC_F_AND_UF,
    &NAMES_EMBEDDED_FILES,
    &OPTIONAL_CONTENT,
    &OPTIONAL_CONTENT_AS,
    &OPTIONAL_CONTENT_DUPLICATE_NAME,
    &OPTIONAL_CONTENT_NAME,
    &OPTIONAL_CONTENT_ORDER,
    &PAGE_BOUNDARY,
    &PERMS_ENTRIES,
    &PRES_STEPS,
    &SIGNATURE_REFERENCE,
    &UA_ACTUAL_TEXT_LANGUAGE,
    &UA_ALT_TEXT_LANGUAGE,
    &UA_E_TEXT_LANGUAGE,
    &UA_FIGURE_ALTERNATIVE_TEXT,
    &UA_FILE_SPEC_F_AND_UF,
    &UA_FORM_CHILDREN,
    &UA_FORMULA_ALTERNATIVE_TEXT,
    &UA_HEADING_CHILD_COUNT,
    &UA_HEADING_NESTING,
    &UA_HEADING_STRUCTURE,
    &UA_L_CAPTION,
    &UA_L_KIDS,
    &UA_LBODY_PARENT,
    &UA_LI_KIDS,
    &UA_LI_PARENT,
    &UA_NOTE_ID,
    &UA_NOTE_ID_UNIQUE,
    &UA_OPTIONAL_CONTENT_AS,
    &UA_OPTIONAL_CONTENT_NAME,
    &UA_STRUCT_ELEMENT_PARENT,
    &UA_STRUCT_TREE_ROLE_MAP,
    &UA_STRUCT_TREE_ROLE_MAP_CYCLE,
    &UA_STRUCT_TREE_ROLE_MAP_STANDARD,
    &UA_STRUCT_TREE_ROOT,
    &UA_SUSPECTS,
    &UA_TABLE_CAPTION_COUNT,
    &UA_TABLE_CAPTION_POSITION,
    &UA_TABLE_CELL_INTERSECTION,
    &UA_TABLE_COLUMN_ROWSPAN,
    &UA_TABLE_HEADERS_SCOPE,
    &UA_TABLE_HEADERS_UNDEFINED,
    &UA_TABLE_KIDS,
    &UA_TABLE_ROW_COLUMNSPAN,
    &UA_TABLE_TFOOT_COUNT,
    &UA_TABLE_TFOOT_TBODY,
    &UA_TABLE_THEAD_COUNT,
    &UA_TABLE_THEAD_TBODY,
    &UA_TBODY_KIDS,
    &UA_TBODY_PARENT,
    &UA_TD_PARENT,
    &UA_TFOOT_KIDS,
    &UA_TFOOT_PARENT,
    &UA_TH_PARENT,
    &UA_THEAD_KIDS,
    &UA_THEAD_PARENT,
    &UA_TOC_CAPTION,
    &UA_TOC_KIDS,
    &UA_TOCI_PARENT,
    &UA_TR_KIDS,
    &UA_TR_PARENT,
    &UA_VIEWER_PREFERENCES,
    &UA_ARTIFACT_NESTED,
    &UA_CONTENT_TAGGING,
    &UA_FORM_STRUCTURE,
    &UA_LANGUAGE_TAG,
    &UA_SPAN_ACTUAL_TEXT_LANGUAGE,
    &UA_SPAN_ALT_TEXT_LANGUAGE,
    &UA_SPAN_E_TEXT_LANGUAGE,
    &UA_TAGGED_CONTENT_INSIDE_ARTIFACT,
    &UA_TEXT_LANGUAGE,
};

}  // namespace corvane::structure::rows
