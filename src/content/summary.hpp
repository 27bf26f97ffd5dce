#pragma once

// What content execution records for the inspectors that follow it: fonts with the bytes
// they show, and the findings of the content checks themselves; the areas' processors keep
// the rest (content/events.hpp). Every later inspector reads these records and never
// executes content again.
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/aggregation.hpp"
#include "core/failures.hpp"
#include "core/object_id.hpp"
#include "model/resource_key.hpp"
#include "pdf/object.hpp"
#include "syntax/safety_rules.hpp"

namespace corvane::content {

using core::PdfObjectId;
using core::RuleFailure;
using model::ResourceKey;

// Text-showing operations that agree in every field below are one record.
struct FontTextRun {
  std::optional<std::int64_t> marked_content_id;
  std::string shown_bytes;
  std::optional<PdfObjectId> page_object_id;
  bool actual_text_present = false;
  // Shown with a rendering mode other than 3 (invisible).
  bool visible = true;
  // How many showing operations this record stands for.
  std::size_t occurrences = 1;
};

// One per distinct font key, in order of first use.
struct FontUse {
  ResourceKey key;
  // The font resource as found in the resource dictionary, unresolved.
  pdf::PdfObject object;
  std::string description;
  // The mode at the font's first use.
  std::int64_t rendering_mode = 0;
  // The bytes shown with the font while the rendering mode was not 3, each distinct
  // showing once, in order of first use.
  std::string shown_bytes;
  // Some use had a rendering mode other than 3.
  bool visible = false;
  std::vector<FontTextRun> text_runs;
};

// Findings that can repeat once per operation are tallies: a first finding and a count.
struct ContentExecutionSummary {
  std::vector<FontUse> fonts;
  core::FindingTally excessive_graphics_state_nesting;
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
