/*
 * Checks /Lang values against three language-tag grammars, one for each profile family, and builds
 * the finding for one dictionary. inspect_language reads /Lang through language_string and decodes
 * its bytes once as display text. rejecting_profiles then runs each grammar whose profiles meet
 * the asked set and collects the asked profiles it rejects. The finding carries that set, so only
 * those profiles report it.
 */
#include "structure/language.hpp"

#include <utility>

#include "core/error.hpp"
#include "model/display_text.hpp"
#include "pdf/reading_context.hpp"

namespace corvane::structure {
namespace {

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

// Every "-"-separated subtag has 1 to 8 characters; the first only letters, the later
// ones letters or, when `digits_after_first`, digits.
bool subtags_match(std::string_view text, bool digits_after_first) {
  // Splits at each dash; substr(0, npos) takes the remainder. "en-US" passes; "en--US" and "en-"
  // fail on an empty subtag. "de-1996" passes only when digits_after_first, since the first subtag
  // never accepts digits.
  bool first = true;
  while (true) {
    const std::size_t dash = text.find('-');
    const std::string_view subtag = text.substr(0, dash);
    if (subtag.empty() || subtag.size() > 8) return false;
    for (const char c : subtag) {
      if (!is_ascii_letter(c) && !(digits_after_first && !first && is_ascii_digit(c))) return false;
    }
    if (dash == std::string_view::npos) return true;
    text.remove_prefix(dash + 1);
    first = false;
  }
}

}  // namespace

// Empty text is accepted before subtags_match, which on its own would reject it as one empty
// subtag.
bool is_language_tag(std::string_view text) { return text.empty() || subtags_match(text, false); }

bool is_alphanumeric_language_tag(std::string_view text) {
  return text.empty() || subtags_match(text, true);
}

// Unlike the two grammars above, empty text is rejected.
bool is_nonempty_alphanumeric_language_tag(std::string_view text) {
  return !text.empty() && subtags_match(text, true);
}

const pdf::PdfString* language_string(const pdf::ReadingContext& reader,
                                      const pdf::PdfDictionary& dictionary) {
  const pdf::PdfObject* lang = dictionary.get("Lang");
  if (lang == nullptr) return nullptr;
  const pdf::PdfObject* value = nullptr;
  // A PdfError raised while resolving is treated as no /Lang, so a bad reference ends neither this
  // check nor its caller.
  try {
    value = reader.resolved(*lang);
  } catch (const core::PdfError&) {
    return nullptr;
  }
  return value == nullptr ? nullptr : value->string();
}

core::ProfileSet rejecting_profiles(std::string_view bytes, core::ProfileSet asked) {
  // The grammars see the decoded text, not the raw string bytes.
  const std::string text = model::decode_display_text_string(bytes);
  const std::pair<core::ProfileSet, LanguageGrammar> grammars[] = {
      {core::PDFA_1, is_language_tag},
      {core::PDFA_2_3, is_alphanumeric_language_tag},
      {core::PDFUA, is_nonempty_alphanumeric_language_tag},
  };
  core::ProfileSet rejecting;
  for (const auto& [profiles, grammar] : grammars) {
    // For example, with PDF/A-2 and PDF/UA asked and empty text, only the PDF/UA grammar rejects,
    // so the result holds just the asked PDF/UA profiles.
    if (!(asked & profiles).empty() && !grammar(text)) rejecting = rejecting | (asked & profiles);
  }
  return rejecting;
}

core::RuleFailure language_failure(const std::string& label,
                                   std::optional<core::PdfObjectId> object_id) {
  return core::RuleFailure{label + " /Lang is not an RFC 1766 language identifier", object_id};
}

std::optional<core::ProfileFindings::Entry> inspect_language(
    const pdf::ReadingContext& reader, const pdf::PdfDictionary& dictionary,
    std::optional<core::PdfObjectId> object_id, const std::string& label, core::ProfileSet asked) {
  const pdf::PdfString* lang = language_string(reader, dictionary);
  if (lang == nullptr) return std::nullopt;
  const core::ProfileSet rejecting = rejecting_profiles(lang->bytes, asked);
  // No finding when every asked family's grammar accepts the text.
  if (rejecting.empty()) return std::nullopt;
  return core::ProfileFindings::Entry{language_failure(label, object_id), rejecting};
}

}  // namespace corvane::structure
