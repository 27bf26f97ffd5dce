/*
 * Decrypts a parsed document in place, but only when its Encrypt entry opens a security handler.
 * read_parameters gathers the Encrypt dictionary's entries and the first trailer ID string. If
 * SecurityHandler::open yields no handler, the document is left untouched. Otherwise
 * decrypt_document walks every table entry except the encryption dictionary, decrypts each
 * stream's data other than XRef streams, and decrypts every string inside each object. The
 * trailer's Encrypt entry is then erased and the handler's permissions and dictionary id are kept
 * in document.encryption.
 */
#include "pdf/decryption.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "pdf/security_handler.hpp"

namespace corvane::pdf {
namespace {

// The entry's value, through one reference; none when absent or dangling.
const PdfObject* entry(const ParsedDocument& document, const PdfDictionary& dictionary,
                       std::string_view key) {
  const PdfObject* value = dictionary.get(key);
  return value == nullptr ? nullptr : document.dereference(*value);
}

// Each typed reader gives none when the value, after one dereference, is absent or of another
// type.
std::optional<std::string> name_entry(const ParsedDocument& document,
                                      const PdfDictionary& dictionary, std::string_view key) {
  const PdfObject* value = entry(document, dictionary, key);
  if (value == nullptr || value->name() == nullptr) return std::nullopt;
  return value->name()->bytes;
}

std::optional<std::string> string_entry(const ParsedDocument& document,
                                        const PdfDictionary& dictionary, std::string_view key) {
  const PdfObject* value = entry(document, dictionary, key);
  if (value == nullptr || value->string() == nullptr) return std::nullopt;
  return value->string()->bytes;
}

std::optional<std::int64_t> integer_entry(const ParsedDocument& document,
                                          const PdfDictionary& dictionary, std::string_view key) {
  const PdfObject* value = entry(document, dictionary, key);
  if (value == nullptr || value->integer() == nullptr) return std::nullopt;
  return *value->integer();
}

// Every field stays empty when its entry is absent or has the wrong type. Only CF entries whose
// values are dictionaries become crypt filters.
EncryptionParameters read_parameters(const ParsedDocument& document, const PdfDictionary& encrypt) {
  EncryptionParameters parameters;
  parameters.filter = name_entry(document, encrypt, "Filter");
  parameters.v = integer_entry(document, encrypt, "V");
  parameters.r = integer_entry(document, encrypt, "R");
  parameters.length = integer_entry(document, encrypt, "Length");
  parameters.p = integer_entry(document, encrypt, "P");
  parameters.o = string_entry(document, encrypt, "O");
  parameters.u = string_entry(document, encrypt, "U");
  parameters.oe = string_entry(document, encrypt, "OE");
  parameters.ue = string_entry(document, encrypt, "UE");
  parameters.perms = string_entry(document, encrypt, "Perms");
  // A non-boolean EncryptMetadata leaves the parameters' default in place.
  if (const PdfObject* flag = entry(document, encrypt, "EncryptMetadata")) {
    if (const bool* value = flag->boolean()) parameters.encrypt_metadata = *value;
  }
  const PdfObject* filters = entry(document, encrypt, "CF");
  if (filters != nullptr && filters->dictionary() != nullptr) {
    for (const DictionaryEntry& filter : filters->dictionary()->entries()) {
      const PdfObject* value = document.dereference(filter.value);
      if (value == nullptr || value->dictionary() == nullptr) continue;
      parameters.crypt_filters[std::string(filter.key)] = {
          name_entry(document, *value->dictionary(), "CFM"),
          integer_entry(document, *value->dictionary(), "Length")};
    }
  }
  parameters.stm_f = name_entry(document, encrypt, "StmF");
  parameters.str_f = name_entry(document, encrypt, "StrF");
  parameters.eff = name_entry(document, encrypt, "EFF");
  // Only the first ID string is taken, and only when it is a string after one dereference.
  const PdfObject* id = entry(document, document.trailer, "ID");
  if (id != nullptr && id->array() != nullptr && !id->array()->empty()) {
    const PdfObject* first = document.dereference(id->array()->front());
    if (first != nullptr && first->string() != nullptr) {
      parameters.id_first = first->string()->bytes;
    }
  }
  return parameters;
}

// The crypt filter a stream names for itself: a Crypt filter may only come first in its
// filter list, and without a Name in its parameters it is the identity.
std::optional<std::string> own_crypt_filter(const ParsedDocument& document,
                                            const PdfDictionary& dictionary) {
  // A single Filter name or the first element of a Filter array is checked. For Filter [/Crypt
  // /FlateDecode] with DecodeParms [<</Name /StdCF>> null] the result is StdCF, and without
  // DecodeParms it is Identity.
  const PdfObject* filters = entry(document, dictionary, "Filter");
  const PdfObject* first = filters;
  if (filters != nullptr && filters->array() != nullptr) {
    first = filters->array()->empty() ? nullptr : document.dereference(filters->array()->front());
  }
  if (first == nullptr || !first->is_name("Crypt")) return std::nullopt;
  const PdfObject* parameters = entry(document, dictionary, "DecodeParms");
  if (parameters != nullptr && parameters->array() != nullptr) {
    parameters =
        parameters->array()->empty() ? nullptr : document.dereference(parameters->array()->front());
  }
  if (parameters != nullptr && parameters->dictionary() != nullptr) {
    if (auto name = name_entry(document, *parameters->dictionary(), "Name")) return name;
  }
  return std::string("Identity");
}

// Only the stream's own Type name chooses the role. Any other or missing Type is Ordinary.
StreamRole role_of(const ParsedDocument& document, const PdfDictionary& dictionary) {
  const auto type = name_entry(document, dictionary, "Type");
  if (type == "Metadata") return StreamRole::Metadata;
  if (type == "EmbeddedFile") return StreamRole::EmbeddedFile;
  return StreamRole::Ordinary;
}

// Every string inside `root`, a stream's dictionary included. A string that does not
// decrypt keeps its bytes, as other readers leave it. The walk keeps its own stack, so
// deep nesting costs memory in proportion to the object, never call depth.
void decrypt_strings(PdfObject& root, PdfObjectId id, const SecurityHandler& handler) {
  // Pointers into root stay valid because the walk only changes string bytes and never adds or
  // removes elements.
  std::vector<PdfObject*> pending{&root};
  const auto push_values = [&](PdfDictionary& dictionary) {
    for (std::size_t i = 0; i < dictionary.size(); ++i) pending.push_back(&dictionary.value_at(i));
  };
  while (!pending.empty()) {
    PdfObject& object = *pending.back();
    pending.pop_back();
    if (auto* string = object.string()) {
      if (auto plain = handler.decrypt_string(string->bytes, id)) string->bytes = std::move(*plain);
    } else if (auto* array = object.array()) {
      for (PdfObject& element : *array) pending.push_back(&element);
    } else if (auto* dictionary = object.dictionary()) {
      push_values(*dictionary);
    } else if (auto* stream = object.stream()) {
      // Only the stream's dictionary is walked here, since decrypt_document replaces its data.
      push_values(stream->dictionary());
    }
  }
}

}  // namespace

void decrypt_document(ParsedDocument& document) {
  // There is no change for an absent or null Encrypt, an Encrypt that reaches no dictionary, or a
  // handler that does not open. In each case the Encrypt entry stays in the trailer.
  const PdfObject* encrypt = document.trailer.get("Encrypt");
  if (encrypt == nullptr || encrypt->is_null()) return;
  std::optional<PdfObjectId> dictionary_id;
  // Only a referenced Encrypt has an id. A direct one sits in the trailer, not in the table walked
  // below.
  if (const PdfObjectId* id = encrypt->reference()) dictionary_id = *id;
  const PdfObject* target = document.dereference(*encrypt);
  if (target == nullptr || target->dictionary() == nullptr) return;

  auto opened = SecurityHandler::open(read_parameters(document, *target->dictionary()));
  const auto* handler = std::get_if<SecurityHandler>(&opened);
  if (handler == nullptr) return;

  for (TableEntry& table_entry : document.objects.entries()) {
    // Strings of the encryption dictionary are not encrypted, so that object is left as read.
    if (table_entry.id == dictionary_id) continue;
    if (auto* stream = table_entry.object.stream()) {
      const PdfDictionary& dictionary = stream->dictionary();
      // Cross-reference streams are not encrypted, so their data is kept as stored.
      if (name_entry(document, dictionary, "Type") == "XRef") continue;
      auto plain =
          handler->decrypt_stream(stream->raw_data(), table_entry.id, role_of(document, dictionary),
                                  own_crypt_filter(document, dictionary));
      // A stream the handler cannot decrypt keeps its raw data and is only marked Undecryptable.
      if (plain) {
        stream->replace_raw_data(std::move(*plain));
        stream->set_crypt_state(StreamCryptState::Decrypted);
      } else {
        stream->set_crypt_state(StreamCryptState::Undecryptable);
      }
    }
    // Strings are decrypted for every remaining object, including stream dictionaries.
    decrypt_strings(table_entry.object, table_entry.id, *handler);
  }
  // The Encrypt entry is erased only after every object has been handled. The dictionary id
  // survives in the encryption state.
  document.trailer.erase("Encrypt");
  document.encryption = EncryptionState{handler->permissions(), dictionary_id};
}

}  // namespace corvane::pdf
