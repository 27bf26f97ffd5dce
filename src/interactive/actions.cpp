/*
 * Walks every action reachable from the catalog's `/OpenAction` and `/AA`, the outline tree, page
 * `/AA`, annotations and form-field `/AA`, and records findings into an `ActionSummary`. `action`
 * follows `/Next` chains with an explicit stack, `outlines` walks the tree the same way, and both
 * hand each action to `one_action`, which checks type, named action, renditions and file
 * specifications. One `ActionWalk` is shared by all these entry points, so its seen sets make each
 * indirect action, annotation, outline item or media clip count once, and `visits_` is spent on
 * each newly entered object. Places are passed as callables that build their context text on
 * demand. The `validate_*` functions then map the summary onto rules by profile.
 */
#include "interactive/actions.hpp"

#include <algorithm>
#include <span>
#include <utility>

#include "core/aggregation.hpp"
#include "core/error.hpp"
#include "interactive/annotations.hpp"
#include "interactive/forms.hpp"
#include "interactive/rule_rows.hpp"
#include "model/file_specification.hpp"
#include "pdf/resolution.hpp"

namespace corvane::interactive {
namespace {

using core::PdfObjectId;
using core::RuleFailure;

// Action types allowed under PDF/A-1; the PDF/A-2 list differs only by also allowing GoToE.
constexpr std::string_view PDFA1_ACTION_TYPES[] = {"GoTo", "GoToR", "Thread",
                                                   "URI",  "Named", "SubmitForm"};
constexpr std::string_view PDFA2_ACTION_TYPES[] = {"GoTo", "GoToR", "GoToE",     "Thread",
                                                   "URI",  "Named", "SubmitForm"};
// The only named actions accepted for an `/S /Named` action.
constexpr std::string_view NAMED_ACTIONS[] = {"NextPage", "PrevPage", "FirstPage", "LastPage"};

// Outline contexts spell every step out ("outline item child sibling sibling") as long as
// the item is this few steps from the first one; beyond, a level's run of siblings is
// written as its length, so a context stays as long as the item's nesting.
constexpr std::uint64_t SPELLED_OUT_OUTLINE_STEPS = core::DEFAULT_MAX_REFERENCE_DEPTH;

// A missing value is never one of the list, so a missing `/S` is treated as forbidden.
bool is_one_of(const std::optional<std::string>& value, std::span<const std::string_view> list) {
  return value && std::find(list.begin(), list.end(), *value) != list.end();
}

// Direct objects have no id, and their findings carry none.
std::optional<PdfObjectId> reference_of(const pdf::PdfObject& value) {
  const PdfObjectId* id = value.reference();
  return id == nullptr ? std::nullopt : std::optional<PdfObjectId>(*id);
}

// Whether the entry marks the object as seen for the first time; direct objects always are.
bool first_visit(std::set<PdfObjectId>& seen, std::optional<PdfObjectId> id) {
  // Inserting into `seen` both tests and marks the id, so a second path to the same indirect
  // object stops there.
  return !id || seen.insert(*id).second;
}

}  // namespace

// Each walk owns a visit budget sized by `max_object_count`, shared by every entry point that uses
// this walk.
ActionWalk::ActionWalk(const pdf::ParsedDocument& document, const core::SafetyLimits& limits,
                       ActionSummary& summary)
    : document_(document),
      limits_(limits),
      reader_(document, limits),
      summary_(summary),
      visits_(limits.max_object_count) {}

// A depth equal to the maximum is still allowed; only depth beyond it throws.
void ActionWalk::ensure_depth(std::uint64_t depth) const {
  if (depth > reader_.max_depth()) {
    throw core::PdfError(core::pdf_errors::ReferenceDepth{reader_.max_depth()});
  }
}

// `dictionary_based` governs only the first action; `/Next` actions are resolved as plain
// dictionaries (false at the call below).
void ActionWalk::action(const pdf::PdfObject& value, const LazyContext& context,
                        std::uint64_t depth, bool dictionary_based) {
  // Most actions end their chain: only one with a /Next sets up the walk below.
  const pdf::PdfObject* first_next = one_action(value, context, depth, dictionary_based);
  const pdf::PdfObject* first_resolved =
      first_next == nullptr ? nullptr : reader_.resolved(*first_next);
  // No `/Next`, or one that does not resolve, means the chain is just this action.
  if (first_resolved == nullptr) return;

  // The Next chain is walked with a stack of its own, in the order of a depth-first walk:
  // element 0 of a Next array with its whole chain before element 1. An array stays one
  // entry that hands out its elements in turn, so the stack holds one entry per step of
  // the chain however long the arrays are. Places are steps below `context` (" /Next" or
  // " /Next[i]"), each with the index of the step it extends; step 0 is `context` itself.
  struct Step {
    // Index of the step this one extends; 0 refers to `context`.
    std::size_t parent = 0;
    // Set when this step is an element of a Next array; unset for a plain " /Next".
    std::optional<std::size_t> element;
  };
  // Step 0 stands for `context` itself and is never printed.
  std::vector<Step> steps(1);
  // Rebuilds the place by walking parents back to step 0 and printing them in reverse. Example:
  // `context` with Next dict B, whose Next array's element 0 has a Next dict E, gives "ctx /Next
  // /Next[0] /Next" for E.
  const auto text = [&](std::size_t step, std::optional<std::size_t> element) {
    std::vector<const Step*> path;
    for (std::size_t at = step; at != 0; at = steps[at].parent) path.push_back(&steps[at]);
    std::string out = context();
    const auto append = [&](std::optional<std::size_t> index) {
      out += index ? " /Next[" + std::to_string(*index) + "]" : std::string(" /Next");
    };
    for (auto it = path.rbegin(); it != path.rend(); ++it) append((*it)->element);
    if (element) append(element);
    return out;
  };
  struct Pending {
    const pdf::PdfObject* action = nullptr;  // one action, or
    const pdf::PdfArray* array = nullptr;    // the rest of a Next array, from `index` on
    std::size_t index = 0;
    std::size_t step = 0;  // of the action, or of the action whose Next the array is
    std::uint64_t depth = 0;
  };
  std::vector<Pending> pending;
  // Goes on to the /Next (`resolved` from `next`) of the action at `step`, or at element
  // `element` of the array there. An array element becomes a step of its own only once its
  // chain goes on: one per action entered, which the visit budget bounds.
  const auto follow = [&](const pdf::PdfObject* next, const pdf::PdfObject& resolved,
                          std::size_t step, std::optional<std::size_t> element,
                          std::uint64_t action_depth) {
    std::size_t current_step = step;
    if (element) {
      steps.push_back({step, element});
      current_step = steps.size() - 1;
    }
    if (resolved.dictionary() != nullptr) {
      steps.push_back({current_step, std::nullopt});
      pending.push_back({next, nullptr, 0, steps.size() - 1, action_depth + 1});
    } else if (const pdf::PdfArray* array = resolved.array()) {
      pending.push_back({nullptr, array, 0, current_step, action_depth + 1});
    }
  };
  follow(first_next, *first_resolved, 0, std::nullopt, depth);
  while (!pending.empty()) {
    // `top` is a reference into `pending`, so the needed fields are copied before `pop_back` or a
    // later push can invalidate it.
    Pending& top = pending.back();
    const pdf::PdfObject* current = top.action;
    const std::size_t step = top.step;
    std::optional<std::size_t> element;
    const std::uint64_t current_depth = top.depth;
    if (top.array != nullptr) {
      // An exhausted array leaves the stack without producing an action.
      if (top.index == top.array->size()) {
        pending.pop_back();
        continue;
      }
      // Post-increment keeps the array on the stack, pointing at its next element for the next
      // iteration.
      element = top.index++;
      current = &(*top.array)[*element];
    } else {
      // A single action entry is consumed at once.
      pending.pop_back();
    }
    const pdf::PdfObject* next = one_action(
        *current, [&] { return text(step, element); }, current_depth, false);
    if (next == nullptr) continue;
    const pdf::PdfObject* resolved = reader_.resolved(*next);
    if (resolved == nullptr) continue;
    // The new entry goes on top, so this element's whole chain runs before the array's next
    // element.
    follow(next, *resolved, step, element, current_depth);
  }
}

const pdf::PdfObject* ActionWalk::one_action(const pdf::PdfObject& value,
                                             const LazyContext& context, std::uint64_t depth,
                                             bool dictionary_based) {
  // Throws before resolving anything when the chain or nesting is too deep.
  ensure_depth(depth);
  const std::optional<PdfObjectId> id = reference_of(value);
  const pdf::PdfDictionary* action =
      (dictionary_based ? reader_.resolved_dictionary_based(value)
                        : reader_.resolved<pdf::PdfDictionary>(value));
  // An unresolvable or already-seen action ends the chain at this point, which also stops cycles
  // through indirect `/Next` references.
  if (action == nullptr || !first_visit(seen_actions_, id)) return nullptr;
  // Charged only for actions entered for the first time.
  visits_.spend();

  const std::optional<std::string> type = reader_.name(*action, "S");
  if (type == "Rendition") media_clip(*action, context);
  const auto forbidden_type = [&] { return context() + " has a missing or forbidden /S"; };
  // Each profile family whose list lacks the type forbids it: "GoToE" yields `PDFA_1` alone, and a
  // missing or unknown `/S` yields both families.
  const core::ProfileSet forbidding =
      (is_one_of(type, PDFA1_ACTION_TYPES) ? core::ProfileSet{} : core::PDFA_1) |
      (is_one_of(type, PDFA2_ACTION_TYPES) ? core::ProfileSet{} : core::PDFA_2_3);
  if (!forbidding.empty()) {
    summary_.invalid_action_types.add_described(forbidding, id, forbidden_type);
  }
  // A Named action fails when `/N` is missing or is not one of the four page-navigation names.
  if (type == "Named" && !is_one_of(reader_.name(*action, "N"), NAMED_ACTIONS)) {
    summary_.invalid_named_actions.add_described(
        id, [&] { return context() + " has a missing or forbidden named action /N"; });
  }
  if (type == "SubmitForm" || type == "GoToR") file_specification(*action, context, id);
  // Returned unresolved; callers resolve it and decide whether it is a dictionary, an array or
  // neither.
  return action->get("Next");
}

void ActionWalk::file_specification(const pdf::PdfDictionary& action, const LazyContext& context,
                                    std::optional<PdfObjectId> action_id) {
  const pdf::PdfObject* entry = action.get("F");
  if (entry == nullptr) return;
  // Built only once an `/F` entry exists.
  const std::string specification_context = context() + " /F";
  // The embedded-file checks apply only when the resolved specification has `/EF`; both `/F` and
  // `/UF` keys must then be present.
  if (const pdf::PdfDictionary* file_specification = reader_.resolved_dictionary_based(*entry);
      file_specification != nullptr && pdf::contains_key(*file_specification, "EF")) {
    if (!pdf::contains_key(*file_specification, "F") ||
        !pdf::contains_key(*file_specification, "UF")) {
      summary_.file_specs_missing_f_or_uf.push_back(
          {specification_context + " embedded-file specification is missing /F or /UF", action_id});
    }
    // An indirect specification is judged by the document-wide check of file specifications.
    if (entry->reference() == nullptr &&
        (!reader_.has_non_empty_string(*file_specification, "F") ||
         !reader_.has_non_empty_string(*file_specification, "UF"))) {
      summary_.file_specs_missing_or_empty_f_or_uf.push_back(
          {specification_context +
               " embedded-file specification is missing or has an empty /F or /UF",
           action_id});
    }
  }
  // Every `/F` entry, with or without `/EF`, also goes to the shared file-specification
  // inspection, which decides whether to return a finding.
  if (std::optional<RuleFailure> finding =
          model::inspect_file_specification(document_, *entry, limits_, specification_context)) {
    summary_.file_specs_with_embedded_files.push_back(std::move(*finding));
  }
}

// Only media renditions (`/S /MR`) with a `/C` clip are checked; anything else returns silently.
void ActionWalk::media_clip(const pdf::PdfDictionary& action, const LazyContext& context) {
  const pdf::PdfObject* rendition_entry = action.get("R");
  if (rendition_entry == nullptr) return;
  const pdf::PdfDictionary* rendition = reader_.resolved_dictionary_based(*rendition_entry);
  if (rendition == nullptr || reader_.name(*rendition, "S") != "MR") {
    return;
  }
  const pdf::PdfObject* clip_entry = rendition->get("C");
  if (clip_entry == nullptr) return;
  const std::optional<PdfObjectId> clip_id = reference_of(*clip_entry);
  const pdf::PdfDictionary* clip = reader_.resolved_dictionary_based(*clip_entry);
  if (clip == nullptr) return;
  const bool has_content_type = reader_.has_non_null(*clip, "CT");
  const bool alt_is_correct = media_clip_alt_is_correct(*clip);
  // A clip reached again through another action reports nothing; a direct clip always counts as
  // new.
  if (!first_visit(seen_media_clips_, clip_id)) return;
  if (!has_content_type) {
    summary_.media_clips_missing_ct.add_described(
        clip_id, [&] { return context() + " media clip is missing /CT"; });
  }
  if (!alt_is_correct) {
    summary_.media_clips_missing_alt.add_described(clip_id, [&] {
      return context() + " media clip is missing /Alt or /Alt has an incorrect value";
    });
  }
}

// /Alt is a multi-language text array: pairs of a language and a non-empty text.
bool ActionWalk::media_clip_alt_is_correct(const pdf::PdfDictionary& clip) {
  // Missing `/Alt`, a non-array or an odd length fails. Only the text at odd positions is checked,
  // so [lang, "text"] passes, and an empty array passes too.
  const pdf::PdfObject* entry = clip.get("Alt");
  if (entry == nullptr) return false;
  const pdf::PdfObject* alt = reader_.resolved(*entry);
  if (alt == nullptr || alt->array() == nullptr || alt->array()->size() % 2 != 0) return false;
  const pdf::PdfArray& pairs = *alt->array();
  for (std::size_t i = 1; i < pairs.size(); i += 2) {
    const pdf::PdfObject* text = reader_.resolved(pairs[i]);
    if (text == nullptr || text->string() == nullptr || text->string()->bytes.empty()) {
      return false;
    }
  }
  return true;
}

void ActionWalk::additional_actions(const pdf::PdfObject* value,
                                    std::initializer_list<std::string_view> keys,
                                    const LazyContext& context, std::uint64_t depth,
                                    bool dictionary_based) {
  // Callers pass `get` results straight in, so an absent entry is simply ignored.
  if (value == nullptr) return;
  const pdf::PdfDictionary* actions =
      (dictionary_based ? reader_.resolved_dictionary_based(*value)
                        : reader_.resolved<pdf::PdfDictionary>(*value));
  if (actions == nullptr) return;
  for (const std::string_view key : keys) {
    if (const pdf::PdfObject* entry = actions->get(key)) {
      // The key extends the place, e.g. "catalog /AA /WC"; only the listed keys are walked.
      action(
          *entry, [&] { return context() + " /" + std::string(key); }, depth);
    }
  }
}

// Annotations carry no depth, so their actions start at depth 0.
void ActionWalk::annotation(const pdf::PdfObject& value, const LazyContext& context) {
  const std::optional<PdfObjectId> id = reference_of(value);
  const pdf::PdfDictionary* annotation = reader_.resolved<pdf::PdfDictionary>(value);
  if (annotation == nullptr || !first_visit(seen_annotations_, id)) return;
  visits_.spend();
  // The Widget findings only record that `/A` or `/AA` is present; the actions themselves are
  // walked below for every annotation type.
  if (reader_.name(*annotation, "Subtype") == "Widget") {
    if (pdf::contains_key(*annotation, "A")) {
      summary_.widgets_with_actions.push_back({context() + " is a Widget containing /A", id});
    }
    if (pdf::contains_key(*annotation, "AA")) {
      summary_.widgets_with_additional_actions.push_back(
          {context() + " is a Widget containing /AA", id});
    }
  }
  if (const pdf::PdfObject* entry = annotation->get("A")) {
    action(
        *entry, [&] { return context() + " /A"; }, 0);
  }
  additional_actions(
      annotation->get("AA"), {"E", "X", "D", "U", "Fo", "Bl", "PO", "PC", "PV", "PI"},
      [&] { return context() + " /AA"; }, 0);
}

void ActionWalk::outlines(const pdf::PdfObject& first) {
  // Siblings are walked as a loop at their parent's depth, so a long level costs neither
  // depth nor stack; only nesting counts against max_reference_depth. The order is that
  // of a depth-first walk: an item, its children, then its next sibling.
  struct Pending {
    const pdf::PdfObject* value;
    std::size_t level;
    std::uint64_t index;  // among the siblings of its level
  };
  // The first item sits at level 0, sibling index 0.
  std::vector<Pending> pending{{&first, 0, 0}};
  std::vector<std::uint64_t> path;  // the sibling index at each level of the current item
  while (!pending.empty()) {
    // Copied before `pop_back`, since the pushes below could otherwise invalidate it.
    const Pending item = pending.back();
    pending.pop_back();
    // Only nesting level counts against the depth limit, as the comment above says.
    ensure_depth(item.level);
    const std::optional<PdfObjectId> id = reference_of(*item.value);
    const pdf::PdfDictionary* outline = reader_.resolved_dictionary_based(*item.value);
    if (outline == nullptr || !first_visit(seen_outlines_, id)) continue;
    visits_.spend();
    // The resize drops levels left over from a deeper earlier branch, so `path` holds exactly this
    // item's ancestry.
    path.resize(item.level + 1);
    path[item.level] = item.index;
    summary_.outline_entries.add_described(
        id, [&] { return outline_context(path) + " is an outline entry"; });
    if (const pdf::PdfObject* entry = outline->get("A")) {
      action(
          *entry, [&] { return outline_context(path) + " /A"; }, item.level, true);
    }
    if (const pdf::PdfObject* next = outline->get("Next")) {
      // Pushed before `/First`, so the children are popped and walked before the next sibling.
      pending.push_back({next, item.level, item.index + 1});
    }
    if (const pdf::PdfObject* child = outline->get("First")) {
      pending.push_back({child, item.level + 1, 0});
    }
  }
}

// Counts steps as (levels - 1) plus every sibling index, saturating. Path {0, 2} gives 1 + 0 + 2 =
// 3, which within the limit reads "outline item child sibling sibling" and otherwise "outline item
// child sibling[2]".
std::string ActionWalk::outline_context(const std::vector<std::uint64_t>& path) const {
  std::uint64_t steps = path.size() - 1;
  for (const std::uint64_t siblings : path) {
    steps = core::saturating_add(steps, siblings);
  }
  const bool spelled_out =
      steps <= std::min<std::uint64_t>(reader_.max_depth(), SPELLED_OUT_OUTLINE_STEPS);
  std::string context = "outline item";
  for (std::size_t level = 0; level < path.size(); ++level) {
    if (level > 0) context += " child";
    if (spelled_out) {
      for (std::uint64_t i = 0; i < path[level]; ++i) context += " sibling";
    } else if (path[level] > 0) {
      context += " sibling[" + std::to_string(path[level]) + "]";
    }
  }
  return context;
}

ActionSummary inspect_actions(const pdf::ParsedDocument& document,
                              const std::vector<model::PageEntry>& pages,
                              const core::SafetyLimits& limits, bool should_run) {
  ActionSummary summary;
  // A skipped run, or a missing catalog below, yields the empty summary.
  if (!should_run) return summary;
  const std::optional<model::Catalog> catalog = model::resolve_catalog(document, limits);
  if (!catalog) return summary;
  const pdf::PdfDictionary& root = *catalog->dictionary;
  const pdf::ReadingContext reader(document, limits);
  ActionWalk walk(document, limits, summary);

  // Presence alone is a finding; the listed catalog `/AA` actions are also walked below.
  if (pdf::contains_key(root, "AA")) {
    summary.catalog_with_additional_actions.push_back(
        {"document catalog contains /AA", catalog->object_id});
  }
  if (const pdf::PdfObject* open_action = root.get("OpenAction")) {
    walk.action(
        *open_action, [] { return std::string("catalog /OpenAction"); }, 0);
  }
  walk.additional_actions(
      root.get("AA"), {"WC", "WS", "DS", "WP", "DP"}, [] { return std::string("catalog /AA"); }, 0);

  if (const pdf::PdfObject* entry = root.get("Outlines")) {
    const pdf::PdfDictionary* outlines = reader.resolved_dictionary_based(*entry);
    if (outlines != nullptr) {
      if (const pdf::PdfObject* first = outlines->get("First")) walk.outlines(*first);
    }
  }

  for_each_distinct_page(
      document, pages,
      [&](std::uint64_t position, const model::PageEntry& entry, const pdf::PdfDictionary& page) {
        const std::string number = std::to_string(position);
        if (pdf::contains_key(page, "AA")) {
          summary.pages_with_additional_actions.push_back(
              {"page " + number + " contains /AA", entry.object_id()});
        }
        walk.additional_actions(
            page.get("AA"), {"O", "C"}, [&] { return "page " + number + " /AA"; }, 0);
        // A missing or non-array `/Annots` ends this page's work after its `/AA`.
        const pdf::PdfArray* annots = reader.entry<pdf::PdfArray>(page, "Annots");
        if (annots == nullptr) return;
        const pdf::PdfArray& annotations = *annots;
        for (std::size_t index = 0; index < annotations.size(); ++index) {
          // The index is the annotation's position in `/Annots`, e.g. "annotation 2 on page 5".
          walk.annotation(annotations[index], [&] {
            return "annotation " + std::to_string(index) + " on page " + number;
          });
        }
      });

  if (const pdf::PdfObject* entry = root.get("AcroForm")) {
    if (const pdf::PdfDictionary* acro_form = reader.resolved_dictionary_based(*entry)) {
      // The field's own depth is passed on, so actions under deeply nested fields start deeper.
      for_each_form_field(document, *acro_form, limits,
                          [&](const pdf::PdfDictionary& field, const LazyContext& context,
                              std::optional<PdfObjectId> id, std::uint64_t depth) {
                            if (pdf::contains_key(field, "AA")) {
                              summary.fields_with_additional_actions.add_described(
                                  id, [&] { return context() + " contains /AA"; });
                            }
                            walk.additional_actions(
                                field.get("AA"), {"K", "F", "V", "C"},
                                [&] { return context() + " /AA"; }, depth, true);
                          });
    }
  }
  return summary;
}

void validate_actions(core::ValidationProfile profile, const ActionSummary& summary,
                      core::ValidationFailures& failures) {
  // Profiles outside PDF/A get no action rules.
  if (!core::PDFA.contains(profile)) return;
  const bool pdfa_1 = core::PDFA_1.contains(profile);
  if (pdfa_1) {
    core::aggregate_failures(summary.widgets_with_actions, rows::WIDGET_ACTION, failures);
    core::aggregate_failures(summary.widgets_with_additional_actions,
                             rows::WIDGET_ADDITIONAL_ACTIONS, failures);
  } else {
    // From PDF/A-2 on, Widget `/A` and `/AA` findings merge under the single Widget action rule.
    std::vector<RuleFailure> widgets = summary.widgets_with_actions;
    widgets.insert(widgets.end(), summary.widgets_with_additional_actions.begin(),
                   summary.widgets_with_additional_actions.end());
    core::aggregate_failures(widgets, rows::WIDGET_ACTION, failures);
  }
  // Profile-aware: each finding fails only the profiles recorded for its type.
  core::aggregate_failures(summary.invalid_action_types, profile, rows::ACTION_TYPE, failures);
  core::aggregate_failures(summary.invalid_named_actions, rows::NAMED_ACTION, failures);
  core::aggregate_failures(summary.fields_with_additional_actions, rows::FIELD_ADDITIONAL_ACTIONS,
                           failures);
  core::aggregate_failures(summary.catalog_with_additional_actions,
                           rows::CATALOG_ADDITIONAL_ACTIONS, failures);
  // PDF/A-1 leaves page additional actions alone.
  if (!pdfa_1) {
    core::aggregate_failures(summary.pages_with_additional_actions, rows::PAGE_ADDITIONAL_ACTIONS,
                             failures);
  }
}

void validate_pdf_specifications(core::ValidationProfile profile,
                                 const std::vector<RuleFailure>& document_feature_findings,
                                 const std::vector<RuleFailure>& action_findings,
                                 core::ValidationFailures& failures) {
  // Only PDF/A-1 reports embedded-file specifications, combining document-level and action-level
  // findings under one rule.
  if (!core::PDFA_1.contains(profile)) return;
  std::vector<RuleFailure> findings = document_feature_findings;
  findings.insert(findings.end(), action_findings.begin(), action_findings.end());
  core::aggregate_failures(findings, rows::FILE_SPEC_EMBEDDED_FILE, failures);
}

void validate_outline_language_pdfua(bool catalog_contains_lang, const ActionSummary& summary,
                                     core::ValidationFailures& failures) {
  // Outline items have no language of their own; only the catalog's can cover them.
  if (catalog_contains_lang) return;
  // Every recorded outline entry fails when the catalog has no `/Lang`.
  core::aggregate_failures(summary.outline_entries, rows::UA_OUTLINE_LANGUAGE, failures);
}

// Both PDF/UA media-clip rules read findings already deduplicated per clip.
void validate_media_clips_pdfua(const ActionSummary& summary, core::ValidationFailures& failures) {
  core::aggregate_failures(summary.media_clips_missing_ct, rows::UA_MEDIA_CLIP_CT, failures);
  core::aggregate_failures(summary.media_clips_missing_alt, rows::UA_MEDIA_CLIP_ALT, failures);
}

}  // namespace corvane::interactive
