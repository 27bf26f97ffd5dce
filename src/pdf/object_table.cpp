#include "pdf/object_table.hpp"

#include <algorithm>

namespace corvane::pdf {

ObjectTable::ObjectTable(std::vector<TableEntry> entries) : entries_(std::move(entries)) {
  std::stable_sort(entries_.begin(), entries_.end(),
                   [](const TableEntry& a, const TableEntry& b) { return a.id < b.id; });
  const auto last = std::unique(entries_.begin(), entries_.end(),
                                [](const TableEntry& a, const TableEntry& b) { return a.id == b.id; });
  entries_.erase(last, entries_.end());
}

const TableEntry* ObjectTable::find(PdfObjectId id) const {
  const auto it = std::lower_bound(entries_.begin(), entries_.end(), id,
                                   [](const TableEntry& e, PdfObjectId key) { return e.id < key; });
  return it != entries_.end() && it->id == id ? &*it : nullptr;
}

const PdfObject* ObjectTable::object(PdfObjectId id) const {
  const TableEntry* entry = find(id);
  return entry != nullptr ? &entry->object : nullptr;
}

PdfObject* ObjectTable::object(PdfObjectId id) {
  return const_cast<PdfObject*>(std::as_const(*this).object(id));
}

}  // namespace corvane::pdf
