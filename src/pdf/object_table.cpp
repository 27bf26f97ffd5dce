#include "pdf/object_table.hpp"

#include <algorithm>
#include <iterator>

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
  std::vector<std::uint32_t> numbers;
  numbers.reserve(entries.size());
  for (const TableEntry& entry : entries) numbers.push_back(entry.id.number);
  std::sort(numbers.begin(), numbers.end());
  std::erase_if(entries_, [&](const TableEntry& entry) {
    return std::binary_search(numbers.begin(), numbers.end(), entry.id.number);
  });
  // Grow once rather than letting the table double while it is being appended to.
  entries_.reserve(entries_.size() + entries.size());
  std::move(entries.begin(), entries.end(), std::back_inserter(entries_));
  *this = ObjectTable(std::move(entries_));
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
