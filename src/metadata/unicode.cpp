/*
 * Decodes and encodes UTF-8 one code point at a time, and answers digit and case questions by
 * binary search over sorted range tables from the included table file. The decoder and the encoder
 * apply the same scalar-value rules: no surrogates and nothing above U+10FFFF. Both lookups find
 * the last table entry whose first is not above the code point, then check that the code point
 * lies inside it.
 */
#include "metadata/unicode.hpp"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <span>

namespace corvane::metadata {
namespace {

// An inclusive run of consecutive decimal digit code points, from first to last.
struct DigitRun {
  char32_t first;
  char32_t last;
};

// Every stride-th code point from `first` to `last` maps to itself plus `delta`.
struct CaseRange {
  char32_t first;
  char32_t last;
  std::uint8_t stride;
  std::int32_t delta;
};

#include "metadata/unicode_tables.inc"

// Requires ranges sorted by first and not overlapping. Example: with a range {0x100, 0x12F, 2, 1},
// 0x102 maps to 0x103, while 0x103 is off the stride and comes back unchanged.
char32_t apply_case_ranges(std::span<const CaseRange> ranges, char32_t code_point) {
  const auto after =
      std::upper_bound(ranges.begin(), ranges.end(), code_point,
                       [](char32_t cp, const CaseRange& range) { return cp < range.first; });
  if (after == ranges.begin()) return code_point;
  const CaseRange& range = *std::prev(after);
  if (code_point > range.last || (code_point - range.first) % range.stride != 0) return code_point;
  // Widened to 64 bits so a negative delta subtracts without unsigned wrap-around.
  return static_cast<char32_t>(static_cast<std::int64_t>(code_point) + range.delta);
}

bool is_continuation(std::uint8_t byte) { return (byte & 0xC0) == 0x80; }

}  // namespace

// Example: the bytes C3 A9 take the two-byte branch, giving value 0x03 and then (0x03 << 6) | 0x29
// = 0xE9. That is at least 0x80, so pos advances by 2.
std::optional<char32_t> next_code_point(std::string_view text, std::size_t& pos) {
  const auto byte = [&](std::size_t at) { return static_cast<std::uint8_t>(text[at]); };
  const std::uint8_t lead = byte(pos);
  std::size_t length = 0;
  char32_t value = 0;
  char32_t minimum = 0;
  if (lead < 0x80) {
    ++pos;
    return lead;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    // Lead bytes 0xC0 and 0xC1 fall to the else branch because they could only start overlong
    // forms of ASCII.
    length = 2;
    value = lead & 0x1Fu;
    minimum = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    value = lead & 0x0Fu;
    minimum = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    value = lead & 0x07u;
    minimum = 0x10000;
  } else {
    ++pos;
    return std::nullopt;
  }
  if (text.size() - pos < length) {
    ++pos;
    return std::nullopt;
  }
  for (std::size_t i = 1; i < length; ++i) {
    if (!is_continuation(byte(pos + i))) {
      ++pos;
      return std::nullopt;
    }
    value = (value << 6) | (byte(pos + i) & 0x3Fu);
  }
  // The minimum rejects overlong forms such as E0 80 80, which would decode to 0 using three
  // bytes.
  if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
    ++pos;
    return std::nullopt;
  }
  pos += length;
  return value;
}

void append_utf8(std::string& out, char32_t code_point) {
  if (code_point > 0x10FFFF || (code_point >= 0xD800 && code_point <= 0xDFFF)) {
    code_point = REPLACEMENT_CHARACTER;
  }
  const auto put = [&](char32_t bits) { out.push_back(static_cast<char>(bits)); };
  if (code_point < 0x80) {
    put(code_point);
  } else if (code_point < 0x800) {
    put(0xC0 | (code_point >> 6));
    put(0x80 | (code_point & 0x3F));
  } else if (code_point < 0x10000) {
    put(0xE0 | (code_point >> 12));
    put(0x80 | ((code_point >> 6) & 0x3F));
    put(0x80 | (code_point & 0x3F));
  } else {
    put(0xF0 | (code_point >> 18));
    put(0x80 | ((code_point >> 12) & 0x3F));
    put(0x80 | ((code_point >> 6) & 0x3F));
    put(0x80 | (code_point & 0x3F));
  }
}

std::optional<int> bmp_decimal_digit_value(char32_t code_point) {
  const std::span<const DigitRun> runs = DECIMAL_DIGIT_RUNS;
  const auto after =
      std::upper_bound(runs.begin(), runs.end(), code_point,
                       [](char32_t cp, const DigitRun& run) { return cp < run.first; });
  if (after == runs.begin()) return std::nullopt;
  const DigitRun& run = *std::prev(after);
  if (code_point > run.last) return std::nullopt;
  // Modulo 10 keeps a run longer than ten digits cycling through 0 to 9. For a run starting at
  // U+0660, U+0665 gives 5.
  return static_cast<int>((code_point - run.first) % 10);
}

char32_t simple_lowercase(char32_t code_point) {
  return apply_case_ranges(SIMPLE_LOWERCASE, code_point);
}

char32_t simple_uppercase(char32_t code_point) {
  return apply_case_ranges(SIMPLE_UPPERCASE, code_point);
}

}  // namespace corvane::metadata
