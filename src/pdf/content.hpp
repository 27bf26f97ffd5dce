#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "pdf/object.hpp"

namespace corvane::pdf {

// One operator with the operands before it.
struct ContentOperation {
  std::string operator_name;
  std::vector<PdfObject> operands;
};

// Splits decoded content into operations, in order, handing each to `on_operation`.
// Inline images must have been cut out before: "BI" reads as an operator like any other.
// Content that cannot be read (an unbalanced array or dictionary, an unterminated string,
// braces) throws Error (Malformed) once the operations before the fault have been handed
// over. Operands left after the last operator are dropped.
void for_each_content_operation(std::string_view bytes,
                                const std::function<void(ContentOperation&)>& on_operation);

// All operations of the content at once; throws as above, with no partial result.
std::vector<ContentOperation> parse_content(std::string_view bytes);

}  // namespace corvane::pdf
