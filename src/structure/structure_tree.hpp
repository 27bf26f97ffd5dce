#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/aggregation.hpp"
#include "core/failures.hpp"
#include "core/limits.hpp"
#include "pdf/document.hpp"
#include "structure/feature_demand.hpp"
#include "structure/role_map.hpp"
#include "structure/work_budget.hpp"

namespace corvane::structure {

using core::PdfObjectId;
using core::RuleFailure;

// (page, marked-content id) pairs whose structure element, or one of its ancestors,
// carries a language.
using TaggedTextLanguage = std::set<std::pair<PdfObjectId, std::int64_t>>;

// What the walk of the logical structure found. Finding lists hold one entry per
// offending element (or cell) in visiting order.
struct StructureTreeSummary {
  std::optional<PdfObjectId> root_object_id;
  bool present = false;
  bool valid = false;
  bool role_map_has_cycle = false;
  bool role_map_has_standard_remap = false;
  bool has_unmapped_type = false;

  std::vector<RuleFailure> structure_elements_missing_parent;
  std::vector<RuleFailure> form_elements_without_role_with_invalid_children;
  std::vector<RuleFailure> toci_elements_not_contained_in_toc;
  std::vector<RuleFailure> tr_elements_not_contained_in_table_section;
  std::vector<RuleFailure> li_elements_not_contained_in_list;
  std::vector<RuleFailure> lbody_elements_not_contained_in_li;
  std::vector<RuleFailure> thead_elements_not_contained_in_table;
  std::vector<RuleFailure> tbody_elements_not_contained_in_table;
  std::vector<RuleFailure> tfoot_elements_not_contained_in_table;
  std::vector<RuleFailure> th_elements_not_contained_in_tr;
  std::vector<RuleFailure> td_elements_not_contained_in_tr;
  std::vector<RuleFailure> tr_elements_with_invalid_children;
  std::vector<RuleFailure> toc_elements_with_invalid_children;
  std::vector<RuleFailure> toc_elements_with_caption_not_first;
  std::vector<RuleFailure> list_elements_with_caption_not_first;
  std::vector<RuleFailure> list_elements_with_invalid_children;
  std::vector<RuleFailure> list_items_with_invalid_children;
  std::vector<RuleFailure> table_elements_with_invalid_children;
  std::vector<RuleFailure> thead_elements_with_invalid_children;
  std::vector<RuleFailure> tbody_elements_with_invalid_children;
  std::vector<RuleFailure> tfoot_elements_with_invalid_children;
  std::vector<RuleFailure> table_elements_with_multiple_captions;
  std::vector<RuleFailure> table_elements_with_caption_not_first_or_last;
  std::vector<RuleFailure> table_elements_with_multiple_theads;
  std::vector<RuleFailure> table_elements_with_multiple_tfoots;
  std::vector<RuleFailure> table_elements_with_tfoot_without_tbody;
  std::vector<RuleFailure> table_elements_with_thead_without_tbody;
  std::vector<RuleFailure> table_elements_with_unequal_column_row_spans;
  std::vector<RuleFailure> table_elements_with_unequal_row_column_spans;
  std::vector<RuleFailure> table_cells_with_intersections;
  std::vector<RuleFailure> table_cells_with_undetermined_headers;
  std::vector<RuleFailure> table_cells_with_undefined_headers;
  std::vector<RuleFailure> figure_elements_missing_alternative_text;
  std::vector<RuleFailure> formula_elements_missing_alternative_text;
  std::vector<RuleFailure> note_elements_missing_id;
  std::vector<RuleFailure> note_elements_with_duplicate_id;
  std::vector<RuleFailure> heading_elements_with_invalid_nesting;
  std::vector<RuleFailure> structure_elements_with_multiple_h_children;
  std::vector<RuleFailure> heading_elements_with_h_in_presence_of_hn;
  std::vector<RuleFailure> actual_text_language_failures;
  std::vector<RuleFailure> alt_text_language_failures;
  std::vector<RuleFailure> expansion_text_language_failures;
  std::vector<RuleFailure> invalid_unicode_structure_types;
  // /Lang values that the grammars of some profiles reject.
  core::ProfileFindings language_failures;

  std::map<std::string, std::optional<PdfObjectId>> note_id_owners;
  std::set<std::string> duplicate_note_ids;
  std::optional<std::uint8_t> last_heading_level;
  std::vector<RuleFailure> h_heading_elements;
  bool uses_hn = false;
  TaggedTextLanguage tagged_text_language;
  std::set<std::string> structure_types;
};

// A structure kid: the kid, the id of the reference it was reached through (none when
// written directly), and its /S resolved through the role map (none when it does not
// resolve).
struct ElementKid {
  const pdf::PdfDictionary* dictionary = nullptr;  // borrowed from the document
  std::optional<PdfObjectId> object_id;
  std::optional<std::string_view> standard_type;
};

// The kids of `element`'s /K (its array's items, or the single object) that resolve to
// dictionaries with an /S name, at most max_object_count; each one examined is spent
// from `budget` when one is given. Throws PdfError: resolution errors, TooManyObjects.
std::vector<ElementKid> element_kids(const pdf::ParsedDocument& document,
                                     const pdf::PdfDictionary& element, const RoleMap& role_map,
                                     const core::SafetyLimits& limits,
                                     WorkBudget* budget = nullptr);

// The kids of element_kids() whose type resolves. Throws PdfError::TableGridLimit when
// more than max_table_grid_rows of them have a standard type.
std::vector<ElementKid> direct_structure_kids(std::vector<ElementKid> kids,
                                              const core::SafetyLimits& limits);
std::vector<ElementKid> direct_structure_kids(const pdf::ParsedDocument& document,
                                              const pdf::PdfDictionary& element,
                                              const RoleMap& role_map,
                                              const core::SafetyLimits& limits,
                                              WorkBudget* budget = nullptr);

// Walks the structure tree below the catalog's /StructTreeRoot as `demand` asks. Throws
// PdfError: ReferenceDepth (too deep, or an element reaching itself), TooManyObjects
// (too many entries visited or examined), the table limits, and resolution errors.
StructureTreeSummary inspect_structure_tree(const pdf::ParsedDocument& document,
                                            const pdf::PdfDictionary& catalog,
                                            const core::SafetyLimits& limits, FeatureDemand demand);

}  // namespace corvane::structure
