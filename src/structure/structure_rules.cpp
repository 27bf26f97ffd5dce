/*
 * Turns the facts gathered in a StructureTreeSummary into rule failures for the PDF/A level A and
 * PDF/UA-1 structure checks. Each public function reads one group of summary fields and reports
 * into the shared ValidationFailures. The tree-root functions test flags and report a fixed
 * message against one object. The element, note, heading and text-language functions pair each
 * rule row with a summary list through a pointer to member, and hand each list to the core
 * aggregation helper in the order written. None of them reads the document itself, so the summary
 * must be filled before any of them runs.
 */
#include "structure/structure_rules.hpp"

#include <utility>

#include "core/aggregation.hpp"
#include "structure/rule_rows.hpp"

namespace corvane::structure {
namespace {

using List = std::vector<RuleFailure> StructureTreeSummary::*;

// The four messages are shared by the PDF/A and PDF/UA tree checks, so both profiles report the
// same wording under different rule rows.
constexpr const char* ROOT_MESSAGE =
    "the document catalog must contain a StructTreeRoot entry describing the logical structure "
    "hierarchy";
constexpr const char* CYCLE_MESSAGE =
    "the StructTreeRoot RoleMap must not contain a circular mapping";
constexpr const char* UNMAPPED_MESSAGE =
    "every non-standard structure type must resolve through RoleMap to a standard structure type";
constexpr const char* REMAP_MESSAGE = "a standard structure type must not be remapped";

// Thin wrapper so every flag-based check reports through one call shape with an optional object
// location.
void push(core::ValidationFailures& failures, const core::Rule& rule, const char* message,
          std::optional<core::PdfObjectId> object_id) {
  failures.report(rule, message, object_id);
}

// Walks the pairs in the order given, so one call's failures are passed on rule by rule in that
// order. Adding a rule is one more pair of rule row and member pointer.
void aggregate(const StructureTreeSummary& tree,
               std::initializer_list<std::pair<const core::Rule&, List>> rules,
               core::ValidationFailures& failures) {
  for (const auto& [rule, list] : rules) {
    // tree.*list selects the vector member named in the pair; the location argument is left null
    // and each finding keeps the object id it was recorded with.
    core::aggregate_failures_with_location(tree.*list, rule, nullptr, failures);
  }
}

}  // namespace

void validate_structure_tree_pdfa(const DocumentFeatureSummary& summary,
                                  core::ValidationFailures& failures) {
  const StructureTreeSummary& tree = summary.structure_tree;
  // Failures point at the StructTreeRoot object when it is an indirect reference, else at the
  // catalog. For example, a catalog whose /StructTreeRoot is a direct dictionary leaves
  // root_object_id empty, and the failures carry catalog_id.
  const auto object = tree.root_object_id ? tree.root_object_id : summary.catalog_id;
  // Under PDF/A, a root entry that is present but does not resolve to a dictionary fails the same
  // rule as a missing one.
  if (!tree.present || !tree.valid) push(failures, rows::STRUCT_TREE_ROOT, ROOT_MESSAGE, object);
  if (tree.role_map_has_cycle) {
    push(failures, rows::STRUCT_TREE_ROLE_MAP_CYCLE, CYCLE_MESSAGE, object);
  }
  if (tree.has_unmapped_type) push(failures, rows::STRUCT_TREE_ROLE_MAP, UNMAPPED_MESSAGE, object);
  if (tree.role_map_has_standard_remap) {
    // This finding carries root_object_id alone, which is empty when the root is a direct object,
    // rather than the catalog fallback used by the other three checks.
    push(failures, rows::STRUCT_TREE_ROLE_MAP_STANDARD, REMAP_MESSAGE, tree.root_object_id);
  }
}

void validate_pdfa_document_language(core::ValidationProfile profile,
                                     const DocumentFeatureSummary& summary,
                                     core::ValidationFailures& failures) {
  // Only level A profiles carry the language rule; for any other profile the recorded language
  // findings are left unreported.
  if (!core::LEVEL_A.contains(profile)) return;
  // language_failures keeps each finding with the profile set it was recorded for, so the profile
  // is handed on with the list.
  core::aggregate_failures(summary.language_failures, profile, rows::LANG, failures);
}

void validate_structure_tree_pdfua(const DocumentFeatureSummary& summary,
                                   core::ValidationFailures& failures) {
  const StructureTreeSummary& tree = summary.structure_tree;
  const auto object = tree.root_object_id ? tree.root_object_id : summary.catalog_id;
  // Unlike the PDF/A check, only a missing root fails here; a root entry that does not resolve to
  // a dictionary is not reported by this function.
  if (!tree.present) push(failures, rows::UA_STRUCT_TREE_ROOT, ROOT_MESSAGE, object);
  if (tree.role_map_has_cycle) {
    push(failures, rows::UA_STRUCT_TREE_ROLE_MAP_CYCLE, CYCLE_MESSAGE, object);
  }
  if (tree.has_unmapped_type)
    push(failures, rows::UA_STRUCT_TREE_ROLE_MAP, UNMAPPED_MESSAGE, object);
  if (tree.role_map_has_standard_remap) {
    // Here the remap finding uses the same root-or-catalog location as the other three.
    push(failures, rows::UA_STRUCT_TREE_ROLE_MAP_STANDARD, REMAP_MESSAGE, object);
  }
}

void validate_structure_elements_pdfua(const DocumentFeatureSummary& summary,
                                       core::ValidationFailures& failures) {
  using S = StructureTreeSummary;
  // The list order fixes the order of the reported failures: parent rules first, then kid rules,
  // then the table lists filled by the grid layout.
  aggregate(
      summary.structure_tree,
      {
          {rows::UA_STRUCT_ELEMENT_PARENT, &S::structure_elements_missing_parent},
          {rows::UA_FORM_CHILDREN, &S::form_elements_without_role_with_invalid_children},
          {rows::UA_TOCI_PARENT, &S::toci_elements_not_contained_in_toc},
          {rows::UA_TR_PARENT, &S::tr_elements_not_contained_in_table_section},
          {rows::UA_LI_PARENT, &S::li_elements_not_contained_in_list},
          {rows::UA_LBODY_PARENT, &S::lbody_elements_not_contained_in_li},
          {rows::UA_THEAD_PARENT, &S::thead_elements_not_contained_in_table},
          {rows::UA_TBODY_PARENT, &S::tbody_elements_not_contained_in_table},
          {rows::UA_TFOOT_PARENT, &S::tfoot_elements_not_contained_in_table},
          {rows::UA_TH_PARENT, &S::th_elements_not_contained_in_tr},
          {rows::UA_TD_PARENT, &S::td_elements_not_contained_in_tr},
          {rows::UA_TR_KIDS, &S::tr_elements_with_invalid_children},
          {rows::UA_TOC_KIDS, &S::toc_elements_with_invalid_children},
          {rows::UA_TOC_CAPTION, &S::toc_elements_with_caption_not_first},
          {rows::UA_L_CAPTION, &S::list_elements_with_caption_not_first},
          {rows::UA_L_KIDS, &S::list_elements_with_invalid_children},
          {rows::UA_LI_KIDS, &S::list_items_with_invalid_children},
          {rows::UA_TABLE_KIDS, &S::table_elements_with_invalid_children},
          {rows::UA_THEAD_KIDS, &S::thead_elements_with_invalid_children},
          {rows::UA_TBODY_KIDS, &S::tbody_elements_with_invalid_children},
          {rows::UA_TFOOT_KIDS, &S::tfoot_elements_with_invalid_children},
          {rows::UA_TABLE_CAPTION_COUNT, &S::table_elements_with_multiple_captions},
          {rows::UA_TABLE_CAPTION_POSITION, &S::table_elements_with_caption_not_first_or_last},
          {rows::UA_TABLE_THEAD_COUNT, &S::table_elements_with_multiple_theads},
          {rows::UA_TABLE_TFOOT_COUNT, &S::table_elements_with_multiple_tfoots},
          {rows::UA_TABLE_TFOOT_TBODY, &S::table_elements_with_tfoot_without_tbody},
          {rows::UA_TABLE_THEAD_TBODY, &S::table_elements_with_thead_without_tbody},
          {rows::UA_TABLE_COLUMN_ROWSPAN, &S::table_elements_with_unequal_column_row_spans},
          {rows::UA_TABLE_ROW_COLUMNSPAN, &S::table_elements_with_unequal_row_column_spans},
          {rows::UA_TABLE_CELL_INTERSECTION, &S::table_cells_with_intersections},
          {rows::UA_TABLE_HEADERS_SCOPE, &S::table_cells_with_undetermined_headers},
          {rows::UA_TABLE_HEADERS_UNDEFINED, &S::table_cells_with_undefined_headers},
      },
      failures);
}

void validate_alternative_text_and_notes_pdfua(const DocumentFeatureSummary& summary,
                                               core::ValidationFailures& failures) {
  using S = StructureTreeSummary;
  // Both alternative-text rows come from content_rules, which fills them only for elements whose
  // mapped type is Figure or Formula.
  aggregate(summary.structure_tree,
            {
                {rows::UA_FIGURE_ALTERNATIVE_TEXT, &S::figure_elements_missing_alternative_text},
                {rows::UA_FORMULA_ALTERNATIVE_TEXT, &S::formula_elements_missing_alternative_text},
                {rows::UA_NOTE_ID, &S::note_elements_missing_id},
                {rows::UA_NOTE_ID_UNIQUE, &S::note_elements_with_duplicate_id},
            },
            failures);
}

void validate_headings_pdfua(const DocumentFeatureSummary& summary,
                             core::ValidationFailures& failures) {
  using S = StructureTreeSummary;
  // heading_elements_with_h_in_presence_of_hn is filled only when the tree used H1-H6 somewhere,
  // so a tree of plain H elements yields nothing for that row.
  aggregate(summary.structure_tree,
            {
                {rows::UA_HEADING_NESTING, &S::heading_elements_with_invalid_nesting},
                {rows::UA_HEADING_CHILD_COUNT, &S::structure_elements_with_multiple_h_children},
                {rows::UA_HEADING_STRUCTURE, &S::heading_elements_with_h_in_presence_of_hn},
            },
            failures);
}

void validate_structure_text_language_pdfua(const DocumentFeatureSummary& summary,
                                            core::ValidationFailures& failures) {
  // With a catalog /Lang every text has a language to fall back on. The per-element lists ignore
  // the catalog, so they are dropped here instead.
  if (summary.catalog_contains_lang) return;
  using S = StructureTreeSummary;
  aggregate(summary.structure_tree,
            {
                {rows::UA_ACTUAL_TEXT_LANGUAGE, &S::actual_text_language_failures},
                {rows::UA_ALT_TEXT_LANGUAGE, &S::alt_text_language_failures},
                {rows::UA_E_TEXT_LANGUAGE, &S::expansion_text_language_failures},
            },
            failures);
}

}  // namespace corvane::structure
