#pragma once

// The XObject inspector: the image dictionaries, JPEG 2000 code streams and form and
// PostScript XObjects that content invoked. It trusts the graphics processor's record of
// each XObject's roles and reads an image's data only as far as its JPEG 2000 headers.
#include <array>
#include <vector>

#include "core/aggregation.hpp"
#include "core/failures.hpp"
#include "core/limits.hpp"
#include "graphics/graphics_use.hpp"
#include "pdf/document.hpp"

namespace corvane::graphics {

using core::RuleFailure;

// The JPEG 2000 findings, one list per check.
enum class Jpeg2000Check : std::uint8_t {
  Channels = 0,
  ColorSpecCount = 1,
  ColorMethod = 2,
  ColorSpace = 3,
  BitDepth = 4,
};

struct XObjectSummary {
  std::vector<RuleFailure> image_alternates;
  std::vector<RuleFailure> image_opi;
  std::vector<RuleFailure> image_interpolate;
  // BitsPerComponent outside {1, 2, 4, 8}; PDF/A-2 and PDF/A-3 allow 16 as well.
  core::ProfileFindings image_bits_per_component;
  // Indexed by Jpeg2000Check.
  std::array<std::vector<RuleFailure>, 5> jpeg2000_failures;
  std::vector<RuleFailure> mask_bits_per_component;
  std::vector<RuleFailure> form_opi;
  std::vector<RuleFailure> form_postscript;
  std::vector<RuleFailure> form_reference;
  std::vector<RuleFailure> postscript_xobject;
};

// Runs once per validation, after the colour inspection; returns the empty summary at
// once when `should_run` is false. Throws PdfError: ReferenceDepth, and
// ContentDecodeLimit when a JPEG 2000 image's data exceeds max_decoded_stream_size.
XObjectSummary inspect(const pdf::ParsedDocument& document, const GraphicsUse& graphics_use,
                       const core::SafetyLimits& limits, bool should_run);

}  // namespace corvane::graphics
