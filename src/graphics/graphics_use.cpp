/*
 * Collects the content interpreter's events into a GraphicsUse record for the graphics
 * inspections. page_begun sets the current page number that transparency_used reads, so each page
 * must begin before its content events arrive. Repeated uses are merged: ExtGStates and XObjects
 * are kept once per resource key with their counts summed, and intents, undefined operators and
 * inline-image places keep the first place seen. take moves the whole record out once the run is
 * done.
 */
#include "graphics/graphics_use.hpp"

#include <string>
#include <utility>

#include "content/tokenizer.hpp"
#include "core/failures.hpp"
#include "core/text.hpp"

namespace corvane::graphics {

void GraphicsUseProcessor::page_begun(std::uint32_t number,
                                      std::optional<core::PdfObjectId> /*object*/) {
  // Stays 0 until the first page begins; only the number is kept.
  page_ = number;
}

void GraphicsUseProcessor::undefined_operator(std::string_view name, const std::string& place) {
  // The first place seen is kept, and later uses of the same operator are dropped.
  if (!use_.undefined_operators.contains(name)) use_.undefined_operators.emplace(name, place);
}

void GraphicsUseProcessor::resources_inherited(const std::set<std::string>& names,
                                               const std::string& place,
                                               std::optional<core::PdfObjectId> stream) {
  std::string listed;
  // The set is sorted, so the names list in order; for example, F1 and Im0 become /F1, /Im0.
  for (const std::string& name : names) {
    if (!listed.empty()) listed += ", ";
    listed += "/" + name;
  }
  // Each call adds its own finding, with no merging across repeated runs of the same stream.
  use_.inherited_resources.push_back(
      {place + " refers to resources inherited from its page: " + listed, stream});
}

void GraphicsUseProcessor::graphics_state_saved(std::size_t depth, const std::string& place) {
  // PDF/A's implementation limit for graphics-state nesting.
  constexpr std::size_t MAX_NESTING = 28;
  // Depth 28 passes and 29 is the first depth recorded; every deeper save is tallied as well.
  if (depth > MAX_NESTING) {
    use_.excessive_graphics_state_nesting.add(
        std::nullopt, {place, " reaches graphics-state nesting depth ", std::to_string(depth)});
  }
}

void GraphicsUseProcessor::painted(const content::Painting& painting,
                                   const content::ContentSite& site) {
  // Any painting other than path painting returns here.
  if (painting.kind != content::PaintKind::PathPainting) return;
  const content::GraphicsState& state = site.state;
  // Each side needs its own ICCBased CMYK colour and its own overprint flag, plus a nonzero
  // overprint mode. A painting that qualifies on both stroke and fill still makes one finding.
  if (state.overprint_mode != 0 &&
      ((painting.stroke && state.stroking_icc_cmyk && state.stroking_overprint) ||
       (painting.fill && state.nonstroking_icc_cmyk && state.nonstroking_overprint))) {
    use_.icc_cmyk_overprint.push_back({site.place + " paints ICCBased CMYK with overprint mode " +
                                           std::to_string(state.overprint_mode) +
                                           " and enabled overprinting",
                                       std::nullopt});
  }
}

void GraphicsUseProcessor::extgstate_applied(const ResourceKey& key,
                                             const pdf::PdfDictionary& dictionary,
                                             std::size_t count) {
  // The index is taken before the push, so it is the new element's position; a key seen before
  // only adds to its count.
  const auto [position, inserted] = extgstate_indices_.try_emplace(key, use_.extgstates.size());
  if (inserted) {
    // The first dictionary seen is the one kept, and occurrences starts at count rather than at
    // the field's default of 1.
    use_.extgstates.push_back(ExtGStateUse{key, dictionary, count});
  } else {
    ExtGStateUse& use = use_.extgstates[position->second];
    use.occurrences = core::saturating_add(use.occurrences, count);
  }
}

void GraphicsUseProcessor::xobject_reached(const ResourceKey& key, const pdf::PdfObject& resolved,
                                           content::XObjectUseKind kind, std::size_t count) {
  // The first resolved object is kept; later arrivals only add counts and roles, so one XObject
  // can be both painted and a soft mask.
  auto [entry, inserted] = use_.xobjects.try_emplace(key);
  XObjectUse& use = entry->second;
  if (inserted) {
    use.key = key;
    use.object = resolved;
  }
  use.occurrences = core::saturating_add(use.occurrences, count);
  switch (kind) {
    using enum content::XObjectUseKind;
    case Painted:
      use.painted = true;
      break;
    case Appearance:
      use.appearance = true;
      break;
    case Alternate:
      use.alternate = true;
      break;
    case ExplicitMask:
      use.explicit_mask = true;
      break;
    case SoftMask:
      use.soft_mask = true;
      break;
  }
}

void GraphicsUseProcessor::transparency_used() {
  // Pages are run in order, so the list stays sorted by adding each page once, at its end.
  std::vector<std::uint32_t>& pages = use_.pages_with_transparency;
  if (pages.empty() || pages.back() != page_) pages.push_back(page_);
}

void GraphicsUseProcessor::rendering_intent_named(std::string_view intent,
                                                  const std::string& place) {
  // emplace keeps the first place already recorded for an intent.
  if (!content::is_standard_rendering_intent(intent))
    use_.invalid_rendering_intents.emplace(std::string(intent), place);
}

void GraphicsUseProcessor::inline_image_drawn(const content::InlineImage& image,
                                              const std::string& place) {
  // Each place keeps only its first image.
  if (image.has_lzw && !use_.inline_image_lzw_context) use_.inline_image_lzw_context = place;
  if (image.has_interpolate && !use_.inline_image_interpolate_context)
    use_.inline_image_interpolate_context = place;
  // The inline image's intent goes through rendering_intent_named after lossy UTF-8 conversion, so
  // it joins the same intent record as the content's own.
  if (image.rendering_intent)
    rendering_intent_named(core::utf8_lossy(*image.rendering_intent), place);
}

}  // namespace corvane::graphics
