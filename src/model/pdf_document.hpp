#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "metadata/xmp.hpp"
#include "pdf/object_id.hpp"

namespace corvane::model {

// The shape of the catalog's Metadata entry.
struct CatalogMetadataStream {
  bool present = false;
  bool is_stream = false;
  bool type_is_metadata = false;
  bool subtype_is_xml = false;
  bool has_filter = false;

  // A Filter does not make the entry invalid.
  bool is_valid() const { return present && is_stream && type_is_metadata && subtype_is_xml; }
};

// The normalized summary of a document that a report carries and the document-level
// rules read.
struct PdfDocument {
  std::string version;  // the header version text, the characters after "%PDF-"
  bool encrypted = false;
  std::optional<std::uint64_t> encryption_permissions;
  std::optional<pdf::PdfObjectId> encryption_dictionary_object;
  bool encrypted_content_unavailable = false;
  std::optional<pdf::PdfObjectId> catalog_reference;
  bool catalog_present = false;
  std::size_t page_count = 0;
  std::optional<std::vector<std::string>> trailer_id;  // the two strings of the trailer ID
  std::optional<metadata::XmpMetadata> xmp;
  std::optional<pdf::PdfObjectId> xmp_object;
  std::optional<std::string> xmp_parse_error;  // why Metadata is present but gave no packet
  CatalogMetadataStream catalog_metadata;
  std::size_t object_count = 0;
};

}  // namespace corvane::model
