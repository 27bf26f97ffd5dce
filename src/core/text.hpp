#pragma once

#include <span>
#include <string>
#include <string_view>

namespace corvane::core {

// Bytes as UTF-8 text: each maximal ill-formed subsequence becomes U+FFFD.
std::string utf8_lossy(std::string_view bytes);

// The bytes are well-formed UTF-8.
bool is_valid_utf8(std::string_view bytes);

// A double-quoted literal: quotes, backslashes and control characters escaped with a
// backslash (\n, \r, \t, other controls as \u{hex}).
std::string quoted(std::string_view text);

// The texts as quoted() literals, comma-and-space separated, in brackets: ["a", "b"], [].
std::string quoted_list(std::span<const std::string> texts);

}  // namespace corvane::core
