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

// The objects entered on one chain of references. Chains are short, so the first
// eight ids live inline and only longer chains allocate.
class Visited {
 public:
  // False when `id` was already present.
  bool insert(PdfObjectId id) {
    if (contains(id)) return false;
    if (spilled_.empty() && inline_size_ < inline_.size()) {
      inline_[inline_size_++] = id;
      return true;
    }
    if (spilled_.empty()) {
      spilled_.reserve(inline_.size() * 2);
      spilled_.assign(inline_.begin(), inline_.end());
    }
    spilled_.push_back(id);
    return true;
  }

  bool contains(PdfObjectId id) const {
    if (!spilled_.empty()) {
      for (const PdfObjectId& seen : spilled_) {
        if (seen == id) return true;
      }
      return false;
    }
    for (std::size_t i = 0; i < inline_size_; ++i) {
      if (inline_[i] == id) return true;
    }
    return false;
  }

  bool is_spilled() const { return !spilled_.empty(); }

 private:
  std::array<PdfObjectId, 8> inline_{};
  std::size_t inline_size_ = 0;
  std::vector<PdfObjectId> spilled_;
};

}  // namespace corvane::model
