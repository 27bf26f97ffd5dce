#include "validation/lazy.hpp"

#include <openssl/sha.h>

#include <array>
#include <map>
#include <memory>
#include <utility>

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

// What every run of one validation shares, the outer one and those nested in it: the
// outer document's decode budget, which each nested document draws on directly, and the
// verdicts on embedded data already judged. Data is known by its SHA-256 digest, so that
// the same file embedded in many streams and at many levels is judged once; the depth is
// part of the key because how deep the data lies decides how far its own attachments
// are checked.
struct SharedRuns {
  std::shared_ptr<core::DecodeBudget> budget;
  std::map<std::pair<std::array<unsigned char, SHA256_DIGEST_LENGTH>, std::uint32_t>,
           structure::EmbeddedVerdict>
      verdicts;
};

structure::EmbeddedRuns embedded_runs(const core::SafetyLimits& limits, std::uint32_t depth,
                                      const std::shared_ptr<SharedRuns>& shared);

// The run of validate_bytes_lazy at a nesting depth. A nested run decodes within the
// shared budget, and the limits its content is held to are what the budget has left, so
// the whole validation stays within one total. `choose` names the profile once the
// document is read.
template <class Choose>
LazyOutcome run_lazy(std::string_view bytes, Choose choose, const core::SafetyLimits& limits,
                     std::uint32_t depth, std::shared_ptr<SharedRuns> shared) {
  try {
    const ValidationPreparation preparation =
        prepare_for_validation_without_font_summary(bytes, limits, shared->budget);
    if (!shared->budget) shared->budget = preparation.document.decode_budget;
    const core::ValidationProfile decided = choose(preparation.normalized);
    const syntax::SyntaxSummary syntax = with_syntax(preparation, bytes, limits);
    if (std::optional<std::string> settled_by =
            preflight_failure(preparation.normalized, syntax.header, decided)) {
      // The content-stream limits still apply here, so that a file a full run refuses
      // for its content is refused the same way.
      check_content_limits(preparation, limits);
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
        embedded_runs(limits, depth, shared));
    return {{!found_failure, decided, std::move(failed_rule_id)},
            found_failure && inspected.document_features.embedded_file_nesting_capped};
  } catch (const core::PdfError& error) {
    throw core::ValidationError(error);
  }
}

// The verdict on embedded data at nesting depth `depth` + 1: judged under the PDF/A-1 or
// PDF/A-2 profile it declares, or, declaring neither, under PDF/A-1b and then PDF/A-2b.
structure::EmbeddedVerdict judge_embedded(std::string_view bytes, const core::SafetyLimits& limits,
                                          std::uint32_t depth,
                                          const std::shared_ptr<SharedRuns>& shared) {
  using structure::EmbeddedVerdict;
  const core::DecodeBudget& budget = *shared->budget;
  const auto run = [&](auto choose) {
    core::SafetyLimits nested = limits;
    nested.max_total_decoded_content_size = budget.limit() - budget.used();
    try {
      return run_lazy(bytes, choose, nested, depth + 1, shared);
    } catch (const core::ValidationError& error) {
      // A nested run that ran out of the shared total reports the total the caller set,
      // not the remainder it was given.
      const core::PdfError* pdf_error = std::get_if<core::PdfError>(&error.value());
      if (pdf_error == nullptr) throw;
      if (std::holds_alternative<core::pdf_errors::TotalContentDecodeLimit>(pdf_error->value())) {
        throw core::ValidationError(
            core::PdfError(core::pdf_errors::TotalContentDecodeLimit{budget.limit()}));
      }
      if (std::holds_alternative<core::pdf_errors::TotalDecodedStreamLimit>(pdf_error->value())) {
        throw core::ValidationError(
            core::PdfError(core::pdf_errors::TotalDecodedStreamLimit{budget.limit()}));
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
  return outcome.nesting_capped ? EmbeddedVerdict::NestedTooDeep : EmbeddedVerdict::DoesNotConform;
}

structure::EmbeddedRuns embedded_runs(const core::SafetyLimits& limits, std::uint32_t depth,
                                      const std::shared_ptr<SharedRuns>& shared) {
  structure::EmbeddedRuns runs;
  runs.query = [limits, depth, shared](std::string_view bytes) -> structure::EmbeddedVerdict {
    if (depth >= structure::MAX_EMBEDDED_NESTING) return structure::EmbeddedVerdict::NestedTooDeep;
    std::pair<std::array<unsigned char, SHA256_DIGEST_LENGTH>, std::uint32_t> key{{}, depth};
    SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), key.first.data());
    if (const auto known = shared->verdicts.find(key); known != shared->verdicts.end())
      return known->second;
    const structure::EmbeddedVerdict verdict = judge_embedded(bytes, limits, depth, shared);
    shared->verdicts.emplace(key, verdict);
    return verdict;
  };
  return runs;
}

}  // namespace

structure::EmbeddedRuns embedded_runs(const core::SafetyLimits& limits,
                                      std::shared_ptr<core::DecodeBudget> budget) {
  auto shared = std::make_shared<SharedRuns>();
  shared->budget = std::move(budget);
  return embedded_runs(limits, 0, shared);
}

core::ComplianceResult validate_bytes_lazy(std::string_view bytes,
                                           std::optional<core::ValidationProfile> profile,
                                           const core::SafetyLimits& limits) {
  const auto choose = [profile](const model::PdfDocument& document) {
    return decide_profile(profile, document);
  };
  return run_lazy(bytes, choose, limits, 0, std::make_shared<SharedRuns>()).result;
}

core::ComplianceResult validate_pdf_lazy(const std::string& path,
                                         const core::ValidationOptions& options) {
  return validate_bytes_lazy(read_input(path, options.limits), options.profile, options.limits);
}

}  // namespace corvane::validation
