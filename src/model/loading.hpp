#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace corvane::model {

// True when the first "%PDF-" starts after byte 0.
bool header_is_offset(std::string_view bytes);

// A copy of the input with the byte repairs applied, or none when no repair changed
// anything. The input itself stays as it is for every other reader of it.
std::optional<std::string> repair_for_reader(std::string_view bytes);

}  // namespace corvane::model
