#pragma once

// Where an annotation or a form field sits in the logical structure: the element its
// /StructParent names through the parent tree, and whether that element stands for a
// Link, Form or Annot. It trusts the structure area's parent-tree index and role map, both
// read once per lookup object, and bounded resolution.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "core/limits.hpp"
#include "pdf/document.hpp"
#include "pdf/reading_context.hpp"
#include "structure/parent_tree.hpp"
#include "structure/role_map.hpp"

namespace corvane::interactive {

class StructureLookup {
 public:
  StructureLookup(const pdf::ParsedDocument& document, const core::SafetyLimits& limits)
      : document_(document), limits_(limits), reader_(document, limits) {}

  // The structure element that `object`'s /StructParent names in the parent tree: a
  // dictionary, or none. The catalog, its structure tree root and the parent tree are read
  // on the first call. Throws PdfError: ReferenceDepth, TooManyObjects.
  const pdf::PdfDictionary* element(const pdf::PdfDictionary& object);

  // "Link", "Form" or "Annot" when `element`'s /S (a direct name) is one of them or
  // leads to one through the role map; none otherwise.
  std::optional<std::string_view> standard_type(const pdf::PdfDictionary* element);

  // The element exists and its /Lang, or that of an ancestor element, resolves to
  // something other than null.
  bool has_language(const pdf::PdfDictionary& object);

 private:
  void load();

  const pdf::ParsedDocument& document_;
  const core::SafetyLimits& limits_;
  const pdf::ReadingContext reader_;
  bool loaded_ = false;
  structure::ParentTreeIndex parent_tree_;
  structure::RoleMap role_map_;
  // What each /S name met so far stands for.
  std::map<std::string, std::optional<std::string_view>, std::less<>> types_;
};

}  // namespace corvane::interactive
