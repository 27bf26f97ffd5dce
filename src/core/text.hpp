#pragma once

#include <string>
#include <string_view>

namespace corvane::core {

// Bytes as UTF-8 text: each maximal ill-formed subsequence becomes U+FFFD.
std::string utf8_lossy(std::string_view bytes);

// A double-quoted literal: quotes, backslashes and control characters escaped with a
// backslash (\n, \r, \t, other controls as \u{hex}).
std::string quoted(std::string_view text);

}  // namespace corvane::core
