// Any bytes opened as each kind of font program, and read through the same facts the glyph
// checks use, must give an answer within bounded time and memory, never a crash or a read
// past the data. The seeds are subsets of DejaVu Sans (Bitstream Vera licence) and Nimbus
// Sans (URW, AGPL with the font exception), and a hand-made Type 1 program.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "fonts/font_program.hpp"

namespace fonts = corvane::fonts;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const fonts::FontTableReader reader;
  const auto bytes = std::make_shared<const std::string>(reinterpret_cast<const char*>(data), size);
  for (const auto kind : {fonts::FontProgramKind::Sfnt, fonts::FontProgramKind::BareCff,
                          fonts::FontProgramKind::Type1}) {
    const auto program = reader.open(bytes, kind);
    if (program == nullptr) continue;
    // A few glyphs and codes are enough to reach every table the checks read.
    const std::uint32_t glyphs =
        static_cast<std::uint32_t>(std::min<std::size_t>(program->glyph_count(), 64));
    for (std::uint32_t glyph = 0; glyph < glyphs + 2; ++glyph) {
      (void)program->glyph_width(glyph);
      if (const auto& facts = program->true_type()) (void)facts->glyph_hor_advance(glyph);
    }
    for (std::uint32_t code : {0x20u, 0x41u, 0xE9u, 0xF041u, 0x20ACu, 0x1F600u}) {
      (void)program->unicode_glyph_index(code);
      for (const fonts::CmapRecord record :
           {fonts::CmapRecord{3, 0}, fonts::CmapRecord{1, 0}, fonts::CmapRecord{3, 1}})
        (void)program->cmap_glyph_index(record, code);
    }
    for (const auto& [name, glyph] : program->named_glyphs()) {
      if (program->glyph_by_name(name) != glyph) std::abort();
    }
    for (const auto& [cid, glyph] : program->glyph_by_cid()) (void)program->glyph_width(cid);
  }
  return 0;
}
