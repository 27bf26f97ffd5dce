#pragma once

#include <map>
#include <string_view>

#include "core/limits.hpp"
#include "core/object_id.hpp"
#include "pdf/document.hpp"
#include "syntax/header.hpp"
#include "syntax/raw_scan.hpp"
#include "syntax/value_limits.hpp"

namespace corvane::syntax {

// What the syntax pass found on the raw bytes.
struct SyntaxSummary {
  HeaderSummary header;
  ObjectLimitsSummary object_limits;
  // Stream locations of the objects the cross-reference table puts at a raw object.
  std::map<core::PdfObjectId, RawStreamLocation> raw_stream_locations;
  bool has_odd_hex_string = false;
  bool has_non_hex_character = false;
  bool has_invalid_xref_subsection_spacing = false;
  bool has_invalid_xref_eol = false;
  bool has_invalid_indirect_object_syntax = false;
};

// The syntax pass over the raw bytes, once the reader has loaded `document` from them:
// header facts, indirect-object and cross-reference syntax, and the value limits, each
// object walked once — as written when the raw scan holds it, as the reader holds it
// otherwise. Never fails: malformed constructs become flags or are skipped.
SyntaxSummary inspect(const RawScanIndex& raw_scan, const pdf::ParsedDocument& document,
                      std::string_view bytes, const core::SafetyLimits& limits);

}  // namespace corvane::syntax
