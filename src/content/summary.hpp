#pragma once

// What content execution records itself for the inspectors that follow it: what the
// content's syntax shows against the implementation limits, and whether the pages have
// the annotations and actions that decide which later inspections run. The areas'
// processors keep the rest (content/events.hpp). Every later inspector reads these
// records and never executes content again.
#include "core/failures.hpp"
#include "core/object_id.hpp"
#include "model/resource_key.hpp"
#include "syntax/safety_rules.hpp"

namespace corvane::content {

using core::PdfObjectId;
using core::RuleFailure;
using model::ResourceKey;

struct ContentExecutionSummary {
  // What the content's syntax shows against the implementation limits, which the limit
  // and stream rules report with the findings of the objects.
  syntax::ContentLimitFindings limits;
  bool has_annotations = false;
  bool has_widget_annotations = false;
  bool has_page_or_annotation_actions = false;
};

}  // namespace corvane::content
