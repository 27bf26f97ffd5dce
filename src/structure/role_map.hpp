#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "core/limits.hpp"
#include "pdf/document.hpp"

namespace corvane::structure {

// The document's role map, resolved once: every key is known to be standard, to map to a
// standard type after a number of steps, to lead nowhere, or to run into a cycle, so a
// lookup costs one search however long or looping the chains are.
class RoleMap {
 public:
  using Mappings = std::map<std::string, std::string, std::less<>>;

  RoleMap() = default;

  // The name-valued entries of `role_map` (a dictionary or a stream's), at most
  // `max_object_count` of them in stored order. Throws PdfError::ReferenceDepth.
  static RoleMap read(const pdf::ParsedDocument& document, const pdf::PdfObject& role_map,
                      const core::SafetyLimits& limits);
  // From entries already read; for tests and callers that hold names only.
  static RoleMap from_mappings(Mappings mappings);

  const Mappings& mappings() const { return mappings_; }
  // Following the mappings from some key revisits a type.
  bool has_cycle() const { return has_cycle_; }
  // Some standard type is mapped to a different type.
  bool has_standard_remap() const { return has_standard_remap_; }

  // The standard type `type` stands for: itself when standard (even when remapped),
  // otherwise the end of its chain of mappings, provided it is reached within
  // `step_limit` steps. A step limit of 0 yields nothing.
  std::optional<std::string_view> resolved_standard_type(std::string_view type,
                                                         std::uint64_t step_limit) const;

 private:
  struct Resolution {
    std::string_view standard_type;  // one of the standard types' own views
    std::uint64_t steps = 0;
  };

  void analyse();

  Mappings mappings_;
  // Non-standard keys whose chain ends at a standard type.
  std::map<std::string_view, Resolution> resolved_;
  bool has_cycle_ = false;
  bool has_standard_remap_ = false;
};

}  // namespace corvane::structure
