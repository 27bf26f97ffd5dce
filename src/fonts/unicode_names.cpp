#include "fonts/unicode_names.hpp"

#include <algorithm>
#include <map>
#include <set>
#include <string>

#include "content/executor.hpp"
#include "core/aggregation.hpp"
#include "core/error.hpp"
#include "core/text.hpp"
#include "fonts/font_embedding.hpp"
#include "fonts/rule_rows.hpp"
#include "pdf/reading_context.hpp"
#include "pdf/resolution.hpp"

namespace corvane::fonts {
namespace {

class NameInspection {
 public:
  NameInspection(const pdf::ParsedDocument& document, const core::SafetyLimits& limits)
      : reader_(document, limits) {}

  // Pages that inherit one resource dictionary share it: it is walked once, and what its
  // direct values hold is reported again under each page that uses it, as a walk per page
  // would report it. Indirect objects are walked once for the whole document anyway. A
  // page's own direct resources are reached through that page alone, so nothing is kept
  // of their walk.
  void inspect_resources(const pdf::PdfDictionary& resources, std::optional<core::PdfObjectId> page,
                         bool shared) {
    if (!shared) {
      for (std::string& description : walk(resources))
        failures.push_back({std::move(description), page});
      return;
    }
    const auto [known, inserted] = direct_findings_.try_emplace(&resources);
    if (inserted) known->second = walk(resources);
    for (const std::string& description : known->second) failures.push_back({description, page});
  }

  std::vector<core::RuleFailure> failures;

 private:
  // A value to visit and the object it lies in; none while it lies directly in the
  // resource dictionary being walked.
  struct Pending {
    const pdf::PdfObject* object;
    std::optional<core::PdfObjectId> context;
    std::uint64_t depth;
  };

  // Walks with an explicit stack, so that the nesting a file builds costs memory, not
  // call depth; the depth of each value is still held against the reference depth limit.
  // Returns what was found directly in `resources`; the rest goes to `failures`.
  std::vector<std::string> walk(const pdf::PdfDictionary& resources) {
    std::vector<std::string> direct;
    std::vector<Pending> pending;
    const auto report = [&](std::string description, std::optional<core::PdfObjectId> context) {
      if (context) {
        failures.push_back({std::move(description), context});
      } else {
        direct.push_back(std::move(description));
      }
    };
    expand(resources, std::nullopt, 0, pending, report);
    while (!pending.empty()) {
      const auto [object, context, depth] = pending.back();
      pending.pop_back();
      if (reader_.max_depth() < depth) {
        throw core::PdfError(core::pdf_errors::ReferenceDepth{reader_.max_depth()});
      }
      if (const core::PdfObjectId* id = object->reference()) {
        if (!visited_.insert(*id).second) continue;
        if (const pdf::PdfObject* value = reader_.resolved(*object))
          pending.push_back({value, *id, depth + 1});
        continue;
      }
      if (const pdf::PdfDictionary* dictionary = pdf::dictionary_based(*object)) {
        expand(*dictionary, context, depth, pending, report);
      } else if (const pdf::PdfArray* items = object->array()) {
        inspect_color_space(*items, context, report);
        const std::size_t first_child = pending.size();
        for (const pdf::PdfObject& item : *items) pending.push_back({&item, context, depth + 1});
        // Children are visited in the order they are stored, as a recursive walk would.
        std::reverse(pending.begin() + static_cast<std::ptrdiff_t>(first_child), pending.end());
      }
    }
    return direct;
  }

  template <class Report>
  void expand(const pdf::PdfDictionary& dictionary, std::optional<core::PdfObjectId> context,
              std::uint64_t depth, std::vector<Pending>& pending, Report& report) {
    const pdf::PdfObject* type = reader_.entry(dictionary, "Type");
    const pdf::PdfObject* base_font = reader_.entry(dictionary, "BaseFont");
    if (type != nullptr && type->is_name("Font") && base_font != nullptr &&
        base_font->name() != nullptr && !core::is_valid_utf8(base_font->name()->bytes)) {
      report("a font /BaseFont name is not valid UTF-8", context);
    }
    const std::size_t first_child = pending.size();
    for (const pdf::DictionaryEntry& item : dictionary.entries())
      pending.push_back({&item.value, context, depth + 1});
    std::reverse(pending.begin() + static_cast<std::ptrdiff_t>(first_child), pending.end());
  }
  template <class Report>
  void inspect_color_space(const pdf::PdfArray& items, std::optional<core::PdfObjectId> context,
                           Report& report) {
    if (items.empty()) return;
    if (items[0].is_name("DeviceN") && items.size() > 1) {
      const pdf::PdfObject* names = reader_.resolved(items[1]);
      if (names != nullptr && names->array() != nullptr) {
        for (const pdf::PdfObject& name : *names->array())
          inspect_name(name, context, "DeviceN colourant", report);
      }
    } else if (items[0].is_name("Separation") && items.size() > 1) {
      inspect_name(items[1], context, "Separation colourant", report);
    }
  }

  template <class Report>
  void inspect_name(const pdf::PdfObject& value, std::optional<core::PdfObjectId> context,
                    std::string_view label, Report& report) {
    const pdf::PdfObject* resolved = reader_.resolved(value);
    if (resolved == nullptr || resolved->name() == nullptr ||
        core::is_valid_utf8(resolved->name()->bytes))
      return;
    report("a " + std::string(label) + " name is not valid UTF-8", context);
  }

  const pdf::ReadingContext reader_;
  std::set<core::PdfObjectId> visited_;
  std::map<const pdf::PdfDictionary*, std::vector<std::string>> direct_findings_;
};

}  // namespace

UnicodeNameSummary inspect_unicode_names(const pdf::ParsedDocument& document,
                                         const std::vector<model::PageEntry>& pages,
                                         const core::SafetyLimits& limits, bool required) {
  UnicodeNameSummary summary;
  if (!required) return summary;
  NameInspection inspection(document, limits);
  for (const model::PageEntry& page : pages) {
    const pdf::PdfDictionary* dictionary = page.resolve(document);
    if (dictionary == nullptr) continue;
    const pdf::PdfDictionary* resources =
        content::inherited_page_resources(pdf::ReadingContext(document, limits), *dictionary);
    if (resources == nullptr) continue;
    const pdf::PdfObject* own = dictionary->get("Resources");
    inspection.inspect_resources(*resources, page.object_id(),
                                 own == nullptr || own->dictionary() != resources);
  }
  summary.failures = std::move(inspection.failures);
  sort_and_deduplicate(summary.failures);
  return summary;
}

void validate_unicode_names(const UnicodeNameSummary& summary,
                            const std::vector<core::RuleFailure>& invalid_structure_types,
                            core::ValidationFailures& failures) {
  std::vector<core::RuleFailure> all = summary.failures;
  all.insert(all.end(), invalid_structure_types.begin(), invalid_structure_types.end());
  core::aggregate_failures(all, rows::UNICODE_NAME, failures);
}

}  // namespace corvane::fonts
