#pragma once

// The part of the graphics state the interpreter follows: what the processors need to
// judge an operation, and what a pattern or glyph procedure can observe of its invoker.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <tuple>

#include "model/resource_key.hpp"
#include "pdf/object.hpp"

namespace corvane::content {

struct SelectedFont {
  model::ResourceKey key;
  // The font resource as found in the resource dictionary, unresolved.
  pdf::PdfObject object;
  std::string description;
  // The font's dictionary when it is a Type 3 font with glyph procedures, else null;
  // worked out when the font first shows text.
  mutable std::optional<const pdf::PdfDictionary*> type3;
};

struct GraphicsState {
  std::shared_ptr<const SelectedFont> font;
  std::int64_t rendering_mode = 0;
  std::int64_t overprint_mode = 0;
  bool stroking_pattern = false;
  bool nonstroking_pattern = false;
  bool stroking_overprint = false;
  bool nonstroking_overprint = false;
  bool stroking_icc_cmyk = false;
  bool nonstroking_icc_cmyk = false;
  bool stroking_color_space_selected = false;
  bool nonstroking_color_space_selected = false;

  auto flags() const {
    return std::make_tuple(rendering_mode, overprint_mode, stroking_pattern, nonstroking_pattern,
                           stroking_overprint, nonstroking_overprint, stroking_icc_cmyk,
                           nonstroking_icc_cmyk, stroking_color_space_selected,
                           nonstroking_color_space_selected);
  }
};

// Text rendering modes 3 (invisible) and 7 (clip only) put no paint on the page.
inline bool paints_text(std::int64_t rendering_mode) {
  return rendering_mode != 3 && rendering_mode != 7;
}

}  // namespace corvane::content
