#pragma once

// What the pages' marked content says about tagging and language, recorded from the
// interpreter's events, and the rules that read it. It trusts the interpreter's account of
// the open sequences and reads property lists through bounded resolution.
#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "content/events.hpp"
#include "core/aggregation.hpp"
#include "core/failures.hpp"
#include "core/limits.hpp"
#include "core/profile.hpp"
#include "pdf/document.hpp"
#include "pdf/reading_context.hpp"

namespace corvane::structure {

using core::PdfObjectId;
using core::RuleFailure;

struct FormMarkedContent {
  std::size_t references = 0;
  // Marked content with an MCID was met while the form ran, directly or in forms it invoked.
  bool contains_mcid = false;
};

// Findings that can repeat once per operation are tallies: a first finding and a count.
struct MarkedContentRecords {
  // Property lists whose /Lang a family's grammar rejects.
  core::ProfileTally language_failures;
  core::FindingTally text_language_failures;
  core::FindingTally span_actual_text_language_failures;
  core::FindingTally span_alt_text_language_failures;
  core::FindingTally span_expansion_text_language_failures;
  core::FindingTally artifacts_inside_tagged_content;
  core::FindingTally tagged_content_inside_artifacts;
  core::FindingTally untagged_content;
  std::map<PdfObjectId, FormMarkedContent> forms;
};

// Without `pdfua_content` the findings that only PDF/UA judges, one per untagged painting
// or text showing (untagged_content, text_language_failures), are not recorded: on a long
// untagged document they would outweigh the document itself.
class MarkedContentProcessor final : public content::ContentProcessor {
 public:
  MarkedContentProcessor(const pdf::ParsedDocument& document, const core::SafetyLimits& limits,
                         bool pdfua_content)
      : reader_(document, limits), pdfua_content_(pdfua_content) {}

  content::ContentEvents events() const override {
    using enum content::ContentEvent;
    return {MarkedContent, TextShown, Painted, FormEntered, FormLeft, FormReferenced};
  }

  void marked_content(const content::MarkedContentOperation& operation,
                      const content::ContentSite& site) override;
  void text_shown(std::string_view shown, const content::ContentSite& site) override;
  void painted(const content::Painting& painting, const content::ContentSite& site) override;
  void form_entered(PdfObjectId form) override { running_forms_.push_back(form); }
  void form_left(PdfObjectId form) override;
  void form_referenced(PdfObjectId form, std::size_t count) override;

  const MarkedContentRecords& records() const { return records_; }
  MarkedContentRecords take() { return std::move(records_); }

 private:
  void check_span_language(const content::MarkedContentOperation& operation,
                           const content::ContentSite& site);
  void check_property_list_language(const pdf::PdfDictionary& properties,
                                    const content::ContentSite& site);
  void record_untagged(const char* kind, const content::ContentSite& site);
  void mark_running_forms();

  pdf::ReadingContext reader_;
  const bool pdfua_content_;
  MarkedContentRecords records_;
  // The forms running, innermost last, and how many from the outermost already carry the
  // MCID flag.
  std::vector<PdfObjectId> running_forms_;
  std::size_t marked_forms_ = 0;
  // The profiles rejecting each /Lang string met, by its bytes: dense property lists
  // repeat a few. Bounded; past the bound, strings are judged each time.
  std::unordered_map<std::string, core::ProfileSet> language_verdicts_;
};

// Artifacts and tagged content nesting, untagged content and forms with more than one
// semantic parent (PDF/UA-1).
void validate_content_tagging(const MarkedContentRecords& records,
                              core::ValidationFailures& failures);

// The language-tag rule of PDF/UA-1: the document's own findings, then the content's, as
// one list.
void validate_pdfua_language_tags(const std::vector<RuleFailure>& document_findings,
                                  const MarkedContentRecords& records,
                                  core::ValidationFailures& failures);

// Span texts and shown text without a language (PDF/UA-1).
void validate_pdfua_text_language(const MarkedContentRecords& records,
                                  core::ValidationFailures& failures);

// The content's half of the level A language rule; the document's half comes first.
void validate_pdfa_content_language(core::ValidationProfile profile,
                                    const MarkedContentRecords& records,
                                    core::ValidationFailures& failures);

}  // namespace corvane::structure
