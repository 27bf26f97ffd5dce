#include "colour/rules.hpp"

#include <utility>

#include "core/aggregation.hpp"
#include "core/text.hpp"

namespace corvane::colour {
namespace {

using core::FailureCategory;
using core::PdfObjectId;

std::string id_text(const PdfObjectId& id) {
  return std::to_string(id.number) + " " + std::to_string(id.generation);
}

// "None", or Some("...") around the quoted text.
std::string optional_text(const std::optional<std::string>& text) {
  return text ? "Some(" + core::quoted(*text) + ")" : "None";
}

void validate_output_intent_profiles(core::ValidationProfile profile,
                                     const model::PdfDocument& document,
                                     core::ValidationFailures& failures) {
  std::vector<RuleFailure> findings;
  for (const model::OutputIntentSummary& entry : document.output_intents_summary.entries) {
    if (!entry.is_dictionary_based || !entry.dest_output_profile_is_stream) continue;
    std::string text;
    if (const auto& header = entry.dest_output_profile_header) {
      const bool conforms = core::is_pdfa_1(profile) ? header->conforms_to_pdfa_1_output_intent()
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
    message += finding.object_id ? id_text(*finding.object_id) + ": " : "direct profile: ";
    message += finding.description;
  }
  const std::optional<PdfObjectId> object_id =
      findings.size() == 1 ? findings.front().object_id : std::nullopt;
  failures.push(core::failure("PDFA1B-OUTPUTINTENT-001", std::move(message), object_id,
                              FailureCategory::Conformance));
}

void validate_output_intent_identity(const model::PdfDocument& document,
                                     core::ValidationFailures& failures) {
  std::optional<PdfObjectId> first;
  for (const model::OutputIntentSummary& entry : document.output_intents_summary.entries) {
    if (!entry.is_dictionary_based || !entry.dest_output_profile_id) continue;
    if (!first) {
      first = entry.dest_output_profile_id;
    } else if (*entry.dest_output_profile_id != *first) {
      failures.push(core::failure(
          "PDFA1B-OUTPUTINTENT-IDENTITY-001",
          "output intents reference different indirect destination profiles: " + id_text(*first) +
              " and " + id_text(*entry.dest_output_profile_id),
          document.catalog_reference, FailureCategory::Conformance));
      return;
    }
  }
}

void validate_output_intent_profile_reference(const model::PdfDocument& document,
                                              core::ValidationFailures& failures) {
  for (const model::OutputIntentSummary& entry : document.output_intents_summary.entries) {
    if (entry.subtype == "GTS_PDFX" && entry.dest_output_profile_ref_present) {
      failures.push(
          core::failure("PDFA1B-OUTPUTINTENT-PROFILE-REF-001",
                        "a PDF/X OutputIntent contains the forbidden /DestOutputProfileRef entry",
                        document.catalog_reference, FailureCategory::Conformance));
      return;
    }
  }
}

}  // namespace

std::optional<std::string> pdfa_output_color_space(
    const std::vector<model::OutputIntentSummary>& entries) {
  const model::OutputIntentSummary* last = nullptr;
  for (const model::OutputIntentSummary& entry : entries) {
    if (entry.is_dictionary_based && entry.dest_output_profile_is_stream &&
        (entry.subtype == "GTS_PDFA1" || entry.subtype == "GTS_PDFA2" ||
         entry.subtype == "GTS_PDFA3")) {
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
  if (core::is_pdfa_2_or_3(profile)) validate_output_intent_profile_reference(document, failures);
}

void validate_color_space_definitions(core::ValidationProfile profile,
                                      const IccBasedSummary& summary,
                                      core::ValidationFailures& failures) {
  const bool pdfa_1 = core::is_pdfa_1(profile);
  core::aggregate_failures_with_location(pdfa_1 ? summary.failures : summary.failures_pdfa2,
                                         "PDFA1B-ICCBASED-001", "direct profile", failures);
  core::aggregate_failures_with_location(
      summary.component_failures, "PDFA1B-ICCBASED-COMPONENTS-001", "direct profile", failures);
  core::aggregate_failures_with_location(
      pdfa_1 ? summary.invalid_devicen_components : summary.invalid_devicen_components_pdfa2,
      "PDFA1B-DEVICEN-COMPONENTS-001", "direct DeviceN space", failures);
  if (pdfa_1) return;
  core::aggregate_failures_with_location(summary.invalid_devicen_colorants,
                                         "PDFA1B-DEVICEN-COLORANTS-001", "direct DeviceN space",
                                         failures);
  if (!summary.inconsistent_separations.empty()) {
    // A shared object's findings are kept once but counted for every use.
    auto [message, object_id] = core::joined_failure(summary.inconsistent_separations);
    failures.push_with_check_count(
        core::failure("PDFA1B-SEPARATION-CONSISTENCY-001", std::move(message), object_id,
                      FailureCategory::Conformance),
        summary.inconsistent_separation_checks);
  }
}

void validate_device_color_spaces(const std::optional<std::string>& output_color_space,
                                  const IccBasedSummary& summary,
                                  core::ValidationFailures& failures) {
  const auto push = [&](const char* rule_id, std::string message) {
    failures.push(
        core::failure(rule_id, std::move(message), std::nullopt, FailureCategory::Conformance));
  };
  if (summary.device_rgb_context && output_color_space != "RGB ") {
    push("PDFA1B-DEVICE-RGB-001", "DeviceRGB is selected in " + *summary.device_rgb_context +
                                      ", but the PDF/A-1 output colour space is " +
                                      optional_text(output_color_space));
  }
  if (summary.device_cmyk_context && output_color_space != "CMYK") {
    push("PDFA1B-DEVICE-CMYK-001", "DeviceCMYK is selected in " + *summary.device_cmyk_context +
                                       ", but the PDF/A-1 output colour space is " +
                                       optional_text(output_color_space));
  }
  if (summary.device_gray_context && !output_color_space) {
    push("PDFA1B-DEVICE-GRAY-001", "DeviceGray is selected in " + *summary.device_gray_context +
                                       ", but no PDF/A-1 output colour space is defined");
  }
}

}  // namespace corvane::colour
