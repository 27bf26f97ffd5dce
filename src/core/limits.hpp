#pragma once

#include <array>
#include <cstdint>
#include <limits>

namespace corvane::core {

// Every safety limit, once: field name, the name of its default in upper case, the
// default, and what it bounds. The record, its defaults, the Python class and the command
// line's options all follow this table, so a new limit is one line here.
#define CORVANE_SAFETY_LIMITS(X)                                                               \
  X(max_input_size, MAX_INPUT_SIZE, 268435456, "bytes of one input file")                      \
  X(max_decoded_stream_size, MAX_DECODED_STREAM_SIZE, 33554432,                                \
    "decoded bytes of any single stream")                                                      \
  X(max_total_decoded_content_size, MAX_TOTAL_DECODED_CONTENT_SIZE, 268435456,                 \
    "decoded content and retained font bytes in total")                                        \
  X(max_form_invocations, MAX_FORM_INVOCATIONS, 10000, "form XObject executions")              \
  X(max_object_count, MAX_OBJECT_COUNT, 1000000, "indirect objects of a document")             \
  X(max_reference_depth, MAX_REFERENCE_DEPTH, 256, "length of a chain of indirect references") \
  X(max_xref_revisions, MAX_XREF_REVISIONS, 1024, "cross-reference revisions followed")        \
  X(max_table_span, MAX_TABLE_SPAN, 1024, "row or column span of a table cell")                \
  X(max_table_grid_rows, MAX_TABLE_GRID_ROWS, 1024, "rows of a table grid")                    \
  X(max_table_grid_columns, MAX_TABLE_GRID_COLUMNS, 1024, "columns of a table grid")           \
  X(max_table_grid_cells, MAX_TABLE_GRID_CELLS, 1000000, "cells of a table grid")              \
  X(max_unicode_cmap_mappings, MAX_UNICODE_CMAP_MAPPINGS, 1000000, "mappings of one ToUnicode CMap")

#define CORVANE_LIMIT_DEFAULT(name, upper, value, bounds) \
  inline constexpr std::uint64_t DEFAULT_##upper = value;
CORVANE_SAFETY_LIMITS(CORVANE_LIMIT_DEFAULT)
#undef CORVANE_LIMIT_DEFAULT

// Resource bounds of one run. Every field is a plain unsigned bound; the area that
// enforces a limit states how it compares.
struct SafetyLimits {
#define CORVANE_LIMIT_FIELD(name, upper, value, bounds) std::uint64_t name = DEFAULT_##upper;
  CORVANE_SAFETY_LIMITS(CORVANE_LIMIT_FIELD)
#undef CORVANE_LIMIT_FIELD

  static constexpr SafetyLimits defaults() { return {}; }

  static constexpr SafetyLimits unlimited() {
    SafetyLimits limits;
#define CORVANE_LIMIT_LIFTED(name, upper, value, bounds) \
  limits.name = std::numeric_limits<std::uint64_t>::max();
    CORVANE_SAFETY_LIMITS(CORVANE_LIMIT_LIFTED)
#undef CORVANE_LIMIT_LIFTED
    return limits;
  }

  friend constexpr bool operator==(const SafetyLimits&, const SafetyLimits&) = default;
};

// One limit as the table gives it, for code that walks every limit by name.
struct SafetyLimitField {
  const char* name;
  std::uint64_t SafetyLimits::*field;
  const char* default_constant;  // "DEFAULT_MAX_INPUT_SIZE"
  const char* bounds;            // what the limit bounds, in a few words
};

inline constexpr std::array SAFETY_LIMIT_FIELDS = {
#define CORVANE_LIMIT_ENTRY(name, upper, value, bounds) \
  SafetyLimitField{#name, &SafetyLimits::name, "DEFAULT_" #upper, bounds},
    CORVANE_SAFETY_LIMITS(CORVANE_LIMIT_ENTRY)
#undef CORVANE_LIMIT_ENTRY
};

}  // namespace corvane::core
