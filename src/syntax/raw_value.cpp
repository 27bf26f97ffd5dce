/*
 * Turns raw bytes into RawValue trees, or streams them into any RawValueSink, with no reader
 * normalisation. read_value drives the parse with its own stack of open containers and checks the
 * depth and node limits before each value or key. It hands each event to the sink in byte order.
 * parse_value plugs in a RawTreeBuilder, which keeps its own stack of half-built containers and
 * yields the finished tree. Scalars are read by parse_scalar and its helpers, which all advance
 * the shared position, and the RawValue destructor takes deep trees apart without recursing.
 */
#include "syntax/raw_value.hpp"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "pdf/error.hpp"
#include "pdf/parser.hpp"

namespace corvane::syntax {
namespace {

__extension__ typedef unsigned __int128 RawUnsigned;
// The largest positive 128-bit integer: all bits set, then shifted right once to clear the sign
// bit. parse_number saturates integers to it.
constexpr RawInteger RAW_INTEGER_MAX = static_cast<RawInteger>(~static_cast<RawUnsigned>(0) >> 1);

}  // namespace

// Only the integer alternative answers, so a real such as 3.0 gives none.
std::optional<RawInteger> RawValue::integer() const {
  if (const auto* v = std::get_if<RawInteger>(&value)) return *v;
  return std::nullopt;
}

// Scans every entry rather than stopping at the first match, so with repeated keys the later pair
// wins: in << /A 1 /A 2 >> the key A gives 2.
const RawValue* RawValue::dictionary_value(std::string_view key) const {
  const auto* entries = dictionary();
  if (entries == nullptr) return nullptr;
  const RawValue* found = nullptr;
  for (const auto& [entry_key, entry_value] : *entries) {
    if (entry_key == key) found = &entry_value;
  }
  return found;
}

// Gives none for a null pointer, a non-integer or a negative integer. An integer beyond size_t
// saturates, so 2^70 gives the largest size_t where size_t is 64 bits.
std::optional<std::size_t> non_negative_size(const RawValue* value) {
  const auto integer = value == nullptr ? std::nullopt : value->integer();
  if (!integer || *integer < 0) return std::nullopt;
  constexpr auto max = std::numeric_limits<std::size_t>::max();
  return *integer > static_cast<RawInteger>(max) ? max : static_cast<std::size_t>(*integer);
}

void RawParser::skip_whitespace_and_comments() {
  position_ = syntax::skip_whitespace_and_comments(bytes_, position_);
}

namespace {

// Moves the arrays and dictionaries directly inside `value` onto `pending`.
void take_containers(RawValue& value, std::vector<RawValue>& pending) {
  // Scalars stay in place: they hold no RawValue, so destroying them never recurses.
  const auto take = [&](RawValue& child) {
    if (child.array() != nullptr || child.dictionary() != nullptr) {
      pending.push_back(std::move(child));
    }
  };
  if (auto* items = std::get_if<RawArray>(&value.value)) {
    for (RawValue& item : *items) take(item);
  } else if (auto* entries = std::get_if<RawDictionary>(&value.value)) {
    for (RawDictionaryEntry& entry : *entries) take(entry.value);
  }
}

}  // namespace

// Containers moved onto `pending` wait on the heap, not the call stack. Each popped container has
// its own containers moved out before it dies, and the moved-from children it keeps are empty
// vectors, so no destructor call ever meets a deep subtree.
RawValue::~RawValue() {
  // A scalar holds no nested value and needs no work here.
  if (array() == nullptr && dictionary() == nullptr) return;
  std::vector<RawValue> pending;
  take_containers(*this, pending);
  while (!pending.empty()) {
    RawValue last = std::move(pending.back());
    pending.pop_back();
    take_containers(last, pending);
  }  // each value dies with no container left inside it
}

namespace {

// Builds the value the parser reads; containers wait on a stack until they close.
class RawTreeBuilder final : public RawValueSink {
 public:
  // Each open container waits on `open_` until close(), and values that arrive meanwhile are added
  // to the innermost one.
  void open_array() override { open_.push_back(Open{RawValue{RawArray{}}, std::nullopt}); }
  void open_dictionary() override {
    open_.push_back(Open{RawValue{RawDictionary{}}, std::nullopt});
  }
  // The finished container becomes a value of its parent, or the result when no parent is open.
  void close() override {
    RawValue closed = std::move(open_.back().container);
    open_.pop_back();
    add(std::move(closed));
  }
  // The key is held until the next value arrives, and add() pairs the two.
  void key(std::string&& name) override { open_.back().key = std::move(name); }
  void scalar(RawValue&& value) override { add(std::move(value)); }

  // Valid only once a whole value has been read; parse_value calls it only after read_value
  // succeeds.
  RawValue take() && { return std::move(*value_); }

 private:
  // One open array or dictionary; a dictionary holds its key until the value follows.
  struct Open {
    RawValue container;
    std::optional<std::string> key;
  };

  // A value with no open container is the whole result. In a dictionary the value pairs with the
  // key stored by key(); read_value always sends a key before each dictionary value, so
  // `parent.key` is set here.
  void add(RawValue&& value) {
    if (open_.empty()) {
      value_ = std::move(value);
      return;
    }
    Open& parent = open_.back();
    if (auto* items = std::get_if<RawArray>(&parent.container.value)) {
      items->push_back(std::move(value));
      return;
    }
    std::get<RawDictionary>(parent.container.value)
        .push_back(RawDictionaryEntry{std::move(*parent.key), std::move(value)});
    parent.key.reset();
  }

  std::vector<Open> open_;
  std::optional<RawValue> value_;
};

}  // namespace

// `depth` is the nesting the value starts at, and it counts toward the parser's maximum depth. On
// failure the partly built tree is dropped along with the builder.
std::optional<RawValue> RawParser::parse_value(std::size_t depth) {
  RawTreeBuilder builder;
  if (!read_value(builder, depth)) return std::nullopt;
  return std::move(builder).take();
}

bool RawParser::read_value(RawValueSink& sink, std::size_t depth) {
  // The open arrays and dictionaries, innermost last; a dictionary notes whether its
  // next value is a key or the value of the key just read.
  struct Open {
    bool is_array = false;
    bool has_key = false;
  };
  std::vector<Open> open;
  // Each turn first tries to close the innermost container, then reads one value, one key or one
  // opening bracket.
  while (true) {
    if (!open.empty()) {
      skip_whitespace_and_comments();
      if (position_ >= bytes_.size()) return false;
      const Open top = open.back();
      // A dictionary closes only when no key is waiting for its value, so >> right after a key
      // never ends the dictionary there.
      if ((top.is_array && bytes_[position_] == ']') ||
          (!top.is_array && !top.has_key && at(">>"))) {
        position_ += top.is_array ? 1 : 2;
        open.pop_back();
        sink.close();
        if (open.empty()) return true;
        // The closed container was the parent's item or the value of its pending key, so the
        // parent now expects a key again.
        open.back().has_key = false;
        continue;
      }
    }
    // This check runs before each value and key. With maximum depth 1, [[1]] passes the outer
    // bracket at depth 0 and the inner one at depth 1, then fails at the 1 at depth 2. Nodes count
    // every value and key this parser reads, across calls, while closings count none.
    const std::size_t current_depth = depth + open.size();
    if (current_depth > maximum_depth_ || nodes_ >= maximum_nodes_) return false;
    // Recorded before the value is read, so a value that later fails still raises `deepest_`.
    deepest_ = std::max(deepest_, current_depth);
    skip_whitespace_and_comments();
    ++nodes_;
    if (position_ >= bytes_.size()) return false;
    // Where a dictionary expects a key, only a name will do.
    const bool key_expected = !open.empty() && !open.back().is_array && !open.back().has_key;
    if (at("<<") || bytes_[position_] == '[') {
      if (key_expected) return false;
      const bool is_array = bytes_[position_] == '[';
      position_ += is_array ? 1 : 2;
      open.push_back(Open{is_array, false});
      if (is_array) {
        sink.open_array();
      } else {
        sink.open_dictionary();
      }
      continue;
    }
    // A bare '<' reaches parse_scalar only as a hex string, since << was handled above.
    std::optional<RawValue> value = parse_scalar();
    if (!value) return false;
    if (key_expected) {
      RawName* name = std::get_if<RawName>(&value->value);
      if (name == nullptr) return false;
      sink.key(std::move(name->bytes));
      open.back().has_key = true;
      continue;
    }
    sink.scalar(std::move(*value));
    if (open.empty()) return true;
    open.back().has_key = false;
  }
}

// Picks the reader by the first byte. A sign or a point starts a number even when no digit
// follows, and parse_number then turns it into RawOther.
std::optional<RawValue> RawParser::parse_scalar() {
  const char c = bytes_[position_];
  if (c == '/') return parse_name();
  if (c == '(') return parse_literal_string();
  if (c == '<') return parse_hex_string();
  if (c == '+' || c == '-' || c == '.' || is_digit(c)) return parse_number();

  // A keyword or any other token, up to the next delimiter; a lone delimiter that
  // starts no value is one token of its own.
  std::size_t end = position_;
  while (end < bytes_.size() && !is_token_end(bytes_[end])) ++end;
  // Always consumes at least one byte, so a stray delimiter cannot stall the loop.
  if (end == position_) ++end;
  const std::string_view token = bytes_.substr(position_, end - position_);
  position_ = end;
  if (token == "true") return RawValue{RawBoolean{true}};
  if (token == "false") return RawValue{RawBoolean{false}};
  if (token == "null") return RawValue{RawNull{}};
  return RawValue{RawOther{std::string(token)}};
}

// Escaped and unescaped runs alternate, so /A#42C reads as ABC. A '#' not followed by two hex
// digits is kept as it stands: /A#4G gives A#4G.
std::optional<RawValue> RawParser::parse_name() {
  ++position_;  // '/'
  RawName name;
  while (position_ < bytes_.size() && !is_token_end(bytes_[position_])) {
    // A run without escapes is taken whole.
    std::size_t run_end = position_;
    while (run_end < bytes_.size() && !is_token_end(bytes_[run_end]) && bytes_[run_end] != '#') {
      ++run_end;
    }
    name.bytes.append(bytes_.substr(position_, run_end - position_));
    position_ = run_end;
    if (position_ == bytes_.size() || bytes_[position_] != '#') break;
    if (position_ + 2 < bytes_.size()) {
      const int high = hex_value(bytes_[position_ + 1]);
      const int low = hex_value(bytes_[position_ + 2]);
      if (high >= 0 && low >= 0) {
        name.bytes.push_back(static_cast<char>(high * 16 + low));
        position_ += 3;
        continue;
      }
    }
    name.bytes.push_back('#');
    ++position_;
  }
  return RawValue{std::move(name)};
}

// pdf::read_literal_string handles escapes and nesting and returns the position after the string.
// On its error the position moves to the end, so nothing more is read from these bytes.
std::optional<RawValue> RawParser::parse_literal_string() {
  RawString string;
  try {
    position_ = pdf::read_literal_string(bytes_, position_, string.bytes);
  } catch (const pdf::Error&) {
    position_ = bytes_.size();
    return std::nullopt;  // unterminated
  }
  string.decoded_length = string.bytes.size();
  return RawValue{std::move(string)};
}

// Whitespace is skipped, and every other byte counts in hex_count; a byte that is not a hex digit
// reads as 0 and clears contains_only_hex. An odd digit count pads the last digit with a low zero,
// so <ABC> gives the bytes AB and C0. Without a '>' the parse fails at the end of the bytes.
std::optional<RawValue> RawParser::parse_hex_string() {
  ++position_;  // '<'
  RawString string;
  string.is_hex = true;
  int pending = -1;
  while (position_ < bytes_.size()) {
    const char c = bytes_[position_++];
    if (c == '>') {
      if (pending >= 0) string.bytes.push_back(static_cast<char>(pending << 4));
      string.decoded_length = string.bytes.size();
      return RawValue{std::move(string)};
    }
    if (is_whitespace(c)) continue;
    ++string.hex_count;
    int digit = hex_value(c);
    if (digit < 0) {
      digit = 0;
      string.contains_only_hex = false;
    }
    if (pending < 0) {
      pending = digit;
    } else {
      string.bytes.push_back(static_cast<char>(pending * 16 + digit));
      pending = -1;
    }
  }
  return std::nullopt;
}

// Takes an optional sign, then digits with at most one point. For 1.2.3 the reading stops before
// the second point and leaves .3 as the next token. A sign or point with no digit becomes
// RawOther.
std::optional<RawValue> RawParser::parse_number() {
  const std::size_t start = position_;
  if (bytes_[position_] == '+' || bytes_[position_] == '-') ++position_;
  bool seen_point = false;
  bool seen_digit = false;
  while (position_ < bytes_.size()) {
    const char c = bytes_[position_];
    if (is_digit(c)) {
      seen_digit = true;
    } else if (c == '.' && !seen_point) {
      seen_point = true;
    } else {
      break;
    }
    ++position_;
  }
  const std::string_view token = bytes_.substr(start, position_ - start);
  if (!seen_digit) return RawValue{RawOther{std::string(token)}};
  if (seen_point) {
    // Any point makes a real. strtod reads it from a copy because the view is not null-terminated.
    return RawValue{std::strtod(std::string(token).c_str(), nullptr)};
  }

  const bool negative = token[0] == '-';
  RawInteger magnitude = 0;
  // Saturate: a run of digits longer than 128 bits stays a very large integer. The test
  // against the bound's own digits spares a 128-bit division per digit.
  constexpr RawInteger TENTH = RAW_INTEGER_MAX / 10;
  constexpr int LAST_DIGIT = static_cast<int>(RAW_INTEGER_MAX % 10);
  // After the optional sign only digits remain. Each step refuses to pass RAW_INTEGER_MAX, so the
  // product never overflows.
  for (const char c : token) {
    if (!is_digit(c)) continue;
    const int digit = c - '0';
    if (magnitude > TENTH || (magnitude == TENTH && digit > LAST_DIGIT)) {
      magnitude = RAW_INTEGER_MAX;
    } else {
      magnitude = magnitude * 10 + digit;
    }
  }
  // Negating the saturated magnitude stays in range, since the negative range is one wider.
  const RawInteger value = negative ? -magnitude : magnitude;

  // "N G R": an unsigned integer followed by a second one and the keyword R.
  if (is_digit(token[0])) {
    const std::size_t after_first = position_;
    skip_whitespace_and_comments();
    const std::size_t generation_start = position_;
    while (position_ < bytes_.size() && is_digit(bytes_[position_])) ++position_;
    if (generation_start > after_first && position_ > generation_start) {
      const std::string_view generation =
          bytes_.substr(generation_start, position_ - generation_start);
      skip_whitespace_and_comments();
      if (position_ < bytes_.size() && bytes_[position_] == 'R' &&
          (position_ + 1 == bytes_.size() || is_token_end(bytes_[position_ + 1]))) {
        ++position_;
        RawReference reference;
        // The 128-bit number saturates to 64 bits. A generation of more than 18 digits saturates
        // too, while 18 digits always fit strtoull's result.
        reference.number = magnitude > std::numeric_limits<std::uint64_t>::max()
                               ? std::numeric_limits<std::uint64_t>::max()
                               : static_cast<std::uint64_t>(magnitude);
        reference.generation = generation.size() > 18
                                   ? std::numeric_limits<std::uint64_t>::max()
                                   : std::strtoull(std::string(generation).c_str(), nullptr, 10);
        return RawValue{reference};
      }
    }
    // Not a reference: rewind so the following number is read as a value of its own, which keeps 1
    // 2 as two integers.
    position_ = after_first;
  }
  return RawValue{value};
}

}  // namespace corvane::syntax
