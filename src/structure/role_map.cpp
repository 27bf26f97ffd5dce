#include "structure/role_map.hpp"

#include <vector>

#include "pdf/reading_context.hpp"
#include "pdf/resolution.hpp"
#include "structure/structure_types.hpp"

namespace corvane::structure {

RoleMap RoleMap::read(const pdf::ParsedDocument& document, const pdf::PdfObject& role_map,
                      const core::SafetyLimits& limits) {
  Mappings mappings;
  const pdf::ReadingContext reader(document, limits);
  const pdf::PdfDictionary* dictionary = reader.resolved_dictionary_based(role_map);
  if (dictionary != nullptr) {
    std::uint64_t read = 0;
    for (const pdf::DictionaryEntry& entry : dictionary->entries()) {
      if (read == limits.max_object_count) break;
      ++read;
      const pdf::PdfObject* value = reader.resolved(entry.value);
      if (value != nullptr && value->name() != nullptr)
        mappings.emplace(entry.key, value->name()->bytes);
    }
  }
  return from_mappings(std::move(mappings));
}

RoleMap RoleMap::from_mappings(Mappings mappings) {
  RoleMap map;
  map.mappings_ = std::move(mappings);
  map.analyse();
  return map;
}

void RoleMap::analyse() {
  // Each key has one successor, so the mappings form a functional graph and one walk
  // per key suffices: a walk stops at a key settled by an earlier walk, and a key met
  // again on the current walk closes a cycle. A standard type mapped to itself, as many
  // producers write for every type they use, ends a chain like an unmapped one.
  enum class State : std::uint8_t { OnWalk, Settled };
  std::vector<std::string_view> walk;
  const auto ends_chain = [&](const Mappings::const_iterator& entry) {
    return entry == mappings_.end() ||
           (entry->first == entry->second && is_standard_structure_type(entry->first));
  };

  std::map<std::string_view, State> cycle_states;
  for (const auto& [start, value] : mappings_) {
    if (is_standard_structure_type(start) && value != start) has_standard_remap_ = true;
    walk.clear();
    auto current = mappings_.find(start);
    while (!ends_chain(current) && !cycle_states.contains(current->first)) {
      cycle_states.emplace(current->first, State::OnWalk);
      walk.push_back(current->first);
      current = mappings_.find(current->second);
    }
    if (!ends_chain(current) && cycle_states[current->first] == State::OnWalk) {
      has_cycle_ = true;
    }
    for (const std::string_view key : walk) cycle_states[key] = State::Settled;
  }

  // Resolution stops at the first standard type, so standard keys end chains here.
  std::map<std::string_view, State> resolution_states;
  for (const auto& [start, ignored] : mappings_) {
    walk.clear();
    std::optional<Resolution> tail;
    std::string_view current = start;
    while (true) {
      if (const auto standard = standard_structure_type(current)) {
        tail = Resolution{*standard, 0};
        break;
      }
      const auto mapped = mappings_.find(current);
      if (mapped == mappings_.end()) break;
      const auto state = resolution_states.find(current);
      if (state != resolution_states.end()) {
        // Settled earlier, or a loop on this walk, which resolves to nothing.
        if (state->second == State::Settled) {
          const auto settled = resolved_.find(current);
          if (settled != resolved_.end()) tail = settled->second;
        }
        break;
      }
      resolution_states.emplace(mapped->first, State::OnWalk);
      walk.push_back(mapped->first);
      current = mapped->second;
    }
    for (auto key = walk.rbegin(); key != walk.rend(); ++key) {
      resolution_states[*key] = State::Settled;
      if (tail) {
        tail->steps += 1;
        resolved_.emplace(*key, *tail);
      }
    }
  }
}

std::optional<std::string_view> RoleMap::resolved_standard_type(std::string_view type,
                                                                std::uint64_t step_limit) const {
  if (step_limit == 0) return std::nullopt;
  if (const auto standard = standard_structure_type(type)) return standard;
  const auto found = resolved_.find(type);
  // The chain is cut once it has taken as many steps as the limit allows.
  if (found == resolved_.end() || found->second.steps >= step_limit) return std::nullopt;
  return found->second.standard_type;
}

}  // namespace corvane::structure
