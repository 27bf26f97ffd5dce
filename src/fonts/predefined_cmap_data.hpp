#pragma once

#include <span>
#include <string_view>

namespace corvane::fonts::predefined_cmaps {

// One built-in CMap resource: its name and its complete text.
struct PredefinedCmapText {
  std::string_view name;
  std::string_view text;
};

// Every built-in CMap, sorted bytewise by name. Defined in a source generated at build
// time from data/cmaps.
std::span<const PredefinedCmapText> table();

}  // namespace corvane::fonts::predefined_cmaps
