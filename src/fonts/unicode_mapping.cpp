// Whether the text that fonts show can be mapped to Unicode: a usable ToUnicode CMap or
// one of the allowed exceptions, no reserved values, and no Private Use Area text outside
// an ActualText. CMaps and decoders come from the Scanner's caches.
#include <algorithm>
#include <unordered_set>

#include "fonts/font_embedding.hpp"
#include "pdf/resolution.hpp"

namespace corvane::fonts {
namespace {

// Key naming one marked-content sequence: the page object it lies on plus its MCID. The defaulted
// == compares both fields, and the unordered_set needs that alongside PageMcidHash.
struct PageMcid {
  PdfObjectId page;
  std::int64_t mcid = 0;
  friend bool operator==(const PageMcid&, const PageMcid&) = default;
};

struct PageMcidHash {
  std::size_t operator()(const PageMcid& key) const {
    // Packs page number and generation into one integer (number 5, generation 0 gives 5 << 16 =
    // 327680) and hashes it. It then XORs in the MCID hash shifted left by one, so equal page and
    // MCID hashes do not cancel to zero.
    return std::hash<std::uint64_t>()((static_cast<std::uint64_t>(key.page.number) << 16) ^
                                      key.page.generation) ^
           (std::hash<std::int64_t>()(key.mcid) << 1);
  }
};

using ActualTextCoverage = std::unordered_set<PageMcid, PageMcidHash>;

// Integers, arrays of them and /MCID entries of marked-content references, as stored;
// references are not followed. `depth` bounds nested arrays.
void collect_marked_content_ids(const pdf::PdfObject& value, std::vector<std::int64_t>& ids,
                                std::uint64_t depth) {
  // Depth 0 stops silently: ids nested deeper than the reader's max_depth are dropped rather than
  // reported, so a run they would have covered counts as uncovered.
  if (depth == 0) return;
  if (const std::int64_t* id = value.integer()) {
    ids.push_back(*id);
  } else if (const pdf::PdfArray* items = value.array()) {
    for (const pdf::PdfObject& item : *items) collect_marked_content_ids(item, ids, depth - 1);
  } else if (const pdf::PdfDictionary* reference = value.dictionary()) {
    // A dictionary kid contributes only an /MCID that is a direct integer; any other /MCID value
    // adds nothing.
    const pdf::PdfObject* mcid = reference->get("MCID");
    if (mcid != nullptr && mcid->integer() != nullptr) ids.push_back(*mcid->integer());
  }
}

// The marked-content sequences that a structure element with an /ActualText covers.
ActualTextCoverage actual_text_mcid_coverage(const pdf::ReadingContext& reader) {
  ActualTextCoverage coverage;
  // Scans every object in the table rather than walking the structure tree, so any StructElem
  // dictionary counts, whether or not it is reachable from a tree root.
  for (const pdf::TableEntry& entry : reader.document().objects.entries()) {
    const pdf::PdfDictionary* element = entry.object.dictionary();
    if (element == nullptr) continue;
    // Structure elements are few among the objects: the other entries are looked up
    // only for them.
    const pdf::PdfObject* type = element->get("Type");
    if (type == nullptr || !type->is_name("StructElem")) continue;
    const pdf::PdfObject* actual_text = element->get("ActualText");
    const pdf::PdfObject* page = element->get("Pg");
    const pdf::PdfObject* kids = element->get("K");
    // Every id collected is paired with the element's own /Pg. An element without a /Pg reference,
    // a string /ActualText or a /K entry covers nothing.
    if (actual_text == nullptr || actual_text->string() == nullptr || page == nullptr ||
        page->reference() == nullptr || kids == nullptr)
      continue;
    std::vector<std::int64_t> ids;
    collect_marked_content_ids(*kids, ids, reader.max_depth());
    for (const std::int64_t id : ids) coverage.insert(PageMcid{*page->reference(), id});
  }
  return coverage;
}

}  // namespace

// Splits raw bytes into character codes. A Type0 font goes through the decoder cached for its
// /Encoding; false (no /Encoding, or a decoder that cannot split the bytes) tells callers to draw
// no conclusion. Every other subtype is one byte per code and always succeeds.
bool Scanner::for_each_code(const FontUse& use, const pdf::PdfDictionary& font,
                            std::string_view bytes,
                            const std::function<void(std::string_view code)>& visit) {
  if (use.subtype == "Type0") {
    const pdf::PdfObject* encoding = font.get("Encoding");
    return encoding != nullptr && cmap_decoder(*encoding)->for_each_code(bytes, visit);
  }
  for (std::size_t i = 0; i < bytes.size(); ++i) visit(bytes.substr(i, 1));
  return true;
}

// Visits the codes a use showed. A Type0 font re-splits all shown bytes in order, so a repeated
// code is visited again, while a simple font visits each distinct byte once from
// unique_shown_bytes.
bool Scanner::for_each_shown_code(const FontUse& use, const pdf::PdfDictionary& font,
                                  const std::function<void(std::string_view code)>& visit) {
  if (use.subtype == "Type0") return for_each_code(use, font, use.shown_bytes(), visit);
  for (const std::uint8_t byte : use.unique_shown_bytes) {
    const char code = static_cast<char>(byte);
    // The view points at the local code and is valid only during this call, so a visitor must copy
    // it to keep it.
    visit(std::string_view(&code, 1));
  }
  return true;
}

// True when the font needs no ToUnicode CMap. That covers a Type0 font whose descendant's
// CIDSystemInfo is Adobe with ordering GB1, CNS1, Japan1 or Korea1, and a Type1, MMType1, Type3 or
// TrueType font encoded MacRoman, MacExpert or WinAnsi with no differences. Type1 and MMType1
// fonts can also qualify through the checks below; a missing subtype never does.
bool Scanner::unicode_mapping_exception(const pdf::PdfDictionary& font, const FontUse& use) {
  if (!use.subtype) return false;
  const std::string& subtype = *use.subtype;
  if (subtype == "Type0") {
    const pdf::PdfDictionary* descendant = first_descendant_dictionary(context, font);
    const auto info = descendant != nullptr ? cid_system_info(context, *descendant) : std::nullopt;
    return info && info->registry == "Adobe" &&
           (info->ordering == "GB1" || info->ordering == "CNS1" || info->ordering == "Japan1" ||
            info->ordering == "Korea1");
  }
  const bool type1 = subtype == "Type1" || subtype == "MMType1";
  if (!type1 && subtype != "Type3" && subtype != "TrueType") return false;
  const std::optional<SimpleFontEncoding>& encoding = encoding_of(use, font);
  if (encoding && encoding->differences.empty() &&
      (encoding->base == PredefinedEncoding::MacRoman ||
       encoding->base == PredefinedEncoding::MacExpert ||
       encoding->base == PredefinedEncoding::WinAnsi))
    return true;
  if (!type1) return false;

  if (const pdf::PdfDictionary* descriptor = font_descriptor_dictionary(context, font)) {
    const pdf::PdfObject* entry = descriptor->get("CharSet");
    const pdf::PdfObject* charset = entry != nullptr ? context.resolved(*entry) : nullptr;
    if (charset != nullptr && charset->string() != nullptr) {
      const std::set<std::string>& names = charset_names_of(*charset->string());
      // An empty name set fails both tests, so a /CharSet that yields no names never grants the
      // exception by itself.
      const auto all = [&](bool (*test)(std::string_view)) {
        return !names.empty() && std::all_of(names.begin(), names.end(),
                                             [&](const std::string& n) { return test(n); });
      };
      if (all(font_encodings::is_standard_latin_name) || all(font_encodings::is_symbol_glyph_name))
        return true;
    }
  }
  // Each shown byte is named by the font's encoding first, then by the embedded program's own
  // encoding, then by Standard when the program declares it. Unnamed bytes are skipped, and a
  // named one that is not a symbol glyph name ends with false. The result is true only if at least
  // one byte was named.
  const auto program = descriptor_program(font, "FontFile", FontProgramKind::Type1);
  bool named = false;
  for (const char byte : use.shown_bytes()) {
    const auto code = static_cast<std::uint8_t>(byte);
    std::optional<std::string> name;
    if (encoding) {
      if (const auto own = encoding->glyph_name(code)) name = std::string(*own);
    }
    if (!name && program != nullptr) {
      if (const auto found = program->encoding_names().find(code);
          found != program->encoding_names().end()) {
        name = found->second;
      } else if (program->standard_encoding()) {
        if (const auto standard = font_encodings::glyph_name(PredefinedEncoding::Standard, code))
          name = std::string(*standard);
      }
    }
    if (!name) continue;
    if (!font_encodings::is_symbol_glyph_name(*name)) return false;
    named = true;
  }
  return named;
}

// For each visible use that showed bytes, reports a ToUnicode entry that is missing, unresolved,
// not a stream or malformed, or a CMap that does not cover a shown code. Reserved values are
// checked before the exception is applied, so an excepted font still gets that finding.
void Scanner::inspect_rendered_unicode_mappings() {
  for (const auto& recorded : uses) {
    const FontUse& use = recorded.second;
    if (!use.visible || use.shown_bytes().empty()) continue;
    const pdf::PdfDictionary* font = font_dictionary(use);
    if (font == nullptr) continue;
    // An excepted font needs no mapping, but a mapping it has must still be clean.
    const bool excepted = unicode_mapping_exception(*font, use);
    // An excepted font produces no mapping finding. A Type3 exemption is recorded in addition to
    // the invalid mapping, not instead of it.
    const auto mapping_finding = [&](std::string_view phrase, bool exempt) {
      if (excepted) return;
      const RuleFailure failure = font_failure(use.object_id, use.description, phrase);
      findings.invalid_unicode_mappings.push_back(failure);
      if (exempt) findings.unicode_mapping_type3_exemptions.push_back(failure);
    };
    const pdf::PdfObject* entry = font->get("ToUnicode");
    if (entry == nullptr) {
      // Only a Type3 font looks up its encoding; every other subtype gets NO_ENCODING, so its
      // exemption flag stays false.
      const std::optional<SimpleFontEncoding>& encoding =
          use.subtype == "Type3" ? encoding_of(use, *font) : NO_ENCODING;
      // The glyph names of a Type 3 font stand in for a ToUnicode CMap only when each shown
      // one has a Unicode meaning of its own.
      const auto names_carry_meaning = [&] {
        return std::all_of(use.unique_shown_bytes.begin(), use.unique_shown_bytes.end(),
                           [&](std::uint8_t code) {
                             const auto name = encoding->glyph_name(code);
                             return name && (font_encodings::glyph_unicode(*name) ||
                                             font_encodings::is_symbol_glyph_name(*name));
                           });
      };
      // names_carry_meaning dereferences the encoding, so it must stay after the test on encoding
      // in this && chain.
      mapping_finding("does not define a ToUnicode CMap for rendered text",
                      encoding && encoding->has_differences_array && names_carry_meaning());
      continue;
    }
    const pdf::PdfObject* value = context.resolved(*entry);
    if (value == nullptr) {
      mapping_finding("has an unresolved ToUnicode entry", false);
      continue;
    }
    if (value->stream() == nullptr) {
      mapping_finding("has a ToUnicode entry that is not a CMap stream", false);
      continue;
    }
    const auto cmap = cached_unicode_cmap(*entry);
    if (cmap == nullptr) {
      mapping_finding("has a malformed ToUnicode CMap", false);
      continue;
    }
    if (cmap->has_reserved_values) {
      const RuleFailure reserved =
          font_failure(use.object_id, use.description,
                       "has a ToUnicode CMap value of U+0000, U+FEFF, or U+FFFE");
      // Recorded under both the PDFA_2_3 and PDFUA masks; for uses that render nothing,
      // inspect_unicode_values adds the PDFUA finding alone.
      findings.invalid_unicode_values.add(core::PDFA_2_3 | core::PDFUA, reserved);
    }
    if (excepted) continue;
    bool all_usable = true;
    // The && short-circuits, so maps_usable is no longer called once one code has failed.
    const bool split = for_each_shown_code(use, *font, [&](std::string_view code) {
      all_usable = all_usable && cmap->maps_usable(code);
    });
    // A false split means the codes could not be decoded, so no claim is made about missing codes.
    if (split && !all_usable) {
      mapping_finding("has rendered character codes missing from or invalid in its ToUnicode CMap",
                      false);
    }
  }
}

// Covers exactly the uses the rendered pass skips (invisible, or showing no bytes) and checks them
// only for reserved values.
void Scanner::inspect_unicode_values() {
  for (const auto& [key, use] : uses) {
    if (use.visible && !use.shown_bytes().empty()) continue;
    const pdf::PdfDictionary* font = font_dictionary(use);
    const pdf::PdfObject* entry = font != nullptr ? font->get("ToUnicode") : nullptr;
    if (entry == nullptr) continue;
    const auto cmap = cached_unicode_cmap(*entry);
    if (cmap != nullptr && cmap->has_reserved_values) {
      // PDF/UA-1 asks it of every font, not only of the ones rendering text.
      findings.invalid_unicode_values.add(
          core::PDFUA, font_failure(use.object_id, use.description,
                                    "has a ToUnicode CMap value of U+0000, U+FEFF, or U+FFFE"));
    }
  }
}

void Scanner::inspect_unicode_pua_actual_text() {
  // Built lazily and only once, so the object table is scanned only if some used font's CMap maps
  // to the Private Use Area.
  std::optional<ActualTextCoverage> coverage;
  for (const auto& [key, use] : uses) {
    if (use.text_runs().empty()) continue;
    const pdf::PdfDictionary* font = font_dictionary(use);
    const pdf::PdfObject* entry = font != nullptr ? font->get("ToUnicode") : nullptr;
    const auto cmap = entry != nullptr ? cached_unicode_cmap(*entry) : nullptr;
    if (cmap == nullptr || !cmap->has_private_use) continue;
    if (!coverage) coverage = actual_text_mcid_coverage(context);
    for (const TextRun& run : use.text_runs()) {
      if (run.actual_text_present) continue;
      // A run lacking a page id or an MCID cannot be matched to a structure element, so it falls
      // through to the byte check.
      if (run.page_object_id && run.marked_content_id &&
          coverage->contains(PageMcid{*run.page_object_id, *run.marked_content_id}))
        continue;
      bool private_use = false;
      const bool split = for_each_code(
          use, *font, use.shown->bytes(run),
          [&](std::string_view code) { private_use = private_use || cmap->maps_pua(code); });
      if (split && private_use) {
        findings.unicode_pua_without_actual_text.push_back(font_failure(
            use.object_id, use.description,
            "maps rendered text to the Unicode Private Use Area without enclosing /ActualText"));
        // One finding per font use is enough, so later runs are not examined.
        break;
      }
    }
  }
}

}  // namespace corvane::fonts
