/*
 * Opens embedded font programs in FreeType from bytes held in memory and takes from them the facts
 * the glyph checks read. FontTableReader::open builds a Face over the caller's bytes, keeps it
 * only when FreeType's detected format matches the requested kind, and passes it to the private
 * FontProgram constructor. Sfnt programs have six tables copied and parsed by raw_true_type, and
 * CID-keyed programs have their CID-to-glyph map built; both keep the face open for later lookups.
 * Other programs collect glyph names, built-in encoding and advances, then drop the face and
 * bytes. Each face holds a shared pointer to the library, so the library outlives every face.
 */
#include "fonts/font_program.hpp"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H
#include FT_CID_H
#include FT_FONT_FORMATS_H
#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H
#include FT_TRUETYPE_IDS_H

#include <algorithm>
#include <array>
#include <cstring>
#include <new>
#include <set>

namespace corvane::fonts {

// Owns one FreeType library. A failed FT_Init_FreeType is reported as std::bad_alloc, and copying
// is barred so FT_Done_FreeType runs once.
struct FontTableReader::Library {
  FT_Library handle = nullptr;
  Library() {
    if (FT_Init_FreeType(&handle) != 0) throw std::bad_alloc();
  }
  ~Library() { FT_Done_FreeType(handle); }
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;
};

// The face of some bytes, closed when it goes; null when FreeType rejects the data.
struct FontProgram::Face {
  FT_Face handle = nullptr;
  // Keeps the library alive as long as the face.
  std::shared_ptr<const void> library_owner;
  // FT_New_Memory_Face reads `data` in place without copying it, so the bytes must stay alive as
  // long as the face; FontProgram keeps them in bytes_. Only face index 0 is opened.
  Face(FT_Library library, std::string_view data, std::shared_ptr<const void> owner)
      : library_owner(std::move(owner)) {
    if (FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte*>(data.data()),
                           static_cast<FT_Long>(data.size()), 0, &handle) != 0) {
      // A failed open leaves the handle null, so the destructor skips FT_Done_Face and callers
      // test for null.
      handle = nullptr;
    }
  }
  ~Face() {
    if (handle != nullptr) FT_Done_Face(handle);
  }
  Face(const Face&) = delete;
  Face& operator=(const Face&) = delete;
};

namespace {

using Face = FontProgram::Face;

// Big-endian read of two bytes with no bounds check; callers must first make sure offset + 1 is
// inside `data`.
std::uint16_t u16(std::string_view data, std::size_t offset) {
  return static_cast<std::uint16_t>((static_cast<unsigned char>(data[offset]) << 8) |
                                    static_cast<unsigned char>(data[offset + 1]));
}

// An OpenType font with CFF outlines reports FT_IS_SFNT and is excluded, so only CFF data without
// an sfnt wrapper counts.
bool is_bare_cff(FT_Face face) {
  if (face == nullptr || FT_IS_SFNT(face)) return false;
  const char* format = FT_Get_Font_Format(face);
  return format != nullptr && std::strcmp(format, "CFF") == 0;
}

bool is_type1(FT_Face face) {
  if (face == nullptr || FT_IS_SFNT(face)) return false;
  const char* format = FT_Get_Font_Format(face);
  return format != nullptr && std::strcmp(format, "Type 1") == 0;
}

// A copy of the sfnt table, empty when the face has none. FreeType checks the table
// against the stream; the size check keeps a hostile length from sizing the buffer.
std::string sfnt_table(FT_Face face, FT_ULong tag, std::size_t program_size) {
  FT_ULong length = 0;
  // The first call with a null buffer asks only for the table's length; a zero length or one
  // longer than the whole program yields an empty string.
  if (FT_Load_Sfnt_Table(face, tag, 0, nullptr, &length) != 0 || length == 0 ||
      length > program_size) {
    return {};
  }
  std::string table(length, '\0');
  if (FT_Load_Sfnt_Table(face, tag, 0, reinterpret_cast<FT_Byte*>(table.data()), &length) != 0)
    return {};
  // Trims to the length the second call reports.
  table.resize(length);
  return table;
}

// The glyph's advance in font units; none when FreeType cannot load it.
std::optional<std::int64_t> glyph_advance(FT_Face face, FT_UInt glyph) {
  FT_Fixed advance = 0;
  // With FT_LOAD_NO_SCALE the advance comes back in font units rather than scaled pixels.
  if (FT_Get_Advance(face, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING, &advance) != 0)
    return std::nullopt;
  return advance;
}

std::optional<std::string> glyph_name(FT_Face face, FT_UInt glyph) {
  std::array<char, 128> buffer{};
  if (FT_Get_Glyph_Name(face, glyph, buffer.data(), static_cast<FT_UInt>(buffer.size())) != 0)
    return std::nullopt;
  // FreeType cuts names longer than the 128-byte buffer; strnlen stops at the buffer end even
  // without a terminator, and an empty name counts as none.
  std::string name(buffer.data(), ::strnlen(buffer.data(), buffer.size()));
  if (name.empty()) return std::nullopt;
  return name;
}

}  // namespace

std::optional<std::uint16_t> RawTrueType::glyph_hor_advance(std::uint32_t glyph) const {
  if (!glyph_count || glyph >= *glyph_count || !number_of_h_metrics) return std::nullopt;
  // Glyphs at or past numberOfHMetrics share the last long metric's advance: with 3 long metrics,
  // glyph 7 reads index 2, bytes 8 and 9. raw_true_type sets the count only when nonzero, so the
  // subtraction stays in range.
  const std::size_t index = std::min<std::size_t>(glyph, *number_of_h_metrics - 1);
  // A short hmtx table has no advance for the glyphs it leaves out.
  if (index > (hmtx.size() / 4) || hmtx.size() < 4 * index + 2) return std::nullopt;
  return u16(hmtx, 4 * index);
}

std::optional<RawTrueType> raw_true_type(std::string_view program, const SfntTables& tables) {
  // Twelve bytes is the smallest sfnt header; the tags checked are 0x00010000, "OTTO" and "true".
  if (program.size() < 12) return std::nullopt;
  const std::string_view tag = program.substr(0, 4);
  if (tag != std::string_view("\x00\x01\x00\x00", 4) && tag != "OTTO" && tag != "true")
    return std::nullopt;
  RawTrueType facts;
  // unitsPerEm sits at offset 18 of head; zero is left absent.
  if (tables.head.size() >= 20 && u16(tables.head, 18) != 0)
    facts.units_per_em = u16(tables.head, 18);
  // numberOfHMetrics sits at offset 34 of hhea; zero is left absent.
  if (tables.hhea.size() >= 36 && u16(tables.hhea, 34) != 0)
    facts.number_of_h_metrics = u16(tables.hhea, 34);
  if (tables.maxp.size() >= 6) {
    // numGlyphs at offset 4 of maxp is preferred over the fallbacks below.
    facts.glyph_count = u16(tables.maxp, 4);
  } else if (!tables.loca.empty() && tables.head.size() >= 52) {
    // An empty or single-entry loca says nothing about the glyph count.
    const std::uint16_t format = u16(tables.head, 50);
    // indexToLocFormat at head offset 50 picks 2- or 4-byte offsets, and loca holds one entry more
    // than there are glyphs: format 0 with 202 bytes gives 101 entries and 100 glyphs. Any other
    // format gives no count.
    const std::size_t entries = format == 0   ? tables.loca.size() / 2
                                : format == 1 ? tables.loca.size() / 4
                                              : 0;
    if (entries >= 1) facts.glyph_count = entries - 1;
  } else if (facts.number_of_h_metrics && !tables.hmtx.empty()) {
    // Last fallback: 4-byte long metrics followed by 2-byte side bearings, so 3 long metrics in 20
    // bytes give 3 + (20 - 12) / 2 = 7 glyphs.
    const std::size_t long_metrics = 4 * *facts.number_of_h_metrics;
    if (tables.hmtx.size() >= long_metrics) {
      facts.glyph_count = *facts.number_of_h_metrics + (tables.hmtx.size() - long_metrics) / 2;
    }
  }
  if (tables.cmap.size() >= 4) {
    // numTables sits at offset 2, with 8-byte records from offset 4; a truncated record array
    // leaves cmap absent, and only platform and encoding are kept.
    const std::size_t count = u16(tables.cmap, 2);
    if (tables.cmap.size() >= 4 + 8 * count) {
      std::vector<CmapRecord> records;
      records.reserve(count);
      for (std::size_t i = 0; i < count; ++i)
        records.push_back(CmapRecord{u16(tables.cmap, 4 + 8 * i), u16(tables.cmap, 6 + 8 * i)});
      facts.cmap = std::move(records);
    }
  }
  // Copied because the table views may point into the caller's temporaries.
  facts.hmtx = std::string(tables.hmtx);
  return facts;
}

FontTableReader::FontTableReader() = default;
FontTableReader::~FontTableReader() = default;

const std::shared_ptr<FontTableReader::Library>& FontTableReader::library() const {
  // Created on first use; mutable so the const open can start it.
  if (!library_) library_ = std::make_shared<Library>();
  return library_;
}

std::shared_ptr<const FontProgram> FontTableReader::open(std::shared_ptr<const std::string> bytes,
                                                         FontProgramKind kind) const {
  if (bytes == nullptr) return nullptr;
  // The face is built even when FreeType rejects the bytes, leaving its handle null, and receives
  // a copy of the library pointer as its owner.
  auto face = std::make_unique<Face>(library()->handle, *bytes, library());
  const FT_Face handle = face->handle;
  // is_bare_cff and is_type1 test for a null handle themselves; the Sfnt branch tests it here. A
  // rejected face is destroyed with the unique_ptr.
  const bool accepted = kind == FontProgramKind::Sfnt      ? handle != nullptr && FT_IS_SFNT(handle)
                        : kind == FontProgramKind::BareCff ? is_bare_cff(handle)
                                                           : is_type1(handle);
  if (!accepted) return nullptr;
  // Plain new because the constructor is private to FontTableReader and make_shared cannot reach
  // it.
  return std::shared_ptr<const FontProgram>(
      new FontProgram(std::move(bytes), std::move(face), kind));
}

FontProgram::FontProgram(std::shared_ptr<const std::string> bytes, std::unique_ptr<Face> face,
                         FontProgramKind kind)
    : bytes_(std::move(bytes)), face_(std::move(face)), kind_(kind) {
  const FT_Face handle = face_->handle;
  // A negative glyph count from FreeType becomes zero.
  glyph_count_ = handle->num_glyphs > 0 ? static_cast<std::size_t>(handle->num_glyphs) : 0;
  units_per_em_ = handle->units_per_EM;
  if (kind_ == FontProgramKind::Sfnt) {
    const std::size_t size = bytes_->size();
    const std::string head = sfnt_table(handle, TTAG_head, size);
    const std::string hhea = sfnt_table(handle, TTAG_hhea, size);
    const std::string maxp = sfnt_table(handle, TTAG_maxp, size);
    const std::string loca = sfnt_table(handle, TTAG_loca, size);
    const std::string hmtx = sfnt_table(handle, TTAG_hmtx, size);
    const std::string cmap = sfnt_table(handle, TTAG_cmap, size);
    // The face stays open so cmap_glyph_index can query it later.
    true_type_ = raw_true_type(*bytes_, SfntTables{head, hhea, maxp, loca, hmtx, cmap});
    return;
  }
  FT_Bool cid_keyed = 0;
  // The loop stops at the first glyph FreeType cannot map, so the map may be partial; a duplicate
  // CID keeps its first glyph.
  if (FT_Get_CID_Is_Internally_CID_Keyed(handle, &cid_keyed) == 0 && cid_keyed != 0) {
    cid_keyed_ = true;
    for (FT_UInt glyph = 0; glyph < glyph_count_; ++glyph) {
      FT_UInt cid = 0;
      if (FT_Get_CID_From_Glyph_Index(handle, glyph, &cid) != 0) break;
      glyph_by_cid_.emplace(cid, glyph);
    }
    return;
  }
  // emplace keeps the first glyph of a name that appears more than once.
  if (FT_HAS_GLYPH_NAMES(handle)) {
    for (FT_UInt glyph = 0; glyph < glyph_count_; ++glyph) {
      if (auto name = fonts::glyph_name(handle, glyph))
        glyph_by_name_.emplace(std::move(*name), glyph);
    }
  }
  for (int i = 0; i < handle->num_charmaps; ++i) {
    const FT_CharMap charmap = handle->charmaps[i];
    // Only the first Adobe charmap with an encoding id up to custom is used; if it is the standard
    // one, just the flag is set and no names are collected.
    if (charmap->platform_id != TT_PLATFORM_ADOBE || charmap->encoding_id > TT_ADOBE_ID_CUSTOM)
      continue;
    if (charmap->encoding_id == TT_ADOBE_ID_STANDARD) {
      standard_encoding_ = true;
      break;
    }
    if (FT_Set_Charmap(handle, charmap) != 0) break;
    for (FT_ULong code = 0; code < 256; ++code) {
      const FT_UInt glyph = FT_Get_Char_Index(handle, code);
      // Glyph 0 means the code is unmapped.
      if (glyph == 0) continue;
      if (auto name = fonts::glyph_name(handle, glyph))
        encoding_names_.emplace(static_cast<std::uint8_t>(code), std::move(*name));
    }
    break;
  }
  // Advances are cached only when unitsPerEm is nonzero, matching glyph_width's own check.
  if (units_per_em_ != 0) {
    advances_.reserve(glyph_count_);
    for (FT_UInt glyph = 0; glyph < glyph_count_; ++glyph)
      advances_.push_back(glyph_advance(handle, glyph));
  }
  // From here on, queries answer from cached facts only; cmap_glyph_index returns none.
  face_.reset();
  bytes_.reset();
}

FontProgram::~FontProgram() = default;

std::optional<std::uint32_t> FontProgram::cmap_glyph_index(CmapRecord record,
                                                           std::uint32_t code) const {
  if (face_ == nullptr) return std::nullopt;
  const FT_Face handle = face_->handle;
  for (int i = 0; i < handle->num_charmaps; ++i) {
    const FT_CharMap charmap = handle->charmaps[i];
    if (charmap->platform_id != record.platform || charmap->encoding_id != record.encoding)
      continue;
    // Selecting the charmap changes the face's active charmap, so each lookup selects its own
    // before asking.
    if (FT_Set_Charmap(handle, charmap) != 0) return std::nullopt;
    const FT_UInt glyph = FT_Get_Char_Index(handle, code);
    if (glyph == 0) return std::nullopt;
    return glyph;
  }
  return std::nullopt;
}

std::optional<std::uint32_t> FontProgram::unicode_glyph_index(char32_t code) const {
  if (!true_type_ || !true_type_->cmap) return std::nullopt;
  std::set<std::pair<std::uint16_t, std::uint16_t>> tried;
  for (const CmapRecord& record : *true_type_->cmap) {
    const bool unicode =
        record.platform == TT_PLATFORM_APPLE_UNICODE ||
        (record.platform == TT_PLATFORM_MICROSOFT &&
         (record.encoding == TT_MS_ID_UNICODE_CS || record.encoding == TT_MS_ID_UCS_4));
    // The tried set stops a repeated (platform, encoding) pair from being queried again, since it
    // would pick the same charmap.
    if (!unicode || !tried.emplace(record.platform, record.encoding).second) continue;
    if (const auto glyph = cmap_glyph_index(record, code)) return glyph;
  }
  return std::nullopt;
}

std::optional<std::uint32_t> FontProgram::glyph_by_name(std::string_view name) const {
  const auto found = glyph_by_name_.find(name);
  if (found == glyph_by_name_.end()) return std::nullopt;
  return found->second;
}

std::optional<double> FontProgram::glyph_width(std::uint32_t glyph) const {
  if (glyph >= glyph_count_ || units_per_em_ == 0) return std::nullopt;
  const std::optional<std::int64_t> advance =
      face_ != nullptr ? glyph_advance(face_->handle, glyph) : advances_[glyph];
  if (!advance) return std::nullopt;
  // Scales font units to thousandths of an em: 1229 units at 2048 per em give about 600.1.
  return static_cast<double>(*advance) * 1000.0 / units_per_em_;
}

}  // namespace corvane::fonts
