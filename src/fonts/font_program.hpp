#pragma once

// Embedded font programs opened through FreeType: whether a program is well-formed, and
// the facts the glyph checks read from it (glyph names and counts, built-in encodings,
// cmap subtables, CIDs and advance widths). FreeType reads only the bytes handed to it,
// which each program keeps alive while its face is open; the sfnt metric tables are read
// with checked arithmetic, since their counts come straight from the file.
//
// A name-keyed Type 1 or CFF program has every fact taken when it is opened, advances
// included, and its face closed then: documents embed thousands of small subsets, and
// an open face costs far more than its facts. Sfnt and CID-keyed programs, whose checks
// look up codes and CIDs in ranges far larger than what is shown, keep theirs.
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::fonts {

class FontProgram;

enum class FontProgramKind : std::uint8_t { Sfnt, BareCff, Type1 };

// Opens font programs with FreeType. One library per inspection, started when the first
// program is looked at: an inspection that meets no font program pays nothing for it.
class FontTableReader {
 public:
  FontTableReader();
  ~FontTableReader();
  FontTableReader(const FontTableReader&) = delete;
  FontTableReader& operator=(const FontTableReader&) = delete;

  // The program of `bytes` when FreeType opens it as `kind`; null otherwise.
  std::shared_ptr<const FontProgram> open(std::shared_ptr<const std::string> bytes,
                                          FontProgramKind kind) const;

 private:
  struct Library;
  const std::shared_ptr<Library>& library() const;
  // Shared with every program opened, whose faces must go before the library.
  mutable std::shared_ptr<Library> library_;
};

// An encoding record of an sfnt cmap table.
struct CmapRecord {
  std::uint16_t platform = 0;
  std::uint16_t encoding = 0;
  friend bool operator==(const CmapRecord&, const CmapRecord&) = default;
};

// What the sfnt tables say, each fact absent when its table is missing or too short.
struct RawTrueType {
  std::optional<std::uint16_t> units_per_em;
  std::optional<std::size_t> number_of_h_metrics;
  std::optional<std::size_t> glyph_count;
  // The encoding records of the cmap table, in stored order; none without a usable table.
  std::optional<std::vector<CmapRecord>> cmap;
  std::string hmtx;

  // The advance of `glyph` from hmtx; none past the glyph count or the table's end.
  std::optional<std::uint16_t> glyph_hor_advance(std::uint32_t glyph) const;
};

// Reads the sfnt facts from the raw tables; none for data that does not start with a
// TrueType or OpenType tag.
struct SfntTables {
  std::string_view head, hhea, maxp, loca, hmtx, cmap;
};
std::optional<RawTrueType> raw_true_type(std::string_view program, const SfntTables& tables);

class FontProgram {
 public:
  // The FreeType face, opaque here.
  struct Face;

  ~FontProgram();
  FontProgram(const FontProgram&) = delete;
  FontProgram& operator=(const FontProgram&) = delete;

  FontProgramKind kind() const { return kind_; }
  std::size_t glyph_count() const { return glyph_count_; }
  // The sfnt facts (sfnt programs only).
  const std::optional<RawTrueType>& true_type() const { return true_type_; }

  // The glyph the subtable (platform, encoding) maps `code` to; glyph 0 is none (sfnt
  // programs only).
  std::optional<std::uint32_t> cmap_glyph_index(CmapRecord record, std::uint32_t code) const;
  // A Unicode code point through the Unicode subtables, (0,*), (3,1) and (3,10), in
  // record order; none when no Unicode subtable maps it.
  std::optional<std::uint32_t> unicode_glyph_index(char32_t code) const;

  // Type 1 and name-keyed CFF programs: each glyph name with its glyph, by name, and the
  // glyph of a name.
  const std::map<std::string, std::uint32_t, std::less<>>& named_glyphs() const {
    return glyph_by_name_;
  }
  std::optional<std::uint32_t> glyph_by_name(std::string_view name) const;
  // The program's built-in encoding: code to glyph name, and whether it is the standard
  // encoding.
  const std::map<std::uint8_t, std::string>& encoding_names() const { return encoding_names_; }
  bool standard_encoding() const { return standard_encoding_; }
  // CID-keyed CFF programs: CID to glyph. FreeType addresses their glyphs by CID, so
  // glyph_width takes the CID for them.
  bool cid_keyed() const { return cid_keyed_; }
  const std::map<std::uint32_t, std::uint32_t>& glyph_by_cid() const { return glyph_by_cid_; }

  // The glyph's advance in thousandths of an em (the font matrix applied); none for a
  // glyph the program lacks or cannot load.
  std::optional<double> glyph_width(std::uint32_t glyph) const;

 private:
  friend class FontTableReader;
  FontProgram(std::shared_ptr<const std::string> bytes, std::unique_ptr<Face> face,
              FontProgramKind kind);

  // Both null once the facts are all taken.
  std::shared_ptr<const std::string> bytes_;
  std::unique_ptr<Face> face_;
  FontProgramKind kind_;
  std::size_t glyph_count_ = 0;
  std::uint16_t units_per_em_ = 0;
  // Each glyph's advance in font units, none where it cannot be loaded; taken before the
  // face is closed.
  std::vector<std::optional<std::int64_t>> advances_;
  std::optional<RawTrueType> true_type_;
  std::map<std::string, std::uint32_t, std::less<>> glyph_by_name_;
  std::map<std::uint8_t, std::string> encoding_names_;
  bool standard_encoding_ = false;
  bool cid_keyed_ = false;
  std::map<std::uint32_t, std::uint32_t> glyph_by_cid_;
};

}  // namespace corvane::fonts
