#pragma once

// The rules of colour spaces and output intents, one row each: the only place their ids are
// written. A report prints the id of the profile it validates (see core::Rule::id_for).

#include "core/rule.hpp"

namespace corvane::colour::rows {

inline constexpr core::Rule DEVICE_CMYK{"PDFA1B-DEVICE-CMYK-001", core::PDFA};
inline constexpr core::Rule DEVICE_GRAY{"PDFA1B-DEVICE-GRAY-001", core::PDFA};
inline constexpr core::Rule DEVICE_RGB{"PDFA1B-DEVICE-RGB-001", core::PDFA};
inline constexpr core::Rule DEVICEN_COLORANTS{"PDFA1B-DEVICEN-COLORANTS-001", core::PDFA_2_3};
inline constexpr core::Rule DEVICEN_COMPONENTS{"PDFA1B-DEVICEN-COMPONENTS-001", core::PDFA};
inline constexpr core::Rule ICCBASED{"PDFA1B-ICCBASED-001", core::PDFA};
inline constexpr core::Rule ICCBASED_COMPONENTS{"PDFA1B-ICCBASED-COMPONENTS-001", core::PDFA};
inline constexpr core::Rule OUTPUTINTENT{"PDFA1B-OUTPUTINTENT-001", core::PDFA};
inline constexpr core::Rule OUTPUTINTENT_IDENTITY{"PDFA1B-OUTPUTINTENT-IDENTITY-001", core::PDFA};
inline constexpr core::Rule OUTPUTINTENT_PROFILE_REF{"PDFA1B-OUTPUTINTENT-PROFILE-REF-001",
                                                     core::PDFA_2_3};
inline constexpr core::Rule SEPARATION_CONSISTENCY{"PDFA1B-SEPARATION-CONSISTENCY-001",
                                                   core::PDFA_2_3};

// Every row above, for the catalogue.
inline constexpr const core::Rule* ALL[] = {
    &DEVICE_CMYK,
    &DEVICE_GRAY,
    &DEVICE_RGB,
    &DEVICEN_COLORANTS,
    &DEVICEN_COMPONENTS,
    &ICCBASED,
    &ICCBASED_COMPONENTS,
    &OUTPUTINTENT,
    &OUTPUTINTENT_IDENTITY,
    &OUTPUTINTENT_PROFILE_REF,
    &SEPARATION_CONSISTENCY,
};

}  // namespace corvane::colour::rows
