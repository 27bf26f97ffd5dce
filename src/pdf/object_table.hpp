#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <variant>
#include <vector>

#include "core/object_id.hpp"
#include "pdf/object.hpp"

namespace corvane::pdf {

// Where the loader found an object: at a byte offset of the input (the "n g obj"
// header), or as member `index` of the object stream numbered `stream_number`.
struct Uncompressed {
  std::size_t offset = 0;
  friend bool operator==(const Uncompressed&, const Uncompressed&) = default;
};
struct InObjectStream {
  std::uint32_t stream_number = 0;
  std::uint32_t index = 0;
  friend bool operator==(const InObjectStream&, const InObjectStream&) = default;
};
using ObjectLocation = std::variant<Uncompressed, InObjectStream>;

struct TableEntry {
  PdfObjectId id;
  PdfObject object;
  ObjectLocation location;
  // Found by scanning the file because the stored cross-reference data was unusable.
  bool recovered = false;
};

// Every in-use object of the document, sorted by id for logarithmic lookup.
class ObjectTable {
 public:
  ObjectTable() = default;
  // Entries with a repeated id keep the first one given.
  explicit ObjectTable(std::vector<TableEntry> entries);

  // Adds `entries`; each replaces whatever the table holds under its object number, and
  // of new entries with one id the first given is kept.
  void merge(std::vector<TableEntry> entries);

  const TableEntry* find(PdfObjectId id) const;
  // Where the object stands in `entries()`; none when the table does not hold it.
  std::optional<std::size_t> position(PdfObjectId id) const;
  const PdfObject* object(PdfObjectId id) const;
  // Objects may change in place (decryption does); ids must not, the order depends on them.
  PdfObject* object(PdfObjectId id);

  std::span<const TableEntry> entries() const { return entries_; }
  std::span<TableEntry> entries() { return entries_; }
  std::size_t size() const { return entries_.size(); }

 private:
  std::vector<TableEntry> entries_;
};

}  // namespace corvane::pdf
