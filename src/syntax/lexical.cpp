/*
 * Byte-level helpers for the raw syntax scan. They cover end-of-line markers, skipping whitespace
 * and comments, splitting lines into tokens, keyword tests at token boundaries, the digits of the
 * final startxref, and the "N G obj" object header in three forms: loose on one line, strict, and
 * spread over several lines. Every function takes a string_view and a position and returns a new
 * position or a parsed part, so callers chain them along the same bytes.
 */
#include "syntax/lexical.hpp"

#include <algorithm>
#include <limits>

#include "syntax/raw_value.hpp"

namespace corvane::syntax {
namespace {

constexpr std::string_view ENDSTREAM = "endstream";

// Whitespace that keeps a line going, and comments up to (not over) the line's end.
std::size_t skip_in_line_separators(std::string_view bytes, std::size_t position) {
  while (position < bytes.size()) {
    const char c = bytes[position];
    // CR and LF are not skipped here, which keeps an object header on one line; a comment stops
    // just before its end of line.
    if (c == ' ' || c == '\t' || c == '\0' || c == '\f') {
      ++position;
    } else if (c == '%') {
      while (position < bytes.size() && !is_end_of_line(bytes[position])) ++position;
    } else {
      break;
    }
  }
  return position;
}

// Reads a run of digits as an unsigned number no greater than `maximum`.
std::optional<std::uint64_t> read_bounded_number(std::string_view bytes, std::size_t& position,
                                                 std::uint64_t maximum) {
  const std::size_t start = position;
  std::uint64_t value = 0;
  bool overflow = false;
  while (position < bytes.size() && is_digit(bytes[position])) {
    const auto digit = static_cast<std::uint64_t>(bytes[position] - '0');
    // value * 10 + digit stays within maximum exactly when value <= (maximum - digit) / 10. With
    // maximum 65535 and value 6553, digit 5 passes and gives 65535, while digit 6 overflows.
    // Digits are still consumed after an overflow, so the position ends past the whole run.
    if (value > (maximum - digit) / 10) overflow = true;
    if (!overflow) value = value * 10 + digit;
    ++position;
  }
  // No digits, or a number above maximum, yields nothing.
  if (position == start || overflow) return std::nullopt;
  return value;
}

std::size_t skip_digits(std::string_view bytes, std::size_t position) {
  while (position < bytes.size() && is_digit(bytes[position])) ++position;
  return position;
}

}  // namespace

std::size_t eol_length_at(std::string_view bytes, std::size_t position) {
  if (position >= bytes.size()) return 0;
  if (bytes[position] == '\r') {
    return position + 1 < bytes.size() && bytes[position + 1] == '\n' ? 2 : 1;
  }
  return bytes[position] == '\n' ? 1 : 0;
}

std::size_t skip_whitespace(std::string_view bytes, std::size_t position) {
  while (position < bytes.size() && is_whitespace(bytes[position])) ++position;
  return position;
}

std::size_t skip_whitespace_and_comments(std::string_view bytes, std::size_t position,
                                         std::size_t limit) {
  // Clamping lets the default npos limit mean the whole input.
  if (limit > bytes.size()) limit = bytes.size();
  while (position < limit) {
    const char c = bytes[position];
    if (is_whitespace(c)) {
      ++position;
    } else if (c == '%') {
      while (position < limit && !is_end_of_line(bytes[position])) ++position;
    } else {
      break;
    }
  }
  return position;
}

Line read_line(std::string_view bytes, std::size_t position) {
  // A position past the end gives an empty line whose next is the input size.
  position = std::min(position, bytes.size());
  std::size_t end = position;
  while (end < bytes.size() && !is_end_of_line(bytes[end])) ++end;
  const std::size_t eol = eol_length_at(bytes, end);
  // A last line without an end of line has next equal to the input size and has_eol false.
  return Line{bytes.substr(position, end - position), end + eol, eol > 0};
}

std::string_view line_token(std::string_view line, std::size_t index) {
  std::size_t position = 0;
  for (std::size_t current = 0;; ++current) {
    position = skip_whitespace(line, position);
    if (position >= line.size()) return {};
    std::size_t end = position;
    while (end < line.size() && !is_whitespace(line[end])) ++end;
    if (current == index) return line.substr(position, end - position);
    position = end;
  }
}

bool bounded_keyword_at(std::string_view bytes, std::size_t position, std::string_view keyword) {
  // A position equal to the size is allowed, but no non-empty keyword can start there.
  if (position > bytes.size() || !bytes.substr(position).starts_with(keyword)) return false;
  // The preceding byte must end a token, so "xendobj" does not match "endobj".
  if (position > 0 && !is_token_end(bytes[position - 1])) return false;
  const std::size_t after = position + keyword.size();
  return after == bytes.size() || is_token_end(bytes[after]);
}

bool endstream_stands_at(std::string_view bytes, std::size_t position) {
  if (position > bytes.size() || !bytes.substr(position).starts_with(ENDSTREAM)) return false;
  const std::size_t after = position + ENDSTREAM.size();
  return after == bytes.size() || is_token_end(bytes[after]);
}

std::optional<std::size_t> find_bounded_keyword(std::string_view bytes, std::size_t end,
                                                std::size_t start) {
  // Cutting the view at end means a keyword running past end is not found, while one ending
  // exactly at end counts as bounded. Searching again from found + 1 tries each later occurrence.
  const std::string_view window = bytes.substr(0, end);
  for (std::size_t found = window.find(ENDSTREAM, start); found != std::string_view::npos;
       found = window.find(ENDSTREAM, found + 1)) {
    if (bounded_keyword_at(window, found, ENDSTREAM)) return found;
  }
  return std::nullopt;
}

std::optional<StartXref> final_startxref_parts(std::string_view bytes) {
  // Only a startxref that lies before the last "%%EOF" is taken.
  const std::size_t eof = bytes.rfind("%%EOF");
  if (eof == std::string_view::npos) return std::nullopt;
  const std::size_t keyword = bytes.substr(0, eof).rfind("startxref");
  if (keyword == std::string_view::npos) return std::nullopt;
  StartXref parts;
  // 9 is the length of "startxref".
  parts.digits_start = skip_whitespace(bytes, keyword + 9);
  parts.digits_end = skip_digits(bytes, parts.digits_start);
  if (parts.digits_end == parts.digits_start) return std::nullopt;
  constexpr auto max = std::numeric_limits<std::uint64_t>::max();
  for (std::size_t i = parts.digits_start; i < parts.digits_end; ++i) {
    const auto digit = static_cast<std::uint64_t>(bytes[i] - '0');
    // A number too large for 64 bits saturates; for example, twenty nines give the largest value.
    parts.value = parts.value > (max - digit) / 10 ? max : parts.value * 10 + digit;
  }
  return parts;
}

std::optional<ObjectHeader> indirect_object_header(std::string_view bytes, std::size_t position) {
  std::size_t cursor = position;
  // The object number must fit 32 bits and the generation 16 bits; a larger number rejects the
  // header.
  const auto number = read_bounded_number(bytes, cursor, std::numeric_limits<std::uint32_t>::max());
  if (!number) return std::nullopt;
  std::size_t separated = skip_in_line_separators(bytes, cursor);
  // At least one separator must divide each part from the next.
  if (separated == cursor) return std::nullopt;
  cursor = separated;
  const auto generation =
      read_bounded_number(bytes, cursor, std::numeric_limits<std::uint16_t>::max());
  if (!generation) return std::nullopt;
  separated = skip_in_line_separators(bytes, cursor);
  if (separated == cursor || !bytes.substr(separated).starts_with("obj")) return std::nullopt;
  cursor = skip_in_line_separators(bytes, separated + 3);
  const std::size_t eol = eol_length_at(bytes, cursor);
  // The header line must end here; any other byte after "obj" and its separators rejects it.
  if (eol == 0) return std::nullopt;
  return ObjectHeader{static_cast<std::uint32_t>(*number), static_cast<std::uint16_t>(*generation),
                      cursor + eol};
}

bool has_canonical_object_header(std::string_view bytes, std::size_t position) {
  // The object number must start the input or follow CR or LF.
  if (position > 0 && !is_end_of_line(bytes[position - 1])) return false;
  std::size_t cursor = skip_digits(bytes, position);
  // The generation is read right after one whitespace byte, so a second space finds no digits and
  // fails.
  if (cursor == position || cursor >= bytes.size() || !is_whitespace(bytes[cursor])) {
    return false;
  }
  const std::size_t generation = cursor + 1;
  cursor = skip_digits(bytes, generation);
  if (cursor == generation || cursor >= bytes.size() || !is_whitespace(bytes[cursor])) {
    return false;
  }
  ++cursor;
  // "obj" must be followed by CR or LF, so input ending right after "obj" fails.
  return bytes.substr(cursor).starts_with("obj") && cursor + 3 < bytes.size() &&
         is_end_of_line(bytes[cursor + 3]);
}

std::optional<std::size_t> object_keyword_end(std::string_view bytes, std::size_t position) {
  std::size_t cursor = skip_digits(bytes, position);
  if (cursor == position) return std::nullopt;
  // Unlike indirect_object_header, this skips line ends too and puts no bound on the numbers'
  // size. It also needs nothing after "obj": for "1 0 obj<<" it returns the position of "<<".
  std::size_t separated = skip_whitespace_and_comments(bytes, cursor);
  if (separated == cursor) return std::nullopt;
  cursor = skip_digits(bytes, separated);
  if (cursor == separated) return std::nullopt;
  separated = skip_whitespace_and_comments(bytes, cursor);
  if (separated == cursor || !bytes.substr(separated).starts_with("obj")) return std::nullopt;
  return separated + 3;
}

}  // namespace corvane::syntax
