/*
 * Follows chains of indirect references through the document's object table and builds the typed
 * entry look-ups on that walk. resolve() throws on a cycle, a dangling reference or a chain past
 * max_depth. resolve_optional() turns only the dangling case into nullptr. The resolved_* helpers
 * go through resolved_entry(), so an absent key, a dangling reference and a wrong type all read as
 * no value, while depth errors still propagate.
 */
#include "pdf/resolution.hpp"

#include "core/error.hpp"

namespace corvane::pdf {
namespace {

// Null for an absent key; otherwise the value after following references, or null when the chain
// dangles.
const PdfObject* resolved_entry(const ParsedDocument& document, const PdfDictionary& dictionary,
                                std::string_view key, std::uint64_t max_depth) {
  const PdfObject* value = dictionary.get(key);
  return value == nullptr ? nullptr : resolve_optional(document, *value, max_depth);
}

}  // namespace

const PdfObject& resolve(const ParsedDocument& document, const PdfObject& object,
                         std::uint64_t max_depth) {
  Visited visited;
  // The limit is checked only after the target is found: with max_depth 1 a single reference
  // resolves but a second throws, and max_depth 0 refuses any reference.
  std::uint64_t followed = 0;
  const PdfObject* current = &object;
  while (const core::PdfObjectId* id = current->reference()) {
    // A cycle could be followed forever, so it counts as too deep a chain.
    if (!visited.insert(*id)) throw core::PdfError(core::pdf_errors::ReferenceDepth{max_depth});
    const PdfObject* target = document.objects.object(*id);
    // A missing target is checked before the depth limit, so a dangling reference at the limit
    // reports as missing rather than too deep.
    if (target == nullptr) {
      throw core::PdfError(core::pdf_errors::UnexpectedObject{"missing indirect object"});
    }
    if (followed == max_depth) throw core::PdfError(core::pdf_errors::ReferenceDepth{max_depth});
    ++followed;
    current = target;
  }
  return *current;
}

const PdfObject* resolve_optional(const ParsedDocument& document, const PdfObject& object,
                                  std::uint64_t max_depth) {
  try {
    return &resolve(document, object, max_depth);
  } catch (const core::PdfError& error) {
    // Only ReferenceDepth is rethrown; any other PdfError, such as a dangling reference, becomes
    // nullptr.
    if (std::holds_alternative<core::pdf_errors::ReferenceDepth>(error.value())) throw;
    return nullptr;
  }
}

bool contains_key(const PdfDictionary& dictionary, std::string_view key) {
  const PdfObject* value = dictionary.get(key);
  // A stored reference counts as present even when its target is null or missing.
  return value != nullptr && !value->is_null();
}

bool has_non_null_entry(const ParsedDocument& document, const PdfDictionary& dictionary,
                        std::string_view key, std::uint64_t max_depth) {
  const PdfObject* value = resolved_entry(document, dictionary, key, max_depth);
  return value != nullptr && !value->is_null();
}

std::optional<bool> resolved_bool(const ParsedDocument& document, const PdfDictionary& dictionary,
                                  std::string_view key, std::uint64_t max_depth) {
  const PdfObject* value = resolved_entry(document, dictionary, key, max_depth);
  if (value == nullptr || value->boolean() == nullptr) return std::nullopt;
  return *value->boolean();
}

std::optional<std::string> resolved_name(const ParsedDocument& document,
                                         const PdfDictionary& dictionary, std::string_view key,
                                         std::uint64_t max_depth) {
  const PdfObject* value = resolved_entry(document, dictionary, key, max_depth);
  if (value == nullptr || value->name() == nullptr) return std::nullopt;
  return value->name()->bytes;
}

std::optional<std::int64_t> resolved_integer(const ParsedDocument& document,
                                             const PdfDictionary& dictionary, std::string_view key,
                                             std::uint64_t max_depth) {
  const PdfObject* value = resolved_entry(document, dictionary, key, max_depth);
  if (value == nullptr || value->integer() == nullptr) return std::nullopt;
  return *value->integer();
}

bool has_non_empty_string_entry(const ParsedDocument& document, const PdfDictionary& dictionary,
                                std::string_view key, std::uint64_t max_depth) {
  const PdfObject* value = resolved_entry(document, dictionary, key, max_depth);
  // An entry that resolves to a name or any other non-string gives false, even when it holds
  // bytes.
  return value != nullptr && value->string() != nullptr && !value->string()->bytes.empty();
}

const PdfDictionary* dictionary_based(const PdfObject& object) {
  if (const PdfDictionary* dictionary = object.dictionary()) return dictionary;
  // A stream yields its own dictionary, so callers read its attributes as they would a plain
  // dictionary's.
  if (const pdf::PdfStream* stream = object.stream()) return &stream->dictionary();
  return nullptr;
}

std::optional<double> object_number(const PdfObject& object) {
  // Integers beyond 2^53 lose precision in the conversion to double.
  if (const std::int64_t* integer = object.integer()) return static_cast<double>(*integer);
  if (const float* real = object.real()) return static_cast<double>(*real);
  return std::nullopt;
}

std::optional<core::PdfObjectId> root_reference_id(const ParsedDocument& document) {
  const PdfObject* root = document.trailer.get("Root");
  // A Root stored directly rather than as a reference gives no id.
  if (root == nullptr || root->reference() == nullptr) return std::nullopt;
  return *root->reference();
}

}  // namespace corvane::pdf
