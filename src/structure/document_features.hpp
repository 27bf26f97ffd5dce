#pragma once

#include <optional>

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
  StructureTreeSummary structure_tree;
};

// Reads the catalog and, when `demand` asks for any structure fact, walks the structure
// tree. Throws PdfError: the catalog's resolution errors and the structure walk's.
DocumentFeatureSummary inspect_document_features(const pdf::ParsedDocument& document,
                                                 const core::SafetyLimits& limits,
                                                 FeatureDemand demand);

}  // namespace corvane::structure
