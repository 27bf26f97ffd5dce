/*
 * Turns header facts into PDF/A failures and runs the validation blocks in order, stopping early
 * in Lazy mode. collect_validation_failures builds a list of blocks that all write into one shared
 * ValidationFailures and runs them one after another. Only PDF/A profiles add the header block.
 */
#include "core/catalogue.hpp"

#include <functional>
#include <vector>

namespace corvane::core {

void validate_header(ValidationProfile profile, const syntax::HeaderSummary& header,
                     ValidationFailures& failures) {
  // PDF/A-1 profiles check has_valid_header; every other profile reaching here checks
  // has_valid_pdfa23_header.
  const bool valid = is_pdfa_1(profile) ? header.has_valid_header : header.has_valid_pdfa23_header;
  if (!valid) {
    failures.push(failure("PDFA1B-HEADER-001",
                          "the file must start with a PDF header in the form %PDF-n.m",
                          std::nullopt, FailureCategory::Conformance));
  }
  // The three checks are independent, so one header can yield up to three failures.
  if (!header.has_binary_comment) {
    failures.push(failure("PDFA1B-HEADER-BINARY-COMMENT-001",
                          "the PDF header must be immediately followed by a comment with four "
                          "bytes above 127",
                          std::nullopt, FailureCategory::Conformance));
  }
  if (header.has_post_eof_data) {
    failures.push(failure("PDFA1B-POST-EOF-DATA-001", "data follows the last %%EOF marker",
                          std::nullopt, FailureCategory::Conformance));
  }
}

ValidationFailures collect_validation_failures(const model::PdfDocument& document,
                                               const InspectionSummary& inspections,
                                               ValidationProfile profile, ValidationMode mode) {
  (void)document;
  ValidationFailures failures;
  using Block = std::function<void()>;
  std::vector<Block> blocks;
  if (is_pdfa(profile)) {
    blocks.emplace_back([&] { validate_header(profile, inspections.syntax.header, failures); });
  }
  for (const Block& block : blocks) {
    block();
    // In Lazy mode the check runs after each whole block, so a block that records a failure still
    // runs to its end.
    if (mode == ValidationMode::Lazy && !failures.is_empty()) break;
  }
  return failures;
}

}  // namespace corvane::core
