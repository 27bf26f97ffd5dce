#pragma once

// The graphics-state and XObject rules: which findings of the two inspectors and of the
// graphics processor fail which rule under which profile.
// They trust the summaries as given and decide only ids, profiles and messages.
#include <optional>
#include <string>

#include "core/failures.hpp"
#include "core/profile.hpp"
#include "graphics/graphics_state.hpp"
#include "graphics/graphics_use.hpp"
#include "graphics/xobject.hpp"

namespace corvane::graphics {

// Transfer functions, rendering intents, transparency, blend modes, alpha, halftones,
// overprinting, inherited resources, undefined operators and inline-image flags. Only
// the presence of the output colour space matters.
void validate_graphics(core::ValidationProfile profile, const GraphicsSummary& summary,
                       const GraphicsUse& use, const std::optional<std::string>& output_color_space,
                       core::ValidationFailures& failures);

// The graphics-state nesting limit.
void validate_graphics_state_nesting(const GraphicsUse& use, core::ValidationFailures& failures);

// Image and form dictionaries, PostScript XObjects and JPEG 2000 code streams.
void validate_xobjects(core::ValidationProfile profile, const XObjectSummary& summary,
                       core::ValidationFailures& failures);

}  // namespace corvane::graphics
