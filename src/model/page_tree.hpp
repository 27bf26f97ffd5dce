#pragma once

#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "core/limits.hpp"
#include "pdf/document.hpp"

namespace corvane::model {

// The document catalog: the dictionary the trailer's Root reference names.
struct Catalog {
  const pdf::PdfDictionary* dictionary = nullptr;  // borrowed from the document
  core::PdfObjectId object_id;
};

// One page of the page list: the object when reached through a reference, otherwise a
// copy of the dictionary written directly in a Kids array. A page tree may list the same
// direct page many times through shared Kids, so those entries share one copy.
class PageEntry {
 public:
  static PageEntry indirect(core::PdfObjectId id) { return PageEntry(id); }
  static PageEntry direct(std::shared_ptr<const pdf::PdfDictionary> dictionary) {
    return PageEntry(std::move(dictionary));
  }

  std::optional<core::PdfObjectId> object_id() const;
  // The page dictionary; none when an indirect page is missing or not a dictionary.
  const pdf::PdfDictionary* resolve(const pdf::ParsedDocument& document) const;

 private:
  using Value = std::variant<core::PdfObjectId, std::shared_ptr<const pdf::PdfDictionary>>;
  explicit PageEntry(Value value) : value_(std::move(value)) {}
  Value value_;
};

// None unless Root is a reference to a dictionary of Type Catalog. Throws
// PdfError::ReferenceDepth.
std::optional<Catalog> resolve_catalog(const pdf::ParsedDocument& document,
                                       const core::SafetyLimits& limits);

// The pages in document order. A node reached through two parents is walked twice and
// its pages listed twice; a node that names one of its ancestors is skipped. Throws
// PdfError: ReferenceDepth (too deep a tree), TooManyObjects (more nodes walked than
// max_object_count), UnexpectedObject (a node of unknown Type).
std::vector<PageEntry> collect_pages(const pdf::ParsedDocument& document,
                                     const pdf::PdfDictionary& catalog,
                                     const core::SafetyLimits& limits);

// Per entry of `pages`, whether it is the first listing of its page: a page listed again
// through shared Kids is judged once, under its first number. A direct page is always new.
std::vector<bool> first_listings(const pdf::ParsedDocument& document,
                                 const std::vector<PageEntry>& pages);

}  // namespace corvane::model
