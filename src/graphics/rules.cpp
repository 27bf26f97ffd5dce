/*
 * Turns the graphics and XObject summaries gathered earlier into rule failures, choosing each rule
 * by profile. `validate_graphics` reports transfer functions, rendering intents and blend modes
 * under every profile. It then branches: PDF/A-1 gets soft masks, transparency groups and alpha,
 * and later profiles get halftones, overprint, inherited resources and, without an output colour
 * space, transparency pages. It ends with the content findings recorded in `GraphicsUse`.
 * `validate_xobjects` files OPI forms under the PostScript-form rule from PDF/A-2 on, and checks
 * JPEG 2000 only there.
 */
#include "graphics/rules.hpp"

#include <utility>
#include <vector>

#include "core/aggregation.hpp"
#include "graphics/rule_rows.hpp"

namespace corvane::graphics {
namespace {

// Reports with no object id, so the failure stands for the document as a whole rather than for one
// object.
void single(const core::Rule& rule, std::string message, core::ValidationFailures& failures) {
  failures.report(rule, std::move(message), std::nullopt);
}

// Collapses every undefined operator into a single failure: entries (a, ctx1) and (b, ctx2) give
// "...PDF 1.4: ctx1: a; ctx2: b", with "; " written only between entries.
void validate_content_findings(const GraphicsUse& use, core::ValidationFailures& failures) {
  if (!use.undefined_operators.empty()) {
    std::string message = "content uses operators not defined by PDF 1.4: ";
    bool first = true;
    for (const auto& [name, context] : use.undefined_operators) {
      if (!first) message += "; ";
      message += context + ": " + name;
      first = false;
    }
    single(rows::CONTENT_OPERATOR, std::move(message), failures);
  }
  // Each optional holds a single context; when it is set, exactly one failure names that place.
  if (use.inline_image_lzw_context) {
    single(rows::INLINE_IMAGE_LZW,
           *use.inline_image_lzw_context + " declares the forbidden LZW inline-image filter",
           failures);
  }
  if (use.inline_image_interpolate_context) {
    single(rows::IMAGE_INTERPOLATE,
           *use.inline_image_interpolate_context +
               " sets the forbidden true inline-image interpolation flag",
           failures);
  }
}

}  // namespace

void validate_graphics(core::ValidationProfile profile, const GraphicsSummary& summary,
                       const GraphicsUse& use, const std::optional<std::string>& output_color_space,
                       core::ValidationFailures& failures) {
  using core::aggregate_failures;
  // Decides the split below: PDF/A-1 checks transparency and alpha, and later profiles check
  // halftones, overprint and resources.
  const bool pdfa1 = core::PDFA_1.contains(profile);
  aggregate_failures(summary.transfer_functions, rows::EXTGSTATE_TR, failures);
  aggregate_failures(summary.transfer_functions_2, rows::EXTGSTATE_TR2, failures);
  aggregate_failures(summary.rendering_intents, rows::RENDERING_INTENT, failures);
  if (pdfa1) {
    aggregate_failures(summary.extgstate_soft_masks, rows::EXTGSTATE_SMASK, failures);
    aggregate_failures(summary.xobject_soft_masks, rows::XOBJECT_SMASK, failures);
    aggregate_failures(summary.transparency_groups, rows::TRANSPARENCY_GROUP, failures);
  }
  // This overload takes the profile because the finding carries its own profile set, and
  // aggregation keeps only the findings that apply to `profile`.
  aggregate_failures(summary.blend_modes, profile, rows::EXTGSTATE_BLEND_MODE, failures);
  if (pdfa1) {
    aggregate_failures(summary.stroke_alpha, rows::EXTGSTATE_STROKE_ALPHA, failures);
    aggregate_failures(summary.fill_alpha, rows::EXTGSTATE_FILL_ALPHA, failures);
  } else {
    // Only whether an output colour space exists matters here; a present one of any value
    // suppresses the page findings.
    if (!output_color_space) {
      aggregate_failures(summary.pages_with_transparency_missing_cs, rows::TRANSPARENCY_GROUP_CS,
                         failures);
    }
    aggregate_failures(summary.extgstate_htp, rows::EXTGSTATE_HTP, failures);
    aggregate_failures(summary.halftone_types, rows::HALFTONE_TYPE, failures);
    aggregate_failures(summary.halftone_names, rows::HALFTONE_NAME, failures);
    aggregate_failures(use.icc_cmyk_overprint, rows::ICCBASED_CMYK_OVERPRINT, failures);
    aggregate_failures(use.inherited_resources, rows::CONTENT_RESOURCES, failures);
    aggregate_failures(summary.halftone_transfer_functions, rows::HALFTONE_TRANSFER_FUNCTION,
                       failures);
  }
  // Runs for every profile, after the summary-based rules.
  validate_content_findings(use, failures);
}

// Kept apart from `validate_graphics`, so the caller decides separately whether the nesting limit
// is checked.
void validate_graphics_state_nesting(const GraphicsUse& use, core::ValidationFailures& failures) {
  core::aggregate_failures(use.excessive_graphics_state_nesting, rows::GRAPHICS_STATE_NESTING,
                           failures);
}

void validate_xobjects(core::ValidationProfile profile, const XObjectSummary& summary,
                       core::ValidationFailures& failures) {
  using core::aggregate_failures;
  const bool pdfa1 = core::PDFA_1.contains(profile);
  if (pdfa1) {
    aggregate_failures(summary.form_opi, rows::XOBJECT_OPI, failures);
    aggregate_failures(summary.form_postscript, rows::FORM_POSTSCRIPT, failures);
  } else {
    // From PDF/A-2 on, an OPI form is reported as a form that may not print as shown.
    std::vector<RuleFailure> forms = summary.form_opi;
    forms.insert(forms.end(), summary.form_postscript.begin(), summary.form_postscript.end());
    aggregate_failures(forms, rows::FORM_POSTSCRIPT, failures);
  }
  aggregate_failures(summary.image_alternates, rows::IMAGE_ALTERNATES, failures);
  aggregate_failures(summary.image_opi, rows::XOBJECT_OPI, failures);
  aggregate_failures(summary.image_interpolate, rows::IMAGE_INTERPOLATE, failures);
  // Profile-aware: a 16-bit image is recorded under PDF/A-1 only, while other depths are recorded
  // under every PDF/A profile.
  aggregate_failures(summary.image_bits_per_component, profile, rows::IMAGE_BPC, failures);
  aggregate_failures(summary.mask_bits_per_component, rows::IMAGE_MASK_BPC, failures);
  aggregate_failures(summary.form_reference, rows::FORM_REFERENCE, failures);
  aggregate_failures(summary.postscript_xobject, rows::XOBJECT_POSTSCRIPT, failures);
  // The JPEG 2000 rules apply only from PDF/A-2 on, so PDF/A-1 stops here.
  if (pdfa1) return;
  // The order must match the `Jpeg2000Check` values 0 to 4, because the loop pairs
  // `jpeg2000_failures[check]` with the rule at the same position.
  const core::Rule* const JPEG2000_RULES[] = {
      &rows::JPEG2000_CHANNELS, &rows::JPEG2000_COLOR_SPECS, &rows::JPEG2000_COLOR_METHOD,
      &rows::JPEG2000_COLOR_SPACE, &rows::JPEG2000_BIT_DEPTH};
  for (std::size_t check = 0; check < summary.jpeg2000_failures.size(); ++check) {
    aggregate_failures(summary.jpeg2000_failures[check], *JPEG2000_RULES[check], failures);
  }
}

}  // namespace corvane::graphics
