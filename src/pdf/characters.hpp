#pragma once

namespace corvane::pdf {

// The character classes of PDF syntax, shared by the reader and the raw scanner.

// NUL, TAB, LF, FF, CR and SPACE.
constexpr bool is_whitespace(char c) {
  return c == '\0' || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}

// One of ( ) < > [ ] { } / %.
constexpr bool is_delimiter(char c) {
  switch (c) {
    case '(': case ')': case '<': case '>': case '[': case ']':
    case '{': case '}': case '/': case '%':
      return true;
    default:
      return false;
  }
}

// Neither whitespace nor a delimiter: part of a name, number or keyword.
constexpr bool is_regular(char c) { return !is_whitespace(c) && !is_delimiter(c); }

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
