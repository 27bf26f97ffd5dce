// The checks that read the embedded font programs: glyph presence, .notdef, widths,
// TrueType encodings and cmaps, Type 1 charsets and CIDSets. Programs come from the
// Scanner's caches, so a program shared by many fonts is decoded and opened once.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <optional>

#include "fonts/font_embedding.hpp"
#include "fonts/program_readers.hpp"
#include "pdf/reading_context.hpp"
#include "pdf/resolution.hpp"

namespace corvane::fonts {
namespace {

// In thousandths of an em. widths_differ uses a strict greater-than, so widths exactly 1.0 apart
// still agree.
constexpr double WIDTH_TOLERANCE = 1.0;

// Roughly what a cached list of glyph names holds beyond the names: a tree node and a
// string for each.
constexpr std::size_t HELD_PER_NAME = 64;

// Estimates what a cached encoding holds: 64 plus the name's length for each Differences entry,
// and 0 when there is no encoding. Entries named "A" and "space" give 64+1 + 64+5 = 134.
std::size_t held_bytes(const std::optional<SimpleFontEncoding>& encoding) {
  std::size_t held = 0;
  if (encoding) {
    for (const auto& [code, name] : encoding->differences) held += HELD_PER_NAME + name.size();
  }
  return held;
}

// The raw CharSet string is counted in full, since it becomes the cache key, plus the per-name
// estimate for each parsed name.
std::size_t held_bytes(std::string_view text, const std::set<std::string>& names) {
  std::size_t held = text.size();
  for (const std::string& name : names) held += HELD_PER_NAME + name.size();
  return held;
}

// Three decimals, as widths are reported.
std::string width_text(double width) {
  char buffer[64];
  // snprintf truncates to the buffer size and always terminates the text.
  std::snprintf(buffer, sizeof buffer, "%.3f", width);
  return buffer;
}

// Bit 3 of /Flags (value 4) marks a symbolic font. A missing descriptor, a missing /Flags, or a
// /Flags the context cannot read as an integer all count as non-symbolic.
bool is_symbolic(const pdf::ReadingContext& context, const pdf::PdfDictionary* descriptor) {
  if (descriptor == nullptr) return false;
  const std::int64_t* flags = context.entry<std::int64_t>(*descriptor, "Flags");
  return flags != nullptr && (*flags & 4) != 0;
}

// The /Encoding of a TrueType font as the encoding rules see it.
struct TrueTypeEncoding {
  // The /Encoding name, or a dictionary's /BaseEncoding; it stays empty when there is no /Encoding
  // or the dictionary has no /BaseEncoding.
  std::optional<std::string> base;
  // Set when the /Encoding dictionary has a /Differences key, whatever its value.
  bool differences = false;
  // Set from differences_are_unicode_compliant; it stays true for a name or for no /Encoding.
  bool compliant = true;
};

struct CmapSummary {
  // The number of cmap records in the program; has_symbol marks a (3,0) record and has_unicode a
  // (3,1) record.
  std::size_t subtables = 0;
  bool has_symbol = false;
  bool has_unicode = false;
};

// Only these two names pass; an empty base compares unequal to both.
bool is_truetype_standard_base(const std::optional<std::string>& base) {
  return base == "WinAnsiEncoding" || base == "MacRomanEncoding";
}

// /FirstChar and /Widths of a simple font.
struct SimpleWidths {
  std::optional<std::int64_t> first_char;
  const pdf::PdfArray* widths = nullptr;

  // The /Widths entry of `code` when it is inside the array and a number.
  std::optional<double> entry(const pdf::ReadingContext& context, std::uint8_t code) const {
    // A missing /FirstChar, a missing /Widths, or a code below /FirstChar gives no width. With
    // FirstChar 32, code 65 reads index 33.
    if (!first_char || widths == nullptr || code < *first_char) return std::nullopt;
    // The subtraction cannot go negative, because codes below /FirstChar were rejected above.
    const auto index = static_cast<std::uint64_t>(code - *first_char);
    if (index >= widths->size()) return std::nullopt;
    const pdf::PdfObject* value = context.resolved((*widths)[index]);
    // An element that does not resolve, or is not a number, gives no width.
    return value != nullptr ? pdf::object_number(*value) : std::nullopt;
  }
};

SimpleWidths simple_widths(const pdf::ReadingContext& context, const pdf::PdfDictionary& font) {
  SimpleWidths widths;
  // /FirstChar is resolved within the context's depth limit, so a reference chain deeper than that
  // limit is not followed.
  widths.first_char =
      pdf::resolved_integer(context.document(), font, "FirstChar", context.max_depth());
  widths.widths = context.entry<pdf::PdfArray>(font, "Widths");
  return widths;
}

bool widths_differ(double program, double dictionary) {
  // Program width 500.4 against dictionary width 499 differ by 1.4 and are reported; 500 against
  // 499 are not.
  return std::fabs(program - dictionary) > WIDTH_TOLERANCE;
}

// Bit 0x80 >> (cid mod 8) of byte cid / 8.
bool cid_set_has(std::string_view cid_set, std::uint32_t cid) {
  // CID 10 reads byte 1 with mask 0x80 >> 2 = 0x20. A CID past the end of the set counts as
  // absent.
  const std::size_t byte = cid / 8;
  if (byte >= cid_set.size()) return false;
  return (static_cast<unsigned char>(cid_set[byte]) & (0x80u >> (cid % 8))) != 0;
}

}  // namespace

// -- Shared lookups ----------------------------------------------------------------------

const pdf::PdfDictionary* Scanner::font_dictionary(const FontUse& use) {
  // An unresolvable font, or a value that is not a dictionary, gives null, and callers skip that
  // font.
  const pdf::PdfObject* value = context.resolved(use.object);
  return value != nullptr ? value->dictionary() : nullptr;
}

bool Scanner::may_cache(std::size_t held) {
  // Written as a subtraction so the sum is never formed; while cached_bytes_ is at most the
  // maximum, the difference cannot wrap.
  if (held > MAX_CACHED_BYTES - cached_bytes_) return false;
  cached_bytes_ += held;
  return true;
}

const std::optional<SimpleFontEncoding>& Scanner::encoding_of(const FontUse& use,
                                                              const pdf::PdfDictionary& font) {
  // Only fonts with an object id are cached, keyed by that id; a direct font dictionary is parsed
  // again on every call.
  if (use.object_id) {
    if (const auto known = encodings_.find(*use.object_id); known != encodings_.end())
      return known->second;
  }
  std::optional<SimpleFontEncoding> encoding = simple_font_encoding(context, font);
  if (!use.object_id || !may_cache(held_bytes(encoding)))
    return uncached_encoding_ = std::move(encoding);
  return encodings_.emplace(*use.object_id, std::move(encoding)).first->second;
}

const std::set<std::string>& Scanner::charset_names_of(const pdf::PdfString& charset) {
  // Keyed by the raw /CharSet bytes, so fonts with identical CharSet strings share one parsed set.
  if (const auto known = charset_names_.find(std::string_view(charset.bytes));
      known != charset_names_.end())
    return known->second;
  std::set<std::string> names = type1_charset_names(charset.bytes);
  if (!may_cache(held_bytes(charset.bytes, names)))
    return uncached_charset_names_ = std::move(names);
  return charset_names_.emplace(charset.bytes, std::move(names)).first->second;
}

std::shared_ptr<const FontProgram> Scanner::cached_font_program(const pdf::PdfObject& value,
                                                                FontProgramKind kind) {
  // Only programs reached through a reference are cached, keyed by object id and kind. The same
  // stream opened as another kind gets a separate entry.
  const PdfObjectId* id = value.reference();
  if (id != nullptr) {
    if (const auto known = font_programs.find({*id, kind}); known != font_programs.end())
      return known->second;
  }
  const pdf::PdfObject* resolved = context.resolved(value);
  const pdf::PdfStream* stream = resolved != nullptr ? resolved->stream() : nullptr;
  // A value that does not resolve to a stream gives null and caches nothing.
  if (stream == nullptr) return nullptr;
  auto program = reader_.open(cached_font_stream(value, *stream), kind);
  if (id != nullptr) {
    // Whatever open returned is cached, so a null result is not retried for that id and kind.
    font_programs.emplace(std::pair{*id, kind}, program);
    release_read_font_file(*id);
  }
  return program;
}

std::shared_ptr<const FontProgram> Scanner::descriptor_program(const pdf::PdfDictionary& font,
                                                               std::string_view key,
                                                               FontProgramKind kind) {
  const pdf::PdfDictionary* descriptor = font_descriptor_dictionary(context, font);
  const pdf::PdfObject* entry = descriptor != nullptr ? descriptor->get(key) : nullptr;
  // A missing descriptor or a missing key gives no program.
  if (entry == nullptr) return nullptr;
  // A /FontFile3 is opened only when its stream's /Subtype is Type1C or CIDFontType0C; any other
  // subtype gives no program here.
  if (key == "FontFile3") {
    const pdf::PdfObject* value = context.resolved(*entry);
    const pdf::PdfStream* stream = value != nullptr ? value->stream() : nullptr;
    if (stream == nullptr) return nullptr;
    const auto subtype = context.name(stream->dictionary(), "Subtype");
    if (subtype != "Type1C" && subtype != "CIDFontType0C") return nullptr;
  }
  // The unresolved entry is passed on so that a referenced program can be cached by its id.
  return cached_font_program(*entry, kind);
}

// The program behind a Type 1 font: /FontFile, else a Type1C /FontFile3.
std::shared_ptr<const FontProgram> Scanner::type1_program(const pdf::PdfDictionary& font) {
  // /FontFile is tried first; /FontFile3 is read only when that gives nothing.
  if (auto program = descriptor_program(font, "FontFile", FontProgramKind::Type1)) return program;
  return descriptor_program(font, "FontFile3", FontProgramKind::BareCff);
}

namespace {

// The glyph name a simple Type 1 font gives a byte: its own encoding, then the program's.
std::string type1_glyph_name(const std::optional<SimpleFontEncoding>& encoding,
                             const FontProgram* program, std::uint8_t code) {
  // Lookup order: the font's own encoding with its Differences, then the program's built-in
  // encoding table, then StandardEncoding when the program declares it.
  if (encoding) {
    if (const auto name = encoding->glyph_name(code)) return std::string(*name);
  }
  if (program != nullptr) {
    if (const auto found = program->encoding_names().find(code);
        found != program->encoding_names().end())
      return found->second;
    if (program->standard_encoding()) {
      if (const auto name = font_encodings::glyph_name(PredefinedEncoding::Standard, code))
        return std::string(*name);
    }
  }
  // When no source names the byte it counts as .notdef, and check_type1_glyphs reports that as a
  // .notdef reference.
  return ".notdef";
}

}  // namespace

// -- TrueType encodings and cmaps ----------------------------------------------------------

bool Scanner::differences_are_unicode_compliant(const pdf::PdfDictionary& encoding,
                                                const pdf::PdfDictionary& font) {
  const pdf::PdfObject* entry = encoding.get("Differences");
  // No /Differences, or a null value, counts as compliant; any value that is not an array does
  // not.
  if (entry == nullptr) return true;
  const pdf::PdfObject* differences = context.resolved(*entry);
  if (differences == nullptr || differences->is_null()) return true;
  if (differences->array() == nullptr) return false;
  bool named = false;
  for (const pdf::PdfObject& element : *differences->array()) {
    const pdf::PdfObject* item = context.resolved(element);
    // Integers are code positions and are skipped; every other element must be a name.
    if (item != nullptr && item->integer() != nullptr) continue;
    const pdf::PdfName* name = item != nullptr ? item->name() : nullptr;
    if (name == nullptr) return false;
    // Each name must be a predefined glyph name, a Symbol glyph name or .notdef; a single other
    // name fails the whole array.
    if (!font_encodings::is_predefined_glyph_name(name->bytes) &&
        !font_encodings::is_symbol_glyph_name(name->bytes) && name->bytes != ".notdef")
      return false;
    named = true;
  }
  // An empty array, or one holding only codes, is not compliant.
  if (!named) return false;
  const pdf::PdfDictionary* descriptor = font_descriptor_dictionary(context, font);
  const pdf::PdfObject* file =
      descriptor != nullptr ? context.entry(*descriptor, "FontFile2") : nullptr;
  // Without an embedded /FontFile2 stream the names alone decide, and they have passed.
  if (file == nullptr || file->stream() == nullptr) return true;
  // Reads the raw entry with get rather than the resolved one, so the cache sees the reference and
  // keys on its id.
  const auto program = cached_font_program(*descriptor->get("FontFile2"), FontProgramKind::Sfnt);
  if (program == nullptr || !program->true_type() || !program->true_type()->cmap) return false;
  const auto& records = *program->true_type()->cmap;
  // With a program present, a (3,1) Microsoft Unicode cmap record is also required.
  return std::find(records.begin(), records.end(), CmapRecord{3, 1}) != records.end();
}

void Scanner::inspect_truetype_font(const pdf::PdfDictionary& font, const FontUse& use) {
  // finding adds to a plain list. encoding_finding tags a non-symbolic encoding finding with the
  // profiles it holds under.
  const auto finding = [&](std::vector<RuleFailure>& list, std::string_view phrase) {
    list.push_back(font_failure(use.object_id, use.description, phrase));
  };
  const auto encoding_finding = [&](core::ProfileSet profiles, std::string_view phrase) {
    findings.invalid_nonsymbolic_truetype_encodings.add(
        profiles, font_failure(use.object_id, use.description, phrase));
  };
  const pdf::PdfDictionary* descriptor = font_descriptor_dictionary(context, font);
  const bool symbolic = is_symbolic(context, descriptor);

  TrueTypeEncoding encoding;
  // context.entry resolves the reference. A name sets the base; a dictionary sets its
  // /BaseEncoding, the presence of /Differences and their compliance; any other type leaves the
  // defaults.
  if (const pdf::PdfObject* value = context.entry(font, "Encoding")) {
    if (const pdf::PdfName* name = value->name()) {
      encoding.base = name->bytes;
    } else if (const pdf::PdfDictionary* dictionary = value->dictionary()) {
      encoding.base = context.name(*dictionary, "BaseEncoding");
      encoding.differences = dictionary->contains("Differences");
      encoding.compliant = differences_are_unicode_compliant(*dictionary, font);
    }
  }

  std::optional<CmapSummary> summary;
  // The summary stays empty without a /FontFile2 program that has a cmap table, and then every
  // cmap rule below is skipped.
  if (const auto program = descriptor_program(font, "FontFile2", FontProgramKind::Sfnt);
      program != nullptr && program->true_type() && program->true_type()->cmap) {
    CmapSummary facts;
    for (const CmapRecord& record : *program->true_type()->cmap) {
      ++facts.subtables;
      facts.has_symbol = facts.has_symbol || record == CmapRecord{3, 0};
      facts.has_unicode = facts.has_unicode || record == CmapRecord{3, 1};
    }
    summary = facts;
  }

  if (symbolic) {
    // Any /Encoding name counts, and so does a dictionary with /BaseEncoding; a dictionary without
    // /BaseEncoding does not.
    if (encoding.base) {
      finding(findings.invalid_symbolic_truetype_encodings,
              "is symbolic but specifies an /Encoding");
    }
    // Exactly one subtable passes every profile. Two subtables including a (3,0) one are reported
    // for PDF/A-1 only; two without one are reported for PDF/A-1, PDF/A-2/3 and PDF/UA.
    if (summary && summary->subtables != 1) {
      const std::string phrase = "is symbolic but its embedded TrueType program contains " +
                                 std::to_string(summary->subtables) + " cmap subtables";
      // Later parts and PDF/UA accept any number of subtables when one is the Symbol cmap.
      findings.invalid_symbolic_truetype_cmaps.add(
          core::PDFA_1 | (summary->has_symbol ? core::ProfileSet{} : core::PDFA_2_3 | core::PDFUA),
          font_failure(use.object_id, use.description, phrase));
    }
    // Symbolic fonts stop here, so none of the non-symbolic cmap or encoding findings reach them.
    return;
  }

  const bool embedded = font_is_embedded(font);
  if (embedded && summary) {
    const char* suffix = nullptr;
    // A non-symbolic program is reported when its only subtable is the Symbol cmap, or when it has
    // no subtables. A lone (3,0) reads "1 cmap subtables including a Microsoft Symbol cmap".
    if (summary->has_symbol && summary->subtables < 2)
      suffix = " including a Microsoft Symbol cmap";
    if (!summary->has_symbol && summary->subtables == 0) suffix = " and no Microsoft Symbol cmap";
    if (suffix != nullptr) {
      finding(findings.invalid_nonsymbolic_truetype_cmaps,
              "is non-symbolic but its embedded TrueType program has " +
                  std::to_string(summary->subtables) + " cmap subtables" + suffix);
    }
  }
  constexpr std::string_view LACKS =
      "is non-symbolic but lacks an unmodified MacRomanEncoding or WinAnsiEncoding";
  constexpr std::string_view UNMAPPED =
      "is non-symbolic but does not define a correct MacRomanEncoding or WinAnsiEncoding mapping "
      "to the Adobe Glyph List and Microsoft Unicode cmap";
  // With a standard base and Differences, PDF/A-1 always reports LACKS. Parts 2/3 and PDF/UA
  // report only non-compliant differences, and then the PDF/UA cmap check below is skipped.
  if (is_truetype_standard_base(encoding.base)) {
    if (encoding.differences) {
      encoding_finding(core::PDFA_1, LACKS);
      if (!encoding.compliant) {
        encoding_finding(core::PDFA_2_3, LACKS);
        encoding_finding(core::PDFUA, UNMAPPED);
        return;
      }
    }
    // Embedded with a standard base, PDF/UA also needs a (3,1) cmap; a program with no cmap table
    // counts as lacking it.
    if (embedded && !(summary && summary->has_unicode)) encoding_finding(core::PDFUA, UNMAPPED);
    return;
  }
  // Any other base, or none at all, fails for every PDF/A profile and for PDF/UA.
  encoding_finding(core::PDFA, LACKS);
  encoding_finding(core::PDFUA, UNMAPPED);
}

// -- Type 1 /CharSet --------------------------------------------------------------------

void Scanner::inspect_type1_subset_font(const pdf::PdfDictionary& font, const FontUse& use) {
  const auto base_font = context.name(font, "BaseFont");
  // Only fonts whose /BaseFont is a subset name are checked; all others return without a finding.
  if (!base_font || !is_subset_font_name(*base_font)) return;
  const pdf::PdfDictionary* descriptor = font_descriptor_dictionary(context, font);
  const pdf::PdfObject* charset =
      descriptor != nullptr ? context.entry(*descriptor, "CharSet") : nullptr;
  // A missing or non-string /CharSet is reported for PDF/A-1 only, and the program comparison is
  // then skipped.
  if (charset == nullptr || charset->string() == nullptr) {
    findings.invalid_type1_subset_charsets.add(
        core::PDFA_1, font_failure(use.object_id, use.description,
                                   "is a Type1 subset without a descriptor /CharSet string"));
    return;
  }
  const auto program = type1_program(font);
  // Without a program that has named glyphs there is nothing to compare, and no finding is made.
  if (program == nullptr || program->named_glyphs().empty()) return;
  const std::set<std::string>& listed = charset_names_of(*charset->string());
  // The program's names come in the same order as the listed ones, so the two are
  // compared as they are walked, .notdef left out of both.
  auto next_listed = listed.begin();
  // Skips a .notdef entry at the current position; a set holds each name once, so one skip is
  // enough.
  const auto next_name = [&]() -> const std::string* {
    if (next_listed != listed.end() && *next_listed == ".notdef") ++next_listed;
    return next_listed == listed.end() ? nullptr : &*next_listed;
  };
  bool same = true;
  // Each program name other than .notdef must equal the next listed name. Program {A, B} against
  // CharSet {A, B, C} matches both, and then next_name still gives C.
  for (const auto& [name, glyph] : program->named_glyphs()) {
    if (name == ".notdef") continue;
    const std::string* listed_name = next_name();
    if (listed_name == nullptr || *listed_name != name) {
      same = false;
      break;
    }
    ++next_listed;
  }
  // A mismatch and leftover listed names both lead to the same finding in the plain list, which
  // the PDF/UA charset rule reads.
  if (!same || next_name() != nullptr) {
    findings.invalid_type1_charsets.push_back(font_failure(
        use.object_id, use.description,
        "has a descriptor /CharSet that omits a glyph from its embedded Type1 program"));
  }
}

// -- .notdef -----------------------------------------------------------------------------

bool Scanner::notdef_in(const FontUse& use, const pdf::PdfDictionary& font,
                        const std::optional<SimpleFontEncoding>& encoding, std::string_view bytes) {
  // Type 0 codes go through the font's CMap decoder, and CID 0 is .notdef. A failed decode finds
  // nothing.
  if (use.subtype == "Type0") {
    const pdf::PdfObject* cmap = font.get("Encoding");
    if (cmap == nullptr) return false;
    const auto cids = cmap_decoder(*cmap)->decode(bytes);
    return cids && std::find(cids->begin(), cids->end(), 0) != cids->end();
  }
  // Simple fonts count a byte whose encoding name is .notdef; a byte the encoding does not name
  // does not count.
  return encoding && std::any_of(bytes.begin(), bytes.end(), [&](char byte) {
           return encoding->glyph_name(static_cast<std::uint8_t>(byte)) == ".notdef";
         });
}

void Scanner::inspect_notdef_glyphs(core::ProfileSet profiles) {
  // Called with PDFA_2_3 and then with PDFUA; the set passed in picks the phrase and tags each
  // finding.
  const bool pdfua = profiles == core::PDFUA;
  // Every showing counts, invisible text included: a .notdef reference is one whatever
  // the rendering mode.
  for (const auto& [key, use] : uses) {
    // Type 1, MMType1, Type 3 and TrueType are the simple subtypes; every subtype other than these
    // and Type0 is skipped.
    const bool simple = use.subtype == "Type1" || use.subtype == "MMType1" ||
                        use.subtype == "Type3" || use.subtype == "TrueType";
    if (!simple && use.subtype != "Type0") continue;
    const pdf::PdfDictionary* font = font_dictionary(use);
    if (font == nullptr) continue;
    // Type 0 fonts take NO_ENCODING and rely on their CMap inside notdef_in.
    const std::optional<SimpleFontEncoding>& encoding =
        simple ? encoding_of(use, *font) : NO_ENCODING;
    // A simple font with no parsed encoding is skipped entirely.
    if (simple && !encoding) continue;
    for (const TextRun& run : use.text_runs()) {
      if (!notdef_in(use, *font, encoding, use.shown->bytes(run))) continue;
      const char* phrase =
          pdfua    ? "references the .notdef glyph from a PDF/UA-1 text showing operator"
          : simple ? "references the .notdef glyph for a rendered byte"
                   : "references the .notdef glyph for a rendered CID";
      findings.notdef_glyphs.add(profiles, font_failure(use.object_id, use.description, phrase));
      // One finding per font and profile set: the first run that shows .notdef ends the search.
      break;
    }
  }
}

void Scanner::inspect_rendered_notdef_glyphs() {
  // Both passes walk the same uses; encoding_of's cache lets the second pass reuse encodings
  // parsed for referenced fonts.
  inspect_notdef_glyphs(core::PDFA_2_3);
  inspect_notdef_glyphs(core::PDFUA);
}

// -- Glyphs and widths -------------------------------------------------------------------

void Scanner::inspect_rendered_truetype_glyphs() {
  for (const auto& [key, use] : uses) {
    // Only embedded TrueType fonts that showed at least one byte are checked.
    if (!use.embedded || use.subtype != "TrueType" || use.unique_shown_bytes.empty()) continue;
    const pdf::PdfDictionary* font = font_dictionary(use);
    if (font == nullptr) continue;
    const bool symbolic = is_symbolic(context, font_descriptor_dictionary(context, *font));
    const std::optional<SimpleFontEncoding>& encoding = encoding_of(use, *font);
    std::optional<std::string> base_name;
    bool compliant = true;
    if (const pdf::PdfObject* value = context.entry(*font, "Encoding")) {
      if (const pdf::PdfName* name = value->name()) {
        base_name = name->bytes;
      } else if (const pdf::PdfDictionary* dictionary = value->dictionary()) {
        base_name = context.name(*dictionary, "BaseEncoding");
        compliant = differences_are_unicode_compliant(*dictionary, *font);
      }
    }
    // Symbolic fonts with any base encoding, and non-symbolic fonts without a compliant standard
    // base, are skipped; inspect_truetype_font reports those encodings.
    if (symbolic ? base_name.has_value() : !(is_truetype_standard_base(base_name) && compliant))
      continue;
    const auto program = descriptor_program(*font, "FontFile2", FontProgramKind::Sfnt);
    if (program == nullptr || !program->true_type()) continue;
    const RawTrueType& facts = *program->true_type();
    // /FirstChar and /Widths are read once per font and used for every byte below.
    const SimpleWidths widths = simple_widths(context, *font);

    for (const std::uint8_t byte : use.unique_shown_bytes) {
      std::optional<std::uint32_t> glyph;
      if (symbolic) {
        for (const CmapRecord& record : facts.cmap.value_or(std::vector<CmapRecord>{})) {
          // In a (3,0) subtable the byte is looked up at 0xF000 plus the byte first, so 0x41 is
          // tried at 0xF041, then at the byte itself. Other subtables use the byte alone, and the
          // first subtable that gives a glyph wins.
          if (record == CmapRecord{3, 0}) glyph = program->cmap_glyph_index(record, 0xF000u + byte);
          if (!glyph) glyph = program->cmap_glyph_index(record, byte);
          if (glyph) break;
        }
      } else {
        // The glyph rendered is the one the font's encoding names, Differences first: by
        // its Unicode value in a Unicode subtable, by its Mac Roman code in a (1,0) one.
        const auto name = encoding ? encoding->glyph_name(byte) : std::nullopt;
        const auto unicode = name ? font_encodings::glyph_unicode(*name) : std::nullopt;
        const auto mac_code = name ? font_encodings::mac_roman_code(*name) : std::nullopt;
        for (const CmapRecord& record : facts.cmap.value_or(std::vector<CmapRecord>{})) {
          const bool unicode_table =
              record.platform == 0 || record == CmapRecord{3, 1} || record == CmapRecord{3, 10};
          // Unicode subtables are platform 0, (3,1) and (3,10), searched by the name's Unicode
          // value; a (1,0) subtable is searched by the Mac Roman code. A name with neither value
          // finds no glyph.
          if (unicode_table && unicode) glyph = program->cmap_glyph_index(record, *unicode);
          if (record == CmapRecord{1, 0} && mac_code)
            glyph = program->cmap_glyph_index(record, *mac_code);
          if (glyph) break;
        }
      }
      if (!glyph) {
        // A missing glyph is reported once for each distinct shown byte, and that byte gets no
        // width check.
        findings.missing_truetype_glyphs.push_back(font_failure(
            use.object_id, use.description,
            "has no embedded TrueType glyph for rendered byte " + std::to_string(byte)));
        continue;
      }
      const auto advance = facts.glyph_hor_advance(*glyph);
      const auto dictionary_width = widths.entry(context, byte);
      // The width check needs unitsPerEm, an advance for the glyph and a /Widths entry for the
      // byte; without any one of these it is skipped.
      if (!facts.units_per_em || !advance || !dictionary_width) continue;
      // Scaled to thousandths of an em: advance 1229 at 2048 units per em gives 600.098.
      const double program_width = *advance * 1000.0 / *facts.units_per_em;
      if (widths_differ(program_width, *dictionary_width)) {
        findings.inconsistent_truetype_widths.push_back(
            font_failure(use.object_id, use.description,
                         "has rendered byte " + std::to_string(byte) + " width " +
                             width_text(program_width) + " in its embedded TrueType program but " +
                             width_text(*dictionary_width) + " in /Widths"));
      }
    }
  }
}

void Scanner::inspect_rendered_type1_glyphs() {
  for (const auto& [key, use] : uses) {
    if ((use.subtype != "Type1" && use.subtype != "MMType1") || use.unique_shown_bytes.empty())
      continue;
    const pdf::PdfDictionary* font = font_dictionary(use);
    if (font == nullptr) continue;
    // Only /FontFile programs are checked here. inspect_rendered_cff_type1_glyphs covers
    // /FontFile3, so a font with both is checked twice.
    const auto program = descriptor_program(*font, "FontFile", FontProgramKind::Type1);
    if (program == nullptr || program->named_glyphs().empty()) continue;
    check_type1_glyphs(use, *font, *program, "Type1");
  }
}

void Scanner::inspect_rendered_cff_type1_glyphs() {
  for (const auto& [key, use] : uses) {
    if ((use.subtype != "Type1" && use.subtype != "MMType1") || use.unique_shown_bytes.empty())
      continue;
    const pdf::PdfDictionary* font = font_dictionary(use);
    if (font == nullptr) continue;
    // descriptor_program returns nothing unless the /FontFile3 subtype is Type1C or CIDFontType0C.
    const auto program = descriptor_program(*font, "FontFile3", FontProgramKind::BareCff);
    if (program == nullptr || program->named_glyphs().empty()) continue;
    check_type1_glyphs(use, *font, *program, "Type1C");
  }
}

void Scanner::check_type1_glyphs(const FontUse& use, const pdf::PdfDictionary& font,
                                 const FontProgram& program, std::string_view label) {
  const std::optional<SimpleFontEncoding>& encoding = encoding_of(use, font);
  const SimpleWidths widths = simple_widths(context, font);
  // Codes outside /Widths take the descriptor's /MissingWidth, 0 by default.
  double missing_width = 0;
  if (const pdf::PdfDictionary* descriptor = font_descriptor_dictionary(context, font)) {
    // A /MissingWidth that is not a number also gives 0.
    if (const pdf::PdfObject* value = context.entry(*descriptor, "MissingWidth"))
      missing_width = pdf::object_number(*value).value_or(0);
  }
  const std::string kind(label);
  for (const std::uint8_t byte : use.unique_shown_bytes) {
    const std::string name = type1_glyph_name(encoding, &program, byte);
    // .notdef bytes go to notdef_glyphs for PDF/A-2/3 instead of the missing-glyph list.
    if (name == ".notdef") {
      findings.notdef_glyphs.add(core::PDFA_2_3,
                                 font_failure(use.object_id, use.description,
                                              "references the .notdef glyph for a rendered byte"));
      continue;
    }
    const auto glyph = program.glyph_by_name(name);
    if (!glyph) {
      findings.missing_type1_glyphs.push_back(font_failure(
          use.object_id, use.description,
          "has no embedded " + kind + " glyph for rendered byte " + std::to_string(byte)));
      continue;
    }
    // Unlike the TrueType check, a code outside /Widths is compared against /MissingWidth, but
    // only when /FirstChar and /Widths are both present.
    if (!widths.first_char || widths.widths == nullptr) continue;
    const auto program_width = program.glyph_width(*glyph);
    if (!program_width) continue;
    const double dictionary_width = widths.entry(context, byte).value_or(missing_width);
    if (widths_differ(*program_width, dictionary_width)) {
      // Type 1 width mismatches go into the same list as TrueType ones.
      findings.inconsistent_truetype_widths.push_back(
          font_failure(use.object_id, use.description,
                       "has rendered byte " + std::to_string(byte) + " width " +
                           width_text(*program_width) + " in its embedded " + kind +
                           " program but " + width_text(dictionary_width) + " in /Widths"));
    }
  }
}

void Scanner::inspect_rendered_type3_glyphs() {
  // One procedure may draw every code of every Type 3 font: each is decoded once.
  std::map<const pdf::PdfStream*, std::optional<double>> procedure_widths;
  for (const auto& [key, use] : uses) {
    if (use.subtype != "Type3" || use.unique_shown_bytes.empty()) continue;
    const pdf::PdfDictionary* font = font_dictionary(use);
    if (font == nullptr) continue;
    const std::optional<SimpleFontEncoding>& encoding = encoding_of(use, *font);
    const pdf::PdfObject* procedures_value = context.entry(*font, "CharProcs");
    const pdf::PdfDictionary* procedures =
        procedures_value != nullptr ? procedures_value->dictionary() : nullptr;
    const SimpleWidths widths = simple_widths(context, *font);
    for (const std::uint8_t byte : use.unique_shown_bytes) {
      // Bytes the encoding does not name are skipped, and so is every byte when the font has no
      // encoding.
      const auto name = encoding ? encoding->glyph_name(byte) : std::nullopt;
      if (!name) continue;
      if (*name == ".notdef") {
        findings.notdef_glyphs.add(
            core::PDFA_2_3, font_failure(use.object_id, use.description,
                                         "references the .notdef glyph for a rendered byte"));
        continue;
      }
      const pdf::PdfObject* procedure = procedures != nullptr ? procedures->get(*name) : nullptr;
      // A name missing from /CharProcs, or a font with no /CharProcs dictionary, gives a
      // missing-glyph finding.
      if (procedure == nullptr) {
        findings.missing_type1_glyphs.push_back(font_failure(
            use.object_id, use.description,
            "has no Type3 /CharProcs entry for rendered byte " + std::to_string(byte)));
        continue;
      }
      const pdf::PdfObject* value = context.resolved(*procedure);
      const pdf::PdfStream* stream = value != nullptr ? value->stream() : nullptr;
      const auto dictionary_width = widths.entry(context, byte);
      // No width check for a procedure that is not a stream, or for a byte outside /Widths.
      if (stream == nullptr || !dictionary_width) continue;
      // Keyed by stream address. A width that cannot be read is cached as empty and is never
      // compared.
      auto [found, inserted] = procedure_widths.try_emplace(stream);
      if (inserted) {
        // Decoding is capped at max_decoded_stream_size.
        found->second = type3_glyph_width(
            decode_font_stream(document, *stream, limits.max_decoded_stream_size));
      }
      const std::optional<double>& program_width = found->second;
      if (program_width && widths_differ(*program_width, *dictionary_width)) {
        findings.inconsistent_truetype_widths.push_back(
            font_failure(use.object_id, use.description,
                         "has rendered Type3 byte " + std::to_string(byte) + " width " +
                             width_text(*program_width) + " in its /CharProc but " +
                             width_text(*dictionary_width) + " in /Widths"));
      }
    }
  }
}

CidToGidMap Scanner::cid_to_gid_map(const pdf::PdfDictionary& descendant) {
  CidToGidMap map;
  const pdf::PdfObject* entry = descendant.get("CIDToGIDMap");
  const pdf::PdfObject* value = entry != nullptr ? context.resolved(*entry) : nullptr;
  // An absent or unresolvable entry, or any value that is neither Identity nor a stream, leaves
  // the map as it was constructed.
  if (value == nullptr) return map;
  if (value->is_name("Identity")) {
    map.kind = CidToGidMap::Kind::Identity;
  } else if (const pdf::PdfStream* stream = value->stream()) {
    map.kind = CidToGidMap::Kind::Table;
    // The table is read through the raw entry, so a referenced stream can be cached by its id.
    map.table = *cached_font_stream(*entry, *stream);
  }
  return map;
}

void Scanner::inspect_rendered_cidfont_glyphs() {
  for (const auto& [key, use] : uses) {
    // Only Type 0 fonts whose rendered CIDs were decoded are checked.
    if (use.subtype != "Type0" || use.rendered_cids_state != RenderedCids::Decoded) continue;
    const pdf::PdfDictionary* font = font_dictionary(use);
    const pdf::PdfDictionary* descendant =
        font != nullptr ? first_descendant_dictionary(context, *font) : nullptr;
    if (descendant == nullptr) continue;
    // Only the first descendant's subtype decides the branch.
    const auto subtype = context.name(*descendant, "Subtype");
    if (subtype == "CIDFontType2") {
      const auto program = descriptor_program(*descendant, "FontFile2", FontProgramKind::Sfnt);
      if (program == nullptr || !program->true_type()) continue;
      const RawTrueType& facts = *program->true_type();
      const CidToGidMap map = cid_to_gid_map(*descendant);
      const CidWidths widths = parse_cid_widths(context, *descendant);
      for (const std::uint16_t cid : use.unique_rendered_cids) {
        // CID 0 is .notdef by definition; inspect_notdef_glyphs finds it through the CMap.
        if (cid == 0) continue;
        const auto glyph = map.glyph_for(cid);
        if (!glyph) continue;
        // A CID mapped to glyph 0 is a .notdef reference and still gets its width compared. A
        // glyph at or past numGlyphs is missing: with 100 glyphs, glyph 100 is.
        if (*glyph == 0) {
          findings.notdef_glyphs.add(
              core::PDFA_2_3, font_failure(use.object_id, use.description,
                                           "references the .notdef glyph for a rendered CID"));
        } else if (facts.glyph_count && *glyph >= *facts.glyph_count) {
          findings.missing_truetype_glyphs.push_back(font_failure(
              use.object_id, use.description,
              "has no embedded CIDFontType2 glyph for rendered CID " + std::to_string(cid)));
          continue;
        }
        const auto advance = facts.glyph_hor_advance(*glyph);
        const auto width = widths.width_for(cid);
        if (!facts.units_per_em || !advance || !width) continue;
        // Same scaling as for simple TrueType fonts: the advance times 1000 over unitsPerEm.
        const double program_width = *advance * 1000.0 / *facts.units_per_em;
        if (widths_differ(program_width, *width)) {
          findings.inconsistent_truetype_widths.push_back(font_failure(
              use.object_id, use.description,
              "has rendered CID " + std::to_string(cid) + " width " + width_text(program_width) +
                  " in its embedded CIDFontType2 program but " + width_text(*width) + " in /DW"));
        }
      }
    } else if (subtype == "CIDFontType0") {
      inspect_rendered_cff_cidfont_glyphs(use, *descendant);
    }
  }
}

void Scanner::inspect_rendered_cff_cidfont_glyphs(const FontUse& use,
                                                  const pdf::PdfDictionary& descendant) {
  const auto program = descriptor_program(descendant, "FontFile3", FontProgramKind::BareCff);
  // Only CID-keyed CFF programs are checked here.
  if (program == nullptr || !program->cid_keyed()) return;
  const CidWidths widths = parse_cid_widths(context, descendant);
  // Every rendered CID, 0 included, must appear in the program's CID-to-glyph table.
  for (const std::uint16_t cid : use.unique_rendered_cids) {
    if (!program->glyph_by_cid().contains(cid)) {
      findings.missing_truetype_glyphs.push_back(font_failure(
          use.object_id, use.description,
          "has no embedded CIDFontType0C glyph for rendered CID " + std::to_string(cid)));
      continue;
    }
    const auto width = widths.width_for(cid);
    const auto program_width = program->glyph_width(cid);
    // Reported only when both widths exist and they differ by more than the tolerance.
    if (!width || !program_width || !widths_differ(*program_width, *width)) continue;
    findings.inconsistent_truetype_widths.push_back(font_failure(
        use.object_id, use.description,
        "has rendered CID " + std::to_string(cid) + " width " + width_text(*program_width) +
            " in its embedded CIDFontType0C program but " + width_text(*width) + " in /W or /DW"));
  }
}

// -- Subset sets -------------------------------------------------------------------------

void Scanner::inspect_rendered_type1_subset_charsets() {
  for (const auto& [key, use] : uses) {
    if (use.subtype != "Type1" && use.subtype != "MMType1") continue;
    const pdf::PdfDictionary* font = font_dictionary(use);
    if (font == nullptr) continue;
    const auto base_font = context.name(*font, "BaseFont");
    if (!base_font || !is_subset_font_name(*base_font)) continue;
    const pdf::PdfDictionary* descriptor = font_descriptor_dictionary(context, *font);
    const pdf::PdfObject* charset =
        descriptor != nullptr ? context.entry(*descriptor, "CharSet") : nullptr;
    // A missing /CharSet is skipped here; inspect_type1_subset_font reports that case, for PDF/A-1
    // only.
    if (charset == nullptr || charset->string() == nullptr) continue;
    const std::set<std::string>& names = charset_names_of(*charset->string());
    const std::optional<SimpleFontEncoding>& encoding = encoding_of(use, *font);
    const auto program = type1_program(*font);
    const bool absent = std::any_of(
        use.unique_shown_bytes.begin(), use.unique_shown_bytes.end(), [&](std::uint8_t byte) {
          // The same name lookup as the glyph checks; a byte that resolves to .notdef fails unless
          // the /CharSet lists .notdef.
          return !names.contains(type1_glyph_name(encoding, program.get(), byte));
        });
    if (absent) {
      const RuleFailure failure =
          font_failure(use.object_id, use.description,
                       "has a rendered Type1 glyph absent from its descriptor /CharSet");
      // One finding per font, tagged for every PDF/A profile.
      findings.invalid_type1_subset_charsets.add(core::PDFA, failure);
    }
  }
}

// The /CIDSet bytes of a Type 0 font's subset descendant; none without one.
std::optional<std::string> Scanner::subset_cid_set(const FontUse& use,
                                                   const pdf::PdfDictionary*& descendant) {
  // Reset first, so the caller sees null whenever the font fails the first test. Once a descendant
  // is found it stays set, even when no set is returned.
  descendant = nullptr;
  if (use.subtype != "Type0" || use.rendered_cids_state != RenderedCids::Decoded)
    return std::nullopt;
  const pdf::PdfDictionary* font = font_dictionary(use);
  descendant = font != nullptr ? first_descendant_dictionary(context, *font) : nullptr;
  if (descendant == nullptr) return std::nullopt;
  const auto base_font = context.name(*descendant, "BaseFont");
  // Only descendants whose /BaseFont is a subset name are checked.
  if (!base_font || !is_subset_font_name(*base_font)) return std::nullopt;
  const pdf::PdfDictionary* descriptor = font_descriptor_dictionary(context, *descendant);
  const pdf::PdfObject* entry = descriptor != nullptr ? descriptor->get("CIDSet") : nullptr;
  const pdf::PdfObject* value = entry != nullptr ? context.resolved(*entry) : nullptr;
  if (value == nullptr || value->stream() == nullptr) return std::nullopt;
  // Read through the raw entry, as with the other font streams.
  return *cached_font_stream(*entry, *value->stream());
}

void Scanner::inspect_rendered_cid_subset_sets() {
  for (const auto& [key, use] : uses) {
    const pdf::PdfDictionary* descendant = nullptr;
    const auto cid_set = subset_cid_set(use, descendant);
    if (!cid_set) continue;
    // Every rendered CID except 0 must have its bit set; one clear bit reports the font for every
    // PDF/A profile.
    const bool absent =
        std::any_of(use.rendered_cids.begin(), use.rendered_cids.end(),
                    [&](std::uint16_t cid) { return cid != 0 && !cid_set_has(*cid_set, cid); });
    if (absent) {
      findings.invalid_cid_subset_cidsets.add(
          core::PDFA, font_failure(use.object_id, use.description,
                                   "has a rendered CID absent from its descriptor /CIDSet"));
    }
  }
}

std::set<std::uint32_t> Scanner::cid_font_program_cids(const pdf::PdfDictionary& descendant) {
  std::set<std::uint32_t> cids;
  // A CID-keyed CFF /FontFile3 takes precedence. Otherwise a /FontFile2 with a glyph count is
  // used; with neither, the set is empty and nothing is reported.
  if (const auto cff = descriptor_program(descendant, "FontFile3", FontProgramKind::BareCff);
      cff != nullptr && cff->cid_keyed()) {
    for (const auto& [cid, glyph] : cff->glyph_by_cid()) cids.insert(cid);
    return cids;
  }
  const auto program = descriptor_program(descendant, "FontFile2", FontProgramKind::Sfnt);
  if (program == nullptr || !program->true_type() || !program->true_type()->glyph_count)
    return cids;
  const std::size_t glyph_count = *program->true_type()->glyph_count;
  const CidToGidMap map = cid_to_gid_map(descendant);
  if (map.kind == CidToGidMap::Kind::Identity) {
    // Identity maps CIDs 0 to one less than the glyph count, capped at 0xFFFF: 300 glyphs give
    // CIDs 0 to 299.
    for (std::uint32_t cid = 0; cid < glyph_count && cid <= 0xFFFF; ++cid) cids.insert(cid);
  } else if (map.kind == CidToGidMap::Kind::Table) {
    // A CID that the table sends to glyph 0 is not in the program: it shows .notdef.
    for (std::uint32_t cid = 0; cid < map.table.size() / 2 && cid <= 0xFFFF; ++cid) {
      const auto glyph = map.glyph_for(cid);
      // The table holds two bytes per CID, so a 10-byte table covers CIDs 0 to 4. CID 0 is kept
      // even when it maps to glyph 0, and glyphs at or past the count are left out.
      if (glyph && *glyph < glyph_count && (*glyph != 0 || cid == 0)) cids.insert(cid);
    }
  }
  return cids;
}

void Scanner::inspect_cid_subset_program_coverage() {
  for (const auto& [key, use] : uses) {
    const pdf::PdfDictionary* descendant = nullptr;
    const auto cid_set = subset_cid_set(use, descendant);
    if (!cid_set) continue;
    const std::set<std::uint32_t> cids = cid_font_program_cids(*descendant);
    // The reverse of inspect_rendered_cid_subset_sets: every CID in the program, 0 included, must
    // have its bit set; any clear bit reports the font for PDF/UA.
    if (std::any_of(cids.begin(), cids.end(),
                    [&](std::uint32_t cid) { return !cid_set_has(*cid_set, cid); })) {
      findings.invalid_cid_subset_cidsets.add(
          core::PDFUA,
          font_failure(use.object_id, use.description,
                       "does not identify every CID present in its embedded font program"));
    }
  }
}

}  // namespace corvane::fonts
