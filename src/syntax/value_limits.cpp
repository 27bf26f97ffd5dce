#include "syntax/value_limits.hpp"

#include <cmath>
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

// Both walks use an explicit stack: the reader's and the raw parser's depth limits
// already bound nesting, but a walk should not depend on them to stay off the call stack.
class FindingSink {
 public:
  FindingSink(std::uint32_t number, std::uint16_t generation, ObjectLimitsSummary& summary)
      : id_{number, generation}, summary_(summary) {}

  void add(std::vector<core::PdfObjectId>& list) const { list.push_back(id_); }
  ObjectLimitsSummary& summary() const { return summary_; }

  void string_length(std::size_t length) const {
    if (length > MAX_STRING_PDFA_1) add(summary_.overlong_strings);
    if (length > MAX_STRING_PDFA_2) add(summary_.overlong_strings_pdfa_2);
  }
  void name_length(std::size_t length) const {
    if (length > MAX_NAME) add(summary_.overlong_names);
  }
  void array_size(std::size_t size) const {
    if (size > MAX_ARRAY) add(summary_.oversized_arrays);
  }
  void dictionary_size(std::size_t non_null_entries) const {
    if (non_null_entries > MAX_DICTIONARY) add(summary_.oversized_dictionaries);
  }
  void underflow(double magnitude) const {
    if (magnitude != 0.0 && magnitude < MIN_REAL_PDFA_2) add(summary_.underflow_reals_pdfa_2);
  }

 private:
  core::PdfObjectId id_;
  ObjectLimitsSummary& summary_;
};

void raw_real(double value, const FindingSink& sink) {
  const double magnitude = std::fabs(value);
  const bool finite = std::isfinite(value);
  if (!finite || magnitude > MAX_REAL_PDFA_1) sink.add(sink.summary().out_of_range_reals);
  if (!finite || magnitude > MAX_REAL_PDFA_2) sink.add(sink.summary().out_of_range_reals_pdfa_2);
  if (finite) sink.underflow(magnitude);
}

void object_real(float value, const FindingSink& sink) {
  // A 32-bit float cannot exceed the PDF/A-2 maximum while finite.
  const double magnitude = std::fabs(static_cast<double>(value));
  const bool finite = std::isfinite(value);
  if (!finite || magnitude > MAX_REAL_PDFA_1) sink.add(sink.summary().out_of_range_reals);
  if (!finite) sink.add(sink.summary().out_of_range_reals_pdfa_2);
  if (finite) sink.underflow(magnitude);
}

}  // namespace

bool too_many_indirect_objects(std::size_t in_use_entries) {
  return in_use_entries > MAX_INDIRECT_OBJECTS;
}

void collect_value_findings(const RawValue& value, std::uint32_t number, std::uint16_t generation,
                            SyntaxSummary& summary) {
  const FindingSink sink(number, generation, summary.object_limits);
  std::vector<const RawValue*> pending{&value};
  while (!pending.empty()) {
    const RawValue& current = *pending.back();
    pending.pop_back();
    if (const auto* integer = std::get_if<RawInteger>(&current.value)) {
      if (*integer < MIN_INTEGER || *integer > MAX_INTEGER) {
        sink.add(summary.object_limits.out_of_range_integers);
      }
    } else if (const auto* real = std::get_if<double>(&current.value)) {
      raw_real(*real, sink);
    } else if (const RawName* name = current.name()) {
      sink.name_length(name->bytes.size());
    } else if (const RawString* string = current.string()) {
      sink.string_length(string->decoded_length);
      if (string->is_hex) {
        if (string->hex_count % 2 != 0) summary.has_odd_hex_string = true;
        if (!string->contains_only_hex) summary.has_non_hex_character = true;
      }
    } else if (const RawArray* array = current.array()) {
      sink.array_size(array->size());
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
      sink.dictionary_size(non_null);
    }
  }
}

void collect_object_value_findings(const pdf::PdfObject& object, std::uint32_t number,
                                   std::uint16_t generation, SyntaxSummary& summary) {
  const FindingSink sink(number, generation, summary.object_limits);
  std::vector<const pdf::PdfObject*> pending{&object};
  const auto push_dictionary = [&](const pdf::PdfDictionary& dictionary) {
    std::size_t non_null = 0;
    for (const pdf::DictionaryEntry& entry : dictionary.entries()) {
      if (!entry.value.is_null()) ++non_null;
      pending.push_back(&entry.value);
    }
    sink.dictionary_size(non_null);
  };
  while (!pending.empty()) {
    const pdf::PdfObject& current = *pending.back();
    pending.pop_back();
    if (const std::int64_t* integer = current.integer()) {
      if (*integer < MIN_INTEGER || *integer > MAX_INTEGER) {
        sink.add(summary.object_limits.out_of_range_integers);
      }
    } else if (const float* real = current.real()) {
      object_real(*real, sink);
    } else if (const pdf::PdfName* name = current.name()) {
      sink.name_length(name->bytes.size());
    } else if (const pdf::PdfString* string = current.string()) {
      sink.string_length(string->bytes.size());
    } else if (const pdf::PdfArray* array = current.array()) {
      sink.array_size(array->size());
      for (auto element = array->rbegin(); element != array->rend(); ++element) {
        pending.push_back(&*element);
      }
    } else if (const pdf::PdfDictionary* dictionary = current.dictionary()) {
      push_dictionary(*dictionary);
    } else if (const pdf::PdfStream* stream = current.stream()) {
      push_dictionary(stream->dictionary());
    }
  }
}

}  // namespace corvane::syntax
