#pragma once

#include <cstdint>
#include <limits>

namespace corvane::core {

inline constexpr std::uint64_t DEFAULT_MAX_INPUT_SIZE = 268435456;
inline constexpr std::uint64_t DEFAULT_MAX_DECODED_STREAM_SIZE = 33554432;
inline constexpr std::uint64_t DEFAULT_MAX_TOTAL_DECODED_CONTENT_SIZE = 268435456;
inline constexpr std::uint64_t DEFAULT_MAX_FORM_INVOCATIONS = 10000;
inline constexpr std::uint64_t DEFAULT_MAX_OBJECT_COUNT = 1000000;
inline constexpr std::uint64_t DEFAULT_MAX_REFERENCE_DEPTH = 256;
inline constexpr std::uint64_t DEFAULT_MAX_XREF_REVISIONS = 1024;
inline constexpr std::uint64_t DEFAULT_MAX_TABLE_SPAN = 1024;
inline constexpr std::uint64_t DEFAULT_MAX_TABLE_GRID_ROWS = 1024;
inline constexpr std::uint64_t DEFAULT_MAX_TABLE_GRID_COLUMNS = 1024;
inline constexpr std::uint64_t DEFAULT_MAX_TABLE_GRID_CELLS = 1000000;
inline constexpr std::uint64_t DEFAULT_MAX_UNICODE_CMAP_MAPPINGS = 1000000;

// Resource bounds of one run. Every field is a plain unsigned bound; the area that
// enforces a limit states how it compares.
struct SafetyLimits {
  std::uint64_t max_input_size = DEFAULT_MAX_INPUT_SIZE;
  std::uint64_t max_decoded_stream_size = DEFAULT_MAX_DECODED_STREAM_SIZE;
  std::uint64_t max_total_decoded_content_size = DEFAULT_MAX_TOTAL_DECODED_CONTENT_SIZE;
  std::uint64_t max_form_invocations = DEFAULT_MAX_FORM_INVOCATIONS;
  std::uint64_t max_object_count = DEFAULT_MAX_OBJECT_COUNT;
  std::uint64_t max_reference_depth = DEFAULT_MAX_REFERENCE_DEPTH;
  std::uint64_t max_xref_revisions = DEFAULT_MAX_XREF_REVISIONS;
  std::uint64_t max_table_span = DEFAULT_MAX_TABLE_SPAN;
  std::uint64_t max_table_grid_rows = DEFAULT_MAX_TABLE_GRID_ROWS;
  std::uint64_t max_table_grid_columns = DEFAULT_MAX_TABLE_GRID_COLUMNS;
  std::uint64_t max_table_grid_cells = DEFAULT_MAX_TABLE_GRID_CELLS;
  std::uint64_t max_unicode_cmap_mappings = DEFAULT_MAX_UNICODE_CMAP_MAPPINGS;

  static constexpr SafetyLimits defaults() { return {}; }

  static constexpr SafetyLimits unlimited() {
    constexpr auto max = std::numeric_limits<std::uint64_t>::max();
    return {max, max, max, max, max, max, max, max, max, max, max, max};
  }

  friend constexpr bool operator==(const SafetyLimits&, const SafetyLimits&) = default;
};

}  // namespace corvane::core
