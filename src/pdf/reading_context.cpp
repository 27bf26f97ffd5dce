/*
 * Walks a dictionary's /Parent chain for an inheritable key, sharing one Visited set and the
 * context's depth limit across every step.
 */
#include "pdf/reading_context.hpp"

#include "core/error.hpp"

namespace corvane::pdf {

const PdfObject* ReadingContext::inheritable(const PdfDictionary& dictionary,
                                             std::string_view key) const {
  const core::PdfError too_deep(core::pdf_errors::ReferenceDepth{max_depth()});
  Visited visited;
  const PdfDictionary* current = &dictionary;
  for (std::uint64_t steps = 0;; ++steps) {
    if (const PdfObject* value = current->get(key)) return value;
    const PdfObject* parent = current->get("Parent");
    if (parent == nullptr) return nullptr;
    if (const core::PdfObjectId* id = parent->reference(); id != nullptr && !visited.insert(*id))
      throw too_deep;
    // With a limit of 0 the dictionary's own key is still read, but the first /Parent step throws.
    if (steps == max_depth()) throw too_deep;
    current = resolved_dictionary_based(*parent);
    if (current == nullptr) return nullptr;
  }
}

}  // namespace corvane::pdf
