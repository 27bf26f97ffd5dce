#include "structure/structure_rules.hpp"

#include <utility>

#include "core/aggregation.hpp"

namespace corvane::structure {
namespace {

using List = std::vector<RuleFailure> StructureTreeSummary::*;

constexpr const char* ROOT_MESSAGE =
    "the document catalog must contain a StructTreeRoot entry describing the logical structure "
    "hierarchy";
constexpr const char* CYCLE_MESSAGE =
    "the StructTreeRoot RoleMap must not contain a circular mapping";
constexpr const char* UNMAPPED_MESSAGE =
    "every non-standard structure type must resolve through RoleMap to a standard structure type";
constexpr const char* REMAP_MESSAGE = "a standard structure type must not be remapped";

void push(core::ValidationFailures& failures, const char* rule_id, const char* message,
          std::optional<core::PdfObjectId> object_id) {
  failures.push(core::failure(rule_id, message, object_id, core::FailureCategory::Conformance));
}

void aggregate(const StructureTreeSummary& tree,
               std::initializer_list<std::pair<const char*, List>> rules,
               core::ValidationFailures& failures) {
  for (const auto& [rule_id, list] : rules) {
    core::aggregate_failures_with_location(tree.*list, rule_id, nullptr, failures);
  }
}

}  // namespace

void validate_structure_tree_pdfa(const DocumentFeatureSummary& summary,
                                  core::ValidationFailures& failures) {
  const StructureTreeSummary& tree = summary.structure_tree;
  const auto object = tree.root_object_id ? tree.root_object_id : summary.catalog_id;
  if (!tree.present || !tree.valid)
    push(failures, "PDFA1A-STRUCT-TREE-ROOT-001", ROOT_MESSAGE, object);
  if (tree.role_map_has_cycle) {
    push(failures, "PDFA1A-STRUCT-TREE-ROLE-MAP-CYCLE-001", CYCLE_MESSAGE, object);
  }
  if (tree.has_unmapped_type)
    push(failures, "PDFA1A-STRUCT-TREE-ROLE-MAP-001", UNMAPPED_MESSAGE, object);
  if (tree.role_map_has_standard_remap) {
    push(failures, "PDFA1A-STRUCT-TREE-ROLE-MAP-STANDARD-001", REMAP_MESSAGE, tree.root_object_id);
  }
}

void validate_pdfa_document_language(core::ValidationProfile profile,
                                     const DocumentFeatureSummary& summary,
                                     core::ValidationFailures& failures) {
  if (!core::requires_tagged_structure(profile)) return;
  core::aggregate_failures(
      core::is_pdfa_1(profile) ? summary.language_failures : summary.language_failures_pdfa23,
      "PDFA1A-LANG-001", failures);
}

void validate_structure_tree_pdfua(const DocumentFeatureSummary& summary,
                                   core::ValidationFailures& failures) {
  const StructureTreeSummary& tree = summary.structure_tree;
  const auto object = tree.root_object_id ? tree.root_object_id : summary.catalog_id;
  if (!tree.present) push(failures, "PDFUA1-STRUCT-TREE-ROOT-001", ROOT_MESSAGE, object);
  if (tree.role_map_has_cycle) {
    push(failures, "PDFUA1-STRUCT-TREE-ROLE-MAP-CYCLE-001", CYCLE_MESSAGE, object);
  }
  if (tree.has_unmapped_type)
    push(failures, "PDFUA1-STRUCT-TREE-ROLE-MAP-001", UNMAPPED_MESSAGE, object);
  if (tree.role_map_has_standard_remap) {
    push(failures, "PDFUA1-STRUCT-TREE-ROLE-MAP-STANDARD-001", REMAP_MESSAGE, object);
  }
}

void validate_structure_elements_pdfua(const DocumentFeatureSummary& summary,
                                       core::ValidationFailures& failures) {
  using S = StructureTreeSummary;
  aggregate(
      summary.structure_tree,
      {
          {"PDFUA1-STRUCT-ELEMENT-PARENT-001", &S::structure_elements_missing_parent},
          {"PDFUA1-FORM-CHILDREN-001", &S::form_elements_without_role_with_invalid_children},
          {"PDFUA1-TOCI-PARENT-001", &S::toci_elements_not_contained_in_toc},
          {"PDFUA1-TR-PARENT-001", &S::tr_elements_not_contained_in_table_section},
          {"PDFUA1-LI-PARENT-001", &S::li_elements_not_contained_in_list},
          {"PDFUA1-LBODY-PARENT-001", &S::lbody_elements_not_contained_in_li},
          {"PDFUA1-THEAD-PARENT-001", &S::thead_elements_not_contained_in_table},
          {"PDFUA1-TBODY-PARENT-001", &S::tbody_elements_not_contained_in_table},
          {"PDFUA1-TFOOT-PARENT-001", &S::tfoot_elements_not_contained_in_table},
          {"PDFUA1-TH-PARENT-001", &S::th_elements_not_contained_in_tr},
          {"PDFUA1-TD-PARENT-001", &S::td_elements_not_contained_in_tr},
          {"PDFUA1-TR-KIDS-001", &S::tr_elements_with_invalid_children},
          {"PDFUA1-TOC-KIDS-001", &S::toc_elements_with_invalid_children},
          {"PDFUA1-TOC-CAPTION-001", &S::toc_elements_with_caption_not_first},
          {"PDFUA1-L-CAPTION-001", &S::list_elements_with_caption_not_first},
          {"PDFUA1-L-KIDS-001", &S::list_elements_with_invalid_children},
          {"PDFUA1-LI-KIDS-001", &S::list_items_with_invalid_children},
          {"PDFUA1-TABLE-KIDS-001", &S::table_elements_with_invalid_children},
          {"PDFUA1-THEAD-KIDS-001", &S::thead_elements_with_invalid_children},
          {"PDFUA1-TBODY-KIDS-001", &S::tbody_elements_with_invalid_children},
          {"PDFUA1-TFOOT-KIDS-001", &S::tfoot_elements_with_invalid_children},
          {"PDFUA1-TABLE-CAPTION-COUNT-001", &S::table_elements_with_multiple_captions},
          {"PDFUA1-TABLE-CAPTION-POSITION-001", &S::table_elements_with_caption_not_first_or_last},
          {"PDFUA1-TABLE-THEAD-COUNT-001", &S::table_elements_with_multiple_theads},
          {"PDFUA1-TABLE-TFOOT-COUNT-001", &S::table_elements_with_multiple_tfoots},
          {"PDFUA1-TABLE-TFOOT-TBODY-001", &S::table_elements_with_tfoot_without_tbody},
          {"PDFUA1-TABLE-THEAD-TBODY-001", &S::table_elements_with_thead_without_tbody},
          {"PDFUA1-TABLE-COLUMN-ROWSPAN-001", &S::table_elements_with_unequal_column_row_spans},
          {"PDFUA1-TABLE-ROW-COLUMNSPAN-001", &S::table_elements_with_unequal_row_column_spans},
          {"PDFUA1-TABLE-CELL-INTERSECTION-001", &S::table_cells_with_intersections},
          {"PDFUA1-TABLE-HEADERS-SCOPE-001", &S::table_cells_with_undetermined_headers},
          {"PDFUA1-TABLE-HEADERS-UNDEFINED-001", &S::table_cells_with_undefined_headers},
      },
      failures);
}

void validate_alternative_text_and_notes_pdfua(const DocumentFeatureSummary& summary,
                                               core::ValidationFailures& failures) {
  using S = StructureTreeSummary;
  aggregate(
      summary.structure_tree,
      {
          {"PDFUA1-FIGURE-ALTERNATIVE-TEXT-001", &S::figure_elements_missing_alternative_text},
          {"PDFUA1-FORMULA-ALTERNATIVE-TEXT-001", &S::formula_elements_missing_alternative_text},
          {"PDFUA1-NOTE-ID-001", &S::note_elements_missing_id},
          {"PDFUA1-NOTE-ID-UNIQUE-001", &S::note_elements_with_duplicate_id},
      },
      failures);
}

void validate_headings_pdfua(const DocumentFeatureSummary& summary,
                             core::ValidationFailures& failures) {
  using S = StructureTreeSummary;
  aggregate(summary.structure_tree,
            {
                {"PDFUA1-HEADING-NESTING-001", &S::heading_elements_with_invalid_nesting},
                {"PDFUA1-HEADING-CHILD-COUNT-001", &S::structure_elements_with_multiple_h_children},
                {"PDFUA1-HEADING-STRUCTURE-001", &S::heading_elements_with_h_in_presence_of_hn},
            },
            failures);
}

void validate_structure_text_language_pdfua(const DocumentFeatureSummary& summary,
                                            core::ValidationFailures& failures) {
  if (summary.catalog_contains_lang) return;
  using S = StructureTreeSummary;
  aggregate(summary.structure_tree,
            {
                {"PDFUA1-ACTUAL-TEXT-LANGUAGE-001", &S::actual_text_language_failures},
                {"PDFUA1-ALT-TEXT-LANGUAGE-001", &S::alt_text_language_failures},
                {"PDFUA1-E-TEXT-LANGUAGE-001", &S::expansion_text_language_failures},
            },
            failures);
}

}  // namespace corvane::structure
