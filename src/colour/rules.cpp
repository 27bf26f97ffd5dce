/*
 * Decides which colour rules fail, reporting every failure into the shared ValidationFailures and
 * keeping no state between calls. The output intent checks read the document's output intent
 * summary. The ICC-based, DeviceN, Separation and device colour checks read the colour inspector's
 * IccBasedSummary. pdfa_output_color_space picks the colour space from the last qualifying PDF/A
 * output intent, and validate_device_color_spaces tests the device spaces the content selected
 * against it. validate_output_intents always runs the profile and identity checks, and runs the
 * profile reference check only for PDF/A-2 and PDF/A-3 profiles.
 */
#include "colour/rules.hpp"

#include <utility>

#include "colour/rule_rows.hpp"
#include "core/aggregation.hpp"
#include "core/text.hpp"

namespace corvane::colour {
namespace {

using core::FailureCategory;
using core::PdfObjectId;

// Formats an object id as its number and generation separated by a space, so object 12 generation
// 0 becomes "12 0".
std::string id_text(const PdfObjectId& id) {
  return std::to_string(id.number) + " " + std::to_string(id.generation);
}

// "None", or Some("...") around the quoted text.
std::string optional_text(const std::optional<std::string>& text) {
  return text ? "Some(" + core::quoted(*text) + ")" : "None";
}

// Gathers one finding for each dictionary-based output intent whose profile stream fails the
// header test, then joins all findings into a single OUTPUTINTENT report.
void validate_output_intent_profiles(core::ValidationProfile profile,
                                     const model::PdfDocument& document,
                                     core::ValidationFailures& failures) {
  std::vector<RuleFailure> findings;
  for (const model::OutputIntentSummary& entry : document.output_intents_summary.entries) {
    // Only dictionary-based intents whose destination profile is a stream are tested here; all
    // other entries are passed over.
    if (!entry.is_dictionary_based || !entry.dest_output_profile_is_stream) continue;
    std::string text;
    if (const auto& header = entry.dest_output_profile_header) {
      // PDF/A-1 profiles use the PDF/A-1 header test, and every other profile uses the PDF/A-2
      // test.
      const bool conforms = core::PDFA_1.contains(profile)
                                ? header->conforms_to_pdfa_1_output_intent()
                                : header->conforms_to_pdfa_2_output_intent();
      if (conforms) continue;
      text = icc_header_description("ICC output profile", *header);
    } else if (entry.dest_output_profile_decode_error) {
      text = *entry.dest_output_profile_decode_error;
    } else {
      text = "ICC output profile is shorter than the 20-byte header prefix required by this check";
    }
    findings.push_back({std::move(text), entry.dest_output_profile_id});
  }
  if (findings.empty()) return;
  std::string message;
  for (const RuleFailure& finding : findings) {
    if (!message.empty()) message += "; ";
    // Each finding is prefixed by its object id, or by "direct profile" when it has none, giving
    // text such as "7 0: ...; direct profile: ...".
    message += finding.object_id ? id_text(*finding.object_id) + ": " : "direct profile: ";
    message += finding.description;
  }
  // An object id goes with the report only when there is exactly one finding; two or more findings
  // give none.
  const std::optional<PdfObjectId> object_id =
      findings.size() == 1 ? findings.front().object_id : std::nullopt;
  failures.report(rows::OUTPUTINTENT, std::move(message), object_id);
}

// Compares the indirect profile id of every dictionary-based intent with the first one found.
// Intents whose profile has no id are skipped, and the report points at the catalog.
void validate_output_intent_identity(const model::PdfDocument& document,
                                     core::ValidationFailures& failures) {
  std::optional<PdfObjectId> first;
  for (const model::OutputIntentSummary& entry : document.output_intents_summary.entries) {
    if (!entry.is_dictionary_based || !entry.dest_output_profile_id) continue;
    if (!first) {
      first = entry.dest_output_profile_id;
    } else if (*entry.dest_output_profile_id != *first) {
      failures.report(rows::OUTPUTINTENT_IDENTITY,
                      "output intents reference different indirect destination profiles: " +
                          id_text(*first) + " and " + id_text(*entry.dest_output_profile_id),
                      document.catalog_reference);
      // Returning here means only the first mismatched pair is reported.
      return;
    }
  }
}

void validate_output_intent_profile_reference(const model::PdfDocument& document,
                                              core::ValidationFailures& failures) {
  for (const model::OutputIntentSummary& entry : document.output_intents_summary.entries) {
    // Any PDF/X intent that carries a /DestOutputProfileRef produces a single report, and the scan
    // stops there.
    if (entry.subtype == "GTS_PDFX" && entry.dest_output_profile_ref_present) {
      failures.report(rows::OUTPUTINTENT_PROFILE_REF,
                      "a PDF/X OutputIntent contains the forbidden /DestOutputProfileRef entry",
                      document.catalog_reference);
      return;
    }
  }
}

}  // namespace

// When several intents qualify, the last one wins. The result is none when no intent qualifies or
// the winning intent's profile header could not be read.
std::optional<std::string> pdfa_output_color_space(
    const std::vector<model::OutputIntentSummary>& entries) {
  const model::OutputIntentSummary* last = nullptr;
  for (const model::OutputIntentSummary& entry : entries) {
    if (entry.is_dictionary_based && entry.dest_output_profile_is_stream &&
        (entry.subtype == "GTS_PDFA1" || entry.subtype == "GTS_PDFA2" ||
         entry.subtype == "GTS_PDFA3")) {
      // Each later qualifying entry overwrites the earlier one, so the loop ends holding the last
      // one.
      last = &entry;
    }
  }
  if (last == nullptr || !last->dest_output_profile_header) return std::nullopt;
  return last->dest_output_profile_header->color_space;
}

void validate_output_intents(core::ValidationProfile profile, const model::PdfDocument& document,
                             core::ValidationFailures& failures) {
  validate_output_intent_profiles(profile, document, failures);
  validate_output_intent_identity(document, failures);
  // The profile reference rule applies only to PDF/A-2 and PDF/A-3.
  if (core::PDFA_2_3.contains(profile))
    validate_output_intent_profile_reference(document, failures);
}

void validate_color_space_definitions(core::ValidationProfile profile,
                                      const IccBasedSummary& summary,
                                      core::ValidationFailures& failures) {
  const bool pdfa_1 = core::PDFA_1.contains(profile);
  core::aggregate_failures(summary.failures, profile, rows::ICCBASED, failures, "direct profile");
  core::aggregate_failures_with_location(summary.component_failures, rows::ICCBASED_COMPONENTS,
                                         "direct profile", failures);
  core::aggregate_failures(summary.invalid_devicen_components, profile, rows::DEVICEN_COMPONENTS,
                           failures, "direct DeviceN space");
  // PDF/A-1 stops after the ICC and DeviceN component checks; the colorant and Separation
  // consistency rules apply to the other profiles only.
  if (pdfa_1) return;
  core::aggregate_failures_with_location(summary.invalid_devicen_colorants, rows::DEVICEN_COLORANTS,
                                         "direct DeviceN space", failures);
  if (!summary.inconsistent_separations.empty()) {
    // A shared object's findings are kept once but counted for every use.
    auto [message, object_id] = core::joined_failure(summary.inconsistent_separations);
    // The rule is counted once per inconsistency met, including repeats through shared objects,
    // even though the message lists each finding once.
    failures.report(rows::SEPARATION_CONSISTENCY, std::move(message), object_id,
                    summary.inconsistent_separation_checks);
  }
}

void validate_device_color_spaces(const std::optional<std::string>& output_color_space,
                                  const IccBasedSummary& summary,
                                  core::ValidationFailures& failures) {
  const auto push = [&](const core::Rule& rule, std::string message) {
    failures.report(rule, std::move(message), std::nullopt);
  };
  // Comparing the optional with a string is true when the output colour space is absent or has any
  // other value. So DeviceRGB fails both without an output intent and with one whose space is not
  // "RGB ".
  if (summary.device_rgb_context && output_color_space != "RGB ") {
    push(rows::DEVICE_RGB, "DeviceRGB is selected in " + *summary.device_rgb_context +
                               ", but the PDF/A-1 output colour space is " +
                               optional_text(output_color_space));
  }
  if (summary.device_cmyk_context && output_color_space != "CMYK") {
    push(rows::DEVICE_CMYK, "DeviceCMYK is selected in " + *summary.device_cmyk_context +
                                ", but the PDF/A-1 output colour space is " +
                                optional_text(output_color_space));
  }
  // DeviceGray passes with any output colour space and fails only when none is defined.
  if (summary.device_gray_context && !output_color_space) {
    push(rows::DEVICE_GRAY, "DeviceGray is selected in " + *summary.device_gray_context +
                                ", but no PDF/A-1 output colour space is defined");
  }
}

}  // namespace corvane::colour
