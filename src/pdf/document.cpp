/*
 * Turns the bytes of a PDF file into a ParsedDocument. load reads the header version, then a first
 * pass: the stored cross-reference data (read_stored), or, when lenient loading fails on that, a
 * scan of the whole file (read_recovered). assemble builds the object table from the uncompressed
 * objects and decrypts them. Only then does it merge in the members of object streams, and it
 * names a Root for a recovered file that lacks one. Every decode method of the result draws on one
 * DecodeBudget, created per load and shared by copies of the document.
 */
#include "pdf/document.hpp"

#include <algorithm>
#include <limits>
#include <map>
#include <optional>
#include <utility>

#include "pdf/decryption.hpp"
#include "pdf/error.hpp"
#include "pdf/filters.hpp"
#include "pdf/indirect.hpp"
#include "pdf/parser.hpp"
#include "pdf/recovery.hpp"
#include "pdf/xref.hpp"

namespace corvane::pdf {
namespace {

// The objects found before object streams are read, and where the rest are.
struct FirstPass {
  std::vector<TableEntry> uncompressed;
  // Stored compressed entries; empty after recovery, which reads every object stream.
  std::vector<XrefRecord> compressed;
  PdfDictionary trailer;
  bool xref_is_stream = false;
  // Set only by read_recovered. assemble then reads every object stream in the table instead of
  // following compressed entries, and may make up a Root.
  bool recovered = false;
};

// Finds "%PDF-" anywhere in the input and takes the characters after it up to whitespace or '%'.
// For example, "%PDF-1.7\n" gives "1.7". Strict loading throws unless the marker is at offset 0;
// lenient loading returns an empty version when there is no marker at all.
std::string header_version(std::string_view bytes, bool strict) {
  const std::size_t header = bytes.find("%PDF-");
  if (header == std::string_view::npos || (strict && header != 0)) {
    if (strict) throw Error::malformed("no %PDF- header at the start of the file");
    return {};
  }
  std::size_t end = header + 5;
  while (end < bytes.size() && !is_whitespace(bytes[end]) && bytes[end] != '%') ++end;
  return std::string(bytes.substr(header + 5, end - header - 5));
}

// Splits the cross-reference records into compressed entries, kept for read_compressed, and all
// others. Each of the others is read at its offset, so one bad entry fails the whole pass; in
// lenient mode, load then falls back to recovery.
FirstPass read_stored(std::string_view bytes, bool strict, const LoadOptions& options) {
  XrefData xref =
      read_xref(bytes, strict, options.max_decoded_stream_size, options.max_object_count);
  FirstPass pass;
  pass.trailer = std::move(xref.trailer);
  pass.xref_is_stream = xref.is_stream;
  const auto compressed =
      std::count_if(xref.records.begin(), xref.records.end(),
                    [](const XrefRecord& record) { return record.type == XrefType::Compressed; });
  // The count is taken first so that both vectors are sized exactly once.
  pass.compressed.reserve(static_cast<std::size_t>(compressed));
  pass.uncompressed.reserve(xref.records.size() - static_cast<std::size_t>(compressed));
  for (const XrefRecord& record : xref.records) {
    if (record.type == XrefType::Compressed) {
      pass.compressed.push_back(record);
      continue;
    }
    // Built before the range check, but only used after it, so a truncated generation never
    // reaches a comparison.
    const PdfObjectId expected{record.number, static_cast<std::uint16_t>(record.second)};
    // A generation above 16 bits or an offset at or past the end of the input is refused. The
    // offset reported is clamped to the input size because record.first is 64-bit.
    if (record.second > std::numeric_limits<std::uint16_t>::max() || record.first >= bytes.size()) {
      throw Error::unreadable_object(
          static_cast<std::size_t>(std::min<std::uint64_t>(record.first, bytes.size())),
          "entry of object " + std::to_string(record.number) + " is out of range");
    }
    const auto offset = static_cast<std::size_t>(record.first);
    IndirectObject object;
    // Any reader Error is rethrown as UnreadableObject carrying this offset, so the message says
    // where the table pointed.
    try {
      object = read_indirect_object(bytes, offset, strict);
    } catch (const Error& error) {
      throw Error::unreadable_object(offset, error.message());
    }
    // The object found must be the one the entry names, number and generation both; an entry
    // pointing at some other object is refused.
    if (object.id != expected) {
      throw Error::unreadable_object(
          offset, "header names object " + std::to_string(object.id.number) + " " +
                      std::to_string(object.id.generation) + ", not " +
                      std::to_string(expected.number) + " " + std::to_string(expected.generation));
    }
    pass.uncompressed.push_back(
        TableEntry{expected, std::move(object.object), Uncompressed{offset}, false});
  }
  return pass;
}

// The scan yields uncompressed objects and a trailer only. compressed stays empty because
// read_all_object_streams reads object-stream members directly.
FirstPass read_recovered(std::string_view bytes) {
  RecoveredObjects found = recover_objects(bytes);
  FirstPass pass;
  pass.uncompressed = std::move(found.objects);
  pass.trailer = std::move(found.trailer);
  pass.xref_is_stream = found.trailer_is_stream;
  pass.recovered = true;
  return pass;
}

// Objects listed by the stored entries, read from their object streams. Each stream is
// decoded once; an object stream is only taken from the uncompressed objects, so one is
// never read from inside another.
std::vector<TableEntry> read_compressed(const FirstPass& pass, const ObjectTable& table,
                                        const LoadOptions& options) {
  // Grouping by record.first (the stream's object number) lets each object stream be decoded once,
  // however many members are asked of it.
  std::map<std::uint32_t, std::vector<const XrefRecord*>> by_stream;
  for (const XrefRecord& record : pass.compressed) {
    // Stream numbers are 32-bit object numbers, so a larger value cannot name any object.
    if (record.first > std::numeric_limits<std::uint32_t>::max()) {
      throw Error::malformed("object " + std::to_string(record.number) +
                             " names an impossible object stream");
    }
    by_stream[static_cast<std::uint32_t>(record.first)].push_back(&record);
  }
  std::vector<TableEntry> entries;
  entries.reserve(pass.compressed.size());
  for (const auto& [stream_number, records] : by_stream) {
    // Object streams always have generation 0.
    const TableEntry* holder = table.find(PdfObjectId{stream_number, 0});
    if (holder == nullptr || holder->object.stream() == nullptr) {
      throw Error::malformed("object stream " + std::to_string(stream_number) + " is missing");
    }
    // The reader follows options.strict, unlike the recovery path, which always reads leniently.
    ObjectStreamReader reader(*holder->object.stream(), table, options.max_decoded_stream_size,
                              options.strict);
    for (const XrefRecord* record : records) {
      // The holder came from the uncompressed table, so its location is Uncompressed; its offset
      // is the position reported for any failing member.
      const std::size_t offset = std::get<Uncompressed>(holder->location).offset;
      // record->second is the member's index in the stream. It must be in range, and the stream's
      // own list must name the same object number at that index.
      if (record->second >= reader.size() ||
          reader.number(static_cast<std::size_t>(record->second)) != record->number) {
        throw Error::unreadable_object(offset, "object stream " + std::to_string(stream_number) +
                                                   " does not hold object " +
                                                   std::to_string(record->number));
      }
      PdfObject object;
      try {
        object = reader.object(static_cast<std::size_t>(record->second));
      } catch (const Error& error) {
        throw Error::unreadable_object(offset, error.message());
      }
      // Members always get generation 0, and their location records the holding stream and index.
      entries.push_back(TableEntry{
          PdfObjectId{record->number, 0}, std::move(object),
          InObjectStream{stream_number, static_cast<std::uint32_t>(record->second)}, false});
    }
  }
  return entries;
}

// Every member of every object stream the scan found. A member replaces an uncompressed
// definition that comes earlier in the file; a later stream replaces an earlier one.
std::vector<TableEntry> read_all_object_streams(const ObjectTable& table,
                                                const LoadOptions& options) {
  // position is the file offset of the object stream that supplied the member.
  struct Found {
    std::size_t position;
    TableEntry entry;
  };
  std::map<std::uint32_t, Found> members;
  std::map<std::uint32_t, std::size_t> uncompressed_positions;
  // Only streams whose dictionary has /Type /ObjStm are read as object streams.
  std::vector<std::pair<std::size_t, const TableEntry*>> streams;
  for (const TableEntry& entry : table.entries()) {
    const std::size_t position = std::get<Uncompressed>(entry.location).offset;
    uncompressed_positions[entry.id.number] = position;
    const PdfStream* stream = entry.object.stream();
    if (stream == nullptr) continue;
    const PdfObject* type = stream->dictionary().get("Type");
    if (type != nullptr && type->is_name("ObjStm")) streams.emplace_back(position, &entry);
  }
  // Ordered by file position, so the insert_or_assign below lets a later stream's member replace
  // an earlier one.
  std::sort(streams.begin(), streams.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });

  for (const auto& [position, holder] : streams) {
    std::optional<ObjectStreamReader> reader;
    try {
      // Read leniently. A DecodeLimit escapes, because load rethrows that kind rather than
      // recovering; any other failure skips the whole stream.
      reader.emplace(*holder->object.stream(), table, options.max_decoded_stream_size, false);
    } catch (const Error& error) {
      if (error.kind() == ErrorKind::DecodeLimit) throw;
      continue;  // an unreadable stream contributes nothing
    }
    for (std::size_t index = 0; index < reader->size(); ++index) {
      const std::uint32_t number = reader->number(index);
      // A member that claims the number of its own holding stream is ignored.
      if (number == holder->id.number) continue;
      const auto plain = uncompressed_positions.find(number);
      // An uncompressed definition further into the file wins. For example, with the stream at
      // 1000 holding object 5, a plain object 5 at 2000 is kept, while one at 500 is replaced.
      if (plain != uncompressed_positions.end() && plain->second > position) continue;
      // A member that fails to parse is dropped alone, leaving the stream's other members.
      try {
        members.insert_or_assign(
            number, Found{position, TableEntry{PdfObjectId{number, 0}, reader->object(index),
                                               InObjectStream{holder->id.number,
                                                              static_cast<std::uint32_t>(index)},
                                               true}});
      } catch (const Error&) {
      }
    }
  }
  std::vector<TableEntry> entries;
  entries.reserve(members.size());
  // The map yields entries in ascending object number.
  for (auto& [number, found] : members) entries.push_back(std::move(found.entry));
  return entries;
}

// False for any object that is not a dictionary or has no /Type name equal to `type`.
bool has_type(const TableEntry& entry, std::string_view type) {
  const PdfDictionary* dictionary = entry.object.dictionary();
  const PdfObject* value = dictionary == nullptr ? nullptr : dictionary->get("Type");
  return value != nullptr && value->is_name(type);
}

// A file cut short before its trailer mostly still holds its catalog among the objects
// found: the last one serves as Root. Writers often put the catalog last, so a file cut
// before it gets a catalog made up for the root of its page tree, placed at the end of
// the input, where no object header stands. A file cut before that too is still read,
// without a Root, so that the report says what is missing; only input without a single
// readable object is refused.
void name_recovered_root(ParsedDocument& document) {
  // A span into the table; it is only read before the merge below changes the table.
  const std::span<const TableEntry> entries = document.objects.entries();
  if (entries.empty()) throw Error::malformed("no object found in the file");
  const TableEntry* catalog = nullptr;
  const TableEntry* page_tree = nullptr;
  // Each match overwrites the last one, so the final Catalog in table order becomes Root, as does
  // the final Pages node without a Parent.
  for (const TableEntry& entry : entries) {
    if (has_type(entry, "Catalog")) catalog = &entry;
    if (has_type(entry, "Pages") && !entry.object.dictionary()->contains("Parent"))
      page_tree = &entry;
  }
  if (catalog != nullptr) {
    document.trailer.set("Root", PdfObject(catalog->id));
    return;
  }
  // Without a root page tree there is nothing to point a catalog at, and the new number
  // entries.back().id.number + 1 must not overflow 32 bits.
  if (page_tree == nullptr || entries.back().id.number == std::numeric_limits<std::uint32_t>::max())
    return;
  PdfDictionary made_up;
  made_up.set("Type", PdfObject(PdfName{"Catalog"}));
  made_up.set("Pages", PdfObject(page_tree->id));
  // For example, when the last entry is object 41, the made-up catalog becomes object 42 0.
  const PdfObjectId id{entries.back().id.number + 1, 0};
  std::vector<TableEntry> added;
  added.push_back(
      TableEntry{id, PdfObject(std::move(made_up)), Uncompressed{document.input.size()}, true});
  document.objects.merge(std::move(added));
  document.trailer.set("Root", PdfObject(id));
}

ParsedDocument assemble(std::string_view input, std::string version, FirstPass pass,
                        const LoadOptions& options) {
  ParsedDocument document;
  document.input = input;
  document.version = std::move(version);
  // One budget per load; the shared_ptr lets copies of the document draw on the same total.
  document.decode_budget = std::make_shared<core::DecodeBudget>(options.max_total_decoded_size);
  document.trailer = std::move(pass.trailer);
  document.xref_is_stream = pass.xref_is_stream;
  document.objects = ObjectTable(std::move(pass.uncompressed));

  // Before object streams are read: their data is encrypted, their members are not.
  decrypt_document(document);

  // Recovered files read every object stream found by the scan; stored files read only what the
  // compressed entries list.
  document.objects.merge(pass.recovered ? read_all_object_streams(document.objects, options)
                                        : read_compressed(pass, document.objects, options));
  // A Root from the recovered trailer is kept as it is; name_recovered_root only fills the gap.
  if (pass.recovered && !document.trailer.contains("Root")) name_recovered_root(document);
  return document;
}

}  // namespace

const PdfObject* ParsedDocument::dereference(const PdfObject& object) const {
  // One step only: a reference to a missing object yields whatever objects.object returns for an
  // unknown id.
  if (const PdfObjectId* id = object.reference()) return objects.object(*id);
  return &object;
}

std::string ParsedDocument::decode(const PdfStream& stream, std::uint64_t limit) const {
  return decode_stream(stream, objects, limit, decode_budget.get());
}

std::shared_ptr<const std::string> ParsedDocument::decode_once(std::optional<PdfObjectId> id,
                                                               const PdfStream& stream,
                                                               std::uint64_t limit) const {
  if (!id) return decode_repeatable_stream(stream, objects, limit, decode_budget.get());
  // The key is the pair (id, limit), so the same stream asked for with two limits is decoded, and
  // charged, twice. operator[] creates an empty slot; when decoding throws, the slot stays empty
  // and the next call decodes again.
  std::shared_ptr<const std::string>& kept = decoded_once_[{*id, limit}];
  if (!kept) kept = decode_repeatable_stream(stream, objects, limit, decode_budget.get());
  return kept;
}

std::string ParsedDocument::decode_until(const PdfStream& stream, std::string_view filter,
                                         std::uint64_t limit) const {
  return decode_stream_until(stream, objects, filter, limit, decode_budget.get());
}

// Strict loading makes one attempt and lets every Error out. Lenient loading retries with a full
// scan after any Error from the stored pass except DecodeLimit and TooManyObjects, which are
// bounds the caller set.
ParsedDocument load(std::string_view input, const LoadOptions& options) {
  std::string version = header_version(input, options.strict);
  if (options.strict) {
    return assemble(input, std::move(version), read_stored(input, true, options), options);
  }
  try {
    // The version is copied here because the recovery attempt below still needs it.
    return assemble(input, version, read_stored(input, false, options), options);
  } catch (const Error& error) {
    if (error.kind() == ErrorKind::DecodeLimit || error.kind() == ErrorKind::TooManyObjects) throw;
  }
  return assemble(input, std::move(version), read_recovered(input), options);
}

// The view is taken over the shared string before the pointer moves into owned_input; moving the
// shared_ptr leaves the string in place, so the view stays valid.
ParsedDocument load(std::shared_ptr<const std::string> input, const LoadOptions& options) {
  if (!input) throw Error::malformed("no input");
  ParsedDocument document = load(std::string_view(*input), options);
  document.owned_input = std::move(input);
  return document;
}

}  // namespace corvane::pdf
