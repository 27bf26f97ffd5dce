/*
 * Counts the objects a raw scan finds or declares and throws TooManyObjects when that count passes
 * the limit, so a file is refused before it is loaded.
 */
#include "model/object_limits.hpp"

#include <algorithm>

#include "core/error.hpp"
#include "core/failures.hpp"

namespace corvane::model {

std::size_t raw_object_count(const syntax::RawScanIndex& raw_scan) {
  std::size_t declared = 0;
  for (const syntax::Revision& revision : raw_scan.revisions) {
    // A sum that would overflow stays at its maximum rather than wrapping to a small count that
    // passes the limit.
    declared = core::saturating_add(declared, revision.object_count);
  }
  // For example, 40 headers against revisions declaring 10 and 50 gives 60.
  return std::max(raw_scan.object_header_count, declared);
}

void enforce_raw_object_limit(const syntax::RawScanIndex& raw_scan,
                              const core::SafetyLimits& limits) {
  const std::size_t count = raw_object_count(raw_scan);
  if (count > limits.max_object_count) {
    throw core::PdfError(core::pdf_errors::TooManyObjects{count, limits.max_object_count});
  }
}

}  // namespace corvane::model
