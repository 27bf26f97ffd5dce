/*
 * Decodes content streams within the per-stream and total decode limits and caches indirect ones
 * by object id for one validation. decode_content_stream_cached does the decoding. release_decoded
 * drops a stream's bytes but marks it, so decoding it again bypasses the document's total budget.
 * check_content_limits walks every page's Contents through check_content_streams only to raise
 * limit errors, using one cache for all pages.
 */
#include "content/decode_cache.hpp"

#include <variant>

#include "core/error.hpp"
#include "core/recursion.hpp"
#include "pdf/error.hpp"
#include "pdf/filters.hpp"
#include "pdf/resolution.hpp"

namespace corvane::content {

DecodedContent decode_content_stream_cached(const pdf::ParsedDocument& document,
                                            const pdf::PdfStream& stream,
                                            std::optional<core::PdfObjectId> object_id,
                                            DecodedStreamCache& cache,
                                            const core::SafetyLimits& limits) {
  // Direct streams have no id, so they are never cached and are decoded on every call.
  if (object_id) {
    const auto found = cache.streams.find(*object_id);
    if (found != cache.streams.end()) return found->second;
  }
  const std::uint64_t limit = limits.max_decoded_stream_size;
  const core::PdfError too_large(core::pdf_errors::ContentDecodeLimit{limit});
  // Raw data longer than the limit fails before any decoding is tried.
  if (stream.raw_data().size() > limit) throw too_large;
  const std::uint64_t total_limit = limits.max_total_decoded_content_size;
  const bool released = object_id && cache.released.contains(*object_id);
  std::string decoded;
  try {
    // A released stream was drawn from the budget when it was first decoded, and is
    // decoded again only to be run again, which the executed-bytes bound counts.
    decoded = released ? pdf::decode_stream(stream, document.objects, limit)
                       : document.decode(stream, limit);
  } catch (const pdf::Error& error) {
    // The reader's decode limit becomes ContentDecodeLimit; any other reader error falls back to
    // the raw bytes.
    if (error.kind() == pdf::ErrorKind::DecodeLimit) throw too_large;
    // Undecodable data stands in for the content as it is stored.
    decoded.assign(stream.raw_data());
  } catch (const core::PdfError& error) {
    // Running out of the document's total decode budget is reported as TotalContentDecodeLimit;
    // any other error passes through unchanged.
    if (std::holds_alternative<core::pdf_errors::TotalDecodedStreamLimit>(error.value()))
      throw core::PdfError(core::pdf_errors::TotalContentDecodeLimit{total_limit});
    throw;
  }
  // The result is checked again, so no returned buffer is ever longer than the limit.
  if (decoded.size() > limit) throw too_large;
  auto buffer = std::make_shared<const std::string>(std::move(decoded));
  // The cache and the caller share one buffer, so a repeat lookup copies no bytes.
  if (object_id) cache.streams.emplace(*object_id, buffer);
  return buffer;
}

void release_decoded(DecodedStreamCache& cache, const core::PdfObjectId& object_id) {
  // Only a stream that is actually in the cache is marked released; an id that is absent changes
  // nothing.
  if (cache.streams.erase(object_id) != 0) cache.released.insert(object_id);
}

void check_content_streams(const pdf::ParsedDocument& document, const pdf::PdfObject& contents,
                           DecodedStreamCache& cache, const core::SafetyLimits& limits,
                           std::uint64_t depth) {
  // Depth increases with each nested Contents array, and passing the bound throws.
  if (const std::uint64_t bound = core::recursion_depth_bound(limits); bound < depth) {
    throw core::PdfError(core::pdf_errors::ReferenceDepth{bound});
  }
  const pdf::PdfObject* resolved =
      pdf::resolve_optional(document, contents, limits.max_reference_depth);
  // Contents that do not resolve are ignored.
  if (resolved == nullptr) return;
  if (const pdf::PdfArray* array = resolved->array()) {
    for (const pdf::PdfObject& element : *array) {
      check_content_streams(document, element, cache, limits, depth + 1);
    }
  } else if (const pdf::PdfStream* stream = resolved->stream()) {
    std::optional<core::PdfObjectId> id;
    // An id exists only when this element is itself a reference, so streams inside a direct array
    // are found through their references.
    if (const core::PdfObjectId* reference = contents.reference()) id = *reference;
    decode_content_stream_cached(document, *stream, id, cache, limits);
  }
}

void check_content_limits(const pdf::ParsedDocument& document,
                          const std::vector<model::PageEntry>& pages,
                          const core::SafetyLimits& limits) {
  // One cache serves all pages, so a content stream shared between pages is decoded once.
  DecodedStreamCache cache;
  for (const model::PageEntry& page : pages) {
    const pdf::PdfDictionary* dictionary = page.resolve(document);
    if (dictionary == nullptr) {
      throw core::PdfError(core::pdf_errors::UnexpectedObject{"page is not a dictionary"});
    }
    const pdf::PdfObject* contents = dictionary->get("Contents");
    // A page without Contents has nothing to decode.
    if (contents == nullptr) continue;
    check_content_streams(document, *contents, cache, limits, 0);
  }
}

}  // namespace corvane::content
