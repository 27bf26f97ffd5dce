#include "pdf/object_table.hpp"

#include <algorithm>
#include <iterator>
#include <numeric>

namespace corvane::pdf {

namespace {

bool by_id(const TableEntry& a, const TableEntry& b) { return a.id < b.id; }

}  // namespace

ObjectTable::ObjectTable(std::vector<TableEntry> entries) : entries_(std::move(entries)) {
  // Cross-reference data lists objects in order, and a stable sort of entries already in
  // order would still take a buffer as large as half the table.
  if (!std::is_sorted(entries_.begin(), entries_.end(), by_id))
    std::stable_sort(entries_.begin(), entries_.end(), by_id);
  const auto last =
      std::unique(entries_.begin(), entries_.end(),
                  [](const TableEntry& a, const TableEntry& b) { return a.id == b.id; });
  entries_.erase(last, entries_.end());
}

void ObjectTable::merge(std::vector<TableEntry> entries) {
  if (entries.empty()) return;
  // The new entries' positions in id order, the first given first among equal ids: a
  // stable sort of the entries themselves would take a buffer as large as the table, and
  // a document with its objects in object streams brings nearly all of them here.
  std::vector<std::size_t> order(entries.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return entries[a].id < entries[b].id; });
  std::vector<TableEntry> merged;
  merged.reserve(entries_.size() + entries.size());
  auto kept = entries_.begin();
  for (std::size_t at = 0; at < order.size(); ++at) {
    TableEntry& entry = entries[order[at]];
    const std::uint32_t number = entry.id.number;
    for (; kept != entries_.end() && kept->id.number < number; ++kept)
      merged.push_back(std::move(*kept));
    // Whatever the table held under this number is replaced, whatever its generation.
    while (kept != entries_.end() && kept->id.number == number) ++kept;
    if (at == 0 || entries[order[at - 1]].id != entry.id) merged.push_back(std::move(entry));
  }
  std::move(kept, entries_.end(), std::back_inserter(merged));
  entries_ = std::move(merged);
}

const TableEntry* ObjectTable::find(PdfObjectId id) const {
  // Object numbers usually run from 0 or 1 without a gap, which puts an object at its
  // number or just before it: looked at first, that spares most lookups the search.
  const std::size_t guess = std::min<std::size_t>(id.number, entries_.size());
  if (guess < entries_.size() && entries_[guess].id == id) return &entries_[guess];
  if (guess > 0 && entries_[guess - 1].id == id) return &entries_[guess - 1];
  const auto it = std::lower_bound(entries_.begin(), entries_.end(), id,
                                   [](const TableEntry& e, PdfObjectId key) { return e.id < key; });
  return it != entries_.end() && it->id == id ? &*it : nullptr;
}

std::optional<std::size_t> ObjectTable::position(PdfObjectId id) const {
  const TableEntry* entry = find(id);
  if (entry == nullptr) return std::nullopt;
  return static_cast<std::size_t>(entry - entries_.data());
}

const PdfObject* ObjectTable::object(PdfObjectId id) const {
  const TableEntry* entry = find(id);
  return entry != nullptr ? &entry->object : nullptr;
}

PdfObject* ObjectTable::object(PdfObjectId id) {
  return const_cast<PdfObject*>(std::as_const(*this).object(id));
}

}  // namespace corvane::pdf
