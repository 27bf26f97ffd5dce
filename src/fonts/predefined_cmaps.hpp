#pragma once

// The CMap resources that ship with the library and the names that PDF/A-2 and PDF/A-3
// accept as predefined. Names are compared as exact bytes; the texts are constant data
// compiled in at build time.
#include <optional>
#include <string_view>

namespace corvane::fonts {

namespace predefined_cmaps {
// The text of the built-in CMap of that exact name.
std::optional<std::string_view> get(std::string_view name);
}  // namespace predefined_cmaps

// One of the CMap names ISO 32000-1 lists as predefined (Table 118).
bool is_pdfa_2_3_predefined_cmap(std::string_view name);

}  // namespace corvane::fonts
