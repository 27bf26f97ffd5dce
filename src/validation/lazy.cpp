#include "validation/lazy.hpp"

#include "core/error.hpp"
#include "metadata/api.hpp"
#include "validation/catalogue.hpp"
#include "validation/pipeline.hpp"
#include "validation/sequence.hpp"

namespace corvane::validation {
namespace {

bool single_integer_is(const std::vector<std::string>& values, int expected) {
  if (values.size() != 1) return false;
  const auto value = metadata::xmp_integer_value(values.front());
  return value && *value == expected;
}

bool conformance_accepted(const std::vector<std::string>& values, core::ValidationProfile profile) {
  if (values.size() != 1) return false;
  const std::string& value = values.front();
  if (profile == core::ValidationProfile::PdfA1b) return value == "A" || value == "B";
  return value.size() == 1 && value[0] == *core::pdfa_conformance(profile);
}

bool pdfa_preflight_failure(const model::PdfDocument& document, const syntax::HeaderSummary& header,
                            core::ValidationProfile profile) {
  if (fails_general_rules(document, header, profile)) return true;
  if (!document.catalog_metadata.is_valid() || document.catalog_metadata.has_filter) return true;
  if (document.xmp_parse_error || !document.xmp) return true;

  const metadata::XmpMetadata& xmp = *document.xmp;
  if (xmp.packet_header_has_bytes || xmp.packet_header_has_encoding ||
      !xmp.pdfa_identification_present) {
    return true;
  }
  if (core::is_pdfa_2_or_3(profile) && !xmp.actual_encoding_is_utf8) return true;
  if (!xmp.invalid_predefined_xmp_properties.empty() ||
      !xmp.invalid_predefined_xmp_value_types.empty() ||
      !xmp.undefined_extension_xmp_properties.empty() ||
      !xmp.invalid_extension_xmp_value_types.empty() ||
      !xmp.extension_schema_failed_tests.empty()) {
    return true;
  }
  for (const std::uint8_t code : xmp.identification_prefix_failed_tests) {
    // PDF/A-1 does not judge the prefix of the corrigendum property.
    if (!(core::is_pdfa_1(profile) && code == metadata::PDFA_CORR_PREFIX_TEST)) return true;
  }
  return !single_integer_is(xmp.pdfa_parts, *core::pdfa_part(profile)) ||
         !conformance_accepted(xmp.pdfa_conformances, profile);
}

bool pdfua_preflight_failure(const model::PdfDocument& document,
                             const syntax::HeaderSummary& header) {
  if (fails_general_rules(document, header, core::ValidationProfile::PdfUa1)) return true;
  const auto& xmp = document.xmp;
  if (!xmp || !xmp->pdfua_identification_present || !single_integer_is(xmp->pdfua_parts, 1))
    return true;
  for (const std::uint8_t code : xmp->pdfua_identification_prefix_failed_tests) {
    if (code >= metadata::PDFUA_PART_PREFIX_TEST && code <= metadata::PDFUA_CORR_PREFIX_TEST)
      return true;
  }
  return !document.catalog_metadata.is_valid() || !xmp->dc_title_present;
}

// The stages after which the catalogue is worth evaluating for a profile family.
bool evaluates_at(InspectionStage stage, core::ValidationProfile profile) {
  using enum InspectionStage;
  if (core::is_pdfa(profile)) return stage != DocumentFeatures;
  return stage == DocumentFeatures || stage == Content || stage == Annotations ||
         stage == Actions || stage == Forms || stage == Complete;
}

}  // namespace

bool has_preflight_failure(const model::PdfDocument& document, const syntax::HeaderSummary& header,
                           core::ValidationProfile profile) {
  return core::is_pdfa(profile) ? pdfa_preflight_failure(document, header, profile)
                                : pdfua_preflight_failure(document, header);
}

namespace {

// The run of validate_bytes_lazy at a nesting depth, sharing the outer budget. The
// content it decodes is charged to the budget; its limit of decoded content is what the
// budget has left, so the whole validation stays within one total.
core::ComplianceResult run_lazy(std::string_view bytes,
                                std::optional<core::ValidationProfile> profile,
                                const core::SafetyLimits& limits, std::uint32_t depth,
                                const std::shared_ptr<structure::DecodedBudget>& budget) {
  try {
    const ValidationPreparation preparation =
        prepare_for_validation_without_font_summary(bytes, limits);
    const core::ValidationProfile decided = decide_profile(profile, preparation.normalized);
    const syntax::SyntaxSummary syntax = with_syntax(preparation, bytes, limits);
    if (has_preflight_failure(preparation.normalized, syntax.header, decided)) {
      // The content-stream limits still apply here, so that a file a full run refuses
      // for its content is refused the same way.
      check_content_limits(preparation, limits);
      const std::optional<std::string> rule_id =
          first_document_rule_failure(preparation.normalized, syntax.header, decided);
      return {false, decided,
              rule_id ? std::optional(reported_rule_id(*rule_id, decided)) : std::nullopt};
    }
    bool found_failure = false;
    std::optional<std::string> failed_rule_id;
    std::uint64_t decoded_content = 0;
    into_inspections_staged(
        preparation, bytes, limits, syntax, InspectionPlan::for_profile(decided),
        [&](InspectionStage stage, const InspectionSummary& summary,
            const model::PdfDocument& document) {
          decoded_content = summary.content.decoded_content_bytes;
          if (!evaluates_at(stage, decided)) return found_failure;
          const core::ValidationFailures failures = collect_validation_failures(
              document, summary, decided, core::ValidationMode::Lazy, stage);
          found_failure = !failures.is_empty();
          if (found_failure)
            failed_rule_id = reported_rule_id(failures.entries.front().rule_id, decided);
          return found_failure;
        },
        embedded_runs(limits, depth, budget));
    if (depth > 0) {
      if (decoded_content > budget->limit - budget->used) {
        throw core::PdfError(core::pdf_errors::TotalDecodedStreamLimit{budget->limit});
      }
      budget->used += decoded_content;
    }
    return {!found_failure, decided, failed_rule_id};
  } catch (const core::PdfError& error) {
    throw core::ValidationError(error);
  }
}

std::shared_ptr<structure::DecodedBudget> fresh_budget(const core::SafetyLimits& limits) {
  auto budget = std::make_shared<structure::DecodedBudget>();
  budget->limit = limits.max_total_decoded_content_size;
  return budget;
}

}  // namespace

structure::EmbeddedRuns embedded_runs(const core::SafetyLimits& limits, std::uint32_t depth,
                                      std::shared_ptr<structure::DecodedBudget> budget) {
  structure::EmbeddedRuns runs;
  runs.budget = budget;
  runs.query = [limits, depth, budget](std::string_view bytes,
                                       core::ValidationProfile profile) -> core::ComplianceResult {
    if (depth >= MAX_EMBEDDED_NESTING) return {false, profile};
    core::SafetyLimits nested = limits;
    nested.max_total_decoded_content_size = budget->limit - budget->used;
    try {
      return run_lazy(bytes, profile, nested, depth + 1, budget);
    } catch (const core::ValidationError& error) {
      // A nested run that ran out of the shared total reports the total the caller set,
      // not the remainder it was given.
      const core::PdfError* pdf_error = std::get_if<core::PdfError>(&error.value());
      if (pdf_error == nullptr) throw;
      if (std::holds_alternative<core::pdf_errors::TotalContentDecodeLimit>(pdf_error->value())) {
        throw core::ValidationError(
            core::PdfError(core::pdf_errors::TotalContentDecodeLimit{budget->limit}));
      }
      if (std::holds_alternative<core::pdf_errors::TotalDecodedStreamLimit>(pdf_error->value())) {
        throw core::ValidationError(
            core::PdfError(core::pdf_errors::TotalDecodedStreamLimit{budget->limit}));
      }
      throw;
    }
  };
  return runs;
}

structure::EmbeddedRuns embedded_runs(const core::SafetyLimits& limits) {
  return embedded_runs(limits, 0, fresh_budget(limits));
}

core::ComplianceResult validate_bytes_lazy(std::string_view bytes,
                                           std::optional<core::ValidationProfile> profile,
                                           const core::SafetyLimits& limits) {
  return run_lazy(bytes, profile, limits, 0, fresh_budget(limits));
}

core::ComplianceResult validate_pdf_lazy(const std::string& path,
                                         const core::ValidationOptions& options) {
  return validate_bytes_lazy(read_input(path, options.limits), options.profile, options.limits);
}

}  // namespace corvane::validation
