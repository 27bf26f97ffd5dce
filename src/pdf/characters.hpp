#pragma once

#include <array>

namespace corvane::pdf {

// The character classes of PDF syntax, shared by the reader and the raw scanner.

namespace detail {
enum CharacterClass : unsigned char { REGULAR = 0, WHITESPACE = 1, DELIMITER = 2 };
// One lookup per byte: the readers ask for every byte of content and object syntax.
constexpr auto CHARACTER_CLASSES = [] {
  std::array<unsigned char, 256> classes{};
  for (const char c : {'\0', '\t', '\n', '\f', '\r', ' '})
    classes[static_cast<unsigned char>(c)] = WHITESPACE;
  for (const char c : {'(', ')', '<', '>', '[', ']', '{', '}', '/', '%'})
    classes[static_cast<unsigned char>(c)] = DELIMITER;
  return classes;
}();
constexpr unsigned char character_class(char c) {
  return CHARACTER_CLASSES[static_cast<unsigned char>(c)];
}
}  // namespace detail

// NUL, TAB, LF, FF, CR and SPACE.
constexpr bool is_whitespace(char c) { return detail::character_class(c) == detail::WHITESPACE; }

// One of ( ) < > [ ] { } / %.
constexpr bool is_delimiter(char c) { return detail::character_class(c) == detail::DELIMITER; }

// Neither whitespace nor a delimiter: part of a name, number or keyword.
constexpr bool is_regular(char c) { return detail::character_class(c) == detail::REGULAR; }

constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }

constexpr bool is_end_of_line(char c) { return c == '\r' || c == '\n'; }

// The value of a hexadecimal digit, or -1.
constexpr int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace corvane::pdf
