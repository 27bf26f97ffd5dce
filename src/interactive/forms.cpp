/*
 * Collects the interactive-form findings into a FormSummary and turns them into rule failures.
 * inspect_forms makes two passes that share one StructureLookup, so the parent tree and role map
 * are read at most once. The first pass covers the catalog's /AcroForm: /NeedAppearances, dynamic
 * XFA, and the tooltip language of each field reached by for_each_form_field. The second pass
 * covers every Widget annotation on the pages. The validate_* functions only read a finished
 * summary, so inspect_forms must run before them.
 */
#include "interactive/forms.hpp"

#include <set>
#include <vector>

#include "core/aggregation.hpp"
#include "core/error.hpp"
#include "interactive/annotations.hpp"
#include "interactive/rule_rows.hpp"
#include "interactive/structure_lookup.hpp"
#include "interactive/xfa.hpp"
#include "model/page_tree.hpp"
#include "model/resource_key.hpp"
#include "pdf/reading_context.hpp"
#include "pdf/resolution.hpp"

namespace corvane::interactive {
namespace {

// Returns with no findings when there is no catalog, no /AcroForm entry, or no dictionary behind
// the entry. The finding id is set only when /AcroForm is an indirect reference.
void inspect_acro_form(const pdf::ParsedDocument& document, const core::SafetyLimits& limits,
                       StructureLookup& structure, FormSummary& summary) {
  const std::optional<model::Catalog> catalog = model::resolve_catalog(document, limits);
  if (!catalog) return;
  const pdf::PdfObject* entry = catalog->dictionary->get("AcroForm");
  if (entry == nullptr) return;
  std::optional<core::PdfObjectId> id;
  if (const core::PdfObjectId* reference = entry->reference()) id = *reference;
  const pdf::ReadingContext reader(document, limits);
  const pdf::PdfDictionary* acro_form = reader.resolved_dictionary_based(*entry);
  if (acro_form == nullptr) return;

  // This flags everything except a missing value, null, and boolean false. For example, true is
  // flagged; the integer 1 is also flagged, because boolean() is empty and the inner test is
  // false.
  if (const pdf::PdfObject* need = reader.entry(*acro_form, "NeedAppearances");
      need != nullptr && !need->is_null() && !(need->boolean() && !*need->boolean())) {
    summary.invalid_need_appearances.push_back(
        {"the catalog AcroForm has /NeedAppearances true or a non-boolean value", id});
  }
  XfaInspector xfa(document, limits);
  // The unresolved entry is passed as is; is_dynamic resolves it and returns false for a missing
  // or unresolvable value.
  if (xfa.is_dynamic(acro_form->get("XFA"))) {
    summary.dynamic_xfa_forms.push_back({"the catalog AcroForm contains dynamic XFA", id});
  }

  // Computed once for the whole walk. Only whether the key is present is asked.
  const bool catalog_language = pdf::contains_key(*catalog->dictionary, "Lang");
  for_each_form_field(document, *acro_form, limits,
                      [&](const pdf::PdfDictionary& field, const LazyContext& context,
                          std::optional<core::PdfObjectId> field_id, std::uint64_t) {
                        // Fields without a non-null /TU cannot fail the language rule. Fields with
                        // a /TU pass when the catalog has /Lang, or when their structure element
                        // or one of its ancestors has a /Lang.
                        if (!reader.has_non_null(field, "TU")) return;
                        if (catalog_language || structure.has_language(field)) return;
                        // The description is passed as a callable, so context() is called by the
                        // tally and not before.
                        summary.tu_language_failures.add_described(field_id, [&] {
                          return context() +
                                 " has /TU without an associated structure or catalog /Lang";
                        });
                      });
}

// A widget counts as visible unless it is hidden or lies outside the page's crop box. The two
// PDF/UA checks apply only to visible widgets. The appearance check applies to every widget whose
// /Rect is not zero-sized.
void inspect_page_widgets(const pdf::ParsedDocument& document,
                          const std::vector<model::PageEntry>& pages,
                          const core::SafetyLimits& limits, StructureLookup& structure,
                          FormSummary& summary) {
  const pdf::ReadingContext reader(document, limits);
  CropBoxTest crop_box(document, limits);
  for_each_page_annotation(
      document, pages, limits,
      [&](std::uint64_t number, std::size_t index, std::optional<core::PdfObjectId> id,
          const pdf::PdfDictionary& page, const pdf::PdfDictionary& annotation) {
        if (reader.name(annotation, "Subtype") != "Widget") return;
        const std::string context =
            "Widget annotation " + std::to_string(index) + " on page " + std::to_string(number);
        const bool visible = !annotation_is_hidden(document, annotation, limits) &&
                             !crop_box.outside(page, annotation);
        const pdf::PdfDictionary* element = structure.element(annotation);
        // standard_type gives none for a null element, so a visible widget with no structure
        // element also fails here.
        if (visible && structure.standard_type(element) != "Form") {
          summary.widgets_not_nested_in_form.push_back(
              {context + " is not nested within a Form structure element", id});
        }
        // /Alt is read from the widget's own element only, not from its ancestors.
        const bool alt = element != nullptr && reader.has_non_empty_string(*element, "Alt");
        if (visible && !alt && !widget_has_non_empty_tu(document, annotation, limits)) {
          summary.widgets_missing_tu_or_alt.push_back(
              {context + " has neither a non-empty inherited /TU entry nor a non-empty /Alt entry "
                         "in its enclosing structure element",
               id});
        }
        if (!zero_annotation_rect(document, annotation, limits) &&
            appearance_dictionary(document, annotation, limits) == nullptr) {
          summary.widgets_without_appearances.push_back(
              {context + " has no appearance dictionary", id});
        }
      });
}

}  // namespace

// Depth-first walk with an explicit stack instead of recursion. The depth of a visit is the number
// of open frames. For example, with /Fields [A] and A's /Kids [B W], where B has /T and W does
// not: A is visited at depth 0 as "AcroForm field 0", and B at depth 1 as "AcroForm field 0 child
// 0". W is skipped without a callback.
void for_each_form_field(const pdf::ParsedDocument& document, const pdf::PdfDictionary& acro_form,
                         const core::SafetyLimits& limits, const FormFieldCallback& callback) {
  const pdf::ReadingContext reader(document, limits);
  const std::uint64_t max_depth = reader.max_depth();
  const pdf::PdfObject* fields = reader.entry(acro_form, "Fields");
  if (fields == nullptr || fields->array() == nullptr) return;

  // Only indirect fields are recorded, so a repeated reference ends its branch, which also breaks
  // cycles. Direct fields repeated through shared arrays are visited again and are bounded only by
  // visits.
  std::set<core::PdfObjectId> seen;
  std::uint64_t visits = 0;
  // The open fields of the walk: the kids still to visit. They are also the path to the
  // field being visited: each frame's last kid taken is the next step of its context.
  struct Frame {
    const pdf::PdfArray* kids = nullptr;
    std::size_t next = 0;
  };
  std::vector<Frame> open;
  std::size_t top_index = 0;
  // Reads top_index and open at call time. next has already been advanced past the kid being
  // visited, so next - 1 is that kid's index; the visited field's own frame is pushed only after
  // its callback returns.
  const LazyContext context = [&] {
    std::string text = "AcroForm field " + std::to_string(top_index);
    for (const Frame& frame : open) text += " child " + std::to_string(frame.next - 1);
    return text;
  };

  // Returns the kids of the field when they are to be walked.
  const auto visit = [&](const pdf::PdfObject& value, std::uint64_t depth,
                         bool top_level) -> const pdf::PdfArray* {
    // The depth test runs before the visit is counted, so an over-deep entry throws ReferenceDepth
    // rather than TooManyObjects.
    if (depth > max_depth) throw core::PdfError(core::pdf_errors::ReferenceDepth{max_depth});
    // Shared Kids arrays can list the same direct fields along many paths; the walk counts
    // every entry it looks at so that such sharing cannot multiply the work unbounded.
    if (++visits > limits.max_object_count) {
      throw core::PdfError(core::pdf_errors::TooManyObjects{visits, limits.max_object_count});
    }
    std::optional<core::PdfObjectId> id;
    if (const core::PdfObjectId* reference = value.reference()) id = *reference;
    const pdf::PdfDictionary* field = reader.resolved_dictionary_based(value);
    if (field == nullptr) return nullptr;
    // Top-level entries are fields even without /T.
    if (!top_level && !pdf::contains_key(*field, "T")) return nullptr;
    // Runs after the /T test, so a widget kid never enters seen. A repeat returns nullptr, which
    // keeps its kids from being walked twice.
    if (id && !seen.insert(*id).second) return nullptr;
    callback(*field, context, id, depth);
    return reader.entry<pdf::PdfArray>(*field, "Kids");
  };

  const pdf::PdfArray& top = *fields->array();
  for (top_index = 0; top_index < top.size(); ++top_index) {
    if (const pdf::PdfArray* kids = visit(top[top_index], 0, true)) open.push_back({kids, 0});
    while (!open.empty()) {
      // frame refers into open; it is no longer used when push_back, which may reallocate, runs.
      Frame& frame = open.back();
      if (frame.next >= frame.kids->size()) {
        open.pop_back();
        continue;
      }
      const pdf::PdfArray* kids = visit((*frame.kids)[frame.next++], open.size(), false);
      if (kids != nullptr) open.push_back({kids, 0});
    }
  }
}

bool widget_has_non_empty_tu(const pdf::ParsedDocument& document,
                             const pdf::PdfDictionary& annotation,
                             const core::SafetyLimits& limits) {
  const pdf::ReadingContext reader(document, limits);
  const pdf::PdfDictionary* start = &annotation;
  // When the parent resolves to a dictionary carrying /FT, the lookup starts there; otherwise it
  // starts at the annotation itself.
  if (const pdf::PdfObject* parent = annotation.get("Parent")) {
    const pdf::PdfDictionary* field = reader.resolved_dictionary_based(*parent);
    if (field != nullptr && field->contains("FT")) start = field;
  }
  const pdf::PdfObject* tooltip = reader.inheritable(*start, "TU");
  const pdf::PdfString* value =
      tooltip == nullptr ? nullptr : reader.resolved<pdf::PdfString>(*tooltip);
  // A /TU that is missing, not a string, or an empty string gives false.
  return value != nullptr && !value->bytes.empty();
}

FormSummary inspect_forms(const pdf::ParsedDocument& document,
                          const std::vector<model::PageEntry>& pages,
                          const core::SafetyLimits& limits, bool should_run) {
  FormSummary summary;
  // Skipping returns an empty summary, so the validate functions then add nothing.
  if (!should_run) return summary;
  StructureLookup structure(document, limits);
  inspect_acro_form(document, limits, structure, summary);
  inspect_page_widgets(document, pages, limits, structure, summary);
  return summary;
}

// The PDF/A rows only; the PDF/UA rows are aggregated by separate functions so that each group can
// be applied on its own.
void validate_forms(const FormSummary& summary, core::ValidationFailures& failures) {
  core::aggregate_failures(summary.invalid_need_appearances, rows::ACROFORM_NEED_APPEARANCES,
                           failures);
  core::aggregate_failures(summary.widgets_without_appearances, rows::WIDGET_APPEARANCE, failures);
}

void validate_dynamic_xfa(const FormSummary& summary, core::ValidationFailures& failures) {
  core::aggregate_failures(summary.dynamic_xfa_forms, rows::UA_DYNAMIC_XFA, failures);
}

void validate_forms_pdfua(const FormSummary& summary,
                          const std::vector<RuleFailure>& form_xobjects_with_ref,
                          core::ValidationFailures& failures) {
  core::aggregate_failures(summary.widgets_missing_tu_or_alt, rows::UA_FORM_FIELD_TU_ALT, failures);
  core::aggregate_failures(summary.widgets_not_nested_in_form, rows::UA_WIDGET_FORM_TAG, failures);
  // This list does not come from the summary; the caller supplies it.
  core::aggregate_failures(form_xobjects_with_ref, rows::UA_FORM_REFERENCE, failures);
}

void validate_field_tooltip_language(const FormSummary& summary,
                                     core::ValidationFailures& failures) {
  core::aggregate_failures(summary.tu_language_failures, rows::UA_FORM_FIELD_TU_LANGUAGE, failures);
}

}  // namespace corvane::interactive
