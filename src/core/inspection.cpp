/*
 * Refuses oversized input, then builds the raw scan and reads the header version that later stages
 * use. The header inspection runs over the revisions the scan found.
 */
#include "core/inspection.hpp"

#include "core/error.hpp"
#include "model/object_limits.hpp"

namespace corvane::core {
namespace {

// The characters after "%PDF-" on the header line.
std::string header_version(std::string_view bytes) {
  const std::size_t header = bytes.find("%PDF-");
  if (header == std::string_view::npos) return {};
  const std::size_t start = header + 5;
  const std::size_t end = bytes.find_first_of("\r\n", start);
  // With no line break after the header, the rest of the input is taken. "%PDF-1.7\n" gives "1.7",
  // and input with no header gives an empty version.
  return std::string(bytes.substr(start, end == std::string_view::npos ? end : end - start));
}

}  // namespace

ValidationPreparation prepare_for_validation(std::string_view bytes, const SafetyLimits& limits) {
  // Input exactly at the limit is accepted. Larger input is refused before any scanning.
  if (bytes.size() > limits.max_input_size) {
    throw PdfError(pdf_errors::InputTooLarge{bytes.size(), limits.max_input_size});
  }
  ValidationPreparation preparation;
  // Only a view is stored, so the caller's buffer must outlive the preparation.
  preparation.bytes = bytes;
  preparation.raw_scan = syntax::scan_raw_index(bytes, limits);
  model::enforce_raw_object_limit(preparation.raw_scan, limits);
  preparation.document.version = header_version(bytes);
  return preparation;
}

InspectionSummary into_inspections(const ValidationPreparation& preparation) {
  InspectionSummary summary;
  summary.syntax.header = syntax::inspect_header(preparation.bytes, preparation.raw_scan.revisions);
  return summary;
}

}  // namespace corvane::core
