#include "colour/devicen.hpp"

#include <string_view>
#include <unordered_set>
#include <utility>

#include "pdf/reading_context.hpp"
#include "pdf/resolution.hpp"

namespace corvane::colour {
namespace {

struct IdHash {
  std::size_t operator()(const core::PdfObjectId& id) const {
    return std::hash<std::uint64_t>{}((std::uint64_t{id.number} << 16) | id.generation);
  }
};

}  // namespace

std::size_t devicen_component_count(const pdf::ParsedDocument& document, const pdf::PdfArray& items,
                                    const core::SafetyLimits& limits) {
  if (items.size() < 2) return 0;
  const pdf::PdfArray* names =
      pdf::ReadingContext(document, limits).resolved<pdf::PdfArray>(items[1]);
  return names == nullptr ? 0 : names->size();
}

core::ProfileSet devicen_component_profiles(std::size_t count) {
  if (count > 32) return core::PDFA;
  return count > 8 ? core::PDFA_1 : core::ProfileSet{};
}

bool is_process_colorant(const pdf::PdfObject& object) {
  const pdf::PdfName* name = object.name();
  if (name == nullptr) return false;
  const std::string_view bytes = name->bytes;
  return bytes == "Cyan" || bytes == "Magenta" || bytes == "Yellow" || bytes == "Black";
}

bool devicen_colorants_present(const pdf::ParsedDocument& document, const pdf::PdfArray& items,
                               const core::SafetyLimits& limits) {
  if (items.size() < 2) return true;
  const pdf::ReadingContext reader(document, limits);
  const pdf::PdfArray* names = reader.resolved<pdf::PdfArray>(items[1]);
  if (names == nullptr) return true;
  const pdf::PdfDictionary* colorants = nullptr;
  if (items.size() >= 5) {
    const pdf::PdfDictionary* attributes = reader.resolved<pdf::PdfDictionary>(items[4]);
    if (attributes != nullptr)
      colorants = reader.entry<pdf::PdfDictionary>(*attributes, "Colorants");
  }
  for (const pdf::PdfObject& colorant : *names) {
    if (is_process_colorant(colorant)) continue;
    const pdf::PdfName* name = colorant.name();
    if (colorants == nullptr || name == nullptr || !colorants->contains(name->bytes)) return false;
  }
  return true;
}

DeviceNFindings inspect_all_devicen_components(const pdf::ParsedDocument& document,
                                               const core::SafetyLimits& limits) {
  DeviceNFindings findings;
  std::unordered_set<core::PdfObjectId, IdHash> visited;
  // Objects still to walk with the indirect object that holds them. Children are pushed
  // in reverse so that they are walked in stored order, and a reference is claimed when
  // it is reached, so every object is walked under the first owner a depth-first walk
  // meets, however long the chains of references in the file.
  std::vector<std::pair<const pdf::PdfObject*, core::PdfObjectId>> pending;
  const auto walk = [&](const pdf::PdfObject& root, core::PdfObjectId root_owner) {
    pending.emplace_back(&root, root_owner);
    while (!pending.empty()) {
      const auto [object, owner] = pending.back();
      pending.pop_back();
      if (const pdf::PdfArray* array = object->array()) {
        if (!array->empty() && array->front().is_name("DeviceN")) {
          const std::size_t count = devicen_component_count(document, *array, limits);
          findings.too_many_components.add(devicen_component_profiles(count),
                                           {"an object uses a DeviceN colour space with " +
                                                std::to_string(count) + " components",
                                            owner});
          if (!devicen_colorants_present(document, *array, limits)) {
            findings.missing_colorants.push_back(
                {"a DeviceN colour space has a spot colour without a matching /Colorants entry",
                 owner});
          }
        }
        for (auto item = array->rbegin(); item != array->rend(); ++item) {
          pending.emplace_back(&*item, owner);
        }
        continue;
      }
      const pdf::PdfDictionary* dictionary = object->dictionary();
      if (const pdf::PdfStream* stream = object->stream()) dictionary = &stream->dictionary();
      if (dictionary != nullptr) {
        const auto& entries = dictionary->entries();
        for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry) {
          pending.emplace_back(&entry->value, owner);
        }
        continue;
      }
      if (const core::PdfObjectId* id = object->reference()) {
        if (!visited.insert(*id).second) continue;
        if (const pdf::PdfObject* target = document.objects.object(*id)) {
          pending.emplace_back(target, *id);
        }
      }
    }
  };
  for (const pdf::TableEntry& entry : document.objects.entries()) {
    if (!visited.insert(entry.id).second) continue;
    walk(entry.object, entry.id);
  }
  return findings;
}

}  // namespace corvane::colour
