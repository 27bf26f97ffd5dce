#include "structure/document_features.hpp"

#include <utility>

#include "model/page_tree.hpp"
#include "model/resolution.hpp"
#include "structure/language.hpp"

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
  StructureTreeSummary& tree = summary.structure_tree;
  summary.language_failures = std::move(tree.language_failures);
  summary.language_failures_pdfa23 = std::move(tree.language_failures_pdfa23);
  summary.language_failures_pdfua1 = std::move(tree.language_failures_pdfua1);
  tree.language_failures.clear();
  tree.language_failures_pdfa23.clear();
  tree.language_failures_pdfua1.clear();

  summary.catalog_contains_lang = model::contains_key(*catalog->dictionary, "Lang");
  const std::pair<LanguageGrammar, std::vector<core::RuleFailure>*> grammars[] = {
      {is_language_tag, &summary.language_failures},
      {is_language_tag_pdfa23, &summary.language_failures_pdfa23},
      {is_language_tag_pdfua1, &summary.language_failures_pdfua1},
  };
  for (const auto& [grammar, findings] : grammars) {
    if (auto finding =
            inspect_dictionary_with(document, *catalog->dictionary, summary.catalog_id,
                                    "document catalog", grammar, limits.max_reference_depth)) {
      findings->push_back(std::move(*finding));
    }
  }
  return summary;
}

}  // namespace corvane::structure
