#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/limits.hpp"
#include "metadata/xmp.hpp"
#include "model/icc_header.hpp"
#include "model/page_tree.hpp"
#include "pdf/document.hpp"

namespace corvane::model {

// The Info dictionary's values as text, by key.
struct DocumentMetadata {
  std::map<std::string, std::string> values;
  friend bool operator==(const DocumentMetadata&, const DocumentMetadata&) = default;
};

// The shape of the catalog's Metadata entry.
struct CatalogMetadataStream {
  bool present = false;
  bool is_stream = false;
  bool type_is_metadata = false;
  bool subtype_is_xml = false;
  bool has_filter = false;

  bool is_valid() const { return present && is_stream && type_is_metadata && subtype_is_xml; }
  friend bool operator==(const CatalogMetadataStream&, const CatalogMetadataStream&) = default;
};

struct OutputIntentSummary {
  std::optional<std::string> subtype;  // the S name as a signature
  std::optional<IccHeader> dest_output_profile_header;
  std::optional<std::string> dest_output_profile_decode_error;
  std::optional<core::PdfObjectId> object_id;
  std::optional<core::PdfObjectId> dest_output_profile_id;
  bool is_dictionary_based = false;
  bool subtype_present = false;
  bool dest_output_profile_present = false;
  bool dest_output_profile_ref_present = false;
  bool dest_output_profile_is_stream = false;
  friend bool operator==(const OutputIntentSummary&, const OutputIntentSummary&) = default;
};

struct OutputIntentsSummary {
  std::vector<OutputIntentSummary> entries;
  bool present = false;
  bool is_array = false;
  friend bool operator==(const OutputIntentsSummary&, const OutputIntentsSummary&) = default;
};

struct FontSummary {
  std::size_t total = 0;
  std::size_t embedded = 0;
  friend bool operator==(const FontSummary&, const FontSummary&) = default;
};

// The normalized summary of a document that a report carries and the document-level
// rules read.
struct PdfDocument {
  std::string version;  // the header version text, the characters after "%PDF-"
  bool encrypted = false;
  std::optional<std::uint64_t> encryption_permissions;
  std::optional<core::PdfObjectId> encryption_dictionary_object;
  bool encrypted_content_unavailable = false;
  std::optional<core::PdfObjectId> catalog_reference;
  bool catalog_present = false;
  std::size_t page_count = 0;
  std::vector<std::string> trailer_keys;
  std::optional<std::vector<std::string>> trailer_id;
  DocumentMetadata info;
  std::optional<core::PdfObjectId> info_object;
  std::optional<metadata::XmpMetadata> xmp;
  std::optional<core::PdfObjectId> xmp_object;
  std::optional<std::string> xmp_parse_error;
  CatalogMetadataStream catalog_metadata;
  OutputIntentsSummary output_intents_summary;
  FontSummary fonts;
  std::size_t object_count = 0;

  // Condenses a loaded document. `pages` is the page list when it was collected; without
  // it the page tree is walked here. The font counts stay 0 unless `with_font_summary`.
  // Throws PdfError: ReferenceDepth, XmpDecodeLimit, IccDecodeLimit, and those of the
  // page walk.
  static PdfDocument normalize(const pdf::ParsedDocument& document,
                               const core::SafetyLimits& limits,
                               const std::vector<PageEntry>* pages, bool with_font_summary);
};

struct AsciiHexFailure {
  std::string text;
};

// The data of a stream whose Filter is the name ASCIIHexDecode, decoded here when the
// reader refused it; none for any other filter.
std::optional<std::variant<std::string, AsciiHexFailure>> decode_ascii_hex_stream(
    const pdf::PdfStream& stream, std::uint64_t limit);

}  // namespace corvane::model
