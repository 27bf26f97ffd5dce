#pragma once

#include "syntax/header.hpp"

namespace corvane::syntax {

// What the syntax pass found on the raw bytes.
struct SyntaxSummary {
  HeaderSummary header;
};

}  // namespace corvane::syntax
