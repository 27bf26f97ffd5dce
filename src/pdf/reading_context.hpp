#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "core/limits.hpp"
#include "pdf/document.hpp"
#include "pdf/resolution.hpp"

namespace corvane::pdf {

// Reads one loaded document under one run's limits: every look-up follows references
// and /Parent chains through here, so the depth and cycle rules are applied in one
// place. It keeps a copy of the limits and trusts the document to outlive it.
class ReadingContext {
 public:
  ReadingContext(const ParsedDocument& document, const core::SafetyLimits& limits)
      : document_(document), limits_(limits) {}

  const ParsedDocument& document() const { return document_; }
  const core::SafetyLimits& limits() const { return limits_; }
  std::uint64_t max_depth() const { return limits_.max_reference_depth; }

  // The object a chain of references ends at; none for a dangling reference. Throws
  // PdfError(ReferenceDepth) for a cycle or a chain longer than the depth limit.
  const PdfObject* resolved(const PdfObject& object) const {
    return resolve_optional(document_, object, max_depth());
  }

  // The entry, resolved; none when absent or dangling. Throws as resolved().
  const PdfObject* entry(const PdfDictionary& dictionary, std::string_view key) const {
    const PdfObject* value = dictionary.get(key);
    return value == nullptr ? nullptr : resolved(*value);
  }

  // The resolved entry when it has type T (PdfArray, PdfDictionary, PdfString, PdfName,
  // std::int64_t); a stream is not a PdfDictionary here. Throws as resolved().
  template <typename T>
  const T* entry(const PdfDictionary& dictionary, std::string_view key) const {
    return as<T>(entry(dictionary, key));
  }

  // The object resolved when it has type T, as entry<T>().
  template <typename T>
  const T* resolved(const PdfObject& object) const {
    return as<T>(resolved(object));
  }

  // The object resolved when it is a dictionary, or a stream's dictionary. Throws as
  // resolved().
  const PdfDictionary* resolved_dictionary_based(const PdfObject& object) const {
    const PdfObject* value = resolved(object);
    return value == nullptr ? nullptr : dictionary_based(*value);
  }

  // The resolved entry's value when it has the type asked for; none otherwise. Throws as
  // resolved().
  std::optional<std::string> name(const PdfDictionary& dictionary, std::string_view key) const {
    return resolved_name(document_, dictionary, key, max_depth());
  }
  std::optional<std::int64_t> integer(const PdfDictionary& dictionary, std::string_view key) const {
    return resolved_integer(document_, dictionary, key, max_depth());
  }
  std::optional<bool> boolean(const PdfDictionary& dictionary, std::string_view key) const {
    return resolved_bool(document_, dictionary, key, max_depth());
  }
  // The entry resolves to something other than null. Throws as resolved().
  bool has_non_null(const PdfDictionary& dictionary, std::string_view key) const {
    return has_non_null_entry(document_, dictionary, key, max_depth());
  }
  // The entry resolves to a string that is not empty. Throws as resolved().
  bool has_non_empty_string(const PdfDictionary& dictionary, std::string_view key) const {
    return has_non_empty_string_entry(document_, dictionary, key, max_depth());
  }

  // The unresolved value of an inheritable key: the dictionary's own, else that of its
  // nearest ancestor through /Parent. None when no ancestor holds it or a /Parent
  // resolves to neither a dictionary nor a stream. Throws PdfError(ReferenceDepth) when
  // a /Parent repeats or the walk would take more /Parent steps than the depth limit.
  const PdfObject* inheritable(const PdfDictionary& dictionary, std::string_view key) const;

 private:
  template <typename T>
  static const T* as(const PdfObject* object) {
    if (object == nullptr) return nullptr;
    if constexpr (std::is_same_v<T, PdfDictionary>) {
      return object->dictionary();
    } else if constexpr (std::is_same_v<T, PdfArray>) {
      return object->array();
    } else if constexpr (std::is_same_v<T, PdfString>) {
      return object->string();
    } else if constexpr (std::is_same_v<T, PdfName>) {
      return object->name();
    } else {
      static_assert(std::is_same_v<T, std::int64_t>, "no typed look-up for this type");
      return object->integer();
    }
  }

  const ParsedDocument& document_;
  core::SafetyLimits limits_;
};

}  // namespace corvane::pdf
