#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "core/decode_budget.hpp"
#include "core/limits.hpp"
#include "core/offset_map.hpp"
#include "pdf/object.hpp"
#include "pdf/object_table.hpp"

namespace corvane::pdf {

struct LoadOptions {
  // Bound on the decoded size of each stream the loader decodes itself (object streams,
  // cross-reference streams).
  std::uint64_t max_decoded_stream_size = core::DEFAULT_MAX_DECODED_STREAM_SIZE;
  // Strict loading trusts startxref and the cross-reference entries exactly and refuses
  // repairable deviations; lenient loading rebuilds the object table from a scan of the
  // whole file when the stored data is broken or inconsistent.
  bool strict = true;
  // Bound on the objects the cross-reference data may declare, checked before anything
  // is decoded or allocated for them.
  std::uint64_t max_object_count = core::DEFAULT_MAX_OBJECT_COUNT;
  // What decode() may produce over the document's whole life.
  std::uint64_t max_total_decoded_size = core::DEFAULT_MAX_TOTAL_DECODED_CONTENT_SIZE;
};

// What the security handler leaves behind once it has decrypted a document.
struct EncryptionState {
  std::uint32_t permissions = 0;
  std::optional<PdfObjectId> dictionary_id;
};

// A loaded document. Stream data and the views inside objects point into `input`.
struct ParsedDocument {
  std::string_view input;
  // Keeps `input` alive when the document was loaded from a buffer handed over to it;
  // empty when the caller keeps the bytes alive for as long as the document.
  std::shared_ptr<const std::string> owned_input;
  // For `input` that is an edited copy of the caller's bytes: where its offsets stand in
  // those bytes. Empty (the identity) otherwise.
  core::OffsetMap input_offsets;
  // The characters after "%PDF-" up to the end of the header line.
  std::string version;
  // The trailer of the newest cross-reference section, in stored order (for a cross-
  // reference stream, its dictionary). `Encrypt` is dropped once the document has been
  // decrypted and stays when it could not be.
  PdfDictionary trailer;
  ObjectTable objects;
  // The newest cross-reference section was a stream.
  bool xref_is_stream = false;
  std::optional<EncryptionState> encryption;
  // What every decode() of the document draws on, shared by its copies; none means
  // unbounded.
  std::shared_ptr<core::DecodeBudget> decode_budget;

  // The object a reference names (none when it is not in the table); any other object
  // is returned as it is. One step only: no chains, no cycle handling.
  const PdfObject* dereference(const PdfObject& object) const;
  // The stream's data through its filter chain, at most `limit` bytes. Throws Error as
  // decode_stream, and PdfError (TotalDecodedStreamLimit) when the decode budget runs out.
  std::string decode(const PdfStream& stream, std::uint64_t limit) const;
  // As decode, stopping before the first stage named `filter` (decode_stream_until).
  std::string decode_until(const PdfStream& stream, std::string_view filter,
                           std::uint64_t limit) const;
  // As decode, for a stream that several areas read whole (an ICC profile that is both an
  // output intent's and a colour space's): the stream that the reference `id` leads to is
  // decoded, and charged to the budget, once per limit, and its data kept for the later
  // readers. A stream with no `id` is decoded each time; a failure is not kept. The
  // same profile in files validated before may be taken from them
  // (decode_repeatable_stream).
  std::shared_ptr<const std::string> decode_once(std::optional<PdfObjectId> id,
                                                 const PdfStream& stream,
                                                 std::uint64_t limit) const;

 private:
  mutable std::map<std::pair<PdfObjectId, std::uint64_t>, std::shared_ptr<const std::string>>
      decoded_once_;
};

// Loads a document from `input`. Throws Error: UnreadableObject when an indirect object
// cannot be read where the cross-reference data puts it, DecodeLimit when a stream the
// loader needs decodes past the bound, TooManyObjects when the cross-reference data
// declares more objects than allowed, Malformed for anything else.
ParsedDocument load(std::shared_ptr<const std::string> input, const LoadOptions& options);
// As above, over bytes that the caller keeps alive for as long as the document.
ParsedDocument load(std::string_view input, const LoadOptions& options);

}  // namespace corvane::pdf
