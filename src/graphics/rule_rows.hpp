/*
 * Declares each graphics, image and XObject rule as a core::Rule that pairs an id with a profile
 * constant, and gathers all of them in ALL for the catalogue. Fifteen rows carry core::PDFA, five
 * carry PDFA_1 and twelve carry PDFA_2_3.
 */
#pragma once

// The rules of graphics state, images and XObjects, one row each: the only place their ids are
// written. A report prints the id of the profile it validates (see core::Rule::id_for).

#include "core/rule.hpp"

namespace corvane::graphics::rows {

// Each row is constexpr, so its id and profile are fixed at compile time. Being inline, each row
// is a single object, so the pointers in ALL are the same in every translation unit.
inline constexpr core::Rule CONTENT_OPERATOR{"PDFA1B-CONTENT-OPERATOR-001", core::PDFA};
// Tagged PDFA_2_3, like the HTP, halftone, ICCBased CMYK overprint, JPEG 2000 and group colour
// space rows.
inline constexpr core::Rule CONTENT_RESOURCES{"PDFA1B-CONTENT-RESOURCES-001", core::PDFA_2_3};
// A single row under core::PDFA, while GraphicsSummary keeps blend-mode findings apart for PDFA_1
// and PDFA_2_3.
inline constexpr core::Rule EXTGSTATE_BLEND_MODE{"PDFA1B-EXTGSTATE-BLEND-MODE-001", core::PDFA};
// PDFA_1 rows: fill alpha, stroke alpha, the ExtGState soft mask, the transparency group and the
// XObject soft mask.
inline constexpr core::Rule EXTGSTATE_FILL_ALPHA{"PDFA1B-EXTGSTATE-FILL-ALPHA-001", core::PDFA_1};
inline constexpr core::Rule EXTGSTATE_HTP{"PDFA1B-EXTGSTATE-HTP-001", core::PDFA_2_3};
inline constexpr core::Rule EXTGSTATE_SMASK{"PDFA1B-EXTGSTATE-SMASK-001", core::PDFA_1};
inline constexpr core::Rule EXTGSTATE_STROKE_ALPHA{"PDFA1B-EXTGSTATE-STROKE-ALPHA-001",
                                                   core::PDFA_1};
inline constexpr core::Rule EXTGSTATE_TR{"PDFA1B-EXTGSTATE-TR-001", core::PDFA};
inline constexpr core::Rule EXTGSTATE_TR2{"PDFA1B-EXTGSTATE-TR2-001", core::PDFA};
inline constexpr core::Rule FORM_POSTSCRIPT{"PDFA1B-FORM-POSTSCRIPT-001", core::PDFA};
inline constexpr core::Rule FORM_REFERENCE{"PDFA1B-FORM-REFERENCE-001", core::PDFA};
inline constexpr core::Rule GRAPHICS_STATE_NESTING{"PDFA1B-GRAPHICS-STATE-NESTING-001", core::PDFA};
inline constexpr core::Rule HALFTONE_NAME{"PDFA1B-HALFTONE-NAME-001", core::PDFA_2_3};
inline constexpr core::Rule HALFTONE_TRANSFER_FUNCTION{"PDFA1B-HALFTONE-TRANSFER-FUNCTION-001",
                                                       core::PDFA_2_3};
inline constexpr core::Rule HALFTONE_TYPE{"PDFA1B-HALFTONE-TYPE-001", core::PDFA_2_3};
inline constexpr core::Rule ICCBASED_CMYK_OVERPRINT{"PDFA1B-ICCBased-CMYK-OVERPRINT-001",
                                                    core::PDFA_2_3};
inline constexpr core::Rule IMAGE_ALTERNATES{"PDFA1B-IMAGE-ALTERNATES-001", core::PDFA};
inline constexpr core::Rule IMAGE_BPC{"PDFA1B-IMAGE-BPC-001", core::PDFA};
inline constexpr core::Rule IMAGE_INTERPOLATE{"PDFA1B-IMAGE-INTERPOLATE-001", core::PDFA};
inline constexpr core::Rule IMAGE_MASK_BPC{"PDFA1B-IMAGE-MASK-BPC-001", core::PDFA};
inline constexpr core::Rule INLINE_IMAGE_LZW{"PDFA1B-INLINE-IMAGE-LZW-001", core::PDFA};
// The five JPEG 2000 rows all carry PDFA_2_3.
inline constexpr core::Rule JPEG2000_BIT_DEPTH{"PDFA1B-JPEG2000-BIT-DEPTH-001", core::PDFA_2_3};
inline constexpr core::Rule JPEG2000_CHANNELS{"PDFA1B-JPEG2000-CHANNELS-001", core::PDFA_2_3};
inline constexpr core::Rule JPEG2000_COLOR_METHOD{"PDFA1B-JPEG2000-COLOR-METHOD-001",
                                                  core::PDFA_2_3};
inline constexpr core::Rule JPEG2000_COLOR_SPACE{"PDFA1B-JPEG2000-COLOR-SPACE-001", core::PDFA_2_3};
inline constexpr core::Rule JPEG2000_COLOR_SPECS{"PDFA1B-JPEG2000-COLOR-SPECS-001", core::PDFA_2_3};
inline constexpr core::Rule RENDERING_INTENT{"PDFA1B-RENDERING-INTENT-001", core::PDFA};
// The group rows differ by profile: this one carries PDFA_1 and the next carries PDFA_2_3.
inline constexpr core::Rule TRANSPARENCY_GROUP{"PDFA1B-TRANSPARENCY-GROUP-001", core::PDFA_1};
inline constexpr core::Rule TRANSPARENCY_GROUP_CS{"PDFA1B-TRANSPARENCY-GROUP-CS-001",
                                                  core::PDFA_2_3};
inline constexpr core::Rule XOBJECT_OPI{"PDFA1B-XOBJECT-OPI-001", core::PDFA};
inline constexpr core::Rule XOBJECT_POSTSCRIPT{"PDFA1B-XOBJECT-POSTSCRIPT-001", core::PDFA};
// A row left out of ALL below is still declared but is not listed for the catalogue.
inline constexpr core::Rule XOBJECT_SMASK{"PDFA1B-XOBJECT-SMASK-001", core::PDFA_1};

// Every row above, for the catalogue.
inline constexpr const core::Rule* ALL[] = {
    &CONTENT_OPERATOR,       &CONTENT_RESOURCES,
    &EXTGSTATE_BLEND_MODE,   &EXTGSTATE_FILL_ALPHA,
    &EXTGSTATE_HTP,          &EXTGSTATE_SMASK,
    &EXTGSTATE_STROKE_ALPHA, &EXTGSTATE_TR,
    &EXTGSTATE_TR2,          &FORM_POSTSCRIPT,
    &FORM_REFERENCE,         &GRAPHICS_STATE_NESTING,
    &HALFTONE_NAME,          &HALFTONE_TRANSFER_FUNCTION,
    &HALFTONE_TYPE,          &ICCBASED_CMYK_OVERPRINT,
    &IMAGE_ALTERNATES,       &IMAGE_BPC,
    &IMAGE_INTERPOLATE,      &IMAGE_MASK_BPC,
    &INLINE_IMAGE_LZW,       &JPEG2000_BIT_DEPTH,
    &JPEG2000_CHANNELS,      &JPEG2000_COLOR_METHOD,
    &JPEG2000_COLOR_SPACE,   &JPEG2000_COLOR_SPECS,
    &RENDERING_INTENT,       &TRANSPARENCY_GROUP,
    &TRANSPARENCY_GROUP_CS,  &XOBJECT_OPI,
    &XOBJECT_POSTSCRIPT,     &XOBJECT_SMASK,
};

}  // namespace corvane::graphics::rows
