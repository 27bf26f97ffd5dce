#pragma once

// The action inspection decides which actions a document can start, from the catalog,
// outlines, pages, annotations and form fields, and which of them, with their file
// specifications and media clips, the profiles forbid. It trusts the reader's object table
// read through bounded resolution, and bounds every walk by depth and by visits.
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/aggregation.hpp"
#include "core/failures.hpp"
#include "core/limits.hpp"
#include "core/profile.hpp"
#include "interactive/forms.hpp"
#include "model/page_tree.hpp"
#include "pdf/document.hpp"
#include "pdf/reading_context.hpp"
#include "structure/work_budget.hpp"

namespace corvane::interactive {

// The action inspection's findings; each list keeps the order of the walk. What can
// repeat once per visit of a shared action, field or outline item is a tally.
struct ActionSummary {
  core::ProfileTally invalid_action_types;
  core::FindingTally invalid_named_actions;
  std::vector<core::RuleFailure> widgets_with_actions;
  std::vector<core::RuleFailure> widgets_with_additional_actions;
  core::FindingTally fields_with_additional_actions;
  std::vector<core::RuleFailure> catalog_with_additional_actions;
  std::vector<core::RuleFailure> pages_with_additional_actions;
  core::FindingTally outline_entries;
  std::vector<core::RuleFailure> file_specs_with_embedded_files;
  std::vector<core::RuleFailure> file_specs_missing_f_or_uf;
  std::vector<core::RuleFailure> file_specs_missing_or_empty_f_or_uf;
  core::FindingTally media_clips_missing_ct;
  core::FindingTally media_clips_missing_alt;
};

// The walk over actions that one inspection shares: an indirect action, annotation,
// outline item or media clip is inspected once, under the first place it was met, and
// every object entered counts against max_object_count. Exposed for the other walks of
// this area that meet actions; they must use this one rather than walk actions again.
class ActionWalk {
 public:
  ActionWalk(const pdf::ParsedDocument& document, const core::SafetyLimits& limits,
             ActionSummary& summary);

  // An action entry (unresolved), its Next chain and its file specification and media
  // clip. `dictionary_based` also accepts a stream's dictionary as the action.
  void action(const pdf::PdfObject& value, const LazyContext& context, std::uint64_t depth,
              bool dictionary_based = false);
  // The actions an /AA entry (unresolved) holds under `keys`, in that order.
  void additional_actions(const pdf::PdfObject* value, std::initializer_list<std::string_view> keys,
                          const LazyContext& context, std::uint64_t depth,
                          bool dictionary_based = false);
  // One element of a page's /Annots: its Widget facts, /A and /AA.
  void annotation(const pdf::PdfObject& value, const LazyContext& context);
  // The outline tree below an /Outlines dictionary's /First entry.
  void outlines(const pdf::PdfObject& first);

 private:
  void ensure_depth(std::uint64_t depth) const;
  // One action without its Next chain; the Next entry when there is one to follow.
  const pdf::PdfObject* one_action(const pdf::PdfObject& value, const LazyContext& context,
                                   std::uint64_t depth, bool dictionary_based);
  void media_clip(const pdf::PdfDictionary& action, const LazyContext& context);
  bool media_clip_alt_is_correct(const pdf::PdfDictionary& clip);
  void file_specification(const pdf::PdfDictionary& action, const LazyContext& context,
                          std::optional<core::PdfObjectId> action_id);
  std::string outline_context(const std::vector<std::uint64_t>& path) const;

  const pdf::ParsedDocument& document_;
  const core::SafetyLimits& limits_;
  const pdf::ReadingContext reader_;
  ActionSummary& summary_;
  std::set<core::PdfObjectId> seen_actions_;
  std::set<core::PdfObjectId> seen_annotations_;
  std::set<core::PdfObjectId> seen_outlines_;
  std::set<core::PdfObjectId> seen_media_clips_;
  structure::WorkBudget visits_;
};

// Walks the catalog's /OpenAction and /AA, the outlines, every page's /AA and annotations
// and the interactive form's fields; returns an empty summary when `should_run` is false.
// Throws PdfError: ReferenceDepth (a walk deeper than max_reference_depth, or a reference
// cycle), TooManyObjects (more objects entered than max_object_count).
ActionSummary inspect_actions(const pdf::ParsedDocument& document,
                              const std::vector<model::PageEntry>& pages,
                              const core::SafetyLimits& limits, bool should_run);

// The PDF/A action rules: widget actions, action types, named actions and the field,
// catalog and page additional actions.
void validate_actions(core::ValidationProfile profile, const ActionSummary& summary,
                      core::ValidationFailures& failures);

// PDF/A-1 only: file specifications that embed a file, those of the embedded-files name
// tree followed by those of actions, as one rule.
void validate_pdf_specifications(core::ValidationProfile profile,
                                 const std::vector<core::RuleFailure>& document_feature_findings,
                                 const std::vector<core::RuleFailure>& action_findings,
                                 core::ValidationFailures& failures);

// PDF/UA-1: outline items whose text has no language, when the catalog gives none.
void validate_outline_language_pdfua(bool catalog_contains_lang, const ActionSummary& summary,
                                     core::ValidationFailures& failures);

// PDF/UA-1: media clips of rendition actions without a content type or alternate text.
void validate_media_clips_pdfua(const ActionSummary& summary, core::ValidationFailures& failures);

}  // namespace corvane::interactive
