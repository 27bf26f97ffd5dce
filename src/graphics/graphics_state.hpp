#pragma once

// The graphics-state inspector: the ExtGStates that content selected, the transparency
// groups of invoked forms and of pages, rendering intents, and every halftone of the
// document. It trusts the graphics processor's record of what was used and reads everything
// else through bounded resolution.
#include <vector>

#include "core/aggregation.hpp"
#include "core/failures.hpp"
#include "core/limits.hpp"
#include "graphics/graphics_use.hpp"
#include "model/page_tree.hpp"
#include "pdf/document.hpp"

namespace corvane::graphics {

using core::RuleFailure;

struct GraphicsSummary {
  std::vector<RuleFailure> transfer_functions;
  std::vector<RuleFailure> transfer_functions_2;
  std::vector<RuleFailure> rendering_intents;
  std::vector<RuleFailure> extgstate_soft_masks;
  std::vector<RuleFailure> xobject_soft_masks;
  // One per page or form, so tallied rather than kept.
  core::FindingTally transparency_groups;
  core::FindingTally pages_with_transparency_missing_cs;
  // Blend modes outside Normal and Compatible (PDF/A-1), and outside the standard sixteen.
  core::ProfileFindings blend_modes;
  std::vector<RuleFailure> stroke_alpha;
  std::vector<RuleFailure> fill_alpha;
  std::vector<RuleFailure> extgstate_htp;
  std::vector<RuleFailure> halftone_types;
  std::vector<RuleFailure> halftone_names;
  std::vector<RuleFailure> halftone_transfer_functions;
};

// Runs once per validation, after the XObject inspection. Throws PdfError::ReferenceDepth.
GraphicsSummary inspect(const pdf::ParsedDocument& document, const GraphicsUse& graphics_use,
                        const std::vector<model::PageEntry>& pages,
                        const core::SafetyLimits& limits);

}  // namespace corvane::graphics
