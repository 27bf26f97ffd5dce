#pragma once

#include <string_view>
#include <vector>

#include "pdf/object.hpp"
#include "pdf/object_table.hpp"

namespace corvane::pdf {

// What a scan of the whole file finds when the stored cross-reference data is unusable.
struct RecoveredObjects {
  // The last uncompressed definition in the file of each object number, by number.
  std::vector<TableEntry> objects;
  // The newest trailer that names a Root (the newest of all when none does): a
  // "trailer" dictionary or a cross-reference stream's dictionary; empty when the file
  // holds none, as a file cut short before its end does not.
  PdfDictionary trailer;
  bool trailer_is_stream = false;
};

// Scans for "n g obj" headers and "trailer" keywords, reading every object found; the
// data of a stream is skipped, so bytes inside it are never taken for headers.
RecoveredObjects recover_objects(std::string_view bytes);

}  // namespace corvane::pdf
