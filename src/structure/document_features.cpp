/*
 * Collects into one DocumentFeatureSummary what the catalog and the objects below it say about
 * tagging, languages, optional content, page boundaries, restricted catalog entries, permissions,
 * signature references, XFA and embedded files. inspect_document_features resolves the catalog and
 * bundles the document, limits, demand, summary and a ReadingContext into an Inspection. It then
 * calls each inspect_ helper in turn, and each helper fills its own summary fields and appends
 * RuleFailure records. Helpers skip the checks the FeatureDemand does not ask for, though presence
 * flags such as contains_optional_content are recorded regardless.
 */
#include "structure/document_features.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <utility>

#include "core/error.hpp"
#include "core/text.hpp"
#include "model/resource_key.hpp"
#include "pdf/reading_context.hpp"
#include "pdf/resolution.hpp"
#include "structure/language.hpp"

namespace corvane::structure {
namespace {

using core::PdfObjectId;
using core::RuleFailure;

// Every helper shares this. It is held const, yet the helpers still write through the summary
// reference. reader is declared after document and limits because its initializer reads them, and
// members are initialized in declaration order.
struct Inspection {
  const pdf::ParsedDocument& document;
  const core::SafetyLimits& limits;
  FeatureDemand demand;
  DocumentFeatureSummary& summary;
  pdf::ReadingContext reader{document, limits};

  bool has(std::uint16_t flag) const { return demand.contains(flag); }
};

// Yields an id only for a value stored as an indirect reference, so findings about a direct value
// carry no id.
std::optional<PdfObjectId> reference_of(const pdf::PdfObject* value) {
  if (value == nullptr || value->reference() == nullptr) return std::nullopt;
  return *value->reference();
}

// /MarkInfo and /ViewerPreferences: the object when stored as a reference, whether it
// is a dictionary (a stream is not), and one Boolean flag of it each.
struct FlagDictionary {
  std::optional<PdfObjectId>* object_id;
  bool* is_dictionary;
  // Each pair names a Boolean key and the summary field that receives reader.boolean's result for
  // it.
  std::initializer_list<std::pair<const char*, std::optional<bool>*>> flags;
};

// An absent key leaves every target untouched. The id is recorded before resolution. A reference
// that resolves to nothing or to a non-dictionary therefore still reports its id, while
// is_dictionary stays false and no flag is read.
void read_flag_dictionary(const Inspection& inspection, const pdf::PdfDictionary& catalog,
                          const char* key, const FlagDictionary& into) {
  const pdf::PdfObject* value = catalog.get(key);
  if (value == nullptr) return;
  *into.object_id = reference_of(value);
  const pdf::PdfObject* resolved = inspection.reader.resolved(*value);
  if (resolved == nullptr || resolved->dictionary() == nullptr) return;
  *into.is_dictionary = true;
  for (const auto& [flag, target] : into.flags) {
    *target = inspection.reader.boolean(*resolved->dictionary(), flag);
  }
}

// This runs after the structure tree's /Lang findings were moved into language_failures. When
// inspect_language returns an entry, its finding is appended after those, under the profiles the
// entry carries.
void inspect_catalog_language(const Inspection& inspection, const pdf::PdfDictionary& catalog) {
  DocumentFeatureSummary& summary = inspection.summary;
  if (auto entry = inspect_language(inspection.reader, catalog, summary.catalog_id,
                                    "document catalog", core::PDFA | core::PDFUA)) {
    summary.language_failures.add(entry->profiles, std::move(entry->finding));
  }
}

// The ids of the references in an /Order array, descending into the arrays written
// directly inside it (referenced arrays are not followed). Iterative: such nesting is
// bounded only by the file's size.
std::set<PdfObjectId> order_references(const pdf::PdfArray& order) {
  // Example: [1 0 R [2 0 R [3 0 R]] 4 0 R] gives {1, 2, 3, 4}, and a reference to an array counts
  // as an id itself. The stack's visiting order does not matter because the result is a set.
  std::set<PdfObjectId> ids;
  std::vector<const pdf::PdfArray*> pending{&order};
  while (!pending.empty()) {
    const pdf::PdfArray* array = pending.back();
    pending.pop_back();
    for (const pdf::PdfObject& element : *array) {
      if (const PdfObjectId* id = element.reference()) {
        ids.insert(*id);
      } else if (const pdf::PdfArray* nested = element.array()) {
        pending.push_back(nested);
      }
    }
  }
  return ids;
}

void inspect_optional_content(const Inspection& inspection, const pdf::PdfDictionary& catalog) {
  DocumentFeatureSummary& summary = inspection.summary;
  summary.contains_optional_content = pdf::contains_key(catalog, "OCProperties");
  if (!inspection.has(FeatureDemand::OPTIONAL_CONTENT_CONFIGURATIONS)) return;
  const pdf::PdfObject* properties_value = inspection.reader.entry(catalog, "OCProperties");
  const pdf::PdfDictionary* properties =
      properties_value ? pdf::dictionary_based(*properties_value) : nullptr;
  if (properties == nullptr) return;

  // Configurations are /D followed by each /Configs element that resolves to a dictionary, and i
  // numbers them in that order. With no usable /D, the first /Configs entry is configuration 0.
  std::vector<const pdf::PdfDictionary*> configurations;
  if (const pdf::PdfObject* d = inspection.reader.entry(*properties, "D")) {
    if (const pdf::PdfDictionary* dictionary = pdf::dictionary_based(*d))
      configurations.push_back(dictionary);
  }
  if (const pdf::PdfObject* configs = inspection.reader.entry(*properties, "Configs")) {
    if (const pdf::PdfArray* array = configs->array()) {
      for (const pdf::PdfObject& element : *array) {
        const pdf::PdfObject* config = inspection.reader.resolved(element);
        if (const pdf::PdfDictionary* dictionary =
                config ? pdf::dictionary_based(*config) : nullptr)
          configurations.push_back(dictionary);
      }
    }
  }

  const bool groups = inspection.has(FeatureDemand::OPTIONAL_CONTENT_GROUPS);
  // /OCGs contributes references only; direct dictionaries in it add nothing, and an empty set
  // turns the /Order check off below.
  std::set<PdfObjectId> ocgs;
  if (groups) {
    if (const pdf::PdfObject* value = inspection.reader.entry(*properties, "OCGs")) {
      if (const pdf::PdfArray* array = value->array()) {
        for (const pdf::PdfObject& element : *array) {
          if (const PdfObjectId* id = element.reference()) ocgs.insert(*id);
        }
      }
    }
  }

  std::set<std::string> names;
  // Whether each /Order array omits an OCG, for the configurations that share one.
  std::map<const pdf::PdfArray*, bool> omitting_orders;
  for (std::size_t i = 0; i < configurations.size(); ++i) {
    const pdf::PdfDictionary& configuration = *configurations[i];
    const std::string prefix = "optional-content configuration " + std::to_string(i);
    std::optional<std::string> name;
    if (const pdf::PdfObject* value = inspection.reader.entry(configuration, "Name")) {
      if (value->string() != nullptr) {
        std::string text = core::utf8_lossy(value->string()->bytes);
        if (!text.empty()) name = std::move(text);
      }
    }
    // A missing, non-string or empty /Name is reported whatever the demand. Duplicates are tracked
    // only when groups are asked for, and an unnamed configuration never enters names.
    if (!name) {
      summary.optional_content_missing_names.push_back({prefix + " has no nonempty /Name", {}});
    } else if (groups && !names.insert(*name).second) {
      summary.optional_content_duplicate_names.push_back(
          {prefix + " duplicates /Name " + *name, {}});
    }
    // /AS is reported for every configuration, independent of the groups demand.
    if (pdf::contains_key(configuration, "AS")) {
      summary.optional_content_as_entries.push_back({prefix + " contains /AS", {}});
    }
    if (!groups || ocgs.empty()) continue;
    const pdf::PdfObject* order = inspection.reader.entry(configuration, "Order");
    if (order == nullptr || order->array() == nullptr) continue;
    // Several configurations can name the same /Order array. This cache, keyed by the array's
    // address, computes its omission once and reports it for each configuration using it. Example:
    // OCGs {5, 6} and /Order [5 0 R] give listed {5}; includes is false, so the array omits.
    const auto [omits, inserted] = omitting_orders.try_emplace(order->array(), false);
    if (inserted) {
      const std::set<PdfObjectId> listed = order_references(*order->array());
      omits->second = !std::ranges::includes(listed, ocgs);
    }
    if (omits->second)
      summary.optional_content_invalid_orders.push_back({prefix + " /Order omits an OCG", {}});
  }
}

// A box is valid when both sides, computed in single precision as stored, lie within
// 3 and 14400 units; NaN and infinity fail. A box with a non-numeric element is not judged.
std::optional<bool> box_is_valid(const pdf::PdfObject& box) {
  // Anything but a four-element array counts as invalid and is reported. A non-numeric element, by
  // contrast, yields nullopt and is skipped by the caller.
  const pdf::PdfArray* array = box.array();
  if (array == nullptr || array->size() != 4) return false;
  float e[4];
  for (std::size_t i = 0; i < 4; ++i) {
    const pdf::PdfObject& element = (*array)[i];
    if (const std::int64_t* integer = element.integer()) {
      e[i] = static_cast<float>(*integer);
    } else if (const float* real = element.real()) {
      e[i] = *real;
    } else {
      return std::nullopt;
    }
  }
  // Corners may come in either order. Example: [0 0 612 792] gives 612 by 792, which is valid; [0
  // 0 2 10] gives width 2, which is invalid.
  const float width = std::fabs(e[2] - e[0]);
  const float height = std::fabs(e[3] - e[1]);
  const auto within = [](float side) { return side >= 3.0F && side <= 14400.0F; };
  return within(width) && within(height);
}

void inspect_pages(const Inspection& inspection, const std::vector<model::PageEntry>& pages) {
  static constexpr const char* BOXES[] = {"MediaBox", "CropBox", "BleedBox", "TrimBox", "ArtBox"};
  DocumentFeatureSummary& summary = inspection.summary;
  // Only entries that first marks true are judged. number counts every entry, skipped ones
  // included, so a label is the entry's 1-based position in pages.
  const std::vector<bool> first = model::first_listings(inspection.document, pages);
  std::size_t number = 0;
  for (const model::PageEntry& entry : pages) {
    ++number;
    if (!first[number - 1]) continue;
    const std::optional<PdfObjectId> id = entry.object_id();
    const pdf::PdfDictionary* page = entry.resolve(inspection.document);
    if (page == nullptr) continue;
    const std::string label = "page " + std::to_string(number);
    // /PresSteps is looked for on the page dictionary itself, not through inheritance.
    if (pdf::contains_key(*page, "PresSteps")) {
      summary.pages_with_pres_steps.push_back({label + " contains /PresSteps", id});
    }
    // Each box is found through inheritable, so a value set on an ancestor node counts, and one
    // page can gather a finding per box. Only a definite false from box_is_valid is reported;
    // nullopt is not.
    for (const char* key : BOXES) {
      const pdf::PdfObject* value = inspection.reader.inheritable(*page, key);
      const pdf::PdfObject* box = value == nullptr ? nullptr : inspection.reader.resolved(*value);
      if (box == nullptr) continue;
      if (box_is_valid(*box) == false) {
        summary.invalid_page_boundaries.push_back(
            {label + " has an invalid /" + key + " size", id});
      }
    }
  }
}

void inspect_forbidden_entries(const Inspection& inspection, const pdf::PdfDictionary& catalog,
                               const pdf::PdfDictionary* names) {
  DocumentFeatureSummary& summary = inspection.summary;
  // Both findings below carry the catalog id, even the one about the name dictionary.
  const auto catalog_id = summary.catalog_id;
  if (pdf::contains_key(catalog, "Requirements")) {
    summary.catalog_with_requirements.push_back(
        {"document catalog contains /Requirements", catalog_id});
  }
  if (names != nullptr && pdf::contains_key(*names, "AlternatePresentations")) {
    summary.catalog_with_alternate_presentations.push_back(
        {"document name dictionary contains /AlternatePresentations", catalog_id});
  }
  // Stored value, not resolved: a reference to false is still reported.
  if (const pdf::PdfObject* value = catalog.get("NeedsRendering");
      value != nullptr && !value->is_null() &&
      !(value->boolean() != nullptr && !*value->boolean())) {
    // Only an absent value, null or a direct false escapes; a direct true or a number is reported
    // as well.
    summary.catalog_with_needs_rendering.push_back(
        {"document catalog contains a non-false /NeedsRendering value", catalog_id});
  }
}

bool has_doc_mdp(const Inspection& inspection, const pdf::PdfDictionary& catalog) {
  // A resolution error on /Perms counts as no DocMDP rather than ending the inspection. /Perms
  // must resolve to a plain dictionary here.
  try {
    const pdf::PdfObject* perms = inspection.reader.entry(catalog, "Perms");
    return perms != nullptr && perms->dictionary() != nullptr &&
           perms->dictionary()->contains("DocMDP");
  } catch (const core::PdfError&) {
    return false;
  }
}

void inspect_signature_references(const Inspection& inspection, const pdf::PdfDictionary& catalog) {
  if (!has_doc_mdp(inspection, catalog)) return;
  // Every object in the document's object table is scanned for a /Reference entry. A /Reference
  // that fails to resolve skips only that holder. Each offending element adds one failure under
  // the holder's id, so one holder can yield several.
  for (const pdf::TableEntry& entry : inspection.document.objects.entries()) {
    const pdf::PdfDictionary* holder = entry.object.dictionary();
    const pdf::PdfObject* stored = holder ? holder->get("Reference") : nullptr;
    if (stored == nullptr) continue;
    const pdf::PdfObject* reference = nullptr;
    try {
      reference = inspection.reader.resolved(*stored);
    } catch (const core::PdfError&) {
      continue;
    }
    if (reference == nullptr || reference->array() == nullptr) continue;
    for (const pdf::PdfObject& element : *reference->array()) {
      const pdf::PdfObject* resolved = inspection.reader.resolved(element);
      const pdf::PdfDictionary* signature_reference = resolved ? resolved->dictionary() : nullptr;
      if (signature_reference == nullptr) continue;
      if (signature_reference->contains("DigestLocation") ||
          signature_reference->contains("DigestMethod") ||
          signature_reference->contains("DigestValue")) {
        inspection.summary.signature_refs_with_digest_keys.push_back(
            {"signature reference contains a forbidden digest key in the presence of DocMDP",
             entry.id});
      }
    }
  }
}

void inspect_permissions(const Inspection& inspection, const pdf::PdfDictionary& catalog) {
  // The stored /Perms picks the finding's id: its own reference when indirect, otherwise the
  // catalog's.
  const pdf::PdfObject* value = catalog.get("Perms");
  if (value == nullptr) return;
  const std::optional<PdfObjectId> id =
      value->reference() ? reference_of(value) : inspection.summary.catalog_id;
  const pdf::PdfObject* resolved = inspection.reader.resolved(*value);
  const pdf::PdfDictionary* perms = resolved ? pdf::dictionary_based(*resolved) : nullptr;
  if (perms == nullptr) return;
  // The first key other than /UR3 or /DocMDP yields one failure and ends the scan. Example: <<
  // /DocMDP 5 0 R /Foo 1 /Bar 2 >> gives a single failure.
  for (const pdf::DictionaryEntry& entry : perms->entries()) {
    if (entry.key != "UR3" && entry.key != "DocMDP") {
      inspection.summary.permissions_with_invalid_keys.push_back(
          {"permissions dictionary contains a key other than /UR3 or /DocMDP", id});
      return;
    }
  }
}

void inspect_xfa(const Inspection& inspection, const pdf::PdfDictionary& catalog) {
  // reader.entry resolves /AcroForm, so an indirect form dictionary is read too; the finding is
  // filed under the catalog id.
  const pdf::PdfObject* form = inspection.reader.entry(catalog, "AcroForm");
  const pdf::PdfDictionary* dictionary = form ? pdf::dictionary_based(*form) : nullptr;
  if (dictionary != nullptr && pdf::contains_key(*dictionary, "XFA")) {
    inspection.summary.acro_forms_with_xfa.push_back(
        {"the catalog AcroForm contains /XFA", inspection.summary.catalog_id});
  }
}

}  // namespace

DocumentFeatureSummary inspect_document_features(const pdf::ParsedDocument& document,
                                                 const std::vector<model::PageEntry>& pages,
                                                 const core::SafetyLimits& limits,
                                                 FeatureDemand demand,
                                                 const EmbeddedRuns& embedded_runs) {
  // catalog_id is set before the catalog is resolved, so a summary returned early for an
  // unresolvable catalog still carries it.
  DocumentFeatureSummary summary;
  summary.catalog_id = pdf::root_reference_id(document);
  const std::optional<model::Catalog> found = model::resolve_catalog(document, limits);
  if (!found) return summary;
  const pdf::PdfDictionary& catalog = *found->dictionary;
  const Inspection inspection{document, limits, demand, summary};

  read_flag_dictionary(inspection, catalog, "MarkInfo",
                       {&summary.mark_info_object_id,
                        &summary.mark_info_is_dictionary,
                        {{"Marked", &summary.marked}, {"Suspects", &summary.suspects}}});
  read_flag_dictionary(inspection, catalog, "ViewerPreferences",
                       {&summary.viewer_preferences_object_id,
                        &summary.viewer_preferences_is_dictionary,
                        {{"DisplayDocTitle", &summary.display_doc_title}}});

  // The tree is walked only when one of these three is demanded; otherwise structure_tree stays
  // default-constructed and contributes no findings.
  if (demand.contains(FeatureDemand::STRUCTURE_TREE) ||
      demand.contains(FeatureDemand::STRUCTURE_ELEMENTS) ||
      demand.contains(FeatureDemand::STRUCTURE_NAMES_UTF8)) {
    summary.structure_tree = inspect_structure_tree(document, catalog, limits, demand);
  }
  // The elements' /Lang findings come first, the catalog's after them.
  StructureTreeSummary& tree = summary.structure_tree;
  // Moving the tree's findings here and clearing the source keeps each finding in one list and
  // lets the catalog's /Lang finding follow them.
  summary.language_failures = std::move(tree.language_failures);
  tree.language_failures = {};

  summary.catalog_contains_lang = pdf::contains_key(catalog, "Lang");
  summary.catalog_has_acro_form = pdf::contains_key(catalog, "AcroForm");
  summary.catalog_has_action_candidates =
      summary.catalog_has_acro_form || pdf::contains_key(catalog, "AA") ||
      pdf::contains_key(catalog, "OpenAction") || pdf::contains_key(catalog, "Outlines");
  inspect_catalog_language(inspection, catalog);

  const pdf::PdfDictionary* names = nullptr;
  // names is read once and handed to inspect_forbidden_entries and inspect_embedded_files. A
  // /Names that resolves to anything but a dictionary leaves it null.
  if (const pdf::PdfObject* value = inspection.reader.entry(catalog, "Names")) {
    names = value->dictionary();
  }
  summary.contains_embedded_files_name =
      names != nullptr && pdf::contains_key(*names, "EmbeddedFiles");

  inspect_optional_content(inspection, catalog);
  inspect_pages(inspection, pages);
  inspect_forbidden_entries(inspection, catalog, names);
  inspect_signature_references(inspection, catalog);
  inspect_permissions(inspection, catalog);
  inspect_xfa(inspection, catalog);
  // This runs last. It fills the file-specification and embedded-file lists and may start nested
  // validations through embedded_runs.
  inspect_embedded_files(document, catalog, names, pages, limits, demand, embedded_runs, summary);
  return summary;
}

}  // namespace corvane::structure
