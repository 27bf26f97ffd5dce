#pragma once

// Whether a /Lang value is a language identifier under each profile family's grammar,
// and the /Lang check of one dictionary. It reads the value through bounded resolution
// and treats anything that is not a string as no claim at all.
#include <optional>
#include <string>
#include <string_view>

#include "core/aggregation.hpp"
#include "core/failures.hpp"
#include "core/object_id.hpp"
#include "pdf/reading_context.hpp"

namespace corvane::structure {

// PDF/A-1: empty, or subtags of 1 to 8 ASCII letters joined by "-".
bool is_language_tag(std::string_view text);
// PDF/A-2 and PDF/A-3: empty, or a letter subtag followed by letter-or-digit subtags.
bool is_language_tag_pdfa23(std::string_view text);
// PDF/UA-1: as for PDF/A-2 and PDF/A-3, but never empty.
bool is_language_tag_pdfua1(std::string_view text);

using LanguageGrammar = bool (*)(std::string_view);

// "{label} /Lang is not an RFC 1766 language identifier" when the dictionary's /Lang is a
// string, held under the profiles among `asked` whose grammar rejects it; none when no such
// profile rejects it or /Lang is no string, resolution errors included. The value is read
// once for every grammar.
std::optional<core::ProfileFindings::Entry> inspect_language(
    const pdf::ReadingContext& reader, const pdf::PdfDictionary& dictionary,
    std::optional<core::PdfObjectId> object_id, const std::string& label, core::ProfileSet asked);

}  // namespace corvane::structure
