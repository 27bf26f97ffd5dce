#pragma once

// What the interactive form says against the PDF/A and PDF/UA form rules: the catalog's
// /AcroForm (NeedAppearances, dynamic XFA, field tooltips and their language) and every
// Widget annotation's appearance, tooltip and structure element. It trusts bounded
// resolution, the page-annotation walk and structure lookups, and the bounded XML parser.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/aggregation.hpp"
#include "core/failures.hpp"
#include "core/limits.hpp"
#include "model/page_tree.hpp"
#include "pdf/document.hpp"

namespace corvane::interactive {

using core::RuleFailure;

struct FormSummary {
  std::vector<RuleFailure> invalid_need_appearances;
  std::vector<RuleFailure> widgets_without_appearances;
  std::vector<RuleFailure> widgets_missing_tu_or_alt;
  std::vector<RuleFailure> widgets_not_nested_in_form;
  core::FindingTally tu_language_failures;
  std::vector<RuleFailure> dynamic_xfa_forms;
};

// The text of a place in a walk, put together only when a finding is reported, from the
// walk's own path: a visit never copies the text of the places above it. Valid while the
// call it is handed to runs.
using LazyContext = std::function<std::string()>;

// Called with a field, its context ("AcroForm field 0 child 1"), its id when reached
// through a reference, and its depth below /Fields.
using FormFieldCallback =
    std::function<void(const pdf::PdfDictionary& field, const LazyContext& context,
                       std::optional<core::PdfObjectId> object_id, std::uint64_t depth)>;

// Every field of `acro_form`'s /Fields in document order, an indirect one once. Below the
// top level only kids with a /T are fields; other kids are widgets and end their branch.
// Throws PdfError: ReferenceDepth (nesting deeper than max_reference_depth),
// TooManyObjects (more than max_object_count entries visited in the walk), resolution
// errors, and whatever the callback throws.
void for_each_form_field(const pdf::ParsedDocument& document, const pdf::PdfDictionary& acro_form,
                         const core::SafetyLimits& limits, const FormFieldCallback& callback);

// The tooltip that applies to a Widget: its parent field's when that parent has /FT,
// otherwise the first /TU up its /Parent chain; true when it is a non-empty string.
// Throws PdfError::ReferenceDepth for a looping or too long chain.
bool widget_has_non_empty_tu(const pdf::ParsedDocument& document,
                             const pdf::PdfDictionary& annotation,
                             const core::SafetyLimits& limits);

// The form checks when `should_run`, otherwise an empty summary. Throws PdfError: as
// for_each_form_field, the XFA limits, and the annotation walk's errors.
FormSummary inspect_forms(const pdf::ParsedDocument& document,
                          const std::vector<model::PageEntry>& pages,
                          const core::SafetyLimits& limits, bool should_run);

// The PDF/A form rules.
void validate_forms(const FormSummary& summary, core::ValidationFailures& failures);
// rows::UA_DYNAMIC_XFA.
void validate_dynamic_xfa(const FormSummary& summary, core::ValidationFailures& failures);
// The PDF/UA Widget rules, then the rule against form XObjects with /Ref
// (`form_xobjects_with_ref`, found by the XObject inspection).
void validate_forms_pdfua(const FormSummary& summary,
                          const std::vector<RuleFailure>& form_xobjects_with_ref,
                          core::ValidationFailures& failures);
// rows::UA_FORM_FIELD_TU_LANGUAGE, one of the rules that apply only without a catalog
// /Lang.
void validate_field_tooltip_language(const FormSummary& summary,
                                     core::ValidationFailures& failures);

}  // namespace corvane::interactive
