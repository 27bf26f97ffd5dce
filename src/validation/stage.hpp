#pragma once

#include <cstdint>

namespace corvane::validation {

// The points of the inspection sequence, in the order the inspectors run: after each,
// the facts of its inspector are complete. Rule blocks name the stage they need, so the
// lazy query can evaluate every block whose facts are known as soon as they are.
enum class InspectionStage : std::uint8_t {
  Document,  // nothing inspected yet: the document, its header and its metadata
  DocumentFeatures,
  Content,
  IccBased,
  XObjects,
  Graphics,
  Actions,
  Forms,
  Annotations,
  StreamSafety,
  UnicodeNames,
  Complete,
};

}  // namespace corvane::validation
