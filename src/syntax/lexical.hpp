#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "pdf/characters.hpp"

namespace corvane::syntax {

using pdf::hex_value;
using pdf::is_digit;
using pdf::is_end_of_line;
using pdf::is_whitespace;

// Whitespace or a delimiter: where a token ends.
constexpr bool is_token_end(char c) { return !pdf::is_regular(c); }

// Size of the end-of-line marker at `position`: 2 for CR LF, 1 for a lone CR or LF,
// 0 when no marker starts there.
std::size_t eol_length_at(std::string_view bytes, std::size_t position);

// The position after whitespace (not comments) from `position`.
std::size_t skip_whitespace(std::string_view bytes, std::size_t position);

// The position after whitespace and comments ("%" to the end of the line) from
// `position`, never going past `limit`.
std::size_t skip_whitespace_and_comments(std::string_view bytes, std::size_t position,
                                         std::size_t limit = std::string_view::npos);

// One line of the input.
struct Line {
  std::string_view text;  // without its end of line
  std::size_t next = 0;   // start of the following line
  bool has_eol = false;
};
Line read_line(std::string_view bytes, std::size_t position);

// The `index`-th token of a line split at whitespace; empty when the line has fewer.
std::string_view line_token(std::string_view line, std::size_t index);

// True when `keyword` starts at `position` with a delimiter (or the input edge) on
// both sides.
bool bounded_keyword_at(std::string_view bytes, std::size_t position, std::string_view keyword);

// True when "endstream" starts at `position` with a delimiter (or the input edge) after
// it, whatever precedes it: stream data may run straight into the keyword.
bool endstream_stands_at(std::string_view bytes, std::size_t position);

// The first bounded "endstream" at or after `start` that lies wholly before `end`; the
// byte at `end` is not looked at, so `end` acts as a delimiter.
std::optional<std::size_t> find_bounded_keyword(std::string_view bytes, std::size_t end,
                                                std::size_t start);

// The digits after the last "startxref" before the last "%%EOF".
struct StartXref {
  std::size_t digits_start = 0;
  std::size_t digits_end = 0;
  std::uint64_t value = 0;  // saturates at the largest value
};
std::optional<StartXref> final_startxref_parts(std::string_view bytes);

// A line holding exactly "N G obj": the numbers, the keyword, and whitespace or
// comments between and after them, ended by an end of line.
struct ObjectHeader {
  std::uint32_t number = 0;
  std::uint16_t generation = 0;
  std::size_t next_line = 0;
};
std::optional<ObjectHeader> indirect_object_header(std::string_view bytes, std::size_t position);

// The strict header form: the number starts a line, one whitespace byte before the
// generation and one before "obj", and "obj" directly followed by CR or LF.
bool has_canonical_object_header(std::string_view bytes, std::size_t position);

// The position right after "obj" of "N G obj" at `position`, with whitespace or
// comments between the parts, on one line or several; none when the bytes there do
// not read so.
std::optional<std::size_t> object_keyword_end(std::string_view bytes, std::size_t position);

}  // namespace corvane::syntax
