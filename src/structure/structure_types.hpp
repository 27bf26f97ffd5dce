#pragma once

#include <optional>
#include <string_view>

namespace corvane::structure {

// The standard structure types of PDF 1.7, compared as exact bytes.
bool is_standard_structure_type(std::string_view type);

// The standard type spelled as `type`, as a view that outlives any document.
std::optional<std::string_view> standard_structure_type(std::string_view type);

}  // namespace corvane::structure
