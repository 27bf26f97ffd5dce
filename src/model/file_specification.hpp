#pragma once

// One file specification's embedded-file entry, checked the same way wherever a document
// names a file: from an action or from the embedded-files name tree. It trusts the reader's
// object table and reads it only through bounded resolution.
#include <optional>
#include <string_view>

#include "core/failures.hpp"
#include "core/limits.hpp"
#include "pdf/document.hpp"

namespace corvane::model {

// "{context} contains an EF entry" when `value` (an unresolved entry value) is a file
// specification dictionary, or a stream's dictionary, with an /EF entry that is not a
// direct null. The finding carries the specification's id when `value` is a reference.
// Throws PdfError::ReferenceDepth.
std::optional<core::RuleFailure> inspect_file_specification(const pdf::ParsedDocument& document,
                                                            const pdf::PdfObject& value,
                                                            const core::SafetyLimits& limits,
                                                            std::string_view context);

}  // namespace corvane::model
