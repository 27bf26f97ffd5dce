// Runs whole validations, full and quick, on arbitrary bytes under small limits. Any
// outcome but a report, a yes/no answer or a ValidationError is a finding; so is a
// quick answer that disagrees with the full report.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/error.hpp"
#include "validation/lazy.hpp"
#include "validation/pipeline.hpp"

namespace {

corvane::core::SafetyLimits small_limits() {
  corvane::core::SafetyLimits limits;
  limits.max_decoded_stream_size = 1 << 20;
  limits.max_total_decoded_content_size = 4 << 20;
  limits.max_object_count = 20000;
  limits.max_reference_depth = 64;
  limits.max_xref_revisions = 64;
  return limits;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace corvane::core;
  using namespace corvane::validation;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const SafetyLimits limits = small_limits();
  // The first byte picks the profile, so every family's rules are reached.
  const auto profile = static_cast<ValidationProfile>(size == 0 ? 0 : data[0] % 9);
  for (const bool declared : {false, true}) {
    const std::optional<ValidationProfile> given =
        declared ? std::nullopt : std::optional<ValidationProfile>(profile);
    std::optional<bool> full;
    try {
      full = validate_bytes_with_mode(bytes, given, limits, ValidationMode::Exhaustive).is_compliant;
    } catch (const ValidationError&) {
    }
    try {
      const bool quick = validate_bytes_lazy(bytes, given, limits).is_compliant;
      if (full && quick != *full) std::abort();
    } catch (const ValidationError&) {
    }
  }
  return 0;
}
