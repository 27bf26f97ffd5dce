#pragma once

// The font inspection: every font that content used to show text is checked once for its
// dictionary entries, its embedded program and, for composite fonts, the fit of CIDFont,
// CMap and CIDSystemInfo. It trusts the content's record of which fonts were used and with
// which bytes (fonts/font_use.hpp), and nothing in the font objects themselves: every
// lookup is depth-bounded and every decode is bounded per stream and in total.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/aggregation.hpp"
#include "core/failures.hpp"
#include "core/limits.hpp"
#include "fonts/cmap.hpp"
#include "fonts/font_encodings.hpp"
#include "fonts/font_program.hpp"
#include "fonts/font_use.hpp"
#include "fonts/program_readers.hpp"
#include "model/resource_key.hpp"
#include "pdf/document.hpp"
#include "pdf/reading_context.hpp"

namespace corvane::fonts {

using core::PdfObjectId;
using core::ProfileFindings;
using core::RuleFailure;
using model::ResourceKey;

// What the font inspection found, list by list; the rule functions read it.
struct FontEmbeddingSummary {
  std::vector<RuleFailure> failures;
  std::vector<RuleFailure> invalid_types;
  // Fonts that show text with a missing or unknown /Subtype; nothing else is checked of them.
  std::vector<RuleFailure> invalid_subtypes;
  std::vector<RuleFailure> invalid_base_fonts;
  std::vector<RuleFailure> invalid_first_chars;
  std::vector<RuleFailure> invalid_last_chars;
  std::vector<RuleFailure> invalid_widths;
  ProfileFindings invalid_font_file_subtypes;
  ProfileFindings incompatible_type0_system_info;
  ProfileFindings invalid_cid_to_gid_maps;
  std::vector<RuleFailure> unembedded_cmaps;
  std::vector<RuleFailure> unembedded_predefined_cmaps;
  std::vector<RuleFailure> invalid_cmap_wmodes;
  std::vector<RuleFailure> invalid_cmap_cids;
  std::vector<RuleFailure> invalid_cmap_references;
  std::vector<RuleFailure> oversized_cmap_cids;
  // A missing /CharSet only fails PDF/A-1; a rendered glyph it omits fails every PDF/A part.
  ProfileFindings invalid_type1_subset_charsets;
  std::vector<RuleFailure> invalid_type1_charsets;
  ProfileFindings invalid_cid_subset_cidsets;
  std::vector<RuleFailure> missing_cid_subset_cidsets;
  ProfileFindings invalid_nonsymbolic_truetype_encodings;
  std::vector<RuleFailure> invalid_nonsymbolic_truetype_cmaps;
  std::vector<RuleFailure> invalid_symbolic_truetype_encodings;
  ProfileFindings invalid_symbolic_truetype_cmaps;
  std::vector<RuleFailure> invalid_unicode_mappings;
  std::vector<RuleFailure> unicode_mapping_type3_exemptions;
  ProfileFindings invalid_unicode_values;
  std::vector<RuleFailure> unicode_pua_without_actual_text;
  ProfileFindings notdef_glyphs;
  std::vector<RuleFailure> missing_truetype_glyphs;
  std::vector<RuleFailure> missing_type1_glyphs;
  std::vector<RuleFailure> inconsistent_truetype_widths;
};

// A font handed to record_font: its key, the resource as found, and its description.
struct SelectedFont {
  ResourceKey key;
  pdf::PdfObject object;
  std::string description;
};

enum class RenderedCids : std::uint8_t { NotComputed, Undecodable, Decoded };

// One recorded font.
struct FontUse {
  pdf::PdfObject object;
  std::optional<PdfObjectId> object_id;
  std::string description;
  std::optional<std::string> subtype;
  // A valid program is embedded (never for Type0 and Type3).
  bool embedded = false;
  // Some use showed text in a rendering mode other than 3 (invisible).
  bool visible = false;
  // The content's record of the text shown with the font; none for a descendant CIDFont.
  const ShownFont* shown = nullptr;
  std::set<std::uint8_t> unique_shown_bytes;
  RenderedCids rendered_cids_state = RenderedCids::NotComputed;
  // The CIDs of shown_bytes() through the CMap when rendered_cids_state is Decoded.
  std::vector<std::uint16_t> rendered_cids;
  std::set<std::uint16_t> unique_rendered_cids;

  // The bytes the font rendered, each distinct showing once.
  std::string_view shown_bytes() const {
    return shown == nullptr ? std::string_view() : std::string_view(shown->shown_bytes);
  }
  // Every distinct showing, invisible ones included; their bytes are shown->bytes(run).
  std::span<const TextRun> text_runs() const {
    return shown == nullptr ? std::span<const TextRun>() : std::span(shown->text_runs);
  }
};

// What the font checks read from an embedded CMap program.
struct CmapProgramFacts {
  std::optional<std::string> usecmap_name;
  std::optional<std::uint32_t> maximal_cid;
  std::optional<std::int64_t> wmode;
};

// The state of one font inspection: the document, the limits, the caches that let every
// stream be decoded and parsed once, the fonts recorded so far and the findings.
class Scanner {
 public:
  Scanner(const pdf::ParsedDocument& document, const core::SafetyLimits& limits);

  // Records a font and, the first time its key is met, checks its dictionary. A Type 0
  // font records its descendant CIDFont too. `shown`, the content's record of the font,
  // must outlive the scanner; one key has at most one.
  void record_font(const SelectedFont& font, bool visible, const ShownFont* shown);
  // Decodes the shown bytes of every recorded Type 0 font through its CMap.
  void cache_rendered_cids();
  // One finding for every CMap stream of the document (any stream with /CMapName) that
  // maps a CID above 65,535, used by a font or not. Throws PdfError::FontDecodeLimit.
  void inspect_all_embedded_cmap_cids();
  // A valid program is embedded through the font's descriptor; the verdict is kept per
  // font-file stream.
  bool font_is_embedded(const pdf::PdfDictionary& font);
  // The decoded data of a font-program or CMap stream reached through `value`, or its
  // data as stored when its filters fail; cached per object and counted in the run's
  // decoded total. Throws PdfError: FontDecodeLimit, TotalDecodedStreamLimit.
  std::shared_ptr<const std::string> cached_font_stream(const pdf::PdfObject& value,
                                                        const pdf::PdfStream& stream);
  // What decoding a font-file, ToUnicode or CMap stream gave: its data and whether the
  // filters gave it, or, when they failed, its stored data (none when that is larger
  // than the limit). The embedding verdict and the program readers share one decode.
  struct FontStreamData {
    std::shared_ptr<const std::string> bytes;
    bool decoded = false;
  };
  // Decodes once per stream object (until release_read_font_file lets a font file's
  // data go); a direct stream each time it is asked for. Throws PdfError:
  // FontDecodeLimit, TotalDecodedStreamLimit.
  const FontStreamData& font_stream_data(const pdf::PdfObject& value, const pdf::PdfStream& stream);
  // The program of a font-file stream opened as `kind`, once per stream object; null
  // when FreeType rejects it. Throws PdfError: FontDecodeLimit, TotalDecodedStreamLimit.
  std::shared_ptr<const FontProgram> cached_font_program(const pdf::PdfObject& value,
                                                         FontProgramKind kind);
  // The parsed ToUnicode CMap of an indirect /ToUnicode value. Throws PdfError:
  // UnicodeCmapMappingLimit and the decode limits.
  std::shared_ptr<const UnicodeCmap> cached_unicode_cmap(const pdf::PdfObject& value);

  // Checks over the embedded programs and the rendered codes; each fills its lists.
  void inspect_truetype_font(const pdf::PdfDictionary& font, const FontUse& use);
  void inspect_type1_subset_font(const pdf::PdfDictionary& font, const FontUse& use);
  void inspect_rendered_notdef_glyphs();
  void inspect_rendered_truetype_glyphs();
  void inspect_rendered_type1_glyphs();
  void inspect_rendered_type3_glyphs();
  void inspect_rendered_cff_type1_glyphs();
  void inspect_rendered_cidfont_glyphs();
  void inspect_rendered_unicode_mappings();
  void inspect_unicode_values();
  void inspect_unicode_pua_actual_text();
  void inspect_rendered_type1_subset_charsets();
  void inspect_rendered_cid_subset_sets();
  void inspect_cid_subset_program_coverage();

  const pdf::ParsedDocument& document;
  const core::SafetyLimits& limits;
  const pdf::ReadingContext context;
  // Decoders of /Encoding values reached through a reference, and of CMaps given by name.
  std::map<PdfObjectId, std::shared_ptr<const CmapDecoder>> cmap_decoders;
  std::map<std::string, std::shared_ptr<const CmapDecoder>> named_cmap_decoders;
  std::map<PdfObjectId, FontStreamData> font_streams;
  // The last direct stream's, which belongs to the one font asking for it.
  FontStreamData direct_font_stream;
  std::map<PdfObjectId, std::shared_ptr<const UnicodeCmap>> unicode_cmaps;
  // Whether each font-file stream holds a valid program.
  std::map<PdfObjectId, bool> valid_programs;
  // By stream and by the kind the program was opened as: a stream named under two keys
  // is read as each.
  std::map<std::pair<PdfObjectId, FontProgramKind>, std::shared_ptr<const FontProgram>>
      font_programs;
  std::map<ResourceKey, FontUse> uses;
  // Every list but `failures`, which inspect() fills last.
  FontEmbeddingSummary findings;

 private:
  void inspect_font_dictionary(const pdf::PdfDictionary& font, std::optional<PdfObjectId> object_id,
                               const std::string& description, const std::string& subtype);
  void inspect_composite_font(std::optional<PdfObjectId> object_id, const pdf::PdfDictionary& font,
                              const std::string& description, bool visible);
  void record_type0_system_info(std::optional<PdfObjectId> object_id,
                                const std::string& description,
                                const std::optional<CidSystemInfo>& font_info,
                                const std::optional<CidSystemInfo>& cmap_info);
  bool valid_font_file(const pdf::PdfObject& entry, std::string_view key);
  // Whether the decoded `bytes` of the font-file stream `entry` under `key` hold a program
  // the checks can read.
  bool holds_font_program(const pdf::PdfObject& entry, std::string_view key,
                          const pdf::PdfStream& stream, std::shared_ptr<const std::string> bytes);
  // A font file's decoded bytes are read by its embedding verdict and by its program;
  // once both have what they need the bytes go (a program that keeps its face keeps them
  // itself). A reader that comes for them later, which only a file naming one stream in
  // two roles has, decodes them again and is charged again.
  void release_read_font_file(const PdfObjectId& id);
  std::shared_ptr<const CmapDecoder> cmap_decoder(const pdf::PdfObject& encoding);
  // Glyph check helpers.
  const pdf::PdfDictionary* font_dictionary(const FontUse& use);
  // The /Encoding of `font`, the dictionary of `use`: read once per indirect font however
  // many checks ask. A direct font's, or one past the cache's budget, is read again each
  // time and holds until the next call. Throws PdfError::ReferenceDepth.
  const std::optional<SimpleFontEncoding>& encoding_of(const FontUse& use,
                                                       const pdf::PdfDictionary& font);
  // The glyph names a Type 1 descriptor's /CharSet string lists, read once per text while
  // the cache's budget lasts; past it, read each time and held until the next call.
  const std::set<std::string>& charset_names_of(const pdf::PdfString& charset);
  // Whether a value holding about `held` bytes still fits the two caches above, which
  // then count it.
  bool may_cache(std::size_t held);
  std::shared_ptr<const FontProgram> descriptor_program(const pdf::PdfDictionary& font,
                                                        std::string_view key, FontProgramKind kind);
  std::shared_ptr<const FontProgram> type1_program(const pdf::PdfDictionary& font);
  bool differences_are_unicode_compliant(const pdf::PdfDictionary& encoding,
                                         const pdf::PdfDictionary& font);
  bool notdef_in(const FontUse& use, const pdf::PdfDictionary& font,
                 const std::optional<SimpleFontEncoding>& encoding, std::string_view bytes);
  // Notes every used font that shows .notdef, worded for `profiles`.
  void inspect_notdef_glyphs(core::ProfileSet profiles);
  bool unicode_mapping_exception(const pdf::PdfDictionary& font, const FontUse& use);
  // The Type 1 glyph and width steps over one program ("Type1" or "Type1C").
  void check_type1_glyphs(const FontUse& use, const pdf::PdfDictionary& font,
                          const FontProgram& program, std::string_view label);
  void inspect_rendered_cff_cidfont_glyphs(const FontUse& use,
                                           const pdf::PdfDictionary& descendant);
  CidToGidMap cid_to_gid_map(const pdf::PdfDictionary& descendant);
  std::optional<std::string> subset_cid_set(const FontUse& use,
                                            const pdf::PdfDictionary*& descendant);
  // The CIDs the descendant's embedded program has a glyph for.
  std::set<std::uint32_t> cid_font_program_cids(const pdf::PdfDictionary& descendant);
  // Calls `visit` with each code of the shown `bytes` in place; false when they do not
  // split into codes.
  bool for_each_code(const FontUse& use, const pdf::PdfDictionary& font, std::string_view bytes,
                     const std::function<void(std::string_view code)>& visit);
  // The same for every visible showing of the font at once, for questions whose answer
  // depends only on which codes were shown: a simple font's distinct bytes stand for them.
  bool for_each_shown_code(const FontUse& use, const pdf::PdfDictionary& font,
                           const std::function<void(std::string_view code)>& visit);
  std::optional<CidSystemInfo> predefined_system_info(const std::string& name);
  // Decoded and read once per CMap stream however many fonts share it.
  CmapProgramFacts cmap_program_facts(const pdf::PdfObject& entry, const pdf::PdfStream& stream);

  FontTableReader reader_;
  std::map<std::string, std::optional<CidSystemInfo>> predefined_system_infos_;
  std::map<PdfObjectId, CmapProgramFacts> cmap_programs_;
  // Encodings and CharSet names are kept for the checks that read them again, up to a
  // budget: a file of many large ones then costs no more memory than reading each anew.
  static constexpr std::size_t MAX_CACHED_BYTES = std::size_t{8} << 20;
  std::size_t cached_bytes_ = 0;
  std::map<PdfObjectId, std::optional<SimpleFontEncoding>> encodings_;
  std::optional<SimpleFontEncoding> uncached_encoding_;
  std::map<std::string, std::set<std::string>, std::less<>> charset_names_;
  std::set<std::string> uncached_charset_names_;
};

// The whole font inspection. `fonts_in_use` false (the content showed no text) limits it
// to the document-wide CMap scan. Throws PdfError: ReferenceDepth, FontDecodeLimit,
// TotalDecodedStreamLimit, UnicodeCmapMappingLimit.
FontEmbeddingSummary inspect(const pdf::ParsedDocument& document,
                             const std::vector<ShownFont>& fonts, const core::SafetyLimits& limits,
                             bool fonts_in_use);

// Font dictionary helpers.
const pdf::PdfDictionary* font_descriptor_dictionary(const pdf::ReadingContext& context,
                                                     const pdf::PdfDictionary& font);
const pdf::PdfDictionary* first_descendant_dictionary(const pdf::ReadingContext& context,
                                                      const pdf::PdfDictionary& font);
std::optional<CidSystemInfo> cid_system_info(const pdf::ReadingContext& context,
                                             const pdf::PdfDictionary& dictionary);
// Six upper-case letters and "+".
bool is_subset_font_name(std::string_view name);
bool is_standard_14_font(std::string_view name);
ResourceKey object_key(const pdf::PdfObject& object, const std::string& context);
std::string describe_descendant(const pdf::PdfObject& object, const std::string& parent);
RuleFailure font_failure(std::optional<PdfObjectId> object_id, const std::string& description,
                         std::string_view phrase);

}  // namespace corvane::fonts
