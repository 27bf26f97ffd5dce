#include "validation/lazy.hpp"

#include "core/error.hpp"
#include "validation/catalogue.hpp"
#include "validation/pipeline.hpp"
#include "validation/sequence.hpp"

namespace corvane::validation {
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
      return {false, decided};
    }
    bool found_failure = false;
    std::uint64_t decoded_content = 0;
    into_inspections_staged(
        preparation, bytes, limits, syntax, InspectionPlan::for_profile(decided),
        [&](InspectionStage stage, const InspectionSummary& summary,
            const model::PdfDocument& document) {
          decoded_content = summary.content.decoded_content_bytes;
          found_failure = !collect_validation_failures(document, summary, decided,
                                                       core::ValidationMode::Lazy, stage)
                               .is_empty();
          return found_failure;
        },
        embedded_runs(limits, depth, budget));
    if (depth > 0) {
      if (decoded_content > budget->limit - budget->used) {
        throw core::PdfError(core::pdf_errors::TotalDecodedStreamLimit{budget->limit});
      }
      budget->used += decoded_content;
    }
    return {!found_failure, decided};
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
