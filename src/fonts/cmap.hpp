#pragma once

// CMap programs read as plain tokens: code spaces, CID and notdef mappings with usecmap
// inheritance from the built-in CMaps, the decoder that turns shown bytes into CIDs, the
// single facts the font checks read, and ToUnicode CMaps. It trusts nothing in the program
// text: malformed entries are skipped, inheritance is depth- and cycle-bounded, and the
// ToUnicode reader stops at the run's mapping limit.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/failures.hpp"
#include "pdf/document.hpp"
#include "pdf/reading_context.hpp"

namespace corvane::fonts {

// What the CIDSystemInfo of a CIDFont or a CMap says.
struct CidSystemInfo {
  std::string registry;
  std::string ordering;
  std::optional<std::int64_t> supplement;
  friend bool operator==(const CidSystemInfo&, const CidSystemInfo&) = default;
};

// Whether comments ("%" to the end of the line) are dropped while tokenizing.
enum class CmapComments : std::uint8_t { Strip, Keep };

// The program split at white space. Hex strings ("<...>"), dictionary brackets ("<<",
// ">>") and array brackets ("[", "]") delimit themselves, so "<00><FF>" is two tokens
// and "[<0041>" is "[" then "<0041>". The tokens view `bytes`.
std::vector<std::string_view> cmap_tokens(std::string_view bytes,
                                          CmapComments comments = CmapComments::Strip);

// "<hh..>" of 1 to 4 bytes: (code length, big-endian value).
std::optional<std::pair<std::size_t, std::uint32_t>> parse_cmap_code(std::string_view token);
// A decimal unsigned 32-bit number, "+" allowed.
std::optional<std::uint32_t> parse_cmap_integer(std::string_view token);
// "<hh..>" with an even, non-zero number of hex digits: the bytes they spell.
std::optional<std::string> parse_cmap_bytes(std::string_view token);

struct CmapCodeSpace {
  std::size_t bytes = 0;
  std::uint32_t start = 0;
  std::uint32_t end = 0;
  friend bool operator==(const CmapCodeSpace&, const CmapCodeSpace&) = default;
};

// Codes start..end map to first_cid + (code - start).
struct CmapCidRange {
  std::size_t bytes = 0;
  std::uint32_t start = 0;
  std::uint32_t end = 0;
  std::uint16_t first_cid = 0;
};

// Every code of start..end maps to cid.
struct CmapNotDefRange {
  std::size_t bytes = 0;
  std::uint32_t start = 0;
  std::uint32_t end = 0;
  std::uint16_t cid = 0;
};

// (code length, code).
using CmapCodeKey = std::pair<std::size_t, std::uint32_t>;

struct ParsedCmap {
  // Sorted by code length, ascending; equal lengths keep their order.
  std::vector<CmapCodeSpace> code_spaces;
  // Own ranges first, inherited ranges after; the first range containing a code wins.
  std::vector<CmapCidRange> ranges;
  std::vector<CmapNotDefRange> notdef_ranges;
  std::map<CmapCodeKey, std::uint16_t> chars;
  std::map<CmapCodeKey, std::uint16_t> notdef_chars;

  // Adds what `base` maps and this CMap does not.
  void inherit(const ParsedCmap& base);
};

// One code space from 0x0000 to 0xFFFF mapped onto CIDs 0 to 65,535.
ParsedCmap identity_parsed_cmap();

// Parses a CMap program, resolving usecmap against the built-in CMaps. `resolving` holds
// the names whose parse is under way (a cycle discards the CMap); past 16 levels of
// inheritance the result is none, as it is for a program that maps nothing.
std::optional<ParsedCmap> parse_cmap_with_bases(std::string_view program,
                                                std::set<std::string>& resolving,
                                                std::size_t depth);
std::optional<ParsedCmap> parse_cmap(std::string_view program);

// How a Type 0 font's /Encoding turns shown bytes into CIDs. A parsed CMap carries an
// interval index over its code spaces and ranges, so decoding one code costs a few binary
// searches whatever the number of ranges.
class CmapDecoder {
 public:
  enum class Kind : std::uint8_t { IdentityBytes, Parsed, Unavailable };

  static CmapDecoder identity_bytes();
  static CmapDecoder unavailable();
  static CmapDecoder parsed(ParsedCmap cmap);

  Kind kind() const { return kind_; }
  // The parsed CMap of a Parsed decoder.
  const ParsedCmap* parsed_cmap() const;

  // The CIDs of `bytes`; none when the decoder is unavailable or a code lies in no code
  // space. A code inside a code space that nothing maps is CID 0.
  std::optional<std::vector<std::uint16_t>> decode(std::string_view bytes) const;
  // Calls `visit` with each code of `bytes` in turn, without requiring a mapping; false
  // when the decoder is unavailable or the bytes do not split into codes, which can
  // become known only after some codes were visited.
  bool for_each_code(std::string_view bytes,
                     const std::function<void(std::string_view code)>& visit) const;

 private:
  struct Index;
  CmapDecoder(Kind kind, std::shared_ptr<const Index> index);

  // The length of the code at the start of `bytes` and its value, when a code space
  // takes it.
  std::optional<std::pair<std::size_t, std::uint32_t>> next_code(std::string_view bytes) const;

  Kind kind_;
  std::shared_ptr<const Index> index_;
};

// Which decoder an /Encoding value gives: Identity-H/V by name, a built-in CMap by name,
// or an embedded CMap stream decoded with `decode_limit`. Throws PdfError: FontDecodeLimit,
// ReferenceDepth.
CmapDecoder resolve_cmap_decoder(const pdf::ReadingContext& reader, const pdf::PdfObject& encoding,
                                 std::uint64_t decode_limit);
// The decoder of a CMap given by name.
CmapDecoder named_cmap_decoder(std::string_view name);
// The decoder of an embedded CMap program, already through its filters.
CmapDecoder embedded_cmap_decoder(std::string_view program);

// What a font program or CMap stream holds: its data through its filters (`decoded`), or
// its data as stored when the filters fail, none when that is larger than `limit`. Throws
// PdfError::FontDecodeLimit when the filters' output passes `limit`.
struct FontStreamBytes {
  std::optional<std::string> bytes;
  bool decoded = false;
};
FontStreamBytes read_font_stream(const pdf::ParsedDocument& document, const pdf::PdfStream& stream,
                                 std::uint64_t limit);
// The data of a font program or CMap stream through its filters, bounded by `limit`; the
// raw data when the filters fail. Throws PdfError::FontDecodeLimit past the bound.
std::string decode_font_stream(const pdf::ParsedDocument& document, const pdf::PdfStream& stream,
                               std::uint64_t limit);

// /UseCMap of a CMap stream dictionary: a name, or the /CMapName of a CMap it points to.
std::optional<std::string> resolved_cmap_reference_name(const pdf::ReadingContext& reader,
                                                        const pdf::PdfDictionary& dictionary);

// Single facts read from a CMap program.
std::optional<std::string> cmap_usecmap_name(std::string_view program);
std::optional<std::int64_t> cmap_content_wmode(std::string_view program);
std::optional<std::uint32_t> cmap_maximal_cid(std::string_view program);
std::optional<CidSystemInfo> cmap_bytes_system_info(std::string_view program);

// What the rules ask of one UTF-16BE destination of a ToUnicode CMap.
struct UnicodeDestination {
  // Non-empty, of even length, without an unpaired surrogate.
  bool valid = false;
  // A 16-bit unit is 0x0000, 0xFFFE or 0xFEFF.
  bool reserved = false;
  // Valid and holds a Private Use Area code point.
  bool private_use = false;

  friend bool operator==(const UnicodeDestination&, const UnicodeDestination&) = default;
};

UnicodeDestination judge_unicode_destination(std::string_view bytes);

// A parsed ToUnicode CMap.
struct UnicodeCmap {
  // Source code bytes and what their destination is, one entry per code in code order; a
  // later mapping of a code replaces an earlier one. A range's destinations are judged as
  // they count up from the first and are never spelled out: a long destination over a
  // wide range would otherwise be copied once per code.
  std::vector<std::pair<std::string, UnicodeDestination>> mappings;
  // Some destination holds 0x0000, 0xFFFE or 0xFEFF as a 16-bit unit.
  bool has_reserved_values = false;
  // Some destination holds a Private Use Area code point.
  bool has_private_use = false;

  // None when the program is unusable. Throws PdfError::UnicodeCmapMappingLimit when it
  // holds more than `mapping_limit` mappings.
  static std::optional<UnicodeCmap> parse(std::string_view program, std::uint64_t mapping_limit);

  // The destination of the code; none when it has no mapping.
  const UnicodeDestination* destination(std::string_view code) const;
  // The code has a mapping whose destination is usable Unicode.
  bool maps_usable(std::string_view code) const;
  // The code's destination decodes and holds a Private Use Area code point.
  bool maps_pua(std::string_view code) const;
};

}  // namespace corvane::fonts
