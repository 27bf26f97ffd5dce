#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/failures.hpp"
#include "core/profile.hpp"
#include "syntax/stream_safety.hpp"
#include "syntax/value_limits.hpp"

namespace corvane::syntax {

// What the scans of content streams found against the same limits. Content execution
// fills it; the rules below report it together with the findings of the objects.
struct ContentLimitFindings {
  std::vector<core::RuleFailure> out_of_range_integers;
  std::vector<core::RuleFailure> out_of_range_reals;
  std::vector<core::RuleFailure> out_of_range_reals_pdfa_2;
  std::vector<core::RuleFailure> underflow_reals_pdfa_2;
  std::vector<core::RuleFailure> overlong_names;
  std::vector<core::RuleFailure> overlong_strings;
  std::vector<core::RuleFailure> overlong_strings_pdfa_2;
  // The place of the first inline image whose filter PDF/A-2 and PDF/A-3 forbid.
  std::optional<std::string> inline_image_invalid_filter_context;
  bool has_odd_hex_string = false;
  bool has_non_hex_character = false;
};

// The implementation-limit rules of the PDF/A profiles.
void validate_object_limits(core::ValidationProfile profile, const ObjectLimitsSummary& limits,
                            const ContentLimitFindings& content, core::ValidationFailures& failures);

// The stream, cross-reference, hexadecimal-string and signature rules of the PDF/A profiles.
void validate_stream_safety(core::ValidationProfile profile, const StreamSafetySummary& streams,
                            const ContentLimitFindings& content, core::ValidationFailures& failures);

}  // namespace corvane::syntax
