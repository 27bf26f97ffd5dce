#pragma once

// The structure elements that the structure tree's /ParentTree assigns to /StructParent
// keys, read in one walk so that looking up many annotations and fields costs one search
// each. It trusts bounded resolution and nothing in the number tree's shape.
#include <cstdint>
#include <map>

#include "core/limits.hpp"
#include "pdf/document.hpp"

namespace corvane::structure {

class ParentTreeIndex {
 public:
  ParentTreeIndex() = default;

  // Walks the number tree below `parent_tree` once, depth first. A node whose /Nums is an
  // array gives its integer keys and is not descended further; otherwise its /Kids that
  // are references to dictionaries are searched in order. The first value found for a key
  // wins, as a search for that key alone would find it. Throws PdfError: ReferenceDepth (a
  // kid naming one of its ancestors, or nesting deeper than max_reference_depth),
  // TooManyObjects (more than max_object_count nodes visited), resolution errors.
  static ParentTreeIndex read(const pdf::ParsedDocument& document,
                              const pdf::PdfDictionary& parent_tree,
                              const core::SafetyLimits& limits);

  // The value stored for `key`, unresolved; none when the tree has no such key.
  const pdf::PdfObject* find(std::int64_t key) const;

 private:
  std::map<std::int64_t, const pdf::PdfObject*> entries_;  // values borrowed from the document
};

}  // namespace corvane::structure
