// Runs whole validations, full and quick, on arbitrary bytes under small limits or with
// the structural limits lifted. Any outcome but a report, a yes/no answer or a
// ValidationError is a finding; so is a quick answer that disagrees with the full report.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/error.hpp"
#include "validation/lazy.hpp"
#include "validation/pipeline.hpp"

namespace {

constexpr std::uint64_t DECODE_LIMIT = 1 << 20;
constexpr std::uint64_t TOTAL_DECODE_LIMIT = 4 << 20;

corvane::core::SafetyLimits small_limits() {
  corvane::core::SafetyLimits limits;
  limits.max_decoded_stream_size = DECODE_LIMIT;
  limits.max_total_decoded_content_size = TOTAL_DECODE_LIMIT;
  limits.max_object_count = 20000;
  limits.max_reference_depth = 64;
  limits.max_xref_revisions = 64;
  return limits;
}

// Every limit lifted, so that no depth, count or revision bound is what keeps the code
// safe; only decoded sizes stay bounded, since a decode bomb the caller allowed would
// measure the fuzzer's memory limit rather than the code.
corvane::core::SafetyLimits lifted_limits() {
  corvane::core::SafetyLimits limits = corvane::core::SafetyLimits::unlimited();
  limits.max_decoded_stream_size = DECODE_LIMIT;
  limits.max_total_decoded_content_size = TOTAL_DECODE_LIMIT;
  return limits;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace corvane::core;
  using namespace corvane::validation;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  // The first byte picks the profile, so every family's rules are reached, and its high
  // bit the limits.
  const auto profile = static_cast<ValidationProfile>(size == 0 ? 0 : data[0] % 9);
  const SafetyLimits limits = size > 0 && (data[0] & 0x80) != 0 ? lifted_limits() : small_limits();
  for (const bool declared : {false, true}) {
    const std::optional<ValidationProfile> given =
        declared ? std::nullopt : std::optional<ValidationProfile>(profile);
    std::optional<bool> full;
    try {
      full =
          validate_bytes_with_mode(bytes, given, limits, ValidationMode::Exhaustive).is_compliant;
    } catch (const ValidationError&) {
    }
    try {
      const bool quick = validate_bytes_lazy(bytes, given, limits).is_compliant;
      if (full && quick != *full) std::abort();
    } catch (const ValidationError&) {
    }
    if (declared) continue;
    // Locating the failures' pages walks the document once more; it may end in a limit
    // error, but never changes the verdict.
    try {
      const bool located =
          validate_bytes_with_mode(bytes, given, limits, ValidationMode::Exhaustive, true)
              .is_compliant;
      if (full && located != *full) std::abort();
    } catch (const ValidationError&) {
    }
  }
  return 0;
}
