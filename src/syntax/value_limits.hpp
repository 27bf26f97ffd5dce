#pragma once

#include <cstdint>
#include <vector>

#include "core/object_id.hpp"
#include "pdf/object.hpp"
#include "syntax/raw_value.hpp"

namespace corvane::syntax {

struct SyntaxSummary;

// Values beyond the implementation limits of PDF/A. An id is entered once per violating
// value inside that object, so ids repeat; trailers count as object 0 0.
struct ObjectLimitsSummary {
  std::vector<core::PdfObjectId> out_of_range_integers;
  std::vector<core::PdfObjectId> out_of_range_reals;
  std::vector<core::PdfObjectId> out_of_range_reals_pdfa_2;
  std::vector<core::PdfObjectId> underflow_reals_pdfa_2;
  std::vector<core::PdfObjectId> overlong_strings;
  std::vector<core::PdfObjectId> overlong_strings_pdfa_2;
  std::vector<core::PdfObjectId> overlong_names;
  std::vector<core::PdfObjectId> oversized_arrays;
  std::vector<core::PdfObjectId> oversized_dictionaries;
  bool too_many_indirect_objects = false;
};

// The cross-reference table lists more objects than PDF/A-1 readers must handle.
bool too_many_indirect_objects(std::size_t in_use_entries);

// Walks one value as the bytes spell it: limit findings go into `summary.object_limits`,
// and hexadecimal strings with an odd digit count or a non-digit set the summary's flags.
void collect_value_findings(const RawValue& value, std::uint32_t number, std::uint16_t generation,
                            SyntaxSummary& summary);

// The same limits on the reader's object, for objects the raw scan could not read
// (members of object streams, objects only the reader's recovery found).
void collect_object_value_findings(const pdf::PdfObject& object, std::uint32_t number,
                                   std::uint16_t generation, SyntaxSummary& summary);

}  // namespace corvane::syntax
