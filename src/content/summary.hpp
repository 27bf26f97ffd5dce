#pragma once

// What content execution records for the inspectors that follow it: the findings of the
// content checks themselves; the areas' processors keep the rest (content/events.hpp).
// Every later inspector reads these records and never executes content again.
#include <map>
#include <string>
#include <vector>

#include "core/aggregation.hpp"
#include "core/failures.hpp"
#include "core/object_id.hpp"
#include "model/resource_key.hpp"
#include "syntax/safety_rules.hpp"

namespace corvane::content {

using core::PdfObjectId;
using core::RuleFailure;
using model::ResourceKey;

// Findings that can repeat once per operation are tallies: a first finding and a count.
struct ContentExecutionSummary {
  // What the content's syntax shows against the implementation limits, which the limit
  // and stream rules report with the findings of the objects.
  syntax::ContentLimitFindings limits;
  std::vector<RuleFailure> inherited_resources;
  std::map<std::string, std::string> undefined_operators;
  bool has_annotations = false;
  bool has_widget_annotations = false;
  bool has_page_or_annotation_actions = false;
};

}  // namespace corvane::content
