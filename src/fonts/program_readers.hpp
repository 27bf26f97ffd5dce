#pragma once

// The small readers the glyph checks share: CIDFont /W and /DW widths, /CIDToGIDMap,
// Type 3 glyph-procedure widths and /CharSet strings. Each reads only what is asked,
// bounds every count by the data it walks and reads malformed data as "absent".
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "pdf/document.hpp"
#include "pdf/reading_context.hpp"

namespace corvane::fonts {

// Consecutive CIDs from `first`, one optional width each.
struct WSingles {
  std::uint16_t first = 0;
  std::vector<std::optional<double>> widths;
};
// CIDs first..last, one width.
struct WRange {
  std::uint16_t first = 0;
  std::uint16_t last = 0;
  double width = 0;
};
using WGroup = std::variant<WSingles, WRange>;

struct CidWidths {
  std::optional<double> default_width;
  std::vector<WGroup> groups;
  // /W held something that was not a group; CIDs after it have no width.
  bool truncated = false;
  // For a /W of many groups: the first group naming each CID (NO_GROUP for none), so that
  // a lookup does not scan them all.
  static constexpr std::uint32_t NO_GROUP = 0xFFFFFFFF;
  std::vector<std::uint32_t> group_of_cid;

  std::optional<double> width_for(std::uint16_t cid) const;
};

// Throws PdfError::ReferenceDepth.
CidWidths parse_cid_widths(const pdf::ReadingContext& reader, const pdf::PdfDictionary& cid_font);

// Identity, a 2-byte big-endian table, or unavailable.
struct CidToGidMap {
  enum class Kind : std::uint8_t { Identity, Table, Unavailable };
  Kind kind = Kind::Unavailable;
  std::string table;

  std::optional<std::uint32_t> glyph_for(std::uint32_t cid) const;
};

// The width a Type 3 glyph procedure declares with d0 or d1.
std::optional<double> type3_glyph_width(std::string_view procedure);

// The "/"-separated names of a /CharSet string; empty when it is not UTF-8.
std::set<std::string> type1_charset_names(std::string_view text);

}  // namespace corvane::fonts
