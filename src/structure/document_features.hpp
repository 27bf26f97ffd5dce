#pragma once

#include <optional>
#include <vector>

#include "core/limits.hpp"
#include "core/object_id.hpp"
#include "pdf/document.hpp"
#include "structure/feature_demand.hpp"
#include "structure/structure_tree.hpp"

namespace corvane::structure {

// What the catalog-level inspection records: the catalog's own flags and the logical
// structure below it.
struct DocumentFeatureSummary {
  // The trailer's /Root when it is a reference.
  std::optional<core::PdfObjectId> catalog_id;
  // The catalog has /Lang with a stored value other than null.
  bool catalog_contains_lang = false;
  // The structure tree's facts; its /Lang findings are moved to the lists below.
  StructureTreeSummary structure_tree;
  // /Lang values the PDF/A-1, PDF/A-2/3 and PDF/UA-1 grammars reject: the structure
  // elements' in visiting order, then the catalog's.
  std::vector<core::RuleFailure> language_failures;
  std::vector<core::RuleFailure> language_failures_pdfa23;
  std::vector<core::RuleFailure> language_failures_pdfua1;
};

// Reads the catalog and, when `demand` asks for any structure fact, walks the structure
// tree. Throws PdfError: the catalog's resolution errors and the structure walk's.
DocumentFeatureSummary inspect_document_features(const pdf::ParsedDocument& document,
                                                 const core::SafetyLimits& limits,
                                                 FeatureDemand demand);

}  // namespace corvane::structure
