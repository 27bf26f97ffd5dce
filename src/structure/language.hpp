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

// Subtags have 1 to 8 characters and are joined by "-"; the grammars differ in what the
// subtags after the first may hold and in whether the empty text counts.
// Empty, or subtags of ASCII letters (PDF/A-1).
bool is_language_tag(std::string_view text);
// Empty, or a letter subtag followed by letter-or-digit subtags (PDF/A-2 and PDF/A-3).
bool is_alphanumeric_language_tag(std::string_view text);
// A letter subtag followed by letter-or-digit subtags, never empty (PDF/UA-1).
bool is_nonempty_alphanumeric_language_tag(std::string_view text);

using LanguageGrammar = bool (*)(std::string_view);

// The dictionary's /Lang, resolved, when it is a string; none otherwise, resolution errors
// included.
const pdf::PdfString* language_string(const pdf::ReadingContext& reader,
                                      const pdf::PdfDictionary& dictionary);
// The profiles among `asked` whose grammar rejects the /Lang string of these bytes.
core::ProfileSet rejecting_profiles(std::string_view bytes, core::ProfileSet asked);
// "{label} /Lang is not an RFC 1766 language identifier".
core::RuleFailure language_failure(const std::string& label,
                                   std::optional<core::PdfObjectId> object_id);

// "{label} /Lang is not an RFC 1766 language identifier" when the dictionary's /Lang is a
// string, held under the profiles among `asked` whose grammar rejects it; none when no such
// profile rejects it or /Lang is no string, resolution errors included. The value is read
// once for every grammar.
std::optional<core::ProfileFindings::Entry> inspect_language(
    const pdf::ReadingContext& reader, const pdf::PdfDictionary& dictionary,
    std::optional<core::PdfObjectId> object_id, const std::string& label, core::ProfileSet asked);

}  // namespace corvane::structure
