#include "structure/document_features.hpp"

#include "model/page_tree.hpp"
#include "model/resolution.hpp"

namespace corvane::structure {

DocumentFeatureSummary inspect_document_features(const pdf::ParsedDocument& document,
                                                 const core::SafetyLimits& limits,
                                                 FeatureDemand demand) {
  DocumentFeatureSummary summary;
  summary.catalog_id = model::root_reference_id(document);
  const std::optional<model::Catalog> catalog = model::resolve_catalog(document, limits);
  if (!catalog) return summary;
  if (demand.contains(FeatureDemand::STRUCTURE_TREE) ||
      demand.contains(FeatureDemand::STRUCTURE_ELEMENTS) ||
      demand.contains(FeatureDemand::STRUCTURE_NAMES_UTF8)) {
    summary.structure_tree = inspect_structure_tree(document, *catalog->dictionary, limits, demand);
  }
  summary.catalog_contains_lang = model::contains_key(*catalog->dictionary, "Lang");
  return summary;
}

}  // namespace corvane::structure
