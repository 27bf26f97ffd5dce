#pragma once

// Decoded content streams for one validation, with the per-stream and total decode
// limits, and the light limit check the quick answer runs instead of executing content.
// It trusts the reader's bounded decoding and nothing in the stream dictionaries.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/limits.hpp"
#include "core/object_id.hpp"
#include "model/page_tree.hpp"
#include "pdf/document.hpp"

namespace corvane::content {

using DecodedContent = std::shared_ptr<const std::string>;

// Indirect content streams decoded once per validation, keyed by object id.
struct DecodedStreamCache {
  std::map<core::PdfObjectId, DecodedContent> streams;
  // Streams whose bytes were let go once read (a page's own content, which as a rule no
  // other page reads): their size was drawn from the decode budget already, so decoding
  // one of them again draws nothing more.
  std::set<core::PdfObjectId> released;
};

// Lets go of the decoded bytes of `object_id` and keeps it counted.
void release_decoded(DecodedStreamCache& cache, const core::PdfObjectId& object_id);

// The stream's content through its filters (its raw data when they cannot be decoded),
// drawn from the document's decode budget. Throws PdfError: ContentDecodeLimit,
// TotalContentDecodeLimit when the budget runs out.
DecodedContent decode_content_stream_cached(const pdf::ParsedDocument& document,
                                            const pdf::PdfStream& stream,
                                            std::optional<core::PdfObjectId> object_id,
                                            DecodedStreamCache& cache,
                                            const core::SafetyLimits& limits);

// Decodes every stream of a Contents value for its limits alone. Throws PdfError:
// ReferenceDepth and the decode limits.
void check_content_streams(const pdf::ParsedDocument& document, const pdf::PdfObject& contents,
                           DecodedStreamCache& cache, const core::SafetyLimits& limits,
                           std::uint64_t depth);

// check_content_streams over every page's Contents. Throws as above, and
// UnexpectedObject("page is not a dictionary").
void check_content_limits(const pdf::ParsedDocument& document,
                          const std::vector<model::PageEntry>& pages,
                          const core::SafetyLimits& limits);

}  // namespace corvane::content
