#pragma once

// What every page's annotations say against the PDF/A and PDF/UA annotation rules: their
// subtypes, flags, opacity, colours, appearances, rectangles and place in the logical
// structure, and the rules those facts fail. It trusts bounded resolution, the page list
// and the structure lookups; malformed annotation entries are findings or are skipped.
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/aggregation.hpp"
#include "core/failures.hpp"
#include "core/limits.hpp"
#include "core/profile.hpp"
#include "model/page_tree.hpp"
#include "pdf/document.hpp"

namespace corvane::interactive {

using core::RuleFailure;

// Findings in the order annotations are visited, tallied: every rule reports the first
// and how many, and a document may hold an annotation for each few bytes.
struct AnnotationSummary {
  core::FindingTally pages_missing_tabs;
  core::ProfileTally invalid_subtypes;
  core::FindingTally invalid_opacities;
  core::ProfileTally invalid_flags;
  // Two requirements PDF/A-2 and PDF/A-3 add.
  core::FindingTally missing_flags;
  core::FindingTally missing_appearances;
  core::FindingTally color_uses;
  core::FindingTally invalid_appearance_entries;
  core::FindingTally invalid_button_appearances;
  core::FindingTally invalid_other_appearances;
  core::FindingTally annotations_not_nested_in_annot;
  core::FindingTally links_not_nested_in_link;
  core::FindingTally links_missing_contents;
  core::FindingTally annotations_missing_contents_or_alt;
  core::FindingTally trapnet_annotations;
  core::FindingTally printer_mark_annotations;
  core::FindingTally contents_language_failures;
};

// Each page once, at its first entry, with the 1-based number of that entry: a page the
// tree lists several times is visited where it was first met. Unresolvable entries are
// skipped but counted.
template <class Visit>
void for_each_distinct_page(const pdf::ParsedDocument& document,
                            const std::vector<model::PageEntry>& pages, const Visit& visit) {
  std::set<const pdf::PdfDictionary*> seen;
  std::uint64_t number = 0;
  for (const model::PageEntry& entry : pages) {
    ++number;
    const pdf::PdfDictionary* page = entry.resolve(document);
    if (page == nullptr || !seen.insert(page).second) continue;
    visit(number, entry, *page);
  }
}

// Called with the 1-based page number, the 0-based index in /Annots, the id of the
// /Annots element when it is a reference, the page and the annotation.
using PageAnnotationCallback = std::function<void(
    std::uint64_t page_number, std::size_t index, std::optional<core::PdfObjectId> object_id,
    const pdf::PdfDictionary& page, const pdf::PdfDictionary& annotation)>;

// Every annotation dictionary of every page once: a page listed several times is walked
// at its first entry, and an annotation that several pages list under the first page and
// index where it was met. Pages are numbered by their entry, unresolvable ones included.
// Throws PdfError: resolution errors, and whatever the callback throws.
void for_each_page_annotation(const pdf::ParsedDocument& document,
                              const std::vector<model::PageEntry>& pages,
                              const core::SafetyLimits& limits,
                              const PageAnnotationCallback& callback);

// The inherited /FT when it resolves to a name. Throws as pdf::ReadingContext::inheritable().
std::optional<std::string> inherited_field_type(const pdf::ParsedDocument& document,
                                                const pdf::PdfDictionary& dictionary,
                                                const core::SafetyLimits& limits);

// An array of exactly four direct numbers, as (x1, y1, x2, y2).
struct Rectangle {
  double x1, y1, x2, y2;
};
std::optional<Rectangle> rectangle(const pdf::PdfObject& value);

// /Rect is a rectangle of no width and no height, comparing its coordinates as 32-bit
// floats within that type's epsilon.
bool zero_annotation_rect(const pdf::ParsedDocument& document, const pdf::PdfDictionary& annotation,
                          const core::SafetyLimits& limits);

// The annotation's appearance dictionary: /AP resolved to a dictionary. A missing, null,
// dangling or otherwise typed /AP gives none.
const pdf::PdfDictionary* appearance_dictionary(const pdf::ParsedDocument& document,
                                                const pdf::PdfDictionary& annotation,
                                                const core::SafetyLimits& limits);

// Whether an annotation's /Rect sticks out of its page's crop box (its media box without
// one) on some side; touching the edges is inside. False when either is no rectangle. A
// page's box is inherited through the page tree, so it is read once for the annotations
// of a page that follow one another.
class CropBoxTest {
 public:
  CropBoxTest(const pdf::ParsedDocument& document, const core::SafetyLimits& limits)
      : document_(document), limits_(limits) {}

  bool outside(const pdf::PdfDictionary& page, const pdf::PdfDictionary& annotation);

 private:
  const pdf::ParsedDocument& document_;
  const core::SafetyLimits& limits_;
  const pdf::PdfDictionary* page_ = nullptr;
  std::optional<Rectangle> box_;
};

// Hidden flag (value 2) set in a present integer /F.
bool annotation_is_hidden(const pdf::ParsedDocument& document, const pdf::PdfDictionary& annotation,
                          const core::SafetyLimits& limits);

// Walks the annotations when `should_run`, otherwise returns an empty summary. Throws
// PdfError: resolution errors, ReferenceDepth (a looping /Parent chain or parent tree),
// TooManyObjects (a parent tree larger than max_object_count nodes).
AnnotationSummary inspect_annotations(const pdf::ParsedDocument& document,
                                      const std::vector<model::PageEntry>& pages,
                                      bool catalog_contains_lang, const core::SafetyLimits& limits,
                                      bool should_run);

// The PDF/A annotation rules; `output_color_space` is the PDF/A output intent's colour
// space, which lets RGB colour arrays pass under PDF/A-1.
void validate_annotations(const std::optional<std::string>& output_color_space,
                          core::ValidationProfile profile, const AnnotationSummary& summary,
                          core::ValidationFailures& failures);

// The PDF/UA annotation rules that need no catalog language.
void validate_annotations_pdfua(const AnnotationSummary& summary,
                                core::ValidationFailures& failures);

// rows::UA_ANNOTATION_CONTENTS_LANGUAGE, one of the rules that apply only without a
// catalog /Lang.
void validate_annotation_contents_language(const AnnotationSummary& summary,
                                           core::ValidationFailures& failures);

}  // namespace corvane::interactive
