#include "syntax/value_limits.hpp"

#include <cmath>
#include <limits>
#include <map>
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

 private:
  static void count(std::uint32_t& counter) {
    if (counter < std::numeric_limits<std::uint32_t>::max()) ++counter;
  }
  void underflow(double magnitude) {
    if (magnitude != 0.0 && magnitude < MIN_REAL_PDFA_2) count(facts.underflow_reals_pdfa_2);
  }
};

}  // namespace

bool too_many_indirect_objects(std::size_t in_use_entries) {
  return in_use_entries > MAX_INDIRECT_OBJECTS;
}

ValueLimitFacts raw_value_facts(const RawValue& value) {
  FactCounter counter;
  std::vector<const RawValue*> pending{&value};
  while (!pending.empty()) {
    const RawValue& current = *pending.back();
    pending.pop_back();
    if (const auto* integer = std::get_if<RawInteger>(&current.value)) {
      counter.integer(*integer);
    } else if (const auto* real = std::get_if<double>(&current.value)) {
      counter.raw_real(*real);
    } else if (const RawName* name = current.name()) {
      counter.name_length(name->bytes.size());
    } else if (const RawString* string = current.string()) {
      counter.string_length(string->decoded_length);
      if (string->is_hex) {
        if (string->hex_count % 2 != 0) counter.facts.has_odd_hex_string = true;
        if (!string->contains_only_hex) counter.facts.has_non_hex_character = true;
      }
    } else if (const RawArray* array = current.array()) {
      counter.array_size(array->size());
      for (auto element = array->rbegin(); element != array->rend(); ++element) {
        pending.push_back(&*element);
      }
    } else if (const RawDictionary* dictionary = current.dictionary()) {
      // A repeated key counts once, with its last value, as a reader would see it.
      std::map<std::string_view, const RawValue*> last;
      for (const auto& [key, entry] : *dictionary) last[key] = &entry;
      std::size_t non_null = 0;
      for (const auto& [key, entry] : last) {
        if (!std::holds_alternative<RawNull>(entry->value)) ++non_null;
        pending.push_back(entry);
      }
      counter.dictionary_size(non_null);
    }
  }
  return counter.facts;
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
