#pragma once

#include "core/failures.hpp"
#include "core/profile.hpp"
#include "structure/document_features.hpp"

namespace corvane::structure {

// The structure tree rules of the level A profiles: root, role-map cycle, unmapped
// types, remapped standard types.
void validate_structure_tree_pdfa(const DocumentFeatureSummary& summary,
                                  core::ValidationFailures& failures);

// The catalog's and the structure elements' /Lang findings of the level A language rule,
// under the grammar of the profile's part; the content's findings follow under the same id.
void validate_pdfa_document_language(core::ValidationProfile profile,
                                     const DocumentFeatureSummary& summary,
                                     core::ValidationFailures& failures);

// The same four facts as PDF/UA-1 rules.
void validate_structure_tree_pdfua(const DocumentFeatureSummary& summary,
                                   core::ValidationFailures& failures);

// The PDF/UA-1 parent and child rules of elements, then the table grid rules.
void validate_structure_elements_pdfua(const DocumentFeatureSummary& summary,
                                       core::ValidationFailures& failures);

// Alternative text of figures and formulas, and note identifiers.
void validate_alternative_text_and_notes_pdfua(const DocumentFeatureSummary& summary,
                                               core::ValidationFailures& failures);

// Heading nesting, several H kids, H beside H1-H6.
void validate_headings_pdfua(const DocumentFeatureSummary& summary,
                             core::ValidationFailures& failures);

// /ActualText, /Alt and /E strings without a language; only when the catalog has none.
void validate_structure_text_language_pdfua(const DocumentFeatureSummary& summary,
                                            core::ValidationFailures& failures);

}  // namespace corvane::structure
