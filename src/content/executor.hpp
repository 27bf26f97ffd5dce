#pragma once

// Runs every page's content, the forms, patterns, Type 3 glyph procedures and annotation
// appearances it reaches, without drawing: it keeps the state the operators change and
// tells the areas' processors what the content does. It trusts the document only through bounded
// resolution and the decode limits; malformed operations simply have no effect.
#include <cstdint>
#include <set>
#include <span>
#include <utility>
#include <vector>

#include "content/decode_cache.hpp"
#include "content/events.hpp"
#include "content/summary.hpp"
#include "core/limits.hpp"
#include "model/page_tree.hpp"
#include "pdf/document.hpp"
#include "pdf/reading_context.hpp"

namespace corvane::content {

// (page object id, marked-content id) pairs whose structure element has a language.
using TaggedTextLanguage = std::set<std::pair<PdfObjectId, std::int64_t>>;

// The processors are told what the content does, in content order (content/events.hpp).
// Throws PdfError: ReferenceDepth, FormInvocationLimit, UnexpectedObject("page is not a
// dictionary"), ContentDecodeLimit, TotalContentDecodeLimit.
ContentExecutionSummary execute_content(const pdf::ParsedDocument& document,
                                        const std::vector<model::PageEntry>& pages,
                                        DecodedStreamCache& cache,
                                        const TaggedTextLanguage& tagged_text_language,
                                        const core::SafetyLimits& limits,
                                        std::span<ContentProcessor* const> processors = {});

// The page's /Resources or the nearest one its /Parent chain holds, resolved; none when
// that is not a dictionary. Throws as pdf::ReadingContext::inheritable().
const pdf::PdfDictionary* inherited_page_resources(const pdf::ReadingContext& reader,
                                                   const pdf::PdfDictionary& page);

// Glyph content that starts with "wx wy llx lly urx ury d1": its colour comes from the
// text that shows it.
bool is_uncolored_type3_glyph(std::string_view bytes);

}  // namespace corvane::content
