#include "validation/lazy.hpp"

#include "core/error.hpp"
#include "validation/catalogue.hpp"
#include "validation/pipeline.hpp"
#include "validation/sequence.hpp"

namespace corvane::validation {
namespace {

// What a lazy run found, and whether an embedded file it needed lay too deep to check.
struct LazyOutcome {
  core::ComplianceResult result;
  bool nesting_capped = false;
};

// The PDF/A-1 or PDF/A-2 profile a document declares, if it declares one of those.
std::optional<core::ValidationProfile> declared_pdfa_1_or_2(const model::PdfDocument& document) {
  try {
    const core::ValidationProfile declared = declared_profile(document);
    if (core::PDFA_1.contains(declared) || core::pdfa_part(declared) == 2) return declared;
  } catch (const core::ValidationError&) {
  }
  return std::nullopt;
}

// The run of validate_bytes_lazy at a nesting depth, sharing the outer budget. All it
// decodes, however it ends, is charged to the budget; its limit of decoded content is
// what the budget has left, so the whole validation stays within one total. `choose`
// names the profile once the document is read.
template <class Choose>
LazyOutcome run_lazy(std::string_view bytes, Choose choose, const core::SafetyLimits& limits,
                     std::uint32_t depth, const std::shared_ptr<structure::DecodedBudget>& budget) {
  try {
    const ValidationPreparation preparation =
        prepare_for_validation_without_font_summary(bytes, limits);
    const core::ValidationProfile decided = choose(preparation.normalized);
    const syntax::SyntaxSummary syntax = with_syntax(preparation, bytes, limits);
    const auto charge_decoded = [&] {
      if (depth == 0) return;
      const std::uint64_t decoded = preparation.document.decode_budget->used();
      if (decoded > budget->limit - budget->used) {
        throw core::PdfError(core::pdf_errors::TotalDecodedStreamLimit{budget->limit});
      }
      budget->used += decoded;
    };
    if (std::optional<std::string> settled_by =
            preflight_failure(preparation.normalized, syntax.header, decided)) {
      // The content-stream limits still apply here, so that a file a full run refuses
      // for its content is refused the same way.
      check_content_limits(preparation, limits);
      charge_decoded();
      return {{false, decided, std::move(settled_by)}};
    }
    bool found_failure = false;
    std::optional<std::string> failed_rule_id;
    const InspectionSummary inspected = into_inspections_staged(
        preparation, bytes, limits, syntax, InspectionPlan::for_profile(decided),
        [&](InspectionStage stage, const InspectionSummary& summary,
            const model::PdfDocument& document) {
          const core::ValidationFailures failures = collect_validation_failures(
              document, summary, decided, core::ValidationMode::Lazy, stage);
          found_failure = !failures.is_empty();
          if (found_failure) failed_rule_id = failures.entries.front().rule_id;
          return found_failure;
        },
        embedded_runs(limits, depth, budget));
    charge_decoded();
    return {{!found_failure, decided, std::move(failed_rule_id)},
            found_failure && inspected.document_features.embedded_file_nesting_capped};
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
  runs.query = [limits, depth, budget](std::string_view bytes) -> structure::EmbeddedVerdict {
    using structure::EmbeddedVerdict;
    if (depth >= structure::MAX_EMBEDDED_NESTING) return EmbeddedVerdict::NestedTooDeep;
    const auto run = [&](auto choose) {
      core::SafetyLimits nested = limits;
      nested.max_total_decoded_content_size = budget->limit - budget->used;
      try {
        return run_lazy(bytes, choose, nested, depth + 1, budget);
      } catch (const core::ValidationError& error) {
        // A nested run that ran out of the shared total reports the total the caller
        // set, not the remainder it was given.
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
    // PDF/A-2 and PDF/A-3 admit an embedded PDF/A-1 or PDF/A-2 file of any conformance
    // level, so the data is judged by the level it declares.
    bool declared = false;
    LazyOutcome outcome = run([&](const model::PdfDocument& document) {
      const auto profile = declared_pdfa_1_or_2(document);
      declared = profile.has_value();
      return profile.value_or(core::ValidationProfile::PdfA1b);
    });
    if (!outcome.result.is_compliant && !declared) {
      outcome = run([](const model::PdfDocument&) { return core::ValidationProfile::PdfA2b; });
    }
    if (outcome.result.is_compliant) return EmbeddedVerdict::Conforms;
    return outcome.nesting_capped ? EmbeddedVerdict::NestedTooDeep
                                  : EmbeddedVerdict::DoesNotConform;
  };
  return runs;
}

structure::EmbeddedRuns embedded_runs(const core::SafetyLimits& limits) {
  return embedded_runs(limits, 0, fresh_budget(limits));
}

core::ComplianceResult validate_bytes_lazy(std::string_view bytes,
                                           std::optional<core::ValidationProfile> profile,
                                           const core::SafetyLimits& limits) {
  const auto choose = [profile](const model::PdfDocument& document) {
    return decide_profile(profile, document);
  };
  return run_lazy(bytes, choose, limits, 0, fresh_budget(limits)).result;
}

core::ComplianceResult validate_pdf_lazy(const std::string& path,
                                         const core::ValidationOptions& options) {
  return validate_bytes_lazy(read_input(path, options.limits), options.profile, options.limits);
}

}  // namespace corvane::validation
