#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "pdf/document.hpp"

namespace corvane::pdf {

// The objects entered on one chain of references. Chains are short, so the first
// eight ids live inline and only longer chains allocate.
class Visited {
 public:
  // False when `id` was already present.
  bool insert(core::PdfObjectId id) {
    if (!spilled_.empty()) return spilled_.insert(id).second;
    for (std::size_t i = 0; i < inline_size_; ++i) {
      if (inline_[i] == id) return false;
    }
    if (inline_size_ < inline_.size()) {
      inline_[inline_size_++] = id;
      return true;
    }
    // A long chain is the file's choice: look-ups stay logarithmic in its length.
    spilled_.insert(inline_.begin(), inline_.end());
    return spilled_.insert(id).second;
  }

  bool contains(core::PdfObjectId id) const {
    if (!spilled_.empty()) return spilled_.contains(id);
    for (std::size_t i = 0; i < inline_size_; ++i) {
      if (inline_[i] == id) return true;
    }
    return false;
  }

  bool is_spilled() const { return !spilled_.empty(); }

 private:
  std::array<core::PdfObjectId, 8> inline_{};
  std::size_t inline_size_ = 0;
  std::set<core::PdfObjectId> spilled_;
};

// Reading objects through references. Every operation follows at most `max_depth`
// references and refuses a cycle; both end the run with PdfError::ReferenceDepth. A
// reference to an object the table does not hold reads as an absent value everywhere
// except in resolve() itself.

// The first non-reference object of the chain. Throws PdfError: ReferenceDepth, or
// UnexpectedObject("missing indirect object") for a dangling reference.
const PdfObject& resolve(const ParsedDocument& document, const PdfObject& object,
                         std::uint64_t max_depth);

// As resolve(), with a dangling reference read as nothing.
const PdfObject* resolve_optional(const ParsedDocument& document, const PdfObject& object,
                                  std::uint64_t max_depth);

// The key is present and its stored value is not null; references are not followed.
bool contains_key(const PdfDictionary& dictionary, std::string_view key);

// The entry resolves to something other than null.
bool has_non_null_entry(const ParsedDocument& document, const PdfDictionary& dictionary,
                        std::string_view key, std::uint64_t max_depth);

// The resolved entry when it has the type asked for.
std::optional<bool> resolved_bool(const ParsedDocument& document, const PdfDictionary& dictionary,
                                  std::string_view key, std::uint64_t max_depth);
std::optional<std::string> resolved_name(const ParsedDocument& document,
                                         const PdfDictionary& dictionary, std::string_view key,
                                         std::uint64_t max_depth);
std::optional<std::int64_t> resolved_integer(const ParsedDocument& document,
                                             const PdfDictionary& dictionary, std::string_view key,
                                             std::uint64_t max_depth);
bool has_non_empty_string_entry(const ParsedDocument& document, const PdfDictionary& dictionary,
                                std::string_view key, std::uint64_t max_depth);

// The dictionary itself, or a stream's dictionary; references are not followed.
const PdfDictionary* dictionary_based(const PdfObject& object);

// An Integer or a Real as a number; references are not followed.
std::optional<double> object_number(const PdfObject& object);

// The trailer's Root when it is a reference.
std::optional<core::PdfObjectId> root_reference_id(const ParsedDocument& document);

}  // namespace corvane::pdf
