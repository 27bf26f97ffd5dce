/*
 * Condenses a parsed PDF into a PdfDocument summary. The summary holds trailer facts, encryption
 * details, Info text, the catalog's Metadata stream and its XMP, output intents with their ICC
 * profile headers, the page count and, on request, font counts. PdfDocument::normalize builds an
 * anonymous Normalizer that resolves references through a ReadingContext made from the same
 * document and limits. It fills the summary step by step and stops after the trailer and
 * encryption facts when encrypted content is unavailable. Most reading faults are stored as text
 * in the summary, but a decode-limit overrun is rethrown as PdfError and ends the run.
 */
#include "model/pdf_document.hpp"

#include "core/error.hpp"
#include "core/text.hpp"
#include "model/display_text.hpp"
#include "model/loading.hpp"
#include "pdf/characters.hpp"
#include "pdf/error.hpp"
#include "pdf/reading_context.hpp"
#include "pdf/resolution.hpp"

namespace corvane::model {
namespace {

// The Info keys that are read, in this order. Any other key of the Info dictionary is left out of
// the summary.
constexpr std::string_view INFO_KEYS[] = {"Title",        "Author",  "Subject",
                                          "Keywords",     "Creator", "Producer",
                                          "CreationDate", "ModDate", "Trapped"};

// Gives the id of an entry stored as a reference. A missing entry or a direct value gives none, so
// a direct Info or Metadata leaves its object id empty.
std::optional<core::PdfObjectId> reference_of(const pdf::PdfObject* entry) {
  if (entry == nullptr || entry->reference() == nullptr) return std::nullopt;
  return *entry->reference();
}

// The text an Info value contributes. Date and Trapped values are kept raw: only strings
// count, exactly as decoded.
std::optional<std::string> object_text(const pdf::PdfObject& value, bool raw) {
  // A null value gives no text, so its key is absent from the map rather than mapped to an empty
  // string.
  if (value.is_null()) return std::nullopt;
  if (const pdf::PdfString* string = value.string()) {
    std::string text = decode_display_text_string(string->bytes);
    // Outside the raw keys, one trailing NUL of the decoded text is dropped: a title decoding to
    // "Report" plus a NUL is stored as "Report".
    if (!raw && !text.empty() && text.back() == '\0') text.pop_back();
    return text;
  }
  // A raw key with a non-string value contributes nothing, while the other keys fall back to the
  // object's display form.
  if (raw) return std::nullopt;
  return object_display_string(value);
}

// Holds only references to the document and limits, so it must not outlive them. Every lookup
// resolves through reader_.
class Normalizer {
 public:
  Normalizer(const pdf::ParsedDocument& document, const core::SafetyLimits& limits)
      : document_(document), limits_(limits), reader_(document, limits) {}

  // A null result is treated by every caller here as an absent value. Exceptions from the reading
  // context pass through to the caller.
  const pdf::PdfObject* resolve(const pdf::PdfObject& object) const {
    return reader_.resolved(object);
  }

  void extract_info(PdfDocument& summary) const {
    // info_object is recorded before resolving, so an Info reference that leads to no dictionary
    // still has its id in the summary. The Info entry itself is resolved outside any try, so a
    // fault there reaches normalize's caller.
    const pdf::PdfObject* entry = document_.trailer.get("Info");
    summary.info_object = reference_of(entry);
    const pdf::PdfObject* info = entry == nullptr ? nullptr : resolve(*entry);
    if (info == nullptr || info->dictionary() == nullptr) return;
    for (const std::string_view key : INFO_KEYS) {
      const pdf::PdfObject* stored = info->dictionary()->get(key);
      if (stored == nullptr) continue;
      const pdf::PdfObject* value = nullptr;
      try {
        value = resolve(*stored);
      } catch (const core::PdfError&) {
        continue;  // one unreadable value costs only its own key
      }
      if (value == nullptr) continue;
      // Dates and Trapped keep their decoded string exactly, including any trailing NUL, and
      // accept nothing but strings.
      const bool raw = key == "CreationDate" || key == "ModDate" || key == "Trapped";
      if (std::optional<std::string> text = object_text(*value, raw)) {
        summary.info.values.emplace(std::string(key), std::move(*text));
      }
    }
  }

  // Each flag is set only after the ones before it hold, so is_valid() is true only for a present
  // stream whose Type is Metadata and whose Subtype is XML.
  CatalogMetadataStream inspect_catalog_metadata(const Catalog* catalog) const {
    CatalogMetadataStream flags;
    const pdf::PdfObject* entry =
        catalog == nullptr ? nullptr : catalog->dictionary->get("Metadata");
    if (entry == nullptr) return flags;
    const pdf::PdfObject* resolved = resolve(*entry);
    // present counts the entry even when it resolves to nothing.
    flags.present = true;
    if (resolved == nullptr || resolved->stream() == nullptr) return flags;
    const pdf::PdfDictionary& dictionary = resolved->stream()->dictionary();
    const pdf::PdfObject* type = dictionary.get("Type");
    const pdf::PdfObject* subtype = dictionary.get("Subtype");
    flags.is_stream = true;
    flags.type_is_metadata = type != nullptr && type->is_name("Metadata");
    flags.subtype_is_xml = subtype != nullptr && subtype->is_name("XML");
    // Filter is checked on the stored value without following a reference, and a null Filter
    // counts as absent.
    flags.has_filter = contains_key(dictionary, "Filter");
    return flags;
  }

  // Sets either xmp or xmp_parse_error, never both. An absent Metadata entry leaves both empty
  // while xmp_object is then also unset.
  void extract_xmp(const Catalog* catalog, PdfDocument& summary) const {
    const pdf::PdfObject* entry =
        catalog == nullptr ? nullptr : catalog->dictionary->get("Metadata");
    if (entry == nullptr) return;
    summary.xmp_object = reference_of(entry);
    const pdf::PdfObject* resolved = resolve(*entry);
    if (resolved == nullptr || resolved->stream() == nullptr) {
      const char* reason = resolved == nullptr ? "Metadata reference does not resolve to an object"
                                               : "Metadata is not a stream";
      summary.xmp_parse_error =
          core::PdfError(core::pdf_errors::UnexpectedObject{reason}).display();
      return;
    }
    std::string bytes;
    try {
      bytes = document_.decode(*resolved->stream(), limits_.max_decoded_stream_size);
    } catch (const pdf::Error& error) {
      // Exceeding the decode limit ends the whole normalize run, while any other decode fault only
      // marks the XMP as unreadable.
      if (error.kind() == pdf::ErrorKind::DecodeLimit) {
        throw core::PdfError(core::pdf_errors::XmpDecodeLimit{error.message()});
      }
      summary.xmp_parse_error = "could not decode XMP stream: " + error.message();
      return;
    }
    auto parsed = metadata::parse_xmp(bytes);
    if (auto* xmp = std::get_if<metadata::XmpMetadata>(&parsed)) {
      summary.xmp = std::move(*xmp);
    } else {
      summary.xmp_parse_error = std::get<metadata::XmlError>(parsed).text;
    }
  }

  // present and is_array tell a missing entry apart from one that is not an array. entries keeps
  // the array order, one summary per element whatever its type.
  OutputIntentsSummary extract_output_intents(const Catalog* catalog) const {
    OutputIntentsSummary intents;
    const pdf::PdfObject* entry =
        catalog == nullptr ? nullptr : catalog->dictionary->get("OutputIntents");
    if (entry == nullptr) return intents;
    intents.present = true;
    const pdf::PdfObject* resolved = resolve(*entry);
    if (resolved == nullptr || resolved->array() == nullptr) return intents;
    intents.is_array = true;
    for (const pdf::PdfObject& element : *resolved->array()) {
      intents.entries.push_back(inspect_output_intent(element));
    }
    return intents;
  }

  // Scans every object in the table rather than walking pages, so fonts no page uses are counted
  // too. An object counts when it is a dictionary or stream whose Type is stored directly as the
  // name Font. A referenced Type does not count.
  FontSummary summarize_fonts() const {
    FontSummary fonts;
    for (const pdf::TableEntry& entry : document_.objects.entries()) {
      const pdf::PdfDictionary* dictionary = dictionary_based(entry.object);
      if (dictionary == nullptr) continue;
      const pdf::PdfObject* type = dictionary->get("Type");
      if (type == nullptr || !type->is_name("Font")) continue;
      ++fonts.total;
      const pdf::PdfObject* descriptor_entry = dictionary->get("FontDescriptor");
      if (descriptor_entry == nullptr) continue;
      const pdf::PdfObject* descriptor = resolve(*descriptor_entry);
      const pdf::PdfDictionary* fields = descriptor == nullptr ? nullptr : descriptor->dictionary();
      // A font counts as embedded when its resolved descriptor has any of the three font file
      // keys. A font without a FontDescriptor still counts in total.
      if (fields != nullptr && (fields->contains("FontFile") || fields->contains("FontFile2") ||
                                fields->contains("FontFile3"))) {
        ++fonts.embedded;
      }
    }
    return fonts;
  }

 private:
  // Each step records what it found before moving on. A report can then tell which part is
  // missing: not a dictionary, no S, no DestOutputProfile, or a profile that is not a stream.
  OutputIntentSummary inspect_output_intent(const pdf::PdfObject& element) const {
    OutputIntentSummary intent;
    intent.object_id = reference_of(&element);
    const pdf::PdfObject* resolved = resolve(element);
    const pdf::PdfDictionary* dictionary =
        resolved == nullptr ? nullptr : dictionary_based(*resolved);
    if (dictionary == nullptr) return intent;
    intent.is_dictionary_based = true;

    if (const pdf::PdfObject* subtype = dictionary->get("S")) {
      intent.subtype_present = true;
      const pdf::PdfObject* name = resolve(*subtype);
      // When S is present but does not resolve to a name, subtype stays empty while
      // subtype_present is still true.
      if (name != nullptr && name->name() != nullptr)
        intent.subtype = signature(name->name()->bytes);
    }
    intent.dest_output_profile_ref_present = contains_key(*dictionary, "DestOutputProfileRef");

    const pdf::PdfObject* profile_entry = dictionary->get("DestOutputProfile");
    if (profile_entry == nullptr) return intent;
    intent.dest_output_profile_present = true;
    intent.dest_output_profile_id = reference_of(profile_entry);
    const pdf::PdfObject* profile = resolve(*profile_entry);
    if (profile == nullptr || profile->stream() == nullptr) return intent;
    intent.dest_output_profile_is_stream = true;
    read_output_profile(*profile->stream(), intent);
    return intent;
  }

  // Sets either the header or the decode error. A decode-limit overrun is rethrown. Any other
  // refusal by the reader gets a second try through decode_ascii_hex_stream, and the reader's own
  // message is kept only when that fallback does not apply.
  void read_output_profile(const pdf::PdfStream& stream, OutputIntentSummary& intent) const {
    const std::uint64_t limit = limits_.max_decoded_stream_size;
    constexpr std::string_view PREFIX = "could not decode ICC output profile stream: ";
    try {
      intent.dest_output_profile_header =
          IccHeader::parse(*document_.decode_once(intent.dest_output_profile_id, stream, limit));
      return;
    } catch (const pdf::Error& error) {
      if (error.kind() == pdf::ErrorKind::DecodeLimit) {
        throw core::PdfError(core::pdf_errors::IccDecodeLimit{error.message()});
      }
      // The fallback decodes with the same limit, but its over-limit failure is stored as text
      // rather than thrown.
      const auto fallback = decode_ascii_hex_stream(stream, limit);
      if (!fallback) {
        intent.dest_output_profile_decode_error = std::string(PREFIX) + error.message();
      } else if (const auto* bytes = std::get_if<std::string>(&*fallback)) {
        intent.dest_output_profile_header = IccHeader::parse(*bytes);
      } else {
        intent.dest_output_profile_decode_error =
            std::string(PREFIX) + std::get<AsciiHexFailure>(*fallback).text;
      }
    }
  }

  const pdf::ParsedDocument& document_;
  const core::SafetyLimits& limits_;
  const pdf::ReadingContext reader_;
};

}  // namespace

// The trailer and encryption facts are taken first so that they survive the early return for
// unavailable encrypted content. The catalog-based parts follow only when content is readable.
PdfDocument PdfDocument::normalize(const pdf::ParsedDocument& document,
                                   const core::SafetyLimits& limits,
                                   const std::vector<PageEntry>* pages, bool with_font_summary) {
  const Normalizer normalizer(document, limits);
  PdfDocument summary;
  summary.catalog_reference = root_reference_id(document);

  const pdf::PdfObject* encrypt = document.trailer.get("Encrypt");
  summary.encryption_dictionary_object = reference_of(encrypt);
  // When the trailer has no Encrypt reference, the id falls back to the one kept in the reader's
  // encryption state.
  if (!summary.encryption_dictionary_object && document.encryption) {
    summary.encryption_dictionary_object = document.encryption->dictionary_id;
  }
  // A decrypted document no longer names its encryption dictionary in the trailer; the
  // reader's encryption state still knows which object it is.
  const pdf::PdfObject* encryption_dictionary =
      encrypt != nullptr ? normalizer.resolve(*encrypt)
      : summary.encryption_dictionary_object
          ? document.objects.object(*summary.encryption_dictionary_object)
          : nullptr;
  // A P integer in the dictionary wins over the state's permissions. The cast wraps a negative P:
  // P of -4 becomes 18446744073709551612.
  const pdf::PdfObject* permissions =
      encryption_dictionary == nullptr || encryption_dictionary->dictionary() == nullptr
          ? nullptr
          : encryption_dictionary->dictionary()->get("P");
  if (permissions != nullptr && permissions->integer() != nullptr) {
    summary.encryption_permissions = static_cast<std::uint64_t>(*permissions->integer());
  } else if (document.encryption) {
    summary.encryption_permissions = document.encryption->permissions;
  }

  // Keys are kept in trailer order, converted lossily to UTF-8.
  for (const pdf::DictionaryEntry& entry : document.trailer.entries()) {
    summary.trailer_keys.push_back(core::utf8_lossy(entry.key));
  }
  if (const pdf::PdfObject* id = document.trailer.get("ID");
      id != nullptr && id->array() != nullptr) {
    const pdf::PdfArray& parts = *id->array();
    // trailer_id is kept only for a directly stored array of exactly two directly stored strings.
    // An ID with one string, or with a referenced element, leaves it empty.
    if (parts.size() == 2 && parts[0].string() != nullptr && parts[1].string() != nullptr) {
      summary.trailer_id =
          std::vector<std::string>{parts[0].string()->bytes, parts[1].string()->bytes};
    }
  }
  summary.version = document.version;
  summary.object_count = document.objects.size();

  // Only encrypted and encrypted_content_unavailable are added here, so the page count, catalog
  // and metadata parts keep their defaults.
  if (encryption_status(document).content_unavailable) {
    summary.encrypted = true;
    summary.encrypted_content_unavailable = true;
    return summary;
  }

  // The catalog may be absent. Each helper below accepts a null catalog and then reports its
  // catalog parts as absent, while the Info reading needs only the trailer.
  const std::optional<Catalog> catalog = resolve_catalog(document, limits);
  const Catalog* catalog_ptr = catalog ? &*catalog : nullptr;
  normalizer.extract_info(summary);
  // The Metadata entry is resolved twice, once for its shape flags and once for its content.
  summary.catalog_metadata = normalizer.inspect_catalog_metadata(catalog_ptr);
  normalizer.extract_xmp(catalog_ptr, summary);
  summary.output_intents_summary = normalizer.extract_output_intents(catalog_ptr);

  // A given page list wins even when it is empty. Without one and without a catalog, page_count
  // stays 0.
  if (pages != nullptr) {
    summary.page_count = pages->size();
  } else if (catalog) {
    summary.page_count = collect_pages(document, *catalog->dictionary, limits).size();
  }
  if (with_font_summary) summary.fonts = normalizer.summarize_fonts();
  // For a decrypted document this still reads true, because the reader keeps its encryption state.
  summary.encrypted = document.encryption.has_value();
  summary.catalog_present = catalog.has_value();
  return summary;
}

// Reads the raw data: whitespace is skipped, '>' ends the data, and digits pair up high nibble
// first. For "4 1 6>" the result is the byte 0x41 then 0x60, because a lone final digit is
// completed with 0.
std::optional<std::variant<std::string, AsciiHexFailure>> decode_ascii_hex_stream(
    const pdf::PdfStream& stream, std::uint64_t limit) {
  const pdf::PdfObject* filter = stream.dictionary().get("Filter");
  // Only a Filter stored directly as the name qualifies. A filter array or any other filter gives
  // none.
  if (filter == nullptr || !filter->is_name("ASCIIHexDecode")) return std::nullopt;
  std::string decoded;
  std::optional<int> high;
  // Refuses any byte that would take the output past limit, so a limit of 0 fails on the first
  // byte.
  const auto emit = [&](int value) -> bool {
    if (decoded.size() >= limit) return false;
    decoded.push_back(static_cast<char>(value));
    return true;
  };
  const AsciiHexFailure over_limit{"decoded stream exceeds configured limit of " +
                                   std::to_string(limit) + " bytes"};
  for (const char c : stream.raw_data()) {
    // This whitespace set leaves out NUL, unlike pdf::is_whitespace, so a NUL byte fails as an
    // invalid digit.
    if (c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ') continue;
    if (c == '>') break;
    const int digit = pdf::hex_value(c);
    if (digit < 0) return AsciiHexFailure{"invalid ASCII hexadecimal stream"};
    if (!high) {
      high = digit;
      continue;
    }
    if (!emit(*high << 4 | digit)) return over_limit;
    high.reset();
  }
  if (high && !emit(*high << 4)) return over_limit;
  return decoded;
}

}  // namespace corvane::model
