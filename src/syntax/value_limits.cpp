/*
 * Counts values that break the PDF/A implementation limits, either as written in the raw bytes or
 * as the reader holds them. RawOutlineReader builds a RawValueOutline, either while a RawParser
 * reads one value or by walking a RawValue tree in outline. It keeps a stack of frames, folds each
 * closed container's facts into its parent and keeps the outermost dictionary's Length.
 * ObjectValueWalk counts a reader object over an explicit stack without resolving anything. Both
 * feed ValueLimitFacts through FactCounter. add_value_findings then expands each count into
 * repeated object ids in ObjectLimitsSummary, using the COUNTS table.
 */
#include "syntax/value_limits.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string_view>
#include <utility>

#include "core/ordering.hpp"
#include "syntax/syntax.hpp"

namespace corvane::syntax {
namespace {

// Integers must fit a signed 32-bit range. String limits apply to decoded byte lengths, and the
// dictionary limit applies to non-null entries.
constexpr std::int64_t MIN_INTEGER = -2147483648LL;
constexpr std::int64_t MAX_INTEGER = 2147483647LL;
constexpr double MAX_REAL_PDFA_1 = 32767.0;
constexpr double MAX_REAL_PDFA_2 = 3.403e38;
constexpr double MIN_REAL_PDFA_2 = 1.175e-38;
constexpr std::size_t MAX_STRING_PDFA_1 = 65535;
constexpr std::size_t MAX_STRING_PDFA_2 = 32767;
constexpr std::size_t MAX_NAME = 127;
constexpr std::size_t MAX_ARRAY = 8191;
constexpr std::size_t MAX_DICTIONARY = 4095;
constexpr std::size_t MAX_INDIRECT_OBJECTS = 8388607;

// Each count of the facts, with the summary list whose entries it counts.
using IdList = std::vector<core::PdfObjectId>;
// Pairs each counter in the facts with the summary list it fills. add and add_value_findings both
// loop over this table, so a new count needs only a new entry here.
constexpr std::array<std::pair<std::uint32_t ValueLimitFacts::*, IdList ObjectLimitsSummary::*>, 9>
    COUNTS{{
        {&ValueLimitFacts::out_of_range_integers, &ObjectLimitsSummary::out_of_range_integers},
        {&ValueLimitFacts::out_of_range_reals, &ObjectLimitsSummary::out_of_range_reals},
        {&ValueLimitFacts::out_of_range_reals_pdfa_2,
         &ObjectLimitsSummary::out_of_range_reals_pdfa_2},
        {&ValueLimitFacts::underflow_reals_pdfa_2, &ObjectLimitsSummary::underflow_reals_pdfa_2},
        {&ValueLimitFacts::overlong_strings, &ObjectLimitsSummary::overlong_strings},
        {&ValueLimitFacts::overlong_strings_pdfa_2, &ObjectLimitsSummary::overlong_strings_pdfa_2},
        {&ValueLimitFacts::overlong_names, &ObjectLimitsSummary::overlong_names},
        {&ValueLimitFacts::oversized_arrays, &ObjectLimitsSummary::oversized_arrays},
        {&ValueLimitFacts::oversized_dictionaries, &ObjectLimitsSummary::oversized_dictionaries},
    }};

// Counts the values that break a limit. Both walks use an explicit stack: the reader's
// and the raw parser's depth limits already bound nesting, but a walk should not depend
// on them to stay off the call stack.
class FactCounter {
 public:
  ValueLimitFacts facts;

  void integer(RawInteger value) {
    if (value < MIN_INTEGER || value > MAX_INTEGER) count(facts.out_of_range_integers);
  }
  // A non-finite value is out of range for both profiles. Worked case: 40000.0 breaks only the
  // PDF/A-1 bound, and 1e-40 counts only as an underflow.
  void raw_real(double value) {
    const double magnitude = std::fabs(value);
    const bool finite = std::isfinite(value);
    if (!finite || magnitude > MAX_REAL_PDFA_1) count(facts.out_of_range_reals);
    if (!finite || magnitude > MAX_REAL_PDFA_2) count(facts.out_of_range_reals_pdfa_2);
    if (finite) underflow(magnitude);
  }
  void object_real(float value) {
    // A 32-bit float cannot exceed the PDF/A-2 maximum while finite.
    const double magnitude = std::fabs(static_cast<double>(value));
    const bool finite = std::isfinite(value);
    if (!finite || magnitude > MAX_REAL_PDFA_1) count(facts.out_of_range_reals);
    if (!finite) count(facts.out_of_range_reals_pdfa_2);
    if (finite) underflow(magnitude);
  }
  void string_length(std::size_t length) {
    if (length > MAX_STRING_PDFA_1) count(facts.overlong_strings);
    if (length > MAX_STRING_PDFA_2) count(facts.overlong_strings_pdfa_2);
  }
  void name_length(std::size_t length) {
    if (length > MAX_NAME) count(facts.overlong_names);
  }
  void array_size(std::size_t size) {
    if (size > MAX_ARRAY) count(facts.oversized_arrays);
  }
  void dictionary_size(std::size_t non_null_entries) {
    if (non_null_entries > MAX_DICTIONARY) count(facts.oversized_dictionaries);
  }
  // Counts of a value inside the one being counted, and its flags.
  void add(const ValueLimitFacts& part) {
    // Counters are summed with saturation, and the hex flags are ORed.
    for (const auto& [count, list] : COUNTS) add_to(facts.*count, part.*count);
    facts.has_odd_hex_string = facts.has_odd_hex_string || part.has_odd_hex_string;
    facts.has_non_hex_character = facts.has_non_hex_character || part.has_non_hex_character;
  }

 private:
  static void count(std::uint32_t& counter) { add_to(counter, 1); }
  // Saturates at the uint32 maximum. Worked case: counter = max-1 and more = 5 gives 5 > 1, so the
  // counter becomes max.
  static void add_to(std::uint32_t& counter, std::uint32_t more) {
    constexpr std::uint32_t max = std::numeric_limits<std::uint32_t>::max();
    counter = more > max - counter ? max : counter + more;
  }
  void underflow(double magnitude) {
    // Zero is exempt; only nonzero magnitudes below the minimum count.
    if (magnitude != 0.0 && magnitude < MIN_REAL_PDFA_2) count(facts.underflow_reals_pdfa_2);
  }
};

}  // namespace

bool too_many_indirect_objects(std::size_t in_use_entries) {
  return in_use_entries > MAX_INDIRECT_OBJECTS;
}

std::optional<RawValueOutline> RawOutlineReader::read(RawParser& parser) {
  reset();
  // A failed read yields nullopt. Otherwise this reader is handed to the parser and the outline it
  // built is returned.
  if (!parser.read_value(*this)) return std::nullopt;
  return outline_;
}

// Walks the children in order over an explicit stack, calling the same open, key, take_scalar and
// close used while parsing, so both paths build their outline through the same code.
RawValueOutline RawOutlineReader::outline(const RawValue& value) {
  reset();
  // The value is walked in the order a parser would read it, with an explicit stack.
  struct Walk {
    const RawValue* container;
    // Index of the next child to enter.
    std::size_t next;
  };
  std::vector<Walk> walks;
  const auto enter = [&](const RawValue& entered) {
    if (entered.array() != nullptr) {
      open(false);
    } else if (entered.dictionary() != nullptr) {
      open(true);
    } else {
      take_scalar(entered);
      return;
    }
    walks.push_back(Walk{&entered, 0});
  };
  enter(value);
  while (!walks.empty()) {
    // The post-increment makes index equal size once every child has been delivered, and only then
    // is the container closed.
    const std::size_t index = walks.back().next++;
    if (const RawArray* items = walks.back().container->array()) {
      if (index == items->size()) {
        walks.pop_back();
        close();
      } else {
        enter((*items)[index]);
      }
    } else if (const RawDictionary* entries = walks.back().container->dictionary()) {
      if (index == entries->size()) {
        walks.pop_back();
        close();
      } else {
        // The key is copied before entering the value because deliver moves it into the entry.
        key(std::string((*entries)[index].key));
        enter((*entries)[index].value);
      }
    }
  }
  return outline_;
}

void RawOutlineReader::reset() {
  // frames_ is kept so later reads reuse its storage; only the depth and the outline are reset.
  depth_ = 0;
  outline_ = RawValueOutline{};
}

void RawOutlineReader::open(bool is_dictionary) {
  // The frame stack grows only when nesting goes deeper than any earlier value.
  if (depth_ == frames_.size()) frames_.emplace_back();
  Frame& frame = frames_[depth_++];
  frame.is_dictionary = is_dictionary;
  frame.elements = 0;
  frame.facts = ValueLimitFacts{};
  frame.entries.clear();
}

void RawOutlineReader::take_scalar(const RawValue& value) {
  FactCounter counter;
  if (const auto* integer = std::get_if<RawInteger>(&value.value)) {
    counter.integer(*integer);
  } else if (const auto* real = std::get_if<double>(&value.value)) {
    counter.raw_real(*real);
  } else if (const RawName* name = value.name()) {
    counter.name_length(name->bytes.size());
  } else if (const RawString* string = value.string()) {
    // decoded_length is checked, not the length as written. The hex flags are set only for hex
    // strings.
    counter.string_length(string->decoded_length);
    if (string->is_hex) {
      if (string->hex_count % 2 != 0) counter.facts.has_odd_hex_string = true;
      if (!string->contains_only_hex) counter.facts.has_non_hex_character = true;
    }
  }
  // Of sizes, only the outermost dictionary's Length is kept.
  const bool is_length = depth_ == 1 && frames_[0].is_dictionary && frames_[0].key == "Length";
  deliver(counter.facts, std::holds_alternative<RawNull>(value.value),
          is_length ? non_negative_size(&value) : std::nullopt);
}

void RawOutlineReader::close() {
  Frame& frame = frames_[--depth_];
  FactCounter counter;
  // An array frame already holds its children's summed facts, so only its element count is added.
  if (!frame.is_dictionary) {
    counter.facts = frame.facts;
    counter.array_size(frame.elements);
    deliver(counter.facts, false, std::nullopt);
    return;
  }
  const std::vector<Entry>& entries = frame.entries;
  // order_ receives the entry indices core::last_of_each_key selects by key. Entries left out
  // contribute neither facts nor a dictionary count.
  core::last_of_each_key(
      entries.size(), [&](std::size_t index) -> const std::string& { return entries[index].key; },
      order_);
  std::size_t non_null = 0;
  for (const std::size_t index : order_) {
    const Entry& entry = entries[index];
    counter.add(entry.facts);
    if (!entry.is_null) ++non_null;
    // After the decrement, depth_ 0 means the outermost dictionary is closing, so its selected
    // Length entry's size becomes the outline's length.
    if (depth_ == 0 && entry.key == "Length") outline_.length = entry.size;
  }
  counter.dictionary_size(non_null);
  if (depth_ == 0) outline_.is_dictionary = true;
  deliver(counter.facts, false, std::nullopt);
}

void RawOutlineReader::deliver(const ValueLimitFacts& facts, bool is_null,
                               std::optional<std::size_t> size) {
  // At depth 0 the facts are the whole value's result, and the null flag and size are not needed.
  if (depth_ == 0) {
    outline_.facts = facts;
    return;
  }
  Frame& parent = frames_[depth_ - 1];
  if (!parent.is_dictionary) {
    FactCounter counter;
    counter.facts = parent.facts;
    counter.add(facts);
    parent.facts = counter.facts;
    ++parent.elements;
    return;
  }
  // The key is moved into the entry, so each dictionary value needs a fresh key before it is
  // delivered.
  parent.entries.push_back(Entry{std::move(parent.key), facts, is_null, size});
}

ValueLimitFacts raw_value_facts(const RawValue& value) {
  // A fresh reader is built per call, so no frames are shared between calls.
  return RawOutlineReader().outline(value).facts;
}

void add_value_findings(const ValueLimitFacts& facts, core::PdfObjectId id,
                        SyntaxSummary& summary) {
  ObjectLimitsSummary& limits = summary.object_limits;
  for (const auto& [count, list] : COUNTS) {
    (limits.*list).insert((limits.*list).end(), facts.*count, id);
  }
  if (facts.has_odd_hex_string) summary.has_odd_hex_string = true;
  if (facts.has_non_hex_character) summary.has_non_hex_character = true;
}

void collect_value_findings(const RawValue& value, std::uint32_t number, std::uint16_t generation,
                            SyntaxSummary& summary) {
  // Trailers are passed in as number 0 and generation 0.
  add_value_findings(raw_value_facts(value), core::PdfObjectId{number, generation}, summary);
}

void ObjectValueWalk::collect(const pdf::PdfObject& object, std::uint32_t number,
                              std::uint16_t generation, SyntaxSummary& summary) {
  FactCounter counter;
  // pending_ is a member reused across calls; it is cleared so no state carries over from an
  // earlier object.
  pending_.clear();
  // Scalars are counted at once and containers are pushed onto the stack. Nothing is resolved, so
  // only values held inside this object are visited. The hex flags are never set on this path.
  const auto take = [&](const pdf::PdfObject& value) {
    if (const std::int64_t* integer = value.integer()) {
      counter.integer(*integer);
    } else if (const float* real = value.real()) {
      counter.object_real(*real);
    } else if (const pdf::PdfName* name = value.name()) {
      counter.name_length(name->bytes.size());
    } else if (const pdf::PdfString* string = value.string()) {
      counter.string_length(string->bytes.size());
    } else if (value.array() != nullptr || value.dictionary() != nullptr ||
               value.stream() != nullptr) {
      pending_.push_back(&value);
    }
  };
  const auto take_dictionary = [&](const pdf::PdfDictionary& dictionary) {
    std::size_t non_null = 0;
    for (const pdf::DictionaryEntry& entry : dictionary.entries()) {
      if (!entry.value.is_null()) ++non_null;
      take(entry.value);
    }
    counter.dictionary_size(non_null);
  };
  take(object);
  while (!pending_.empty()) {
    const pdf::PdfObject& current = *pending_.back();
    pending_.pop_back();
    if (const pdf::PdfArray* array = current.array()) {
      counter.array_size(array->size());
      // Arrays held as packed integers are checked without visiting element objects.
      if (const std::vector<std::int32_t>* packed = array->packed_integers()) {
        for (const std::int32_t integer : *packed) counter.integer(integer);
      } else {
        for (const pdf::PdfObject& element : *array) take(element);
      }
    } else if (const pdf::PdfDictionary* dictionary = current.dictionary()) {
      take_dictionary(*dictionary);
    } else if (const pdf::PdfStream* stream = current.stream()) {
      // Only a stream's dictionary is counted, never its data.
      take_dictionary(stream->dictionary());
    }
  }
  add_value_findings(counter.facts, core::PdfObjectId{number, generation}, summary);
}

}  // namespace corvane::syntax
