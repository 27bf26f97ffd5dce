#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "pdf/characters.hpp"
#include "pdf/object.hpp"

namespace corvane::pdf {

// Arrays and dictionaries nest at most this deep; real files stay far below it, and
// the bound keeps the recursive parser's stack small on hostile input.
inline constexpr std::size_t MAX_NESTING_DEPTH = 256;

// An array or dictionary that reaches this many values is sized for the rest at once.
inline constexpr std::size_t COUNT_AHEAD_FROM = 65536;

enum class TokenKind : std::uint8_t {
  End,
  Integer,
  Real,
  Name,
  String,
  ArrayOpen,
  ArrayClose,
  DictionaryOpen,
  DictionaryClose,
  BraceOpen,
  BraceClose,
  Keyword
};

struct Token {
  TokenKind kind = TokenKind::End;
  std::size_t start = 0;     // offset of the token's first byte
  std::size_t end = 0;       // offset just past the token
  std::int64_t integer = 0;  // Integer
  float real = 0;            // Real
  std::string bytes;         // Name and String contents, decoded
  bool hex = false;          // String written as "<...>"
  std::string_view keyword;  // Keyword text, a view into the input
};

// A run of regular bytes read as a number: an optional sign, digits with at most one
// decimal point, and at least one digit. Sets `token`'s kind and value; false (and
// `token` untouched) for anything else, which is a keyword.
bool read_number(std::string_view text, Token& token);

// The bodies of names and strings, decoded onto the end of `out`. The string readers
// start at the opening delimiter, return the offset past the closing one, and throw
// Error (Malformed) when the data ends first; the hexadecimal one refuses a
// non-hexadecimal byte when `strict`, else skips it.
void decode_name(std::string_view body, std::string& out);
std::size_t read_literal_string(std::string_view bytes, std::size_t open, std::string& out);
std::size_t read_hex_string(std::string_view bytes, std::size_t open, bool strict,
                            std::string& out);

// Tokenizer over one byte range. Malformed tokens throw Error (Malformed) carrying the
// offset; strict mode refuses non-hexadecimal bytes inside hexadecimal strings, lenient
// mode skips them.
class Lexer {
 public:
  Lexer(std::string_view bytes, std::size_t position, bool strict)
      : bytes_(bytes), position_(position), strict_(strict) {}

  Token next();
  // Skips whitespace and comments.
  void skip_whitespace();
  std::size_t position() const { return position_; }
  void set_position(std::size_t position) { position_ = position; }
  std::string_view bytes() const { return bytes_; }

 private:
  void read_name(Token& token);
  void read_regular(Token& token);

  std::string_view bytes_;
  std::size_t position_;
  bool strict_;
};

// Parses direct objects from tokens, with "n g R" references when enabled (content
// streams have none). Nesting is bounded by MAX_NESTING_DEPTH.
class ObjectParser {
 public:
  ObjectParser(std::string_view bytes, std::size_t position, bool strict, bool references = true)
      : lexer_(bytes, position, strict), references_(references), taken_end_(position) {}

  PdfObject parse_object();
  // Continues with a token already taken from this parser.
  PdfObject parse_object(Token first);
  Token take();
  const Token& peek();
  // Offset just after the last token taken; lookahead does not move it.
  std::size_t position() const;
  // Drops lookahead and continues reading at `position`.
  void set_position(std::size_t position);

 private:
  PdfObject parse_value(Token first, std::size_t depth);
  PdfObject parse_array(std::size_t start, std::size_t depth);
  PdfObject parse_dictionary(std::size_t start, std::size_t depth);
  const Token& peek_at(std::size_t index);
  // The values left in the array or dictionary being read, counted by lexing ahead to its
  // end (keys and values alike in a dictionary). A huge container is then sized once
  // instead of being grown by doubling, which holds the old and the new storage at once.
  // Only an estimate: a malformed rest is counted up to its fault. Bytes an enclosing
  // container already counted are not counted again, so no byte is lexed ahead twice.
  std::size_t count_ahead();

  Lexer lexer_;
  bool references_;
  // Lookahead for "n g R": up to two tokens read but not taken.
  std::array<Token, 2> lookahead_{};
  std::size_t lookahead_count_ = 0;
  std::size_t taken_end_;
  std::size_t counted_until_ = 0;
  // The values and entries of the arrays and dictionaries being read, the innermost's
  // last; each container is made from its own when it closes. Kept from one container
  // and one object to the next, they stop growing after the first few; a container past
  // COUNT_AHEAD_FROM values moves to storage of its own.
  std::vector<PdfObject> items_;
  std::vector<DictionaryEntry> entries_;
};

}  // namespace corvane::pdf
