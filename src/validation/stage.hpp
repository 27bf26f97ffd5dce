#pragma once

#include <cstdint>

namespace corvane::validation {

// The points of the inspection sequence after which the lazy query evaluates the
// catalogue over what is known so far.
enum class InspectionStage : std::uint8_t {
  DocumentFeatures = 0,
  Content = 1,
  IccBased = 2,
  XObjects = 3,
  Graphics = 4,
  Annotations = 5,
  Actions = 6,
  Forms = 7,
  DocumentFeaturesComplete = 8,
  StreamSafety = 9,
  UnicodeNames = 10,
  Complete = 11,
};

}  // namespace corvane::validation
