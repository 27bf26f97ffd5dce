/*
 * Gathers, for each annotation of each distinct page, the facts the PDF/A and PDF/UA annotation
 * rules need, then turns those facts into failures. inspect_annotations first checks every page
 * that has annotations for a /Tabs /S entry. It then drives one AnnotationInspector through
 * for_each_page_annotation, which hands over each annotation dictionary once. The inspector keeps
 * one reading context, one structure lookup and one crop-box test for the whole walk, and the
 * crop-box test caches the box of the last page it saw. validate_annotations and
 * validate_annotations_pdfua run afterwards on the finished summary and choose which tallies count
 * for the profile.
 */
#include "interactive/annotations.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <set>
#include <span>

#include "core/aggregation.hpp"
#include "core/error.hpp"
#include "interactive/rule_rows.hpp"
#include "interactive/structure_lookup.hpp"
#include "model/resource_key.hpp"
#include "pdf/reading_context.hpp"
#include "pdf/resolution.hpp"

namespace corvane::interactive {
namespace {

// Bit values of the /F annotation flags as PDF numbers them: Invisible is bit 1, Hidden bit 2,
// Print bit 3, NoView bit 6 and ToggleNoView bit 9.
constexpr std::int64_t HIDDEN = 2;
constexpr std::int64_t INVISIBLE = 1;
constexpr std::int64_t PRINT = 4;
constexpr std::int64_t NO_VIEW = 32;
constexpr std::int64_t TOGGLE_NO_VIEW = 256;
// Opacity and rectangle coordinates are compared as 32-bit floats within this epsilon, so a value
// stored as 1.0 and one stored as 0.9999999999 are taken as equal.
constexpr float FLOAT_EPSILON = std::numeric_limits<float>::epsilon();

// Subtypes accepted under every PDF/A part; a subtype outside this list fails PDF/A-1 at least.
constexpr std::array<std::string_view, 16> PDFA1_SUBTYPES = {
    "Text",     "Link",      "FreeText", "Line", "Square", "Circle", "Highlight",   "Underline",
    "Squiggly", "StrikeOut", "Stamp",    "Ink",  "Popup",  "Widget", "PrinterMark", "TrapNet"};
// Subtypes that PDF/A-2 and PDF/A-3 accept on top of the PDF/A-1 list.
constexpr std::array<std::string_view, 6> PDFA2_EXTRA_SUBTYPES = {
    "Polygon", "PolyLine", "Caret", "FileAttachment", "Watermark", "Redact"};

// A missing /Subtype is never listed, so it fails both lookups.
bool listed(const std::optional<std::string>& subtype, std::span<const std::string_view> list) {
  return subtype && std::find(list.begin(), list.end(), *subtype) != list.end();
}

// The key is present and resolves to an array, an empty one included.
bool contains_array(const pdf::ParsedDocument& document, const pdf::PdfDictionary& dictionary,
                    std::string_view key, const core::SafetyLimits& limits) {
  const pdf::PdfObject* value = pdf::ReadingContext(document, limits).entry(dictionary, key);
  return value != nullptr && value->array() != nullptr;
}

// Some value of the appearance states resolves to a stream.
bool contains_appearance_stream(const pdf::ParsedDocument& document,
                                const pdf::PdfDictionary& states,
                                const core::SafetyLimits& limits) {
  // Each state value is resolved on its own. Non-stream values such as nested dictionaries or null
  // are passed over, and an empty states dictionary gives false.
  const pdf::ReadingContext reader(document, limits);
  for (const pdf::DictionaryEntry& entry : states.entries()) {
    const pdf::PdfObject* state = reader.resolved(entry.value);
    if (state != nullptr && state->stream() != nullptr) return true;
  }
  return false;
}

// A rectangle whose corners are ordered so that min is never above max.
struct Box {
  double min_x, min_y, max_x, max_y;
};

// The corners may come in any order. For example, [100 50 10 20] becomes min (10, 20) and max
// (100, 50).
Box normalized(const Rectangle& r) {
  return {std::min(r.x1, r.x2), std::min(r.y1, r.y2), std::max(r.x1, r.x2), std::max(r.y1, r.y2)};
}

// The facts of one annotation, recorded in the order the rules are listed.
class AnnotationInspector {
 public:
  // structure_ and crop_box_ live as long as the inspector, so the crop box read for a page is
  // reused by the annotations of that page that follow.
  AnnotationInspector(const pdf::ParsedDocument& document, bool catalog_contains_lang,
                      const core::SafetyLimits& limits, AnnotationSummary& summary)
      : document_(document),
        catalog_contains_lang_(catalog_contains_lang),
        limits_(limits),
        reader_(document, limits),
        summary_(summary),
        structure_(document, limits),
        crop_box_(document, limits) {}

  // Records each finding under `id`, which is empty for an annotation written directly in /Annots.
  void inspect(std::uint64_t page_number, std::size_t index, std::optional<core::PdfObjectId> id,
               const pdf::PdfDictionary& page, const pdf::PdfDictionary& annotation) {
    // A tally reads a finding's text only when it cannot tell findings apart without it,
    // and a document of links has a finding or two on every annotation: the text is made
    // only when asked for.
    std::string context;
    // Returns a closure that builds the text only on its first call and keeps it in `context`, for
    // example "annotation 3 on page 2 has /CA other than 1". `detail` is always a string literal
    // here.
    const auto describe = [&](std::string_view detail) {
      return [&context, index, page_number, detail] {
        if (context.empty())
          context =
              "annotation " + std::to_string(index) + " on page " + std::to_string(page_number);
        return context + " " + std::string(detail);
      };
    };
    const auto record = [&](core::FindingTally& list, std::string_view detail) {
      list.add_described(id, describe(detail));
    };
    // An empty profile set records nothing. For Polygon the set is PDFA_1 alone, so the finding
    // counts only under PDF/A-1.
    const auto record_for = [&](core::ProfileTally& list, core::ProfileSet profiles,
                                std::string_view detail) {
      if (!profiles.empty()) list.add_described(profiles, id, describe(detail));
    };
    const std::optional<std::string> subtype = reader_.name(annotation, "Subtype");
    // A /F that is missing or is not an integer leaves `flags` empty, and inspect_flags treats
    // that as no flags.
    const std::optional<std::int64_t> flags = reader_.integer(annotation, "F");
    const auto is = [&](std::string_view name) { return subtype && *subtype == name; };

    // PDF/A-2 and PDF/A-3 allow a few subtypes more.
    if (!listed(subtype, PDFA1_SUBTYPES)) {
      // Caret is missing from the PDF/A-1 list but present in the extra list, so it is recorded
      // for PDF/A-1 only. A missing subtype, or one in neither list, is recorded for PDF/A-1 and
      // PDF/A-2/3 alike.
      record_for(summary_.invalid_subtypes,
                 core::PDFA_1 |
                     (listed(subtype, PDFA2_EXTRA_SUBTYPES) ? core::ProfileSet{} : core::PDFA_2_3),
                 "has a missing or forbidden /Subtype");
    }

    // Only the Hidden bit hides an annotation here; Invisible and NoView leave it visible for
    // these rules.
    const bool hidden = flags && (*flags & HIDDEN) != 0;
    // The crop-box test is skipped for hidden annotations. It answers false when either rectangle
    // is unreadable, so such annotations count as inside.
    const bool visible_inside = !hidden && !crop_box_.outside(page, annotation);

    // Recorded only when the structure lookup finds an element for the annotation.
    if (is("PrinterMark") && visible_inside && structure_.element(annotation) != nullptr) {
      record(summary_.printer_mark_annotations,
             "is a visible, in-crop-box PrinterMark annotation included in logical structure");
    }
    if (is("Link") && visible_inside) {
      if (structure_.standard_type(structure_.element(annotation)) != "Link")
        record(summary_.links_not_nested_in_link, "is not nested within a Link structure element");
      if (!reader_.has_non_empty_string(annotation, "Contents")) {
        record(summary_.links_missing_contents,
               "does not include a non-empty /Contents alternate description");
      }
    }
    // Link, Widget and PrinterMark have their own rules above or none here. Every other visible
    // annotation, TrapNet included, must sit in an Annot element and carry a description.
    if (visible_inside && !is("Link") && !is("Widget") && !is("PrinterMark")) {
      if (is("TrapNet"))
        record(summary_.trapnet_annotations, "is a visible, in-crop-box TrapNet annotation");
      const pdf::PdfDictionary* element = structure_.element(annotation);
      if (structure_.standard_type(element) != "Annot") {
        record(summary_.annotations_not_nested_in_annot,
               "is not nested within an Annot structure element");
      }
      // Either a non-empty /Alt on the enclosing element or a non-empty /Contents on the
      // annotation satisfies the rule.
      const bool alt = element != nullptr && reader_.has_non_empty_string(*element, "Alt");
      if (!alt && !reader_.has_non_empty_string(annotation, "Contents")) {
        record(summary_.annotations_missing_contents_or_alt,
               "has neither a non-empty /Contents entry nor a non-empty /Alt entry in its "
               "enclosing structure element");
      }
    }

    // Checked for every annotation, hidden or outside the crop box too. Any /Contents that is
    // present and not null triggers the check, an empty string included.
    if (reader_.has_non_null(annotation, "Contents") && !catalog_contains_lang_ &&
        !structure_.has_language(annotation)) {
      record(summary_.contents_language_failures,
             "has /Contents without a tagged-structure or catalog /Lang");
    }

    // A /CA that is not a number gives no finding. A /CA of 0.5 differs from 1 by far more than
    // the epsilon and is recorded.
    if (const pdf::PdfObject* opacity =
            pdf::ReadingContext(document_, limits_).entry(annotation, "CA")) {
      const std::optional<double> value = pdf::object_number(*opacity);
      if (value && std::fabs(static_cast<float>(*value) - 1.0F) > FLOAT_EPSILON)
        record(summary_.invalid_opacities, "has /CA other than 1");
    }

    inspect_flags(flags, is("Popup"), record, record_for);

    // A present array satisfies this test even when it is empty; a /C or /IC of another type is
    // ignored.
    if (contains_array(document_, annotation, "C", limits_) ||
        contains_array(document_, annotation, "IC", limits_)) {
      record(summary_.color_uses, "contains /C or /IC");
    }

    // Link and Popup annotations may lack /AP; every other subtype needs one unless its rectangle
    // has zero size.
    inspect_appearance(annotation, is("Widget"), is("Link") || is("Popup"), record);
  }

 private:
  // Bits outside the mask, such as ReadOnly (64) or Locked (128), are ignored. F=4 passes both
  // checks and F=6 (Print plus Hidden) fails both. F=260 passes PDF/A-1, because 260 & 39 = 4, but
  // fails PDF/A-2/3, because 260 & 295 = 260.
  template <class Record, class RecordFor>
  void inspect_flags(std::optional<std::int64_t> flags, bool popup, const Record& record,
                     const RecordFor& record_for) {
    constexpr std::string_view PDFA1_TEXT =
        "is not printable or is hidden, invisible, or not viewable";
    if (!flags) {
      // A Popup may lack /F under PDF/A-2/3, yet it still fails PDF/A-1, which requires the Print
      // flag.
      if (!popup) record(summary_.missing_flags, "has no required /F annotation flags");
      record_for(summary_.invalid_flags, core::PDFA_1, PDFA1_TEXT);
      return;
    }
    const std::int64_t pdfa1_mask = INVISIBLE | HIDDEN | PRINT | NO_VIEW;
    if ((*flags & pdfa1_mask) != PRINT)
      record_for(summary_.invalid_flags, core::PDFA_1, PDFA1_TEXT);
    // PDF/A-2 and PDF/A-3 forbid ToggleNoView as well.
    if ((*flags & (pdfa1_mask | TOGGLE_NO_VIEW)) != PRINT) {
      record_for(summary_.invalid_flags, core::PDFA_2_3, "has invalid PDF/A-2/3 annotation flags");
    }
  }

  // Reports at most one appearance finding per annotation. The checks run in order and stop at the
  // first one that fails.
  template <class Record>
  void inspect_appearance(const pdf::PdfDictionary& annotation, bool widget,
                          bool appearance_optional, const Record& record) {
    const pdf::PdfDictionary* appearance = appearance_dictionary(document_, annotation, limits_);
    if (appearance == nullptr) {
      if (!appearance_optional && !zero_annotation_rect(document_, annotation, limits_)) {
        record(summary_.missing_appearances, "has no required /AP appearance dictionary");
      }
      return;
    }
    // An empty /AP, or one holding /D or /R besides /N, fails here and is not checked further.
    if (appearance->size() != 1 || appearance->entries().front().key != "N") {
      record(summary_.invalid_appearance_entries,
             "has an /AP dictionary with entries other than only /N");
      return;
    }
    const pdf::PdfObject* normal = reader_.resolved(appearance->entries().front().value);
    // The field type is inherited through /Parent, so a widget that is a kid of a button field
    // counts as a button.
    if (widget && inherited_field_type(document_, annotation, limits_) == "Btn") {
      // A pushbutton has no on and off states, so one stream is its whole appearance.
      if (normal != nullptr && normal->stream() != nullptr && is_pushbutton(annotation)) return;
      // A check box or radio button, or a pushbutton without a single stream, needs /N to be a
      // dictionary of states with at least one state that resolves to a stream.
      const pdf::PdfDictionary* states = normal == nullptr ? nullptr : normal->dictionary();
      if (states == nullptr || !contains_appearance_stream(document_, *states, limits_)) {
        record(summary_.invalid_button_appearances,
               "is a button Widget whose normal appearance is not a nonempty subdictionary");
      }
    } else if (normal == nullptr || normal->stream() == nullptr) {
      // Every other annotation, non-button widgets included, needs /N to resolve to a stream.
      record(summary_.invalid_other_appearances, "has a normal appearance that is not a stream");
    }
  }

  // /Ff is inherited through the field hierarchy. A value that does not resolve to an integer
  // means not a pushbutton.
  bool is_pushbutton(const pdf::PdfDictionary& widget) const {
    constexpr std::int64_t PUSHBUTTON = 1 << 16;  // field flag bit 17
    const pdf::ReadingContext reader(document_, limits_);
    const pdf::PdfObject* flags = reader.inheritable(widget, "Ff");
    const std::int64_t* value = flags == nullptr ? nullptr : reader.resolved<std::int64_t>(*flags);
    return value != nullptr && (*value & PUSHBUTTON) != 0;
  }

  const pdf::ParsedDocument& document_;
  bool catalog_contains_lang_;
  const core::SafetyLimits& limits_;
  const pdf::ReadingContext reader_;
  AnnotationSummary& summary_;
  StructureLookup structure_;
  CropBoxTest crop_box_;
};

}  // namespace

void for_each_page_annotation(const pdf::ParsedDocument& document,
                              const std::vector<model::PageEntry>& pages,
                              const core::SafetyLimits& limits,
                              const PageAnnotationCallback& callback) {
  const pdf::ReadingContext reader(document, limits);
  // Shared across all pages, so an annotation referenced from several pages is handed over only
  // under the first page and index where it was met.
  std::set<core::PdfObjectId> visited;
  for_each_distinct_page(
      document, pages,
      [&](std::uint64_t number, const model::PageEntry&, const pdf::PdfDictionary& page) {
        const pdf::PdfObject* annots = reader.entry(page, "Annots");
        if (annots == nullptr || annots->array() == nullptr) return;
        const pdf::PdfArray& array = *annots->array();
        // `index` counts every element of /Annots, skipped ones included, so it always matches the
        // element's position in the array.
        for (std::size_t index = 0; index < array.size(); ++index) {
          const pdf::PdfObject& element = array[index];
          std::optional<core::PdfObjectId> id;
          if (const core::PdfObjectId* reference = element.reference()) {
            // Only referenced annotations can be recognised again; an annotation written directly
            // in /Annots is handed over every time its page is walked.
            if (!visited.insert(*reference).second) continue;
            id = *reference;
          }
          // Elements that do not resolve to a dictionary are skipped, after their id has been
          // marked as visited.
          if (const pdf::PdfDictionary* annotation = reader.resolved<pdf::PdfDictionary>(element))
            callback(number, index, id, page, *annotation);
        }
      });
}

std::optional<std::string> inherited_field_type(const pdf::ParsedDocument& document,
                                                const pdf::PdfDictionary& dictionary,
                                                const core::SafetyLimits& limits) {
  const pdf::ReadingContext reader(document, limits);
  // /FT is looked up through the /Parent chain. A value that does not resolve to a name gives
  // nullopt.
  const pdf::PdfObject* value = reader.inheritable(dictionary, "FT");
  const pdf::PdfName* name = value == nullptr ? nullptr : reader.resolved<pdf::PdfName>(*value);
  if (name == nullptr) return std::nullopt;
  return name->bytes;
}

// Keeps the numbers in the order given; callers that need ordered corners pass the result through
// normalized.
std::optional<Rectangle> rectangle(const pdf::PdfObject& value) {
  const pdf::PdfArray* array = value.array();
  if (array == nullptr || array->size() != 4) return std::nullopt;
  std::array<double, 4> numbers{};
  for (std::size_t i = 0; i < 4; ++i) {
    const std::optional<double> number = pdf::object_number((*array)[i]);
    if (!number) return std::nullopt;
    numbers[i] = *number;
  }
  return Rectangle{numbers[0], numbers[1], numbers[2], numbers[3]};
}

// Both the width and the height must be zero. [10 10 10 10] gives true and [10 10 10 20] gives
// false, while a missing or unreadable /Rect gives false.
bool zero_annotation_rect(const pdf::ParsedDocument& document, const pdf::PdfDictionary& annotation,
                          const core::SafetyLimits& limits) {
  const pdf::PdfObject* value = pdf::ReadingContext(document, limits).entry(annotation, "Rect");
  const std::optional<Rectangle> rect = value == nullptr ? std::nullopt : rectangle(*value);
  if (!rect) return false;
  const auto same = [](double a, double b) {
    return std::fabs(static_cast<float>(a) - static_cast<float>(b)) <= FLOAT_EPSILON;
  };
  return same(rect->x1, rect->x2) && same(rect->y1, rect->y2);
}

const pdf::PdfDictionary* appearance_dictionary(const pdf::ParsedDocument& document,
                                                const pdf::PdfDictionary& annotation,
                                                const core::SafetyLimits& limits) {
  const pdf::PdfObject* value = pdf::ReadingContext(document, limits).entry(annotation, "AP");
  return value == nullptr ? nullptr : value->dictionary();
}

// The annotation's /Rect is read first, so an annotation with no usable rectangle never touches
// the cache.
bool CropBoxTest::outside(const pdf::PdfDictionary& page, const pdf::PdfDictionary& annotation) {
  const pdf::ReadingContext reader(document_, limits_);
  const pdf::PdfObject* rect_value = reader.entry(annotation, "Rect");
  const std::optional<Rectangle> rect =
      rect_value == nullptr ? std::nullopt : rectangle(*rect_value);
  if (!rect) return false;
  // The cached box is reused only while the page is the same object as on the previous call;
  // switching pages rereads it.
  if (page_ != &page) {
    page_ = &page;
    const pdf::PdfObject* box_value = reader.inheritable(page, "CropBox");
    // /MediaBox is read only when no /CropBox is inherited. A /CropBox that is present but not a
    // rectangle leaves box_ empty, and every annotation of that page then counts as inside.
    if (box_value == nullptr) box_value = reader.inheritable(page, "MediaBox");
    const pdf::PdfObject* resolved = box_value == nullptr ? nullptr : reader.resolved(*box_value);
    box_ = resolved == nullptr ? std::nullopt : rectangle(*resolved);
  }
  if (!box_) return false;
  const Box a = normalized(*rect);
  const Box box = normalized(*box_);
  // With a box of [0 0 612 792], a rectangle starting at x = -1 sticks out, while one equal to the
  // box itself is inside.
  return a.min_x < box.min_x || a.max_x > box.max_x || a.min_y < box.min_y || a.max_y > box.max_y;
}

bool annotation_is_hidden(const pdf::ParsedDocument& document, const pdf::PdfDictionary& annotation,
                          const core::SafetyLimits& limits) {
  const std::optional<std::int64_t> flags =
      pdf::ReadingContext(document, limits).integer(annotation, "F");
  // Uses the same Hidden-bit rule as AnnotationInspector::inspect.
  return flags && (*flags & HIDDEN) != 0;
}

AnnotationSummary inspect_annotations(const pdf::ParsedDocument& document,
                                      const std::vector<model::PageEntry>& pages,
                                      bool catalog_contains_lang, const core::SafetyLimits& limits,
                                      bool should_run) {
  AnnotationSummary summary;
  if (!should_run) return summary;
  const pdf::ReadingContext reader(document, limits);
  // The first pass only checks /Tabs. Pages without /Annots, or with an empty array, are exempt,
  // and a missing /Tabs fails like any value other than S.
  for_each_distinct_page(
      document, pages,
      [&](std::uint64_t number, const model::PageEntry& entry, const pdf::PdfDictionary& page) {
        const pdf::PdfObject* annots = reader.entry(page, "Annots");
        if (annots == nullptr || annots->array() == nullptr || annots->array()->empty()) return;
        if (reader.name(page, "Tabs") != "S") {
          summary.pages_missing_tabs.add(RuleFailure{
              "page " + std::to_string(number) + " has annotations but no /Tabs /S entry",
              entry.object_id()});
        }
      });
  // The second pass goes through for_each_page_annotation, so each referenced annotation is
  // inspected once however many pages list it.
  AnnotationInspector inspector(document, catalog_contains_lang, limits, summary);
  for_each_page_annotation(
      document, pages, limits,
      [&](std::uint64_t number, std::size_t index, std::optional<core::PdfObjectId> id,
          const pdf::PdfDictionary& page, const pdf::PdfDictionary& annotation) {
        inspector.inspect(number, index, id, page, annotation);
      });
  return summary;
}

void validate_annotations(const std::optional<std::string>& output_color_space,
                          core::ValidationProfile profile, const AnnotationSummary& summary,
                          core::ValidationFailures& failures) {
  // Under PDF/A-1, opacity and colour findings count and missing /F or /AP do not. Under the other
  // profiles it is the other way round.
  const bool pdfa1 = core::PDFA_1.contains(profile);
  core::aggregate_failures(summary.invalid_subtypes, profile, rows::ANNOTATION_SUBTYPE, failures);
  if (pdfa1)
    core::aggregate_failures(summary.invalid_opacities, rows::ANNOTATION_OPACITY, failures);
  core::aggregate_failures(summary.invalid_flags, profile, rows::ANNOTATION_FLAGS, failures);
  if (!pdfa1) {
    core::aggregate_failures(summary.missing_flags, rows::ANNOTATION_FLAGS_PRESENT, failures);
    core::aggregate_failures(summary.missing_appearances, rows::ANNOTATION_AP_REQUIRED, failures);
  }
  core::aggregate_failures(summary.invalid_appearance_entries, rows::ANNOTATION_AP_ENTRIES,
                           failures);
  core::aggregate_failures(summary.invalid_button_appearances, rows::WIDGET_BUTTON_APPEARANCE,
                           failures);
  core::aggregate_failures(summary.invalid_other_appearances, rows::ANNOTATION_NORMAL_APPEARANCE,
                           failures);
  // The profile's colour-space signature is compared as the four bytes "RGB ", trailing space
  // included. A missing output intent therefore lets colour findings count.
  if (pdfa1 && output_color_space != "RGB ")
    core::aggregate_failures(summary.color_uses, rows::ANNOTATION_COLOR, failures);
}

void validate_annotations_pdfua(const AnnotationSummary& summary,
                                core::ValidationFailures& failures) {
  core::aggregate_failures(summary.annotations_not_nested_in_annot, rows::UA_ANNOTATION_ANNOT_TAG,
                           failures);
  core::aggregate_failures(summary.links_not_nested_in_link, rows::UA_LINK_LINK_TAG, failures);
  core::aggregate_failures(summary.links_missing_contents, rows::UA_LINK_CONTENTS, failures);
  core::aggregate_failures(summary.annotations_missing_contents_or_alt,
                           rows::UA_ANNOTATION_CONTENTS_ALT, failures);
  core::aggregate_failures(summary.trapnet_annotations, rows::UA_TRAPNET_ANNOTATION, failures);
  core::aggregate_failures(summary.printer_mark_annotations, rows::UA_PRINTER_MARK_ARTIFACT,
                           failures);
  core::aggregate_failures(summary.pages_missing_tabs, rows::UA_PAGE_TABS, failures);
}

void validate_annotation_contents_language(const AnnotationSummary& summary,
                                           core::ValidationFailures& failures) {
  core::aggregate_failures(summary.contents_language_failures,
                           rows::UA_ANNOTATION_CONTENTS_LANGUAGE, failures);
}

}  // namespace corvane::interactive
