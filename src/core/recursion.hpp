#pragma once

#include <algorithm>
#include <cstdint>

#include "core/limits.hpp"

namespace corvane::core {

// Walks that follow what a file nests by recursion (content streams run inside one
// another, colour spaces within colour spaces) stop at this depth whatever
// max_reference_depth says, so that no limit value lets a file exhaust the call stack.
inline constexpr std::uint64_t MAX_RECURSION_DEPTH = 1024;

// The depth at which such a walk ends with ReferenceDepth.
constexpr std::uint64_t recursion_depth_bound(const SafetyLimits& limits) {
  return std::min(limits.max_reference_depth, MAX_RECURSION_DEPTH);
}

}  // namespace corvane::core
