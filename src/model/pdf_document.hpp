#pragma once

#include <cstddef>
#include <string>

namespace corvane::model {

// The normalized summary of a document that a report carries.
struct PdfDocument {
  std::string version;  // the header version text, the characters after "%PDF-"
  bool encrypted = false;
  std::size_t page_count = 0;
  std::size_t object_count = 0;
};

}  // namespace corvane::model
