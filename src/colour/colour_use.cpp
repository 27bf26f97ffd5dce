#include "colour/colour_use.hpp"

#include "core/failures.hpp"

namespace corvane::colour {

void ColourUseProcessor::page_begun(std::uint32_t /*number*/,
                                    std::optional<core::PdfObjectId> /*object*/) {
  // Places name their page: a page never repeats another's.
  places_.clear();
}

void ColourUseProcessor::color_space_selected(const pdf::PdfObject& value, const std::string& place,
                                              std::size_t count) {
  const auto counted = [&](std::size_t index) {
    content::SelectedColorSpace& existing = use_.selected_color_spaces[index];
    existing.occurrences = core::saturating_add(existing.occurrences, count);
  };
  // A device or family name says all it can at its first place: the inspection keeps
  // the first place of each device colour space and nothing of later ones, so one record
  // counts it everywhere, and pages that all select it through their groups add none.
  const pdf::PdfName* name = value.name();
  if (name != nullptr) {
    if (const auto known = name_indices_.find(name->bytes); known != name_indices_.end()) {
      counted(known->second);
      return;
    }
    name_indices_.emplace(name->bytes, use_.selected_color_spaces.size());
  } else {
    // Any other value, one record per place: a stream repeating a selection adds a count.
    std::vector<std::size_t>& indices = places_[place];
    for (const std::size_t index : indices) {
      if (use_.selected_color_spaces[index].value == value) {
        counted(index);
        return;
      }
    }
    indices.push_back(use_.selected_color_spaces.size());
  }
  use_.selected_color_spaces.push_back(content::SelectedColorSpace{value, place, count});
}

void ColourUseProcessor::text_shown(std::string_view /*shown*/, const content::ContentSite& site) {
  if (!site.state.nonstroking_color_space_selected &&
      content::paints_text(site.state.rendering_mode))
    use_.uses_default_gray = true;
}

void ColourUseProcessor::painted(const content::Painting& painting,
                                 const content::ContentSite& site) {
  if ((painting.stroke && !site.state.stroking_color_space_selected) ||
      (painting.fill && !site.state.nonstroking_color_space_selected)) {
    use_.uses_default_gray = true;
  }
}

}  // namespace corvane::colour
