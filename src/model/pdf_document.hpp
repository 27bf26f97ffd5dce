#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "pdf/object_id.hpp"

namespace corvane::model {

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
  std::size_t object_count = 0;
};

}  // namespace corvane::model
