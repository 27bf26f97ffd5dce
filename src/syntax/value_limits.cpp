#include "syntax/value_limits.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>

#include "syntax/syntax.hpp"

namespace corvane::syntax {
namespace {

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

// Counts the values that break a limit. Both walks use an explicit stack: the reader's
// and the raw parser's depth limits already bound nesting, but a walk should not depend
// on them to stay off the call stack.
class FactCounter {
 public:
  ValueLimitFacts facts;

  void integer(RawInteger value) {
    if (value < MIN_INTEGER || value > MAX_INTEGER) count(facts.out_of_range_integers);
  }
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
    add_to(facts.out_of_range_integers, part.out_of_range_integers);
    add_to(facts.out_of_range_reals, part.out_of_range_reals);
    add_to(facts.out_of_range_reals_pdfa_2, part.out_of_range_reals_pdfa_2);
    add_to(facts.underflow_reals_pdfa_2, part.underflow_reals_pdfa_2);
    add_to(facts.overlong_strings, part.overlong_strings);
    add_to(facts.overlong_strings_pdfa_2, part.overlong_strings_pdfa_2);
    add_to(facts.overlong_names, part.overlong_names);
    add_to(facts.oversized_arrays, part.oversized_arrays);
    add_to(facts.oversized_dictionaries, part.oversized_dictionaries);
    facts.has_odd_hex_string = facts.has_odd_hex_string || part.has_odd_hex_string;
    facts.has_non_hex_character = facts.has_non_hex_character || part.has_non_hex_character;
  }

 private:
  static void count(std::uint32_t& counter) { add_to(counter, 1); }
  static void add_to(std::uint32_t& counter, std::uint32_t more) {
    constexpr std::uint32_t max = std::numeric_limits<std::uint32_t>::max();
    counter = more > max - counter ? max : counter + more;
  }
  void underflow(double magnitude) {
    if (magnitude != 0.0 && magnitude < MIN_REAL_PDFA_2) count(facts.underflow_reals_pdfa_2);
  }
};

}  // namespace

bool too_many_indirect_objects(std::size_t in_use_entries) {
  return in_use_entries > MAX_INDIRECT_OBJECTS;
}

std::optional<RawValueOutline> RawOutlineReader::read(RawParser& parser) {
  reset();
  if (!parser.read_value(*this)) return std::nullopt;
  return outline_;
}

RawValueOutline RawOutlineReader::outline(const RawValue& value) {
  reset();
  // The value is walked in the order a parser would read it, with an explicit stack.
  struct Walk {
    const RawValue* container;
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
        key(std::string((*entries)[index].key));
        enter((*entries)[index].value);
      }
    }
  }
  return outline_;
}

void RawOutlineReader::reset() {
  depth_ = 0;
  outline_ = RawValueOutline{};
}

void RawOutlineReader::open(bool is_dictionary) {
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
  if (!frame.is_dictionary) {
    counter.facts = frame.facts;
    counter.array_size(frame.elements);
    deliver(counter.facts, false, std::nullopt);
    return;
  }
  // Sorted by key and then by position, the last of each run of equal keys is the entry
  // a reader sees.
  const std::vector<Entry>& entries = frame.entries;
  order_.resize(entries.size());
  for (std::size_t index = 0; index < order_.size(); ++index) order_[index] = index;
  std::sort(order_.begin(), order_.end(), [&](std::size_t left, std::size_t right) {
    const int compared = entries[left].key.compare(entries[right].key);
    return compared != 0 ? compared < 0 : left < right;
  });
  std::size_t non_null = 0;
  for (std::size_t rank = 0; rank < order_.size(); ++rank) {
    const Entry& entry = entries[order_[rank]];
    if (rank + 1 < order_.size() && entries[order_[rank + 1]].key == entry.key) continue;
    counter.add(entry.facts);
    if (!entry.is_null) ++non_null;
    if (depth_ == 0 && entry.key == "Length") outline_.length = entry.size;
  }
  counter.dictionary_size(non_null);
  if (depth_ == 0) outline_.is_dictionary = true;
  deliver(counter.facts, false, std::nullopt);
}

void RawOutlineReader::deliver(const ValueLimitFacts& facts, bool is_null,
                               std::optional<std::size_t> size) {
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
  parent.entries.push_back(Entry{std::move(parent.key), facts, is_null, size});
}

ValueLimitFacts raw_value_facts(const RawValue& value) {
  return RawOutlineReader().outline(value).facts;
}

void add_value_findings(const ValueLimitFacts& facts, core::PdfObjectId id,
                        SyntaxSummary& summary) {
  ObjectLimitsSummary& limits = summary.object_limits;
  const auto add = [&](std::vector<core::PdfObjectId>& list, std::uint32_t times) {
    list.insert(list.end(), times, id);
  };
  add(limits.out_of_range_integers, facts.out_of_range_integers);
  add(limits.out_of_range_reals, facts.out_of_range_reals);
  add(limits.out_of_range_reals_pdfa_2, facts.out_of_range_reals_pdfa_2);
  add(limits.underflow_reals_pdfa_2, facts.underflow_reals_pdfa_2);
  add(limits.overlong_strings, facts.overlong_strings);
  add(limits.overlong_strings_pdfa_2, facts.overlong_strings_pdfa_2);
  add(limits.overlong_names, facts.overlong_names);
  add(limits.oversized_arrays, facts.oversized_arrays);
  add(limits.oversized_dictionaries, facts.oversized_dictionaries);
  if (facts.has_odd_hex_string) summary.has_odd_hex_string = true;
  if (facts.has_non_hex_character) summary.has_non_hex_character = true;
}

void collect_value_findings(const RawValue& value, std::uint32_t number, std::uint16_t generation,
                            SyntaxSummary& summary) {
  add_value_findings(raw_value_facts(value), core::PdfObjectId{number, generation}, summary);
}

void collect_object_value_findings(const pdf::PdfObject& object, std::uint32_t number,
                                   std::uint16_t generation, SyntaxSummary& summary) {
  FactCounter counter;
  // Only containers wait on the stack; scalars are counted as they are met, so that a
  // huge array of numbers costs no memory beyond its own.
  std::vector<const pdf::PdfObject*> pending;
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
      pending.push_back(&value);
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
  while (!pending.empty()) {
    const pdf::PdfObject& current = *pending.back();
    pending.pop_back();
    if (const pdf::PdfArray* array = current.array()) {
      counter.array_size(array->size());
      if (const std::vector<std::int32_t>* packed = array->packed_integers()) {
        for (const std::int32_t integer : *packed) counter.integer(integer);
      } else {
        for (const pdf::PdfObject& element : *array) take(element);
      }
    } else if (const pdf::PdfDictionary* dictionary = current.dictionary()) {
      take_dictionary(*dictionary);
    } else if (const pdf::PdfStream* stream = current.stream()) {
      take_dictionary(stream->dictionary());
    }
  }
  add_value_findings(counter.facts, core::PdfObjectId{number, generation}, summary);
}

}  // namespace corvane::syntax
