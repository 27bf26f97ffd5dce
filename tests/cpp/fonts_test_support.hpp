#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace corvane::testing {

// A TrueType font with one empty glyph: just the tables a font reader needs to open it.
inline std::string tiny_truetype_font() {
  const auto u16 = [](std::string& out, std::uint32_t v) {
    out.push_back(static_cast<char>((v >> 8) & 0xFF));
    out.push_back(static_cast<char>(v & 0xFF));
  };
  const auto u32 = [&](std::string& out, std::uint32_t v) {
    u16(out, v >> 16);
    u16(out, v & 0xFFFF);
  };
  std::string head;
  u32(head, 0x00010000);                     // version
  u32(head, 0x00010000);                     // fontRevision
  u32(head, 0);                              // checkSumAdjustment
  u32(head, 0x5F0F3CF5);                     // magicNumber
  u16(head, 0);                              // flags
  u16(head, 1000);                           // unitsPerEm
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
  u16(hhea, 1);                                            // numberOfHMetrics
  std::string maxp;
  u32(maxp, 0x00010000);
  u16(maxp, 1);                                            // numGlyphs
  for (int i = 0; i < 13; ++i) u16(maxp, i == 4 ? 2 : 0);  // maxZones = 2
  std::string hmtx;
  u16(hmtx, 500);
  u16(hmtx, 0);
  std::string glyf;
  for (int i = 0; i < 6; ++i) u16(glyf, 0);  // no contours, empty box, padding
  std::string loca;
  u16(loca, 0);
  u16(loca, static_cast<std::uint32_t>(glyf.size() / 2));

  const std::vector<std::pair<std::string, std::string>> tables = {{"glyf", glyf}, {"head", head},
                                                                   {"hhea", hhea}, {"hmtx", hmtx},
                                                                   {"loca", loca}, {"maxp", maxp}};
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
