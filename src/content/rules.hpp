#pragma once

// The content findings that the implementation-limit and stream rules join with their own.
#include "content/summary.hpp"
#include "syntax/safety_rules.hpp"

namespace corvane::content {

// The content-stream findings of the limit and stream-safety rules.
syntax::ContentLimitFindings content_limit_findings(const ContentExecutionSummary& summary);

}  // namespace corvane::content
