#pragma once

#include <string>
#include <string_view>

namespace corvane::model {

// Each byte as the character of the same code (0 to 255), in UTF-8: four-byte codes
// such as ICC signatures and output intent subtypes read as written.
std::string signature(std::string_view bytes);

}  // namespace corvane::model
