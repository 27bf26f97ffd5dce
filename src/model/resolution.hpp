#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "pdf/document.hpp"

namespace corvane::model {

// Reading objects through references. Every operation follows at most `max_depth`
// references and refuses a cycle; both end the run with PdfError::ReferenceDepth. A
// reference to an object the table does not hold reads as an absent value everywhere
// except in resolve() itself.

// The first non-reference object of the chain. Throws PdfError: ReferenceDepth, or
// UnexpectedObject("missing indirect object") for a dangling reference.
const pdf::PdfObject& resolve(const pdf::ParsedDocument& document, const pdf::PdfObject& object,
                              std::uint64_t max_depth);

// As resolve(), with a dangling reference read as nothing.
const pdf::PdfObject* resolve_optional(const pdf::ParsedDocument& document,
                                       const pdf::PdfObject& object, std::uint64_t max_depth);

// The key is present and its stored value is not null; references are not followed.
bool contains_key(const pdf::PdfDictionary& dictionary, std::string_view key);

// The entry resolves to something other than null.
bool has_non_null_entry(const pdf::ParsedDocument& document, const pdf::PdfDictionary& dictionary,
                        std::string_view key, std::uint64_t max_depth);

// The resolved entry when it has the type asked for.
std::optional<bool> resolved_bool(const pdf::ParsedDocument& document,
                                  const pdf::PdfDictionary& dictionary, std::string_view key,
                                  std::uint64_t max_depth);
std::optional<std::string> resolved_name(const pdf::ParsedDocument& document,
                                         const pdf::PdfDictionary& dictionary,
                                         std::string_view key, std::uint64_t max_depth);
std::optional<std::int64_t> resolved_integer(const pdf::ParsedDocument& document,
                                             const pdf::PdfDictionary& dictionary,
                                             std::string_view key, std::uint64_t max_depth);
bool has_non_empty_string_entry(const pdf::ParsedDocument& document,
                                const pdf::PdfDictionary& dictionary, std::string_view key,
                                std::uint64_t max_depth);

// The dictionary itself, or a stream's dictionary; references are not followed.
const pdf::PdfDictionary* dictionary_based(const pdf::PdfObject& object);

// An Integer or a Real as a number; references are not followed.
std::optional<double> object_number(const pdf::PdfObject& object);

// The trailer's Root when it is a reference.
std::optional<core::PdfObjectId> root_reference_id(const pdf::ParsedDocument& document);

}  // namespace corvane::model
