#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "syntax/lexical.hpp"

namespace corvane::syntax {

// 128 bits keep integers beyond the 64-bit range exact for the value-limit checks.
__extension__ typedef __int128 RawInteger;

struct RawNull {};
struct RawBoolean {
  bool value = false;
};
struct RawName {
  std::string bytes;
};  // "#xx" escapes decoded
struct RawString {
  std::string bytes;  // decoded bytes
  std::size_t decoded_length = 0;
  std::size_t hex_count = 0;  // hexadecimal digit characters read
  bool is_hex = false;
  bool contains_only_hex = true;
};
struct RawReference {
  std::uint64_t number = 0;
  std::uint64_t generation = 0;
};
struct RawOther {
  std::string token;
};

struct RawValue;
struct RawDictionaryEntry;
using RawArray = std::vector<RawValue>;
// Entries in file order; repeated keys are kept.
using RawDictionary = std::vector<RawDictionaryEntry>;

// One PDF value as the bytes spell it, before any reader normalisation. Nesting depth
// is only as bounded as the caller's limits, so destruction takes values apart with an
// explicit stack instead of recursing.
struct RawValue {
  using Variant = std::variant<RawNull, RawBoolean, RawInteger, double, RawName, RawString,
                               RawArray, RawDictionary, RawReference, RawOther>;
  Variant value;

  RawValue() = default;
  template <typename T>
  requires std::is_constructible_v<Variant, T&&> &&
      (!std::is_same_v<std::remove_cvref_t<T>, RawValue>)RawValue(T&& alternative)
      : value(std::forward<T>(alternative)) {}  // NOLINT
  RawValue(RawValue&&) noexcept = default;
  RawValue& operator=(RawValue&&) noexcept = default;
  RawValue(const RawValue&) = delete;
  RawValue& operator=(const RawValue&) = delete;
  ~RawValue();

  bool is_dictionary() const { return std::holds_alternative<RawDictionary>(value); }
  const RawDictionary* dictionary() const { return std::get_if<RawDictionary>(&value); }
  const RawArray* array() const { return std::get_if<RawArray>(&value); }
  const RawName* name() const { return std::get_if<RawName>(&value); }
  const RawString* string() const { return std::get_if<RawString>(&value); }
  std::optional<RawInteger> integer() const;
  // The value of the last pair whose key is `key`; none for a non-dictionary.
  const RawValue* dictionary_value(std::string_view key) const;
};

struct RawDictionaryEntry {
  std::string key;
  RawValue value;
};

// An Integer that is not negative, as a size (saturated); none for anything else.
std::optional<std::size_t> non_negative_size(const RawValue* value);

// Receives one value as the parser reads it, in the order the bytes spell it, so that a
// caller can keep what it needs of the value without the parser building it.
class RawValueSink {
 public:
  virtual ~RawValueSink() = default;
  virtual void open_array() = 0;
  virtual void open_dictionary() = 0;
  // Ends the innermost open array or dictionary, which is then a value of its own.
  virtual void close() = 0;
  // The key of the next entry of the innermost dictionary, "#xx" escapes decoded.
  virtual void key(std::string&& name) = 0;
  // A value that is neither an array nor a dictionary.
  virtual void scalar(RawValue&& value) = 0;
};

// A bounded parser over the raw bytes. Depth and node limits keep hostile nesting and
// huge arrays bounded; open arrays and dictionaries are held on an explicit stack, so
// no limit value lets the input reach the call stack. A value not properly closed
// fails the parse.
class RawParser {
 public:
  RawParser(std::string_view bytes, std::size_t position, std::size_t maximum_depth,
            std::size_t maximum_nodes)
      : bytes_(bytes),
        position_(position),
        maximum_depth_(maximum_depth),
        maximum_nodes_(maximum_nodes) {}

  std::optional<RawValue> parse_value(std::size_t depth = 0);
  // Reads one value into `sink`; false when the value does not parse, after which what
  // the sink received is incomplete.
  bool read_value(RawValueSink& sink, std::size_t depth = 0);
  std::size_t position() const { return position_; }
  std::size_t nodes() const { return nodes_; }
  // The deepest nesting a value was read at, counting from the depth given.
  std::size_t deepest() const { return deepest_; }
  // Skips whitespace and comments from the current position.
  void skip_whitespace_and_comments();

 private:
  // A value that is not an array or a dictionary, at a non-whitespace byte.
  std::optional<RawValue> parse_scalar();
  std::optional<RawValue> parse_name();
  std::optional<RawValue> parse_literal_string();
  std::optional<RawValue> parse_hex_string();
  std::optional<RawValue> parse_number();
  bool at(std::string_view text) const { return bytes_.substr(position_).starts_with(text); }

  std::string_view bytes_;
  std::size_t position_;
  std::size_t maximum_depth_;
  std::size_t maximum_nodes_;
  std::size_t nodes_ = 0;
  std::size_t deepest_ = 0;
};

}  // namespace corvane::syntax
