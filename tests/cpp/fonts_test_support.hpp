#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pdf_writer.hpp"

namespace corvane::testing {

using Objects = std::vector<std::pair<std::uint32_t, std::string>>;

// A stream body for `document_with`: the data, then the dictionary entries after the
// last "|" (so that binary data may hold the character).
inline std::string stream(std::string_view data, std::string_view entries = "") {
  return "stream:" + std::string(data) + "|" + std::string(entries);
}

// A document whose catalog is object 1 and whose other objects are the given bodies;
// bodies made by `stream` become streams.
inline pdf::ParsedDocument document_with(const Objects& objects) {
  PdfWriter writer;
  writer.object(1, "<< /Type /Catalog >>");
  for (const auto& [number, body] : objects) {
    if (body.starts_with("stream:")) {
      const std::size_t bar = body.rfind('|');
      writer.stream(number, body.substr(bar + 1), body.substr(7, bar - 7));
    } else {
      writer.object(number, body);
    }
  }
  writer.xref("/Root 1 0 R");
  return load_text(writer.bytes());
}

// One cmap subtable of a test font: format 0 for platform 1, format 4 otherwise.
struct TestCmap {
  std::uint16_t platform = 3;
  std::uint16_t encoding = 1;
  std::map<std::uint32_t, std::uint16_t> glyphs;  // code -> glyph id
};

// A TrueType font with empty glyphs of the given advances (unitsPerEm 1000 unless set),
// `long_metrics` long horizontal metrics (all glyphs when 0) and the given cmap subtables;
// without subtables it has no cmap table.
inline std::string tiny_truetype_font(const std::vector<std::uint16_t>& advances = {500},
                                      const std::vector<TestCmap>& cmaps = {},
                                      std::uint16_t units_per_em = 1000,
                                      std::uint16_t long_metrics = 0) {
  const auto u16 = [](std::string& out, std::uint32_t v) {
    out.push_back(static_cast<char>((v >> 8) & 0xFF));
    out.push_back(static_cast<char>(v & 0xFF));
  };
  const auto u32 = [&](std::string& out, std::uint32_t v) {
    u16(out, v >> 16);
    u16(out, v & 0xFFFF);
  };
  const auto glyph_count = static_cast<std::uint32_t>(advances.size());
  const std::uint32_t metrics = long_metrics == 0 ? glyph_count : long_metrics;
  std::string head;
  u32(head, 0x00010000);                     // version
  u32(head, 0x00010000);                     // fontRevision
  u32(head, 0);                              // checkSumAdjustment
  u32(head, 0x5F0F3CF5);                     // magicNumber
  u16(head, 0);                              // flags
  u16(head, units_per_em);                   // unitsPerEm
  head.append(16, '\0');                     // created, modified
  for (int i = 0; i < 4; ++i) u16(head, 0);  // bounding box
  u16(head, 0);                              // macStyle
  u16(head, 8);                              // lowestRecPPEM
  u16(head, 2);                              // fontDirectionHint
  u16(head, 0);                              // indexToLocFormat: short offsets
  u16(head, 0);                              // glyphDataFormat
  std::string hhea;
  u32(hhea, 0x00010000);
  u16(hhea, 800);                                          // ascender
  u16(hhea, 0xFF38);                                       // descender (-200)
  u16(hhea, 0);                                            // lineGap
  u16(hhea, 500);                                          // advanceWidthMax
  for (int i = 0; i < 11; ++i) u16(hhea, i == 3 ? 1 : 0);  // caretSlopeRise = 1
  u16(hhea, metrics);                                      // numberOfHMetrics
  std::string maxp;
  u32(maxp, 0x00010000);
  u16(maxp, glyph_count);                                  // numGlyphs
  for (int i = 0; i < 13; ++i) u16(maxp, i == 4 ? 2 : 0);  // maxZones = 2
  std::string hmtx;
  for (std::uint32_t glyph = 0; glyph < glyph_count; ++glyph) {
    if (glyph < metrics) u16(hmtx, advances[glyph]);
    u16(hmtx, 0);
  }
  std::string glyf;
  for (int i = 0; i < 6; ++i) u16(glyf, 0);  // one empty glyph shared by all
  std::string loca;
  for (std::uint32_t glyph = 0; glyph <= glyph_count; ++glyph)
    u16(loca, glyph == 0 ? 0 : static_cast<std::uint32_t>(glyf.size() / 2));

  std::vector<std::pair<std::string, std::string>> tables = {
      {"glyf", glyf}, {"head", head}, {"hhea", hhea}, {"hmtx", hmtx}, {"loca", loca}, {"maxp", maxp}};
  if (!cmaps.empty()) {
    std::string cmap;
    u16(cmap, 0);
    u16(cmap, static_cast<std::uint32_t>(cmaps.size()));
    std::string subtables;
    const auto records_end = static_cast<std::uint32_t>(4 + 8 * cmaps.size());
    for (const TestCmap& table : cmaps) {
      u16(cmap, table.platform);
      u16(cmap, table.encoding);
      u32(cmap, records_end + static_cast<std::uint32_t>(subtables.size()));
      std::string data;
      if (table.platform == 1) {
        u16(data, 0);
        u16(data, 262);
        u16(data, 0);
        for (std::uint32_t code = 0; code < 256; ++code) {
          const auto found = table.glyphs.find(code);
          data.push_back(static_cast<char>(found == table.glyphs.end() ? 0 : found->second));
        }
      } else {
        // One segment per code, then the closing 0xFFFF segment.
        const auto segments = static_cast<std::uint32_t>(table.glyphs.size() + 1);
        std::string ends, starts, deltas, offsets;
        for (const auto& [code, glyph] : table.glyphs) {
          u16(ends, code);
          u16(starts, code);
          u16(deltas, (glyph - code) & 0xFFFF);
          u16(offsets, 0);
        }
        u16(ends, 0xFFFF);
        u16(starts, 0xFFFF);
        u16(deltas, 1);
        u16(offsets, 0);
        std::uint32_t search = 1, selector = 0;
        while (search * 2 <= segments) {
          search *= 2;
          ++selector;
        }
        u16(data, 4);
        u16(data, 16 + 8 * segments);
        u16(data, 0);
        u16(data, 2 * segments);
        u16(data, 2 * search);
        u16(data, selector);
        u16(data, 2 * segments - 2 * search);
        data += ends;
        u16(data, 0);
        data += starts + deltas + offsets;
      }
      subtables += data;
    }
    tables.emplace_back("cmap", cmap + subtables);
  }
  std::sort(tables.begin(), tables.end());

  std::string font;
  u32(font, 0x00010000);
  u16(font, static_cast<std::uint32_t>(tables.size()));
  u16(font, 64);  // searchRange
  u16(font, 2);   // entrySelector
  u16(font, static_cast<std::uint32_t>(tables.size() * 16 - 64));
  const auto directory_end = static_cast<std::uint32_t>(12 + 16 * tables.size());
  std::string body;
  for (const auto& [tag, data] : tables) {
    font += tag;
    u32(font, 0);  // checksum
    u32(font, directory_end + static_cast<std::uint32_t>(body.size()));
    u32(font, static_cast<std::uint32_t>(data.size()));
    body += data;
    while (body.size() % 4 != 0) body.push_back('\0');
  }
  return font + body;
}

}  // namespace corvane::testing
