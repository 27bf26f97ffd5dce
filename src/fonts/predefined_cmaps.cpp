/*
 * Looks up built-in CMap texts by exact name, and checks names against the fixed list of CMaps
 * that ISO 32000-1 Table 118 predefines. get binary-searches the generated table, so it relies on
 * that table staying sorted bytewise by name. The name check searches its own local array and
 * never consults the built-in texts, so the two sets are independent.
 */
#include "fonts/predefined_cmaps.hpp"

#include <algorithm>
#include <array>

#include "fonts/predefined_cmap_data.hpp"

namespace corvane::fonts {

namespace predefined_cmaps {

std::optional<std::string_view> get(std::string_view name) {
  const auto entries = table();
  // lower_bound returns the first entry whose name is not less than the wanted one. An absent name
  // lands on a neighbour, which is why the equality test follows.
  const auto found = std::lower_bound(
      entries.begin(), entries.end(), name,
      [](const PredefinedCmapText& entry, std::string_view wanted) { return entry.name < wanted; });
  if (found == entries.end() || found->name != name) return std::nullopt;
  return found->text;
}

}  // namespace predefined_cmaps

namespace {

constexpr std::array<std::string_view, 61> TABLE_118_NAMES = {
    "GB-EUC-H",
    "GB-EUC-V",
    "GBpc-EUC-H",
    "GBpc-EUC-V",
    "GBK-EUC-H",
    "GBK-EUC-V",
    "GBKp-EUC-H",
    "GBKp-EUC-V",
    "GBK2K-H",
    "GBK2K-V",
    "UniGB-UCS2-H",
    "UniGB-UCS2-V",
    "UniGB-UTF16-H",
    "UniGB-UTF16-V",
    "B5pc-H",
    "B5pc-V",
    "HKscs-B5-H",
    "HKscs-B5-V",
    "ETen-B5-H",
    "ETen-B5-V",
    "ETenms-B5-H",
    "ETenms-B5-V",
    "CNS-EUC-H",
    "CNS-EUC-V",
    "UniCNS-UCS2-H",
    "UniCNS-UCS2-V",
    "UniCNS-UTF16-H",
    "UniCNS-UTF16-V",
    "83pv-RKSJ-H",
    "90ms-RKSJ-H",
    "90ms-RKSJ-V",
    "90msp-RKSJ-H",
    "90msp-RKSJ-V",
    "90pv-RKSJ-H",
    "Add-RKSJ-H",
    "Add-RKSJ-V",
    "EUC-H",
    "EUC-V",
    "Ext-RKSJ-H",
    "Ext-RKSJ-V",
    "H",
    "V",
    "UniJIS-UCS2-H",
    "UniJIS-UCS2-V",
    "UniJIS-UCS2-HW-H",
    "UniJIS-UCS2-HW-V",
    "UniJIS-UTF16-H",
    "UniJIS-UTF16-V",
    "KSC-EUC-H",
    "KSC-EUC-V",
    "KSCms-UHC-H",
    "KSCms-UHC-V",
    "KSCms-UHC-HW-H",
    "KSCms-UHC-HW-V",
    "KSCpc-EUC-H",
    "UniKS-UCS2-H",
    "UniKS-UCS2-V",
    "UniKS-UTF16-H",
    "UniKS-UTF16-V",
    "Identity-H",
    "Identity-V",
};

}  // namespace

// The list is unsorted, so this is a linear scan. Matching is exact and case-sensitive:
// "Identity-H" passes while "identity-h" does not.
bool is_pdfa_2_3_predefined_cmap(std::string_view name) {
  return std::find(TABLE_118_NAMES.begin(), TABLE_118_NAMES.end(), name) != TABLE_118_NAMES.end();
}

}  // namespace corvane::fonts
