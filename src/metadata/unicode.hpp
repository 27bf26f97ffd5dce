#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace corvane::metadata {

inline constexpr char32_t REPLACEMENT_CHARACTER = 0xFFFD;

// The code point that starts at `pos` in UTF-8 text, advancing `pos` past it. A malformed
// sequence (overlong, surrogate, beyond U+10FFFF, truncated) yields none and advances `pos`
// by one byte, so a loop over the text always terminates.
std::optional<char32_t> next_code_point(std::string_view text, std::size_t& pos);

// Appends the UTF-8 form of a scalar value; surrogates and values beyond U+10FFFF are
// written as U+FFFD.
void append_utf8(std::string& out, char32_t code_point);

// The value of a decimal digit (general category Nd) of the Basic Multilingual Plane: its
// distance from the first code point of its run of digits, modulo 10. None for any other
// code point.
std::optional<int> bmp_decimal_digit_value(char32_t code_point);

// Unicode simple (one-to-one) case mappings.
char32_t simple_lowercase(char32_t code_point);
char32_t simple_uppercase(char32_t code_point);

}  // namespace corvane::metadata
