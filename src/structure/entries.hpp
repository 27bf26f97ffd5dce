#pragma once

#include <cstdint>

#include "core/limits.hpp"
#include "pdf/document.hpp"
#include "pdf/reading_context.hpp"
#include "structure/work_budget.hpp"

namespace corvane::structure {

// Calls `visit(stored entry, resolved entry)` for the entries of `value`: the items of
// the array it resolves to, or the value itself, at most max_object_count of them. Every
// entry examined is spent from `budget`; dangling entries are passed over.
template <class Visit>
void for_each_resolved_entry(const pdf::ParsedDocument& document, const pdf::PdfObject* value,
                             const core::SafetyLimits& limits, WorkBudget& budget, Visit visit) {
  if (value == nullptr) return;
  const pdf::ReadingContext reader(document, limits);
  const pdf::PdfObject* resolved = reader.resolved(*value);
  if (resolved == nullptr) return;
  const auto one = [&](const pdf::PdfObject& entry) {
    budget.spend();
    const pdf::PdfObject* item = reader.resolved(entry);
    if (item != nullptr) visit(entry, *item);
  };
  if (const pdf::PdfArray* array = resolved->array()) {
    std::uint64_t taken = 0;
    for (const pdf::PdfObject& entry : *array) {
      if (taken++ == limits.max_object_count) break;
      one(entry);
    }
  } else {
    one(*value);
  }
}

}  // namespace corvane::structure
