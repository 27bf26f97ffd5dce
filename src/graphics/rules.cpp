#include "graphics/rules.hpp"

#include <utility>
#include <vector>

#include "core/aggregation.hpp"

namespace corvane::graphics {
namespace {

void single(const char* rule_id, std::string message, core::ValidationFailures& failures) {
  failures.push(
      core::failure(rule_id, std::move(message), std::nullopt, core::FailureCategory::Conformance));
}

void validate_content_findings(const content::ContentExecutionSummary& execution,
                               core::ValidationFailures& failures) {
  if (!execution.undefined_operators.empty()) {
    std::string message = "content uses operators not defined by PDF 1.4: ";
    bool first = true;
    for (const auto& [name, context] : execution.undefined_operators) {
      if (!first) message += "; ";
      message += context + ": " + name;
      first = false;
    }
    single("PDFA1B-CONTENT-OPERATOR-001", std::move(message), failures);
  }
  if (execution.inline_image_lzw_context) {
    single("PDFA1B-INLINE-IMAGE-LZW-001",
           *execution.inline_image_lzw_context + " declares the forbidden LZW inline-image filter",
           failures);
  }
  if (execution.inline_image_interpolate_context) {
    single("PDFA1B-IMAGE-INTERPOLATE-001",
           *execution.inline_image_interpolate_context +
               " sets the forbidden true inline-image interpolation flag",
           failures);
  }
}

}  // namespace

void validate_graphics(core::ValidationProfile profile, const GraphicsSummary& summary,
                       const content::ContentExecutionSummary& execution,
                       const std::optional<std::string>& output_color_space,
                       core::ValidationFailures& failures) {
  using core::aggregate_failures;
  const bool pdfa1 = core::is_pdfa_1(profile);
  aggregate_failures(summary.transfer_functions, "PDFA1B-EXTGSTATE-TR-001", failures);
  aggregate_failures(summary.transfer_functions_2, "PDFA1B-EXTGSTATE-TR2-001", failures);
  aggregate_failures(summary.rendering_intents, "PDFA1B-RENDERING-INTENT-001", failures);
  if (pdfa1) {
    aggregate_failures(summary.extgstate_soft_masks, "PDFA1B-EXTGSTATE-SMASK-001", failures);
    aggregate_failures(summary.xobject_soft_masks, "PDFA1B-XOBJECT-SMASK-001", failures);
    aggregate_failures(summary.transparency_groups, "PDFA1B-TRANSPARENCY-GROUP-001", failures);
  }
  aggregate_failures(pdfa1 ? summary.blend_modes : summary.blend_modes_pdfa2,
                     "PDFA1B-EXTGSTATE-BLEND-MODE-001", failures);
  if (pdfa1) {
    aggregate_failures(summary.stroke_alpha, "PDFA1B-EXTGSTATE-STROKE-ALPHA-001", failures);
    aggregate_failures(summary.fill_alpha, "PDFA1B-EXTGSTATE-FILL-ALPHA-001", failures);
  } else {
    if (!output_color_space) {
      aggregate_failures(summary.pages_with_transparency_missing_cs,
                         "PDFA1B-TRANSPARENCY-GROUP-CS-001", failures);
    }
    aggregate_failures(summary.extgstate_htp, "PDFA1B-EXTGSTATE-HTP-001", failures);
    aggregate_failures(summary.halftone_types, "PDFA1B-HALFTONE-TYPE-001", failures);
    aggregate_failures(summary.halftone_names, "PDFA1B-HALFTONE-NAME-001", failures);
    aggregate_failures(execution.icc_cmyk_overprint, "PDFA1B-ICCBased-CMYK-OVERPRINT-001",
                       failures);
    aggregate_failures(execution.inherited_resources, "PDFA1B-CONTENT-RESOURCES-001", failures);
    aggregate_failures(summary.halftone_transfer_functions, "PDFA1B-HALFTONE-TRANSFER-FUNCTION-001",
                       failures);
  }
  validate_content_findings(execution, failures);
}

void validate_xobjects(core::ValidationProfile profile, const XObjectSummary& summary,
                       core::ValidationFailures& failures) {
  using core::aggregate_failures;
  const bool pdfa1 = core::is_pdfa_1(profile);
  if (pdfa1) {
    aggregate_failures(summary.form_opi, "PDFA1B-XOBJECT-OPI-001", failures);
    aggregate_failures(summary.form_postscript, "PDFA1B-FORM-POSTSCRIPT-001", failures);
  } else {
    // From PDF/A-2 on, an OPI form is reported as a form that may not print as shown.
    std::vector<RuleFailure> forms = summary.form_opi;
    forms.insert(forms.end(), summary.form_postscript.begin(), summary.form_postscript.end());
    aggregate_failures(forms, "PDFA1B-FORM-POSTSCRIPT-001", failures);
  }
  aggregate_failures(summary.image_alternates, "PDFA1B-IMAGE-ALTERNATES-001", failures);
  aggregate_failures(summary.image_opi, "PDFA1B-XOBJECT-OPI-001", failures);
  aggregate_failures(summary.image_interpolate, "PDFA1B-IMAGE-INTERPOLATE-001", failures);
  aggregate_failures(
      pdfa1 ? summary.image_bits_per_component : summary.image_bits_per_component_pdfa2,
      "PDFA1B-IMAGE-BPC-001", failures);
  aggregate_failures(summary.mask_bits_per_component, "PDFA1B-IMAGE-MASK-BPC-001", failures);
  aggregate_failures(summary.form_reference, "PDFA1B-FORM-REFERENCE-001", failures);
  aggregate_failures(summary.postscript_xobject, "PDFA1B-XOBJECT-POSTSCRIPT-001", failures);
  if (pdfa1) return;
  constexpr const char* JPEG2000_RULES[] = {
      "PDFA1B-JPEG2000-CHANNELS-001", "PDFA1B-JPEG2000-COLOR-SPECS-001",
      "PDFA1B-JPEG2000-COLOR-METHOD-001", "PDFA1B-JPEG2000-COLOR-SPACE-001",
      "PDFA1B-JPEG2000-BIT-DEPTH-001"};
  for (std::size_t check = 0; check < summary.jpeg2000_failures.size(); ++check) {
    aggregate_failures(summary.jpeg2000_failures[check], JPEG2000_RULES[check], failures);
  }
}

}  // namespace corvane::graphics
