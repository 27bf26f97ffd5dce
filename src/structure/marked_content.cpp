/*
 * Records, from the content interpreter's events, where the pages' marked content breaks tagging
 * or language rules, and turns those records into rule failures. The event handlers add to the
 * tallies in records_. Once the walk is done, the validate_* functions read a finished
 * MarkedContentRecords, obtained through records() or take(), and aggregate each tally under its
 * row. Two pieces of state persist between events. The running_forms_ stack and the marked_forms_
 * watermark track form nesting, so form_entered and form_left must arrive in matched pairs. The
 * language_verdicts_ cache holds the verdict for each /Lang string already judged.
 */
#include "structure/marked_content.hpp"

#include <string>
#include <utility>

#include "structure/language.hpp"
#include "structure/rule_rows.hpp"

namespace corvane::structure {

using content::ContentSite;
using content::MarkedContentOperation;

// The nesting check and the property-list language check run on every operation, whether it opens
// a sequence or not. The Span check and the MCID handling run only when the operation begins one.
void MarkedContentProcessor::marked_content(const MarkedContentOperation& operation,
                                            const ContentSite& site) {
  // A missing tag never counts as an artifact, and only the exact bytes "Artifact" do.
  const bool artifact = operation.tag != nullptr && operation.tag->bytes == "Artifact";
  if (artifact && site.marked.any_tagged()) {
    records_.artifacts_inside_tagged_content.add(
        site.stream, {site.place, " contains /Artifact marked content inside tagged content"});
  }
  // Only an operation that opens a sequence can carry a Span's text entries or start tagged
  // content.
  if (operation.begins) {
    if (operation.properties != nullptr && operation.tag != nullptr &&
        operation.tag->bytes == "Span") {
      check_span_language(operation, site);
    }
    // The running forms are flagged before the artifact check, so a form is marked as holding MCID
    // content even when that content sits inside an /Artifact.
    if (operation.mcid) mark_running_forms();
    if (operation.mcid && site.marked.any_artifact()) {
      records_.tagged_content_inside_artifacts.add(
          site.stream, {site.place, " contains tagged content inside /Artifact marked content"});
    }
  }
  // A property list is judged whenever present, so a point operation with properties is checked
  // just like an opening one.
  if (operation.properties != nullptr) check_property_list_language(*operation.properties, site);
}

// Any one language source suppresses all three findings: the operation's own /Lang, an enclosing
// sequence's, or either coverage flag. Otherwise each entry present gives its own finding, so a
// Span carrying both /Alt and /ActualText adds to two tallies.
void MarkedContentProcessor::check_span_language(const MarkedContentOperation& operation,
                                                 const ContentSite& site) {
  // A Span's own MCID ties it to its structure element as much as an enclosing one.
  if (operation.lang || site.marked.any_lang() || site.marked.any_language_covered() ||
      operation.language_covered)
    return;
  const pdf::PdfDictionary& properties = *operation.properties;
  // /ActualText counts when it holds any non-null value, resolved within the reader's depth bound,
  // while /Alt and /E count only when they are strings.
  if (pdf::has_non_null_entry(reader_.document(), properties, "ActualText", reader_.max_depth())) {
    records_.span_actual_text_language_failures.add(
        site.stream,
        {site.place, " Span marked content /ActualText has no local, inherited, or catalog /Lang"});
  }
  if (reader_.entry<pdf::PdfString>(properties, "Alt") != nullptr) {
    records_.span_alt_text_language_failures.add(
        site.stream,
        {site.place, " Span marked content /Alt has no local, inherited, or catalog /Lang"});
  }
  if (reader_.entry<pdf::PdfString>(properties, "E") != nullptr) {
    records_.span_expansion_text_language_failures.add(
        site.stream,
        {site.place, " Span marked content /E has no local, inherited, or catalog /Lang"});
  }
}

// The verdict is reused only when the same bytes were judged before. An empty rejecting set
// records nothing, and a string with no /Lang returns before any judging.
void MarkedContentProcessor::check_property_list_language(const pdf::PdfDictionary& properties,
                                                          const ContentSite& site) {
  // For example, once 1024 distinct strings are stored, a 1025th is judged at every meeting and
  // never stored.
  constexpr std::size_t MAX_LANGUAGE_VERDICTS = 1024;
  const pdf::PdfString* lang = language_string(reader_, properties);
  if (lang == nullptr) return;
  const auto known = language_verdicts_.find(lang->bytes);
  const core::ProfileSet rejecting =
      known != language_verdicts_.end() ? known->second
                                        : rejecting_profiles(lang->bytes, core::PDFA | core::PDFUA);
  // A computed verdict is stored only on a miss and while the cache has room, so cached entries
  // never change.
  if (known == language_verdicts_.end() && language_verdicts_.size() < MAX_LANGUAGE_VERDICTS)
    language_verdicts_.emplace(lang->bytes, rejecting);
  // One record for a value several families' grammars reject, held under all of them.
  if (!rejecting.empty()) {
    // The record is filed once under the whole rejecting set. Each family's validator later reads
    // its own share of the tally.
    records_.language_failures.add(
        rejecting, language_failure(site.place + " marked-content property list", site.stream));
  }
}

void MarkedContentProcessor::text_shown(std::string_view shown, const ContentSite& site) {
  // Empty text, a processor built without pdfua_content, and content the site does not mark as
  // page content are all ignored.
  if (shown.empty() || !pdfua_content_ || !site.page_content) return;
  // The language finding and the tagging finding are independent, so one showing can add to both
  // tallies.
  if (!site.marked.any_lang() && !site.marked.any_language_covered()) {
    records_.text_language_failures.add(
        site.stream, {site.place, " text has no local, inherited, or catalog /Lang"});
  }
  record_untagged("text", site);
}

// Each kind passes its own label, which is spliced into the untagged-content message. Every
// painting is otherwise judged the same way as text.
void MarkedContentProcessor::painted(const content::Painting& painting, const ContentSite& site) {
  if (!pdfua_content_ || !site.page_content) return;
  switch (painting.kind) {
    case content::PaintKind::PathPainting:
      record_untagged("path painting", site);
      break;
    case content::PaintKind::Shading:
      record_untagged("shading", site);
      break;
    case content::PaintKind::InlineImage:
      record_untagged("inline image", site);
      break;
    case content::PaintKind::ImageXObject:
      record_untagged("image XObject", site);
      break;
  }
}

// Content inside any enclosing /Artifact or tagged sequence passes, however deep the nesting.
void MarkedContentProcessor::record_untagged(const char* kind, const ContentSite& site) {
  if (site.marked.any_artifact() || site.marked.any_tagged()) return;
  records_.untagged_content.add(
      site.stream,
      {site.place, " contains ", kind, " that is neither /Artifact nor tagged real content"});
}

// For example, with forms A, B and C running and a watermark of 1, this flags B and C and raises
// the watermark to 3. If D is entered next, a later MCID flags only D. The skip holds because a
// form below the watermark was running, and was flagged, when the watermark passed it.
void MarkedContentProcessor::mark_running_forms() {
  // Forms below the mark already carry the flag.
  for (std::size_t i = marked_forms_; i < running_forms_.size(); ++i) {
    records_.forms[running_forms_[i]].contains_mcid = true;
  }
  marked_forms_ = running_forms_.size();
}

// The argument is ignored: the innermost form is popped, so a matching form_entered must have come
// first. For example, with A and B marked (watermark 2), leaving B lowers the watermark to 1, so a
// form E entered next starts unflagged.
void MarkedContentProcessor::form_left(PdfObjectId /*form*/) {
  running_forms_.pop_back();
  if (marked_forms_ > running_forms_.size()) marked_forms_ = running_forms_.size();
}

// References accumulate across calls and saturate rather than wrap.
void MarkedContentProcessor::form_referenced(PdfObjectId form, std::size_t count) {
  FormMarkedContent& use = records_.forms[form];
  use.references = core::saturating_add(use.references, count);
}

void validate_content_tagging(const MarkedContentRecords& records,
                              core::ValidationFailures& failures) {
  core::aggregate_failures(records.artifacts_inside_tagged_content, rows::UA_ARTIFACT_NESTED,
                           failures);
  core::aggregate_failures(records.tagged_content_inside_artifacts,
                           rows::UA_TAGGED_CONTENT_INSIDE_ARTIFACT, failures);
  core::aggregate_failures(records.untagged_content, rows::UA_CONTENT_TAGGING, failures);
  std::vector<RuleFailure> shared_forms;
  for (const auto& [id, use] : records.forms) {
    // A form is reported only when it both holds MCID content and is counted as referenced at
    // least twice. For example, three references give the message "... is referenced 3 times ...".
    if (!use.contains_mcid || use.references < 2) continue;
    // The object is named by its number and generation separated by a space, such as "12 0".
    const std::string object = std::to_string(id.number) + " " + std::to_string(id.generation);
    shared_forms.push_back(
        {"Form XObject " + object + " contains marked content with MCIDs and is referenced " +
             std::to_string(use.references) + " times; its semantic parent is not unique",
         id});
  }
  core::aggregate_failures(shared_forms, rows::UA_FORM_STRUCTURE, failures);
}

// The document's findings go in first and the content's PDF/UA-1 share follows. Both are
// aggregated once, under one row.
void validate_pdfua_language_tags(const std::vector<RuleFailure>& document_findings,
                                  const MarkedContentRecords& records,
                                  core::ValidationFailures& failures) {
  core::FindingTally findings;
  for (const RuleFailure& finding : document_findings) findings.add(finding);
  findings.add_all(records.language_failures.under(core::ValidationProfile::PdfUa1));
  core::aggregate_failures(findings, rows::UA_LANGUAGE_TAG, failures);
}

// Each tally maps to its own row, so a Span lacking a language for /Alt and /ActualText fails two
// rows.
void validate_pdfua_text_language(const MarkedContentRecords& records,
                                  core::ValidationFailures& failures) {
  core::aggregate_failures(records.span_actual_text_language_failures,
                           rows::UA_SPAN_ACTUAL_TEXT_LANGUAGE, failures);
  core::aggregate_failures(records.span_alt_text_language_failures, rows::UA_SPAN_ALT_TEXT_LANGUAGE,
                           failures);
  core::aggregate_failures(records.span_expansion_text_language_failures,
                           rows::UA_SPAN_E_TEXT_LANGUAGE, failures);
  core::aggregate_failures(records.text_language_failures, rows::UA_TEXT_LANGUAGE, failures);
}

void validate_pdfa_content_language(core::ValidationProfile profile,
                                    const MarkedContentRecords& records,
                                    core::ValidationFailures& failures) {
  // Profiles outside LEVEL_A return before any aggregation. The validated profile is passed along
  // with the tally.
  if (!core::LEVEL_A.contains(profile)) return;
  core::aggregate_failures(records.language_failures, profile, rows::LANG, failures);
}

}  // namespace corvane::structure
