/*
 * Flags a file specification that embeds a file. It resolves the entry value through a
 * ReadingContext built with the caller's limits, then returns a finding worded with the caller's
 * context.
 */
#include "model/file_specification.hpp"

#include <string>

#include "pdf/reading_context.hpp"
#include "pdf/resolution.hpp"

namespace corvane::model {

std::optional<core::RuleFailure> inspect_file_specification(const pdf::ParsedDocument& document,
                                                            const pdf::PdfObject& value,
                                                            const core::SafetyLimits& limits,
                                                            std::string_view context) {
  const pdf::PdfDictionary* specification =
      pdf::ReadingContext(document, limits).resolved_dictionary_based(value);
  // No resolvable dictionary, or no EF key, means no finding.
  if (specification == nullptr || !contains_key(*specification, "EF")) return std::nullopt;
  std::optional<core::PdfObjectId> id;
  // Only a reference supplies an id; a direct dictionary yields a finding without one.
  if (const core::PdfObjectId* reference = value.reference()) id = *reference;
  return core::RuleFailure{std::string(context) + " contains an EF entry", id};
}

}  // namespace corvane::model
