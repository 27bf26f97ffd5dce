/*
 * Holds the PDF 1.7 standard structure type names in a byte-sorted constant array and answers
 * lookups by binary search. A match returns a view into that static array rather than into the
 * caller's input.
 */
#include "structure/structure_types.hpp"

#include <algorithm>
#include <array>

namespace corvane::structure {
namespace {

// Sorted by byte value, for binary search.
constexpr std::array<std::string_view, 49> STANDARD_TYPES = {
    "Annot",    "Art",    "BibEntry", "BlockQuote", "Caption", "Code",      "Div",
    "Document", "Figure", "Form",     "Formula",    "H",       "H1",        "H2",
    "H3",       "H4",     "H5",       "H6",         "Index",   "L",         "LBody",
    "LI",       "Lbl",    "Link",     "NonStruct",  "Note",    "P",         "Part",
    "Private",  "Quote",  "RB",       "RP",         "RT",      "Reference", "Ruby",
    "Sect",     "Span",   "TBody",    "TD",         "TFoot",   "TH",        "THead",
    "TOC",      "TOCI",   "TR",       "Table",      "WP",      "WT",        "Warichu",
};

// Checked when compiling, so an entry added out of order fails the build instead of silently
// breaking the binary search.
static_assert(std::is_sorted(STANDARD_TYPES.begin(), STANDARD_TYPES.end()));

}  // namespace

std::optional<std::string_view> standard_structure_type(std::string_view type) {
  const auto found = std::lower_bound(STANDARD_TYPES.begin(), STANDARD_TYPES.end(), type);
  // lower_bound gives the first entry not less than `type`, so a miss shows as the end or an
  // unequal entry; comparison is case-sensitive, so "h1" finds nothing.
  if (found == STANDARD_TYPES.end() || *found != type) return std::nullopt;
  // Returning the array element rather than `type` is what lets the view outlive the caller's
  // string.
  return *found;
}

bool is_standard_structure_type(std::string_view type) {
  return standard_structure_type(type).has_value();
}

}  // namespace corvane::structure
