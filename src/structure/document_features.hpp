#pragma once

#include <optional>
#include <vector>

#include "core/aggregation.hpp"
#include "core/limits.hpp"
#include "core/object_id.hpp"
#include "model/page_tree.hpp"
#include "pdf/document.hpp"
#include "structure/embedded_files.hpp"
#include "structure/feature_demand.hpp"
#include "structure/structure_tree.hpp"

namespace corvane::structure {

// What the catalog-level inspection records: the catalog's own flags, the logical
// structure below it, and the findings of the features PDF/A and PDF/UA restrict.
struct DocumentFeatureSummary {
  // The trailer's /Root when it is a reference.
  std::optional<core::PdfObjectId> catalog_id;
  // The catalog has /Lang, /AcroForm, or one of /AA, /OpenAction, /Outlines, /AcroForm
  // with a stored value other than null.
  bool catalog_contains_lang = false;
  bool catalog_has_acro_form = false;
  bool catalog_has_action_candidates = false;
  std::optional<core::PdfObjectId> mark_info_object_id;
  bool mark_info_is_dictionary = false;
  std::optional<bool> marked;
  std::optional<bool> suspects;
  std::optional<core::PdfObjectId> viewer_preferences_object_id;
  bool viewer_preferences_is_dictionary = false;
  std::optional<bool> display_doc_title;
  bool contains_embedded_files_name = false;
  bool contains_optional_content = false;
  // The structure tree's facts; its /Lang findings are moved to the lists below.
  StructureTreeSummary structure_tree;
  // /Lang values that the grammars of some profiles reject: the structure elements' in
  // visiting order, then the catalog's.
  core::ProfileFindings language_failures;
  std::vector<core::RuleFailure> invalid_page_boundaries;
  std::vector<core::RuleFailure> pages_with_pres_steps;
  std::vector<core::RuleFailure> catalog_with_requirements;
  std::vector<core::RuleFailure> catalog_with_alternate_presentations;
  std::vector<core::RuleFailure> catalog_with_needs_rendering;
  std::vector<core::RuleFailure> permissions_with_invalid_keys;
  std::vector<core::RuleFailure> signature_refs_with_digest_keys;
  std::vector<core::RuleFailure> acro_forms_with_xfa;
  std::vector<core::RuleFailure> optional_content_missing_names;
  std::vector<core::RuleFailure> optional_content_duplicate_names;
  std::vector<core::RuleFailure> optional_content_invalid_orders;
  std::vector<core::RuleFailure> optional_content_as_entries;
  // Name-tree file specifications with /EF, for the PDF/A-1 rule on embedded files.
  std::vector<core::RuleFailure> file_specs_with_embedded_files;
  std::vector<core::RuleFailure> file_specs_missing_f_or_uf;
  std::vector<core::RuleFailure> file_specs_missing_or_empty_f_or_uf;
  std::vector<core::RuleFailure> file_specs_missing_af_relationship;
  std::vector<core::RuleFailure> file_specs_not_associated;
  std::vector<core::RuleFailure> embedded_files_with_invalid_mime;
  std::vector<core::RuleFailure> embedded_files_not_pdfa;
  // Whether one of those was not checked for lying deeper than MAX_EMBEDDED_NESTING.
  bool embedded_file_nesting_capped = false;
};

// Reads the catalog and what hangs from it as far as `demand` asks: mark information,
// viewer preferences, the structure tree, /Lang, names, optional content, the pages'
// boundaries and /PresSteps, forbidden catalog entries, permissions and signature
// references, /XFA and the embedded files, whose PDF data `embedded_runs` judges. Throws
// PdfError: resolution and structure walk errors, the name tree's bounds, the embedded
// files' decode limits and the errors of their nested runs.
DocumentFeatureSummary inspect_document_features(const pdf::ParsedDocument& document,
                                                 const std::vector<model::PageEntry>& pages,
                                                 const core::SafetyLimits& limits,
                                                 FeatureDemand demand,
                                                 const EmbeddedRuns& embedded_runs);

}  // namespace corvane::structure
