#pragma once

// The colour spaces the content selects and whether it paints in the default colour,
// recorded from the interpreter's events for the colour inspection.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "content/events.hpp"

namespace corvane::colour {

struct ColourUse {
  // In order of first selection.
  std::vector<content::SelectedColorSpace> selected_color_spaces;
  // Something was painted before any colour space was selected for it.
  bool uses_default_gray = false;
};

class ColourUseProcessor final : public content::ContentProcessor {
 public:
  content::ContentEvents events() const override {
    using enum content::ContentEvent;
    return {PageBegun, ColorSpaceSelected, TextShown, Painted};
  }
  void page_begun(std::uint32_t number, std::optional<core::PdfObjectId> object) override;
  void color_space_selected(const pdf::PdfObject& value, const std::string& place,
                            std::size_t count) override;
  void text_shown(std::string_view shown, const content::ContentSite& site) override;
  void painted(const content::Painting& painting, const content::ContentSite& site) override;

  ColourUse take() { return std::move(use_); }

 private:
  ColourUse use_;
  // The records of each place of the current page, by position; names aside.
  std::map<std::string, std::vector<std::size_t>> places_;
  // The record of each name selected so far, anywhere.
  std::map<std::string, std::size_t, std::less<>> name_indices_;
};

}  // namespace corvane::colour
