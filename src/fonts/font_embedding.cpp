/*
 * Inspects the fonts that content shows and collects rule failures into a FontEmbeddingSummary.
 * inspect builds a Scanner and records each shown font once by key: the dictionary checks, the
 * Type 0, TrueType or Type 1 checks, whether a valid program is embedded, and then the first
 * CIDFont descendant. It then marks the unique shown bytes, decodes Type 0 text into CIDs, scans
 * every embedded CMap stream for oversized CIDs, and runs the rendered-glyph and Unicode
 * inspections in a fixed order. The Scanner shares its caches across all of these, keyed by object
 * id: decoded streams, program validity, ToUnicode CMaps, CMap facts and decoders. So each
 * indirect object is decoded at most once while it stays cached. When no fonts are in use, only
 * the CMap scan runs.
 */
#include "fonts/font_embedding.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <tuple>

#include "core/error.hpp"
#include "core/text.hpp"
#include "fonts/predefined_cmaps.hpp"
#include "pdf/resolution.hpp"

namespace corvane::fonts {
namespace {

// record_font reports any /Subtype outside this list and judges nothing else about that font.
constexpr std::array<std::string_view, 7> KNOWN_SUBTYPES = {
    "Type0", "Type1", "MMType1", "Type3", "TrueType", "CIDFontType0", "CIDFontType2"};

// A simple Type 1 font whose /BaseFont exactly matches one of these names is not required to have
// /FirstChar, /LastChar or /Widths.
constexpr std::array<std::string_view, 14> STANDARD_14 = {
    "Times-Roman", "Times-Bold",     "Times-Italic",      "Times-BoldItalic",
    "Helvetica",   "Helvetica-Bold", "Helvetica-Oblique", "Helvetica-BoldOblique",
    "Courier",     "Courier-Bold",   "Courier-Oblique",   "Courier-BoldOblique",
    "Symbol",      "ZapfDingbats"};

// The order matters: font_is_embedded stops at the first valid file, and inspect_font_dictionary
// reports only the first unsupported subtype.
constexpr std::array<std::string_view, 3> FONT_FILE_KEYS = {"FontFile", "FontFile2", "FontFile3"};

// The largest CID a CMap may map to.
constexpr std::uint32_t MAX_CID = 65535;

bool contains(std::string_view haystack, std::string_view needle) {
  return haystack.find(needle) != std::string_view::npos;
}

}  // namespace

// -- Helpers --------------------------------------------------------------------------

bool is_subset_font_name(std::string_view name) {
  // Six ASCII capitals and then '+'. "ABCDEF+Foo" and "ABCDEF+" pass; "ABCDEf+Foo" and "ABCDE+Foo"
  // do not. The size test comes first so that name[6] is in range.
  return name.size() >= 7 &&
         std::all_of(name.begin(), name.begin() + 6, [](char c) { return c >= 'A' && c <= 'Z'; }) &&
         name[6] == '+';
}

bool is_standard_14_font(std::string_view name) {
  return std::find(STANDARD_14.begin(), STANDARD_14.end(), name) != STANDARD_14.end();
}

// Indirect fonts are keyed by id, so the same font reached from several places shares one FontUse.
// A direct one is keyed by its context string, so each context gets its own entry.
ResourceKey object_key(const pdf::PdfObject& object, const std::string& context) {
  if (const PdfObjectId* id = object.reference()) return ResourceKey::indirect(*id);
  return ResourceKey::direct(context + "/direct");
}

std::string describe_descendant(const pdf::PdfObject& object, const std::string& parent) {
  if (const PdfObjectId* id = object.reference()) {
    return "descendant font object " + std::to_string(id->number) + " " +
           std::to_string(id->generation);
  }
  return "direct descendant font of " + parent;
}

// The phrase follows the description after a space, e.g. "font F1 on page 2" + "has a missing or
// invalid /Subtype".
RuleFailure font_failure(std::optional<PdfObjectId> object_id, const std::string& description,
                         std::string_view phrase) {
  return RuleFailure{description + " " + std::string(phrase), object_id};
}

const pdf::PdfDictionary* font_descriptor_dictionary(const pdf::ReadingContext& context,
                                                     const pdf::PdfDictionary& font) {
  return context.entry<pdf::PdfDictionary>(font, "FontDescriptor");
}

const pdf::PdfDictionary* first_descendant_dictionary(const pdf::ReadingContext& context,
                                                      const pdf::PdfDictionary& font) {
  // Only the first descendant is ever looked at. An absent or empty array, or a first element that
  // does not resolve to a dictionary, gives null.
  const pdf::PdfArray* descendants = context.entry<pdf::PdfArray>(font, "DescendantFonts");
  if (descendants == nullptr || descendants->empty()) return nullptr;
  return context.resolved<pdf::PdfDictionary>(descendants->front());
}

std::optional<CidSystemInfo> cid_system_info(const pdf::ReadingContext& context,
                                             const pdf::PdfDictionary& dictionary) {
  const pdf::PdfDictionary* info = context.entry<pdf::PdfDictionary>(dictionary, "CIDSystemInfo");
  // Registry and Ordering must both be strings, or there is no system info at all. Supplement
  // alone may be missing.
  if (info == nullptr) return std::nullopt;
  const pdf::PdfString* registry = context.entry<pdf::PdfString>(*info, "Registry");
  const pdf::PdfString* ordering = context.entry<pdf::PdfString>(*info, "Ordering");
  if (registry == nullptr || ordering == nullptr) return std::nullopt;
  return CidSystemInfo{
      registry->bytes, ordering->bytes,
      pdf::resolved_integer(context.document(), *info, "Supplement", context.max_depth())};
}

namespace {

// Whether the decoded data of a font-file stream under /FontFile holds a Type 1 program:
// a cleartext header and an eexec section, or a PFB file whose binary segment follows the
// first ASCII one.
bool holds_type1_program(std::string_view bytes) {
  // "%!PS-AdobeFont-1.0 ... eexec" passes. "%!FontType1" is only 11 bytes, so a header-only stream
  // shorter than 14 bytes fails even when it contains eexec.
  const bool type1_header = bytes.starts_with("%!PS-AdobeFont") || bytes.starts_with("%!FontType1");
  if (bytes.size() >= 14 && type1_header && contains(bytes, "eexec")) return true;
  return bytes.size() >= 2 && bytes.starts_with("\x80\x01") && contains(bytes, "\x80\x02");
}

}  // namespace

// -- Scanner --------------------------------------------------------------------------

Scanner::Scanner(const pdf::ParsedDocument& document_, const core::SafetyLimits& limits_)
    : document(document_), limits(limits_), context(document_, limits_) {}

// The result is memoised only for indirect entries, so a direct stream is judged again on every
// call. A FontDecodeLimit thrown while reading propagates and leaves nothing cached.
bool Scanner::valid_font_file(const pdf::PdfObject& entry, std::string_view key) {
  const PdfObjectId* id = entry.reference();
  if (id != nullptr) {
    if (const auto known = valid_programs.find(*id); known != valid_programs.end())
      return known->second;
  }
  const pdf::PdfObject* value = context.resolved(entry);
  const pdf::PdfStream* stream = value != nullptr ? value->stream() : nullptr;
  bool valid = false;
  if (stream != nullptr) {
    const FontStreamData& data = font_stream_data(entry, *stream);
    // Data whose filters failed never counts as a valid program, even though the raw bytes are
    // kept for other readers.
    valid = data.decoded && holds_font_program(entry, key, *stream, data.bytes);
  }
  if (id != nullptr) {
    valid_programs.emplace(*id, valid);
    // Runs after the result is stored, because release_read_font_file drops bytes only for ids
    // already present in valid_programs.
    release_read_font_file(*id);
  }
  return valid;
}

bool Scanner::holds_font_program(const pdf::PdfObject& entry, std::string_view key,
                                 const pdf::PdfStream& stream,
                                 std::shared_ptr<const std::string> bytes) {
  // FontFile needs a Type 1 program and FontFile2 an sfnt. FontFile3 depends on its /Subtype:
  // Type1C or CIDFontType0C must open as bare CFF, and OpenType as sfnt. Any other FontFile3
  // subtype, or none, is not a program.
  if (key == "FontFile") return holds_type1_program(*bytes);
  // A program behind a reference is opened as the checks will read it, so that FreeType
  // opens each once; a direct stream's is asked about here alone.
  const auto opens_as = [&](FontProgramKind kind) {
    return (entry.reference() != nullptr ? cached_font_program(entry, kind)
                                         : reader_.open(bytes, kind)) != nullptr;
  };
  if (key == "FontFile2") return opens_as(FontProgramKind::Sfnt);
  const auto subtype = context.name(stream.dictionary(), "Subtype");
  if ((subtype == "Type1C" || subtype == "CIDFontType0C") && opens_as(FontProgramKind::BareCff))
    return true;
  // Reached also when a Type1C or CIDFontType0C program failed to open; the subtype test then
  // fails, so the result is false.
  return subtype == "OpenType" && opens_as(FontProgramKind::Sfnt);
}

// Looks for an opened program of this id in the map ordered by (id, kind). Only when one exists
// are the decoded bytes dropped from font_streams. A later font_stream_data call for the id
// decodes the stream again.
void Scanner::release_read_font_file(const PdfObjectId& id) {
  const auto opened = font_programs.lower_bound({id, FontProgramKind{}});
  if (valid_programs.contains(id) && opened != font_programs.end() && opened->first.first == id)
    font_streams.erase(id);
}

// An entry that is missing, is not a stream, or fails the program check does not count; any one
// valid key among the three is enough.
bool Scanner::font_is_embedded(const pdf::PdfDictionary& font) {
  const pdf::PdfDictionary* descriptor = font_descriptor_dictionary(context, font);
  if (descriptor == nullptr) return false;
  for (const std::string_view key : FONT_FILE_KEYS) {
    const pdf::PdfObject* entry = descriptor->get(key);
    if (entry != nullptr && valid_font_file(*entry, key)) return true;
  }
  return false;
}

// Indirect streams are cached by id. A direct stream goes into the single direct_font_stream slot,
// which the next direct read overwrites, so the returned reference for a direct stream holds only
// until then.
const Scanner::FontStreamData& Scanner::font_stream_data(const pdf::PdfObject& value,
                                                         const pdf::PdfStream& stream) {
  const PdfObjectId* id = value.reference();
  if (id != nullptr) {
    if (const auto cached = font_streams.find(*id); cached != font_streams.end())
      return cached->second;
  }
  // Filters that fail leave the data as stored, which the program readers still try.
  FontStreamBytes read = read_font_stream(document, stream, limits.max_decoded_stream_size);
  FontStreamData data{
      read.bytes ? std::make_shared<const std::string>(std::move(*read.bytes)) : nullptr,
      read.decoded};
  if (id == nullptr) {
    direct_font_stream = std::move(data);
    return direct_font_stream;
  }
  return font_streams.emplace(*id, std::move(data)).first->second;
}

std::shared_ptr<const std::string> Scanner::cached_font_stream(const pdf::PdfObject& value,
                                                               const pdf::PdfStream& stream) {
  const FontStreamData& data = font_stream_data(value, stream);
  // Turns "too large to keep" into the limit error, so every caller gets a non-null pointer.
  if (data.bytes == nullptr)
    throw core::PdfError(core::pdf_errors::FontDecodeLimit{limits.max_decoded_stream_size});
  return data.bytes;
}

std::shared_ptr<const UnicodeCmap> Scanner::cached_unicode_cmap(const pdf::PdfObject& value) {
  const PdfObjectId* id = value.reference();
  // Only indirect ToUnicode CMaps are parsed here; a direct value always gives null.
  if (id == nullptr) return nullptr;
  if (const auto cached = unicode_cmaps.find(*id); cached != unicode_cmaps.end())
    return cached->second;
  const pdf::PdfObject* resolved = context.resolved(value);
  const pdf::PdfStream* stream = resolved != nullptr ? resolved->stream() : nullptr;
  if (stream == nullptr) return nullptr;
  const auto bytes = cached_font_stream(value, *stream);
  // May throw UnicodeCmapMappingLimit. An unusable program returns null without being cached, so
  // it is parsed again on the next request.
  std::optional<UnicodeCmap> parsed = UnicodeCmap::parse(*bytes, limits.max_unicode_cmap_mappings);
  if (!parsed) return nullptr;
  auto shared = std::make_shared<const UnicodeCmap>(std::move(*parsed));
  unicode_cmaps.emplace(*id, shared);
  return shared;
}

void Scanner::record_font(const SelectedFont& font, bool visible, const ShownFont* shown) {
  // A repeat keeps the first non-null ShownFont and ORs visibility. Nothing is inspected a second
  // time.
  if (const auto known = uses.find(font.key); known != uses.end()) {
    // A CIDFont both shown directly and reached as a descendant.
    FontUse& use = known->second;
    if (use.shown == nullptr) use.shown = shown;
    use.visible = use.visible || visible;
    return;
  }
  const pdf::PdfObject* resolved = context.resolved(font.object);
  const pdf::PdfDictionary* dictionary = resolved != nullptr ? resolved->dictionary() : nullptr;
  // A font that does not resolve to a dictionary is skipped without a finding and is not stored in
  // uses.
  if (dictionary == nullptr) return;
  const std::optional<std::string> subtype = context.name(*dictionary, "Subtype");
  const std::optional<PdfObjectId> object_id = font.key.object_id();
  if (!subtype ||
      std::find(KNOWN_SUBTYPES.begin(), KNOWN_SUBTYPES.end(), *subtype) == KNOWN_SUBTYPES.end()) {
    // Nothing else can be judged of a font whose kind is unknown, but showing text with
    // it is a failure of its own; the content names each font once.
    findings.invalid_subtypes.push_back(
        font_failure(object_id, font.description, "has a missing or invalid /Subtype"));
    return;
  }

  inspect_font_dictionary(*dictionary, object_id, font.description, *subtype);
  FontUse use;
  use.object = font.object;
  use.object_id = object_id;
  use.description = font.description;
  use.subtype = subtype;
  use.visible = visible;
  use.shown = shown;
  if (*subtype == "Type0") {
    inspect_composite_font(object_id, *dictionary, font.description, visible);
  } else if (*subtype == "TrueType") {
    inspect_truetype_font(*dictionary, use);
  } else if (*subtype == "Type1" || *subtype == "MMType1") {
    inspect_type1_subset_font(*dictionary, use);
  }
  // Type 0 and Type 3 fonts are never marked embedded. The final loop in inspect excludes both
  // kinds, so only simple fonts and CIDFonts can fail there.
  use.embedded = *subtype != "Type3" && *subtype != "Type0" && font_is_embedded(*dictionary);
  // Stored before the descendant is followed, so the descendant's recursive call adds its own
  // entry and cannot run into this one. The recursion is at most one level, since a CIDFont is not
  // Type 0.
  uses.emplace(font.key, std::move(use));
  if (*subtype != "Type0") return;

  // Only a CIDFont can be a descendant; following anything else would let a Type 0 font
  // that names Type 0 fonts as descendants recurse as deep as the file likes.
  const pdf::PdfArray* descendants = context.entry<pdf::PdfArray>(*dictionary, "DescendantFonts");
  if (descendants == nullptr || descendants->empty()) return;
  const pdf::PdfObject& descendant = descendants->front();
  const pdf::PdfObject* descendant_value = context.resolved(descendant);
  const pdf::PdfDictionary* descendant_dictionary =
      descendant_value != nullptr ? descendant_value->dictionary() : nullptr;
  if (descendant_dictionary == nullptr) return;
  const auto descendant_subtype = context.name(*descendant_dictionary, "Subtype");
  if (descendant_subtype != "CIDFontType0" && descendant_subtype != "CIDFontType2") return;
  // The descendant inherits the parent's visibility and no ShownFont. If content also shows it
  // directly, the repeat branch above fills in shown later. The "/descendant 0" suffix keys a
  // direct descendant apart from its parent.
  record_font(SelectedFont{object_key(descendant, font.description + "/descendant 0"), descendant,
                           describe_descendant(descendant, font.description)},
              visible, nullptr);
}

void Scanner::inspect_font_dictionary(const pdf::PdfDictionary& font,
                                      std::optional<PdfObjectId> object_id,
                                      const std::string& description, const std::string& subtype) {
  const auto finding = [&](std::vector<RuleFailure>& list, std::string_view phrase) {
    list.push_back(font_failure(object_id, description, phrase));
  };
  if (context.name(font, "Type") != "Font") {
    finding(findings.invalid_types, "has a missing or invalid /Type instead of /Font");
  }
  const std::optional<std::string> base_font = context.name(font, "BaseFont");
  if (!base_font && subtype != "Type3") {
    finding(findings.invalid_base_fonts, "has a missing or invalid /BaseFont");
  }

  const bool simple_type1 = subtype == "Type1" || subtype == "MMType1";
  // Type 3 and TrueType fonts always need widths; Type 1 and MMType1 need them unless their base
  // name is one of the standard 14.
  const bool needs_widths = subtype == "Type3" || subtype == "TrueType" ||
                            (simple_type1 && !(base_font && is_standard_14_font(*base_font)));
  if (needs_widths) {
    const auto first_char = context.integer(font, "FirstChar");
    if (!first_char) finding(findings.invalid_first_chars, "has a missing or invalid /FirstChar");
    const auto last_char = context.integer(font, "LastChar");
    if (!last_char) finding(findings.invalid_last_chars, "has a missing or invalid /LastChar");
    const pdf::PdfArray* widths = context.entry<pdf::PdfArray>(font, "Widths");
    bool valid = first_char && last_char && widths != nullptr;
    if (valid) {
      // FirstChar 32 and LastChar 126 give span 94, so exactly 95 widths are required. FirstChar
      // 10 and LastChar 9 give span -1 and allow an empty array. A subtraction that overflows, or
      // a span of INT64_MAX whose +1 would overflow, is invalid. Any span below -1 can never match
      // a size.
      std::int64_t span = 0;
      valid = !__builtin_sub_overflow(*last_char, *first_char, &span) &&
              span != std::numeric_limits<std::int64_t>::max() &&
              static_cast<std::int64_t>(widths->size()) == span + 1;
    }
    if (!valid) {
      finding(findings.invalid_widths,
              "has a missing /Widths array or a size different from /LastChar - /FirstChar + 1");
    }
  }

  // The first embedded file whose /Subtype names a format PDF/A does not allow.
  const pdf::PdfDictionary* descriptor = font_descriptor_dictionary(context, font);
  if (descriptor == nullptr) return;
  for (const std::string_view key : FONT_FILE_KEYS) {
    // Unlike font_is_embedded, this looks at any stream under the three keys, valid program or
    // not.
    const pdf::PdfObject* file = context.entry(*descriptor, key);
    const pdf::PdfStream* stream = file != nullptr ? file->stream() : nullptr;
    if (stream == nullptr) continue;
    const auto name = context.name(stream->dictionary(), "Subtype");
    // A file without /Subtype is skipped here, so a FontFile3 lacking one draws no subtype
    // finding.
    if (!name || *name == "Type1C" || *name == "CIDFontType0C") continue;
    const RuleFailure unsupported =
        font_failure(object_id, description,
                     "uses unsupported embedded font subtype /" + core::utf8_lossy(*name));
    // PDF/A-2 and PDF/A-3 allow OpenType programs.
    findings.invalid_font_file_subtypes.add(*name != "OpenType" ? core::PDFA : core::PDFA_1,
                                            unsupported);
    break;
  }
}

void Scanner::inspect_composite_font(std::optional<PdfObjectId> object_id,
                                     const pdf::PdfDictionary& font, const std::string& description,
                                     bool visible) {
  const auto finding = [&](std::string_view phrase) {
    return font_failure(object_id, description, phrase);
  };
  const pdf::PdfDictionary* descendant = first_descendant_dictionary(context, font);
  if (descendant != nullptr) {
    const auto base_font = context.name(*descendant, "BaseFont");
    // Only a subset name (the six-capitals prefix) requires a /CIDSet, and it must be a stream,
    // not merely present.
    if (base_font && is_subset_font_name(*base_font)) {
      const pdf::PdfDictionary* descriptor = font_descriptor_dictionary(context, *descendant);
      const pdf::PdfObject* cid_set =
          descriptor != nullptr ? context.entry(*descriptor, "CIDSet") : nullptr;
      if (cid_set == nullptr || cid_set->stream() == nullptr) {
        findings.missing_cid_subset_cidsets.push_back(
            finding("has a CIDFont subset without a descriptor /CIDSet stream"));
      }
    }
    // The /CIDToGIDMap check applies only when a valid program is embedded. It is satisfied by the
    // name Identity or by any stream.
    if (context.name(*descendant, "Subtype") == "CIDFontType2" && font_is_embedded(*descendant)) {
      const pdf::PdfObject* map = context.entry(*descendant, "CIDToGIDMap");
      const bool valid = map != nullptr && (map->is_name("Identity") || map->stream() != nullptr);
      if (!valid) {
        const RuleFailure invalid =
            finding("has a used Type 2 CIDFont descendant without a valid /CIDToGIDMap");
        // PDF/A-1 asks it of visible text only.
        findings.invalid_cid_to_gid_maps.add(
            core::PDFA_2_3 | core::PDFUA | (visible ? core::PDFA_1 : core::ProfileSet{}), invalid);
      }
    }
  }

  // A font without an /Encoding key gets no CMap checks. A key that is present but resolves to
  // nothing counts as an unembedded CMap.
  if (!font.contains("Encoding")) return;
  const pdf::PdfObject* encoding = context.entry(font, "Encoding");
  constexpr std::string_view NOT_EMBEDDED = "uses a non-Identity CMap that is not embedded";
  if (encoding == nullptr) {
    findings.unembedded_cmaps.push_back(finding(NOT_EMBEDDED));
    return;
  }
  const pdf::PdfName* name = encoding->name();
  // The Identity CMaps are accepted as names without any further check.
  if (name != nullptr && (name->bytes == "Identity-H" || name->bytes == "Identity-V")) return;

  const pdf::PdfStream* stream = encoding->stream();
  if (stream == nullptr) {
    // Any other name, or a value that is neither name nor stream, is unembedded. Names from the
    // PDF/A-2/3 predefined set go to their own list so that profiles can treat them apart.
    if (name != nullptr && is_pdfa_2_3_predefined_cmap(name->bytes)) {
      findings.unembedded_predefined_cmaps.push_back(finding(NOT_EMBEDDED));
    } else {
      findings.unembedded_cmaps.push_back(finding(NOT_EMBEDDED));
    }
    if (descendant != nullptr && name != nullptr) {
      // A name with no built-in CMap text yields no system info, so no comparison is made.
      if (const auto cmap_info = predefined_system_info(name->bytes)) {
        record_type0_system_info(object_id, description, cid_system_info(context, *descendant),
                                 cmap_info);
      }
    }
    return;
  }

  const pdf::PdfDictionary& cmap = stream->dictionary();
  const auto cmap_name = context.name(cmap, "CMapName");
  // An embedded stream that calls itself Identity-H or Identity-V is accepted like the name.
  if (cmap_name == "Identity-H" || cmap_name == "Identity-V") return;
  if (descendant != nullptr) {
    record_type0_system_info(object_id, description, cid_system_info(context, *descendant),
                             cid_system_info(context, cmap));
  }
  const std::optional<std::int64_t> dictionary_wmode = context.integer(cmap, "WMode");
  // The raw entry, possibly a reference, is passed so that the facts are cached under the CMap's
  // id. It exists because /Encoding was found above.
  const CmapProgramFacts program = cmap_program_facts(*font.get("Encoding"), *stream);

  const auto referenced = resolved_cmap_reference_name(context, cmap);
  const auto& used = program.usecmap_name;
  // A reference in either the dictionary's /UseCMap or the program's usecmap that is outside the
  // predefined set is enough.
  if ((referenced && !is_pdfa_2_3_predefined_cmap(*referenced)) ||
      (used && !is_pdfa_2_3_predefined_cmap(*used))) {
    findings.invalid_cmap_references.push_back(
        finding("references a CMap outside the ISO 32000-1:2008 Table 118 predefined CMap set"));
  }
  const auto& maximal = program.maximal_cid;
  if (maximal && *maximal > MAX_CID) {
    findings.invalid_cmap_cids.push_back(
        finding("uses an embedded CMap with a CID greater than 65,535"));
  }
  // A missing WMode counts as 0 on either side. A program WMode 1 with no dictionary /WMode
  // reports "1 ... 0".
  const std::int64_t program_wmode = program.wmode.value_or(0);
  if (program_wmode != dictionary_wmode.value_or(0)) {
    findings.invalid_cmap_wmodes.push_back(
        finding("has embedded CMap WMode " + std::to_string(program_wmode) +
                " but dictionary /WMode " + std::to_string(dictionary_wmode.value_or(0))));
  }
}

void Scanner::record_type0_system_info(std::optional<PdfObjectId> object_id,
                                       const std::string& description,
                                       const std::optional<CidSystemInfo>& font_info,
                                       const std::optional<CidSystemInfo>& cmap_info) {
  // PDF/A-1 compares Registry and Ordering only; missing info on either side also fails.
  const bool same_collection = font_info && cmap_info &&
                               font_info->registry == cmap_info->registry &&
                               font_info->ordering == cmap_info->ordering;
  if (!same_collection) {
    findings.incompatible_type0_system_info.add(
        core::PDFA_1,
        font_failure(
            object_id, description,
            "has incompatible CIDSystemInfo Registry or Ordering values in its CIDFont and CMap"));
  }
  // PDF/A-2/3 and PDF/UA also need both Supplements, with the CMap's at least the font's. A font
  // at Adobe-Japan1 6 and a CMap at Adobe-Japan1 4 pass PDF/A-1 but fail here.
  const bool supplement_covers = same_collection && font_info->supplement &&
                                 cmap_info->supplement &&
                                 *cmap_info->supplement >= *font_info->supplement;
  if (!supplement_covers) {
    const RuleFailure incompatible = font_failure(
        object_id, description,
        "has incompatible CIDSystemInfo Registry, Ordering, or Supplement values in its CIDFont "
        "and CMap");
    findings.incompatible_type0_system_info.add(core::PDFA_2_3 | core::PDFUA, incompatible);
  }
}

void Scanner::inspect_all_embedded_cmap_cids() {
  // Every stream in the object table that carries /CMapName is checked, whether or not a font uses
  // it. The findings are per stream, apart from the per-font invalid_cmap_cids.
  for (const pdf::TableEntry& entry : document.objects.entries()) {
    const pdf::PdfStream* stream = entry.object.stream();
    if (stream == nullptr || !stream->dictionary().contains("CMapName")) continue;
    // A CMap a font uses was decoded for it already; any other is decoded here and not
    // kept, since the document may hold many that no font names.
    const auto known = font_streams.find(entry.id);
    const std::shared_ptr<const std::string> program =
        known != font_streams.end() ? cached_font_stream(pdf::PdfObject(entry.id), *stream)
                                    : std::make_shared<const std::string>(decode_font_stream(
                                          document, *stream, limits.max_decoded_stream_size));
    const auto maximal = cmap_maximal_cid(*program);
    if (maximal && *maximal > MAX_CID) {
      findings.oversized_cmap_cids.push_back(
          {"embedded CMap stream " + std::to_string(entry.id.number) + " " +
               std::to_string(entry.id.generation) + " contains a CID greater than 65,535",
           entry.id});
    }
  }
}

CmapProgramFacts Scanner::cmap_program_facts(const pdf::PdfObject& entry,
                                             const pdf::PdfStream& stream) {
  const PdfObjectId* id = entry.reference();
  if (id != nullptr) {
    if (const auto known = cmap_programs_.find(*id); known != cmap_programs_.end())
      return known->second;
  }
  const std::shared_ptr<const std::string> program = cached_font_stream(entry, stream);
  // Each of the three facts comes from its own reading of the program text.
  CmapProgramFacts facts{cmap_usecmap_name(*program), cmap_maximal_cid(*program),
                         cmap_content_wmode(*program)};
  // A direct CMap stream belongs to one font dictionary, which is inspected once.
  if (id != nullptr) cmap_programs_.emplace(*id, facts);
  return facts;
}

std::optional<CidSystemInfo> Scanner::predefined_system_info(const std::string& name) {
  if (const auto known = predefined_system_infos_.find(name);
      known != predefined_system_infos_.end())
    return known->second;
  // An unknown name returns none without caching. A known CMap whose text yields no system info is
  // cached as none and is not read again.
  const auto text = predefined_cmaps::get(name);
  if (!text) return std::nullopt;
  const std::optional<CidSystemInfo> info = cmap_bytes_system_info(*text);
  predefined_system_infos_.emplace(name, info);
  return info;
}

std::shared_ptr<const CmapDecoder> Scanner::cmap_decoder(const pdf::PdfObject& encoding) {
  // Cached by id. A reference to a stream shares the decoded bytes with the font checks; a
  // reference to anything else goes through resolve_cmap_decoder.
  if (const PdfObjectId* id = encoding.reference()) {
    if (const auto cached = cmap_decoders.find(*id); cached != cmap_decoders.end())
      return cached->second;
    // An embedded CMap's program is the one the font dictionary's checks read.
    const pdf::PdfObject* value = context.resolved(encoding);
    const pdf::PdfStream* stream = value != nullptr ? value->stream() : nullptr;
    auto decoder = std::make_shared<const CmapDecoder>(
        stream != nullptr
            ? embedded_cmap_decoder(*cached_font_stream(encoding, *stream))
            : resolve_cmap_decoder(context, encoding, limits.max_decoded_stream_size));
    cmap_decoders.emplace(*id, decoder);
    return decoder;
  }
  // Built-in CMaps are parsed once per inspection however many fonts name them.
  if (const pdf::PdfName* name = encoding.name()) {
    if (const auto cached = named_cmap_decoders.find(name->bytes);
        cached != named_cmap_decoders.end())
      return cached->second;
    auto decoder = std::make_shared<const CmapDecoder>(named_cmap_decoder(name->bytes));
    named_cmap_decoders.emplace(name->bytes, decoder);
    return decoder;
  }
  // A direct non-name /Encoding, such as a direct stream, is resolved again on every call and not
  // cached.
  return std::make_shared<const CmapDecoder>(
      resolve_cmap_decoder(context, encoding, limits.max_decoded_stream_size));
}

// Only Type 0 uses with shown bytes and an /Encoding entry are decoded; other uses keep their
// default rendered_cids_state.
void Scanner::cache_rendered_cids() {
  for (auto& [key, use] : uses) {
    if (use.subtype != "Type0" || use.shown_bytes().empty()) continue;
    const pdf::PdfObject* resolved = context.resolved(use.object);
    const pdf::PdfDictionary* font = resolved != nullptr ? resolved->dictionary() : nullptr;
    const pdf::PdfObject* encoding = font != nullptr ? font->get("Encoding") : nullptr;
    if (encoding == nullptr) continue;
    std::optional<std::vector<std::uint16_t>> cids =
        cmap_decoder(*encoding)->decode(use.shown_bytes());
    // No CIDs means the decoder was unavailable or some code lay in no code space. A code inside a
    // code space that maps to nothing still decodes, as CID 0.
    if (!cids) {
      use.rendered_cids_state = RenderedCids::Undecodable;
      continue;
    }
    use.rendered_cids_state = RenderedCids::Decoded;
    use.unique_rendered_cids.insert(cids->begin(), cids->end());
    use.rendered_cids = std::move(*cids);
  }
}

// -- Inspection -----------------------------------------------------------------------

FontEmbeddingSummary inspect(const pdf::ParsedDocument& document,
                             const std::vector<ShownFont>& fonts, const core::SafetyLimits& limits,
                             bool fonts_in_use) {
  Scanner scanner(document, limits);
  FontEmbeddingSummary& found = scanner.findings;
  // Without fonts in use nothing is recorded; only the document-wide CMap CID scan runs.
  if (!fonts_in_use) {
    scanner.inspect_all_embedded_cmap_cids();
    return std::move(found);
  }

  for (const ShownFont& font : fonts) {
    scanner.record_font(SelectedFont{font.key, font.object, font.description}, font.visible, &font);
  }
  for (auto& [key, use] : scanner.uses) {
    // Shown bytes run to megabytes on long documents; each is marked, and the set is
    // filled once from the marks.
    std::array<bool, 256> shown{};
    // Shown bytes "ABA" mark 0x41 and 0x42. The set is then filled in ascending order with an end
    // hint, so each insert goes straight to the back.
    for (const char byte : use.shown_bytes()) shown[static_cast<std::uint8_t>(byte)] = true;
    for (std::size_t byte = 0; byte < shown.size(); ++byte) {
      if (shown[byte])
        use.unique_shown_bytes.insert(use.unique_shown_bytes.end(),
                                      static_cast<std::uint8_t>(byte));
    }
  }
  // Fills rendered_cids_state, rendered_cids and unique_rendered_cids on the uses before the
  // inspections below run.
  scanner.cache_rendered_cids();
  scanner.inspect_all_embedded_cmap_cids();
  core::sort_and_deduplicate(found.invalid_cmap_cids);

  scanner.inspect_rendered_notdef_glyphs();
  scanner.inspect_rendered_truetype_glyphs();
  scanner.inspect_rendered_type1_glyphs();
  scanner.inspect_rendered_type3_glyphs();
  found.notdef_glyphs.sort_and_deduplicate();
  scanner.inspect_rendered_cff_type1_glyphs();
  scanner.inspect_rendered_cidfont_glyphs();
  scanner.inspect_rendered_unicode_mappings();
  scanner.inspect_unicode_values();
  scanner.inspect_unicode_pua_actual_text();
  scanner.inspect_rendered_type1_subset_charsets();
  scanner.inspect_rendered_cid_subset_sets();
  scanner.inspect_cid_subset_program_coverage();

  // A visible font that is neither Type 3 nor Type 0 and has no valid embedded program fails under
  // its own description alone. That includes a CIDFont recorded as a descendant.
  for (const auto& [key, use] : scanner.uses) {
    if (use.visible && !use.embedded && use.subtype != "Type3" && use.subtype != "Type0") {
      found.failures.push_back(RuleFailure{use.description, use.object_id});
    }
  }
  return std::move(found);
}

}  // namespace corvane::fonts
