#pragma once

#include <cstddef>

#include "core/limits.hpp"
#include "syntax/raw_scan.hpp"

namespace corvane::model {

// The larger of the object headers found and the in-use entries that the
// cross-reference sections declare.
std::size_t raw_object_count(const syntax::RawScanIndex& raw_scan);

// Refuses a file that declares or holds too many objects before the reader allocates
// anything for them. Throws PdfError::TooManyObjects.
void enforce_raw_object_limit(const syntax::RawScanIndex& raw_scan,
                              const core::SafetyLimits& limits);

}  // namespace corvane::model
