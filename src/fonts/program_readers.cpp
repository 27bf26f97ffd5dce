/*
 * Reads font data: CID widths from a CIDFont's DW and W entries, glyph indices from a two-byte
 * CID-to-glyph table, the advance width at the start of a Type 3 glyph procedure, and the names in
 * a slash-separated charset string. parse_cid_widths turns W into an ordered list of groups, and
 * indexes that list when it is long; width_for answers from the index or by scanning, and both
 * give the first matching group. A W array that stops parsing early is marked truncated, which
 * turns off the DW fallback.
 */
#include "fonts/program_readers.hpp"

#include <charconv>
#include <limits>
#include <utility>
#include <variant>
#include <vector>

#include "core/text.hpp"
#include "pdf/resolution.hpp"

namespace corvane::fonts {
namespace {

// CIDs are 16-bit, so every parsed CID and every index slot stays within 0..65535.
constexpr std::int64_t MAX_CID = 65535;

bool is_white_space(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\0';
}

std::optional<double> parse_number(std::string_view token) {
  // from_chars rejects a leading '+', so one is stripped. The whole token must then be consumed,
  // so "12x" or an empty token gives no value.
  if (!token.empty() && token.front() == '+') token.remove_prefix(1);
  double value = 0;
  const auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), value);
  if (error != std::errc() || end != token.data() + token.size()) return std::nullopt;
  return value;
}

// Width lookups scan the groups below this many; above it, parsing indexes them.
constexpr std::size_t INDEXED_GROUPS = 64;

// The CIDs a group names, first..last (none when last < first).
std::pair<std::int64_t, std::int64_t> cid_span(const WGroup& group) {
  if (const auto* singles = std::get_if<WSingles>(&group)) {
    return {singles->first, singles->first + static_cast<std::int64_t>(singles->widths.size()) - 1};
  }
  const auto& range = std::get<WRange>(group);
  return {range.first, range.last};
}

// The cid must lie inside cid_span(group). A singles element that was not a number gives no width,
// not the default.
std::optional<double> width_in(const WGroup& group, std::uint16_t cid) {
  if (const auto* singles = std::get_if<WSingles>(&group))
    return singles->widths[cid - singles->first];
  return std::get<WRange>(group).width;
}

// The first group naming each CID. Each CID is assigned once: `next` leads from a CID to
// the first one at or after it still unassigned, so that overlapping ranges cost nothing.
std::vector<std::uint32_t> index_groups(const std::vector<WGroup>& groups) {
  constexpr std::uint32_t CIDS = MAX_CID + 1;
  std::vector<std::uint32_t> group_of_cid(CIDS, CidWidths::NO_GROUP);
  // The extra slot CIDS is never assigned, so find returns it once every CID from the start onward
  // is taken.
  std::vector<std::uint32_t> next(CIDS + 1);
  for (std::uint32_t cid = 0; cid <= CIDS; ++cid) next[cid] = cid;
  // Walks next to its fixed point, then points every step of the walked path straight at it.
  const auto find = [&](std::uint32_t cid) {
    std::uint32_t root = cid;
    while (next[root] != root) root = next[root];
    while (next[cid] != root) cid = std::exchange(next[cid], root);
    return root;
  };
  for (std::uint32_t index = 0; index < groups.size(); ++index) {
    const auto [first, last] = cid_span(groups[index]);
    if (first > last) continue;
    // Earlier groups win. With groups 0..10 then 5..20, the first assigns 0..10; the second's
    // find(5) jumps straight to 11 and assigns 11..20.
    for (std::uint32_t cid = find(static_cast<std::uint32_t>(first)); cid <= last;
         cid = find(cid)) {
      group_of_cid[cid] = index;
      next[cid] = cid + 1;
    }
  }
  return group_of_cid;
}

}  // namespace

std::optional<double> CidWidths::width_for(std::uint16_t cid) const {
  if (!group_of_cid.empty()) {
    const std::uint32_t index = group_of_cid[cid];
    if (index != NO_GROUP) return width_in(groups[index], cid);
  } else {
    for (const WGroup& group : groups) {
      const auto [first, last] = cid_span(group);
      if (cid >= first && cid <= last) return width_in(group, cid);
    }
  }
  // A truncated W may have listed this CID past the point where parsing stopped, so no width is
  // given instead of DW. default_width is itself empty when DW is absent or not a number.
  if (truncated) return std::nullopt;
  return default_width;
}

CidWidths parse_cid_widths(const pdf::ReadingContext& reader, const pdf::PdfDictionary& cid_font) {
  CidWidths widths;
  const auto number = [&](const pdf::PdfObject& object) -> std::optional<double> {
    const pdf::PdfObject* value = reader.resolved(object);
    return value != nullptr ? pdf::object_number(*value) : std::nullopt;
  };
  const auto cid = [&](const pdf::PdfObject& object) -> std::optional<std::uint16_t> {
    const pdf::PdfObject* value = reader.resolved(object);
    const std::int64_t* integer = value != nullptr ? value->integer() : nullptr;
    if (integer == nullptr || *integer < 0 || *integer > MAX_CID) return std::nullopt;
    return static_cast<std::uint16_t>(*integer);
  };
  if (const pdf::PdfObject* dw = cid_font.get("DW")) widths.default_width = number(*dw);
  const pdf::PdfObject* w = reader.entry(cid_font, "W");
  if (w == nullptr || w->array() == nullptr) return widths;
  const pdf::PdfArray& items = *w->array();
  std::size_t i = 0;
  while (i < items.size()) {
    const auto first = cid(items[i]);
    // A CID with nothing after it ends parsing, and because i stays below the size, the widths are
    // marked truncated.
    if (!first || i + 1 >= items.size()) break;
    const pdf::PdfObject* next = reader.resolved(items[i + 1]);
    if (next != nullptr && next->array() != nullptr) {
      WSingles singles{*first, {}};
      // Caps the list so first + count - 1 never passes 65535. With first 65534, room is 2 and any
      // further widths are dropped.
      const std::size_t room = static_cast<std::size_t>(MAX_CID - *first) + 1;
      for (const pdf::PdfObject& element : *next->array()) {
        if (singles.widths.size() == room) break;
        singles.widths.push_back(number(element));
      }
      widths.groups.emplace_back(std::move(singles));
      i += 2;
      continue;
    }
    // The range form needs three items. A bad CID or a non-number width stops parsing. A range
    // whose last is below its first is kept but names no CID.
    if (i + 2 >= items.size()) break;
    const auto last = cid(items[i + 1]);
    const auto width = number(items[i + 2]);
    if (!last || !width) break;
    widths.groups.emplace_back(WRange{*first, *last, *width});
    i += 3;
  }
  widths.truncated = i < items.size();
  // Only lists longer than INDEXED_GROUPS pay for the 65536-entry index.
  if (widths.groups.size() > INDEXED_GROUPS) widths.group_of_cid = index_groups(widths.groups);
  return widths;
}

std::optional<std::uint32_t> CidToGidMap::glyph_for(std::uint32_t cid) const {
  if (kind == Kind::Identity) return cid;
  // Each CID takes two table bytes, so an odd trailing byte is ignored, and a CID past the table
  // has no glyph.
  if (kind != Kind::Table || table.size() / 2 <= cid) return std::nullopt;
  const std::size_t at = 2 * static_cast<std::size_t>(cid);
  // Big-endian: the bytes 0x01 0x02 at 2*cid and 2*cid+1 give glyph 258.
  return static_cast<std::uint32_t>((static_cast<unsigned char>(table[at]) << 8) |
                                    static_cast<unsigned char>(table[at + 1]));
}

std::optional<double> type3_glyph_width(std::string_view procedure) {
  // Only the first seven tokens matter: "wx wy d0" or "wx wy llx lly urx ury d1".
  std::vector<std::string_view> tokens;
  std::size_t at = 0;
  while (tokens.size() < 7 && at < procedure.size()) {
    while (at < procedure.size() && is_white_space(procedure[at])) ++at;
    const std::size_t start = at;
    while (at < procedure.size() && !is_white_space(procedure[at])) ++at;
    if (at > start) tokens.push_back(procedure.substr(start, at - start));
  }
  // d0 must be exactly the third token, or d1 exactly the seventh. Either way the width comes from
  // the first token, so "500 0 d0" gives 500.
  const bool d0 = tokens.size() >= 3 && tokens[2] == "d0";
  const bool d1 = tokens.size() >= 7 && tokens[6] == "d1";
  if (!d0 && !d1) return std::nullopt;
  return parse_number(tokens[0]);
}

std::set<std::string> type1_charset_names(std::string_view text) {
  std::set<std::string> names;
  if (!core::is_valid_utf8(text)) return names;
  std::size_t start = 0;
  // Splits on '/' and keeps the non-empty pieces, so "/A/B//C" gives A, B and C. The last piece
  // runs to the end of the text, and the set drops duplicates.
  while (start <= text.size()) {
    const std::size_t slash = std::min(text.find('/', start), text.size());
    if (slash > start) names.emplace(text.substr(start, slash - start));
    start = slash + 1;
  }
  return names;
}

}  // namespace corvane::fonts
