#include "colour/devicen.hpp"

#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "pdf/reading_context.hpp"
#include "pdf/resolution.hpp"

namespace corvane::colour {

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
  // One bit per entry of the object table, by position: the walk reaches every object.
  const std::span<const pdf::TableEntry> table = document.objects.entries();
  std::vector<bool> visited(table.size(), false);
  // A depth-first walk in stored order; a reference is claimed when it is reached, so
  // every object is walked under the first owner the walk meets, however long the chains
  // of references in the file. The stack holds one frame per open container with the
  // position of its next child, so its size follows the nesting, not the element count.
  struct Frame {
    const pdf::PdfObject* container;
    core::PdfObjectId owner;
    std::size_t next = 0;
  };
  std::vector<Frame> pending;
  const auto reach = [&](const pdf::PdfObject& object, core::PdfObjectId owner) {
    const pdf::PdfObject* current = &object;
    while (const core::PdfObjectId* id = current->reference()) {
      const std::optional<std::size_t> position = document.objects.position(*id);
      if (!position || visited[*position]) return;
      visited[*position] = true;
      current = &table[*position].object;
      owner = *id;
    }
    if (const pdf::PdfArray* array = current->array()) {
      // Packed integers hold no colour space and nothing to walk into.
      if (array->packed_integers() != nullptr) return;
      if (!array->empty() && array->front().is_name("DeviceN")) {
        const std::size_t count = devicen_component_count(document, *array, limits);
        findings.too_many_components.add(
            devicen_component_profiles(count),
            {"an object uses a DeviceN colour space with " + std::to_string(count) + " components",
             owner});
        if (!devicen_colorants_present(document, *array, limits)) {
          findings.missing_colorants.push_back(
              {"a DeviceN colour space has a spot colour without a matching /Colorants entry",
               owner});
        }
      }
      pending.push_back(Frame{current, owner});
    } else if (current->dictionary() != nullptr || current->stream() != nullptr) {
      pending.push_back(Frame{current, owner});
    }
  };
  // The child of a container at `index`, or none past its last.
  const auto child = [](const pdf::PdfObject& container,
                        std::size_t index) -> const pdf::PdfObject* {
    if (const pdf::PdfArray* array = container.array()) {
      return index < array->size() ? &(*array)[index] : nullptr;
    }
    const pdf::PdfDictionary* dictionary = container.dictionary();
    if (const pdf::PdfStream* stream = container.stream()) dictionary = &stream->dictionary();
    const auto& entries = dictionary->entries();
    return index < entries.size() ? &entries[index].value : nullptr;
  };
  const auto walk = [&](const pdf::PdfObject& root, core::PdfObjectId root_owner) {
    reach(root, root_owner);
    while (!pending.empty()) {
      Frame& frame = pending.back();
      const pdf::PdfObject* next = child(*frame.container, frame.next++);
      if (next == nullptr) {
        pending.pop_back();
        continue;
      }
      // `reach` may grow the stack, so the frame is not used after it.
      reach(*next, frame.owner);
    }
  };
  for (std::size_t position = 0; position < table.size(); ++position) {
    if (visited[position]) continue;
    visited[position] = true;
    walk(table[position].object, table[position].id);
  }
  return findings;
}

}  // namespace corvane::colour
