/*
 * Flattens a /ParentTree number tree into a key-to-value map with one iterative depth-first walk,
 * so that each later lookup is a single map search. The walk keeps a stack of open frames and an
 * ancestor set to catch a node that contains itself. A visited set lets a node shared by several
 * parents be read only once, and a step budget bounds the work. find answers from the map alone,
 * and the values stay borrowed from the document.
 */
#include "structure/parent_tree.hpp"

#include <set>
#include <vector>

#include "core/error.hpp"
#include "core/failures.hpp"
#include "pdf/reading_context.hpp"
#include "pdf/resolution.hpp"

namespace corvane::structure {

ParentTreeIndex ParentTreeIndex::read(const pdf::ParsedDocument& document,
                                      const pdf::PdfDictionary& parent_tree,
                                      const core::SafetyLimits& limits) {
  const pdf::ReadingContext reader(document, limits);
  ParentTreeIndex index;
  std::uint64_t steps = 0;

  // The open nodes of the walk: each one's resolved /Kids and the next kid to search.
  struct Frame {
    const pdf::PdfArray* kids = nullptr;
    std::size_t next = 0;
    std::optional<core::PdfObjectId> id;
  };
  std::vector<Frame> open;
  std::set<core::PdfObjectId> ancestors;

  // A node that several /Kids share adds nothing the first visit did not (the first
  // entry for a key is kept), so each is read once.
  std::set<core::PdfObjectId> visited;
  // Each node entered costs one step and each /Nums pair costs one more. For example, a leaf with
  // 7 elements costs 1 + 3 = 4 steps, and its unpaired last element is ignored.
  const auto spend = [&](std::uint64_t count) {
    steps = core::saturating_add(steps, count);
    if (steps > limits.max_object_count) {
      throw core::PdfError(core::pdf_errors::TooManyObjects{steps, limits.max_object_count});
    }
  };

  const auto enter = [&](const pdf::PdfDictionary& node, std::optional<core::PdfObjectId> id) {
    // The depth check comes before any spending, so the stack never grows past max_depth plus one
    // frames.
    if (open.size() > reader.max_depth())
      throw core::PdfError(core::pdf_errors::ReferenceDepth{reader.max_depth()});
    spend(1);
    Frame frame{nullptr, 0, id};
    const pdf::PdfObject* nums = node.get("Nums");
    const pdf::PdfObject* resolved = nums == nullptr ? nullptr : reader.resolved(*nums);
    if (resolved != nullptr && resolved->array() != nullptr) {
      const pdf::PdfArray& pairs = *resolved->array();
      spend(pairs.size() / 2);
      // Pairs whose key is not an integer are skipped. emplace leaves an earlier value for a key
      // in place.
      for (std::size_t i = 0; i + 1 < pairs.size(); i += 2) {
        if (const std::int64_t* key = pairs[i].integer())
          index.entries_.emplace(*key, &pairs[i + 1]);
      }
    } else if (const pdf::PdfObject* kids = node.get("Kids")) {
      const pdf::PdfObject* array = reader.resolved(*kids);
      if (array != nullptr) frame.kids = array->array();
    }
    // The root enters with no id, so it can never be caught as its own ancestor.
    if (id) ancestors.insert(*id);
    open.push_back(frame);
  };

  enter(parent_tree, std::nullopt);
  while (!open.empty()) {
    // top is not used after enter, whose push_back may move the frames it refers to.
    Frame& top = open.back();
    if (top.kids == nullptr || top.next >= top.kids->size()) {
      if (top.id) ancestors.erase(*top.id);
      open.pop_back();
      continue;
    }
    const pdf::PdfObject& kid = (*top.kids)[top.next++];
    // Only kids written as references are searched; a direct kid dictionary is skipped.
    const core::PdfObjectId* id = kid.reference();
    if (id == nullptr) continue;
    const pdf::PdfObject* resolved = reader.resolved(kid);
    if (resolved == nullptr || resolved->dictionary() == nullptr) continue;
    // The ancestor test must precede the visited test: an ancestor is also visited, and testing
    // visited first would skip the cycle silently instead of throwing.
    if (ancestors.contains(*id))
      throw core::PdfError(core::pdf_errors::ReferenceDepth{reader.max_depth()});
    if (!visited.insert(*id).second) continue;
    enter(*resolved->dictionary(), *id);
  }
  return index;
}

const pdf::PdfObject* ParentTreeIndex::find(std::int64_t key) const {
  const auto found = entries_.find(key);
  return found == entries_.end() ? nullptr : found->second;
}

}  // namespace corvane::structure
