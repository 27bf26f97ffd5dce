#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pdf/object.hpp"

namespace corvane::pdf {

// An inline image ("BI" ... "ID" data "EI"): its dictionary, keys as written
// (abbreviations are not expanded), and its data, still encoded.
struct InlineImage {
  PdfDictionary dictionary;
  std::string data;
};

// One operator with the operands before it. An inline image is one operation with the
// operator "BI", no operands and the image attached.
struct ContentOperation {
  std::string operator_name;
  std::vector<PdfObject> operands;
  std::optional<InlineImage> inline_image;
};

// Splits decoded content into operations, in order. Content that cannot be read
// (an unbalanced array or dictionary, an unterminated string, an inline image without
// "EI", braces) throws Error (Malformed); there is no partial result. Operands left
// after the last operator are dropped.
std::vector<ContentOperation> parse_content(std::string_view bytes);

}  // namespace corvane::pdf
