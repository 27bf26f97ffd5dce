#pragma once

#include <array>
#include <compare>
#include <cstddef>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/object_id.hpp"

namespace corvane::model {

using core::PdfObjectId;

// Identity of a resource: its object when reached through a reference, otherwise a
// text naming where it sits. Every indirect key sorts before every direct one, so maps
// keyed by it report in a fixed order.
struct ResourceKey {
  std::variant<PdfObjectId, std::string> value;

  static ResourceKey indirect(PdfObjectId id) { return ResourceKey{id}; }
  static ResourceKey direct(std::string place) { return ResourceKey{std::move(place)}; }

  std::optional<PdfObjectId> object_id() const {
    if (const auto* id = std::get_if<PdfObjectId>(&value)) return *id;
    return std::nullopt;
  }

  friend auto operator<=>(const ResourceKey&, const ResourceKey&) = default;
  friend bool operator==(const ResourceKey&, const ResourceKey&) = default;
};

}  // namespace corvane::model
