#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/object_id.hpp"
#include "pdf/object.hpp"
#include "syntax/raw_value.hpp"

namespace corvane::syntax {

struct SyntaxSummary;

// Values beyond the implementation limits of PDF/A. An id is entered once per violating
// value inside that object, so ids repeat; trailers count as object 0 0.
struct ObjectLimitsSummary {
  std::vector<core::PdfObjectId> out_of_range_integers;
  std::vector<core::PdfObjectId> out_of_range_reals;
  std::vector<core::PdfObjectId> out_of_range_reals_pdfa_2;
  std::vector<core::PdfObjectId> underflow_reals_pdfa_2;
  std::vector<core::PdfObjectId> overlong_strings;
  std::vector<core::PdfObjectId> overlong_strings_pdfa_2;
  std::vector<core::PdfObjectId> overlong_names;
  std::vector<core::PdfObjectId> oversized_arrays;
  std::vector<core::PdfObjectId> oversized_dictionaries;
  bool too_many_indirect_objects = false;
};

// What the value-limit checks find in one value: how many values of each kind break a
// limit, and the two hexadecimal-string flags of raw values. It is all the syntax pass
// needs of a value, so the raw index keeps it in place of the value. Counts saturate.
struct ValueLimitFacts {
  std::uint32_t out_of_range_integers = 0;
  std::uint32_t out_of_range_reals = 0;
  std::uint32_t out_of_range_reals_pdfa_2 = 0;
  std::uint32_t underflow_reals_pdfa_2 = 0;
  std::uint32_t overlong_strings = 0;
  std::uint32_t overlong_strings_pdfa_2 = 0;
  std::uint32_t overlong_names = 0;
  std::uint32_t oversized_arrays = 0;
  std::uint32_t oversized_dictionaries = 0;
  bool has_odd_hex_string = false;
  bool has_non_hex_character = false;

  // True when the value breaks no limit and sets no flag.
  bool empty() const { return *this == ValueLimitFacts{}; }
  friend bool operator==(const ValueLimitFacts&, const ValueLimitFacts&) = default;
};

// What the raw index keeps of an object's value in place of the value: the value-limit
// facts, whether it is a dictionary, and the direct Length that a stream after it declares.
struct RawValueOutline {
  ValueLimitFacts facts;
  bool is_dictionary = false;
  std::optional<std::size_t> length;  // the last Length entry, when a non-negative integer
};

// Takes the outline of a value as the parser reads it, without building the value. A
// dictionary's entries wait until it closes, since a repeated key counts once, with its
// last value; the reader keeps its buffers from one value to the next, so reading many
// values allocates little.
class RawOutlineReader final : private RawValueSink {
 public:
  // None when the value does not parse.
  std::optional<RawValueOutline> read(RawParser& parser);
  // The outline of a value already built.
  RawValueOutline outline(const RawValue& value);

 private:
  struct Entry {
    std::string key;
    ValueLimitFacts facts;
    bool is_null = false;
    std::optional<std::size_t> size;  // of a non-negative integer
  };
  // One open array or dictionary.
  struct Frame {
    bool is_dictionary = false;
    std::size_t elements = 0;
    ValueLimitFacts facts;  // of an array's elements
    std::string key;        // a dictionary's key awaiting its value
    std::vector<Entry> entries;
  };

  void open_array() override { open(false); }
  void open_dictionary() override { open(true); }
  void close() override;
  void key(std::string&& name) override { frames_[depth_ - 1].key = std::move(name); }
  void scalar(RawValue&& value) override { take_scalar(value); }

  void reset();
  void open(bool is_dictionary);
  void take_scalar(const RawValue& value);
  // Hands a finished value to the innermost open container, or ends the outline.
  void deliver(const ValueLimitFacts& facts, bool is_null, std::optional<std::size_t> size);

  std::vector<Frame> frames_;  // the first depth_ are open
  std::size_t depth_ = 0;
  std::vector<std::size_t> order_;  // a closing dictionary's entries, by key
  RawValueOutline outline_;
};

ValueLimitFacts raw_value_facts(const RawValue& value);

// Enters the facts of the value of object `id` into the summary: the id once per
// violating value, and the flags.
void add_value_findings(const ValueLimitFacts& facts, core::PdfObjectId id, SyntaxSummary& summary);

// The cross-reference table lists more objects than PDF/A-1 readers must handle.
bool too_many_indirect_objects(std::size_t in_use_entries);

// Walks one value as the bytes spell it: limit findings go into `summary.object_limits`,
// and hexadecimal strings with an odd digit count or a non-digit set the summary's flags.
void collect_value_findings(const RawValue& value, std::uint32_t number, std::uint16_t generation,
                            SyntaxSummary& summary);

// The same limits on the reader's object, for objects the raw scan could not read
// (members of object streams, objects only the reader's recovery found). One walk serves
// object after object and keeps its stack's storage from one to the next, so that a
// document of many small objects costs no allocation for each.
class ObjectValueWalk {
 public:
  void collect(const pdf::PdfObject& object, std::uint32_t number, std::uint16_t generation,
               SyntaxSummary& summary);

 private:
  // Only containers wait here; scalars are counted as they are met, so that a huge array
  // of numbers costs no memory beyond its own.
  std::vector<const pdf::PdfObject*> pending_;
};

}  // namespace corvane::syntax
