#include "interactive/structure_lookup.hpp"

#include <array>
#include <set>
#include <vector>

#include "model/page_tree.hpp"
#include "pdf/resolution.hpp"

namespace corvane::interactive {
namespace {

constexpr std::array<std::string_view, 3> TAGGED_TYPES = {"Link", "Form", "Annot"};

std::optional<std::string_view> tagged_type(std::string_view name) {
  for (const std::string_view type : TAGGED_TYPES) {
    if (name == type) return type;
  }
  return std::nullopt;
}

}  // namespace

void StructureLookup::load() {
  loaded_ = true;
  const std::optional<model::Catalog> catalog = model::resolve_catalog(document_, limits_);
  if (!catalog) return;
  const pdf::PdfObject* root_entry = catalog->dictionary->get("StructTreeRoot");
  const pdf::PdfObject* root = root_entry == nullptr ? nullptr : reader_.resolved(*root_entry);
  const pdf::PdfDictionary* tree_root = root == nullptr ? nullptr : pdf::dictionary_based(*root);
  if (tree_root == nullptr) return;
  if (const pdf::PdfObject* role_map = tree_root->get("RoleMap")) {
    role_map_ = structure::RoleMap::read(document_, *role_map, limits_);
  }
  const pdf::PdfObject* tree_entry = tree_root->get("ParentTree");
  const pdf::PdfObject* tree = tree_entry == nullptr ? nullptr : reader_.resolved(*tree_entry);
  const pdf::PdfDictionary* parent_tree = tree == nullptr ? nullptr : pdf::dictionary_based(*tree);
  if (parent_tree != nullptr) {
    parent_tree_ = structure::ParentTreeIndex::read(document_, *parent_tree, limits_);
  }
}

const pdf::PdfDictionary* StructureLookup::element(const pdf::PdfDictionary& object) {
  const std::optional<std::int64_t> key = reader_.integer(object, "StructParent");
  if (!key) return nullptr;
  if (!loaded_) load();
  const pdf::PdfObject* value = parent_tree_.find(*key);
  const pdf::PdfObject* resolved = value == nullptr ? nullptr : reader_.resolved(*value);
  return resolved == nullptr ? nullptr : resolved->dictionary();
}

std::optional<std::string_view> StructureLookup::standard_type(const pdf::PdfDictionary* element) {
  if (element == nullptr) return std::nullopt;
  const pdf::PdfObject* type = element->get("S");
  if (type == nullptr || type->name() == nullptr) return std::nullopt;
  const std::string& name = type->name()->bytes;
  if (const auto direct = tagged_type(name)) return direct;
  if (const auto known = types_.find(name); known != types_.end()) return known->second;

  // Follow the mappings until one names a tagged type. The role map holds at most
  // max_object_count entries, so a chain longer than the map has looped; every name on
  // the chain stands for the same answer.
  const structure::RoleMap::Mappings& mappings = role_map_.mappings();
  std::vector<std::string_view> chain{name};
  std::set<std::string_view> seen{name};
  std::optional<std::string_view> answer;
  std::string_view current = name;
  while (true) {
    const auto mapped = mappings.find(current);
    if (mapped == mappings.end()) break;
    current = mapped->second;
    if ((answer = tagged_type(current))) break;
    if (const auto known = types_.find(current); known != types_.end()) {
      answer = known->second;
      break;
    }
    if (!seen.insert(current).second) break;
    chain.push_back(current);
  }
  for (const std::string_view link : chain) types_.emplace(std::string(link), answer);
  return answer;
}

bool StructureLookup::has_language(const pdf::PdfDictionary& object) {
  // A language is inherited down the structure tree, so the element's ancestors count.
  // The walk up /P takes no more steps than the tree's walk down may, and stops at the
  // root or at an element met before.
  const pdf::PdfDictionary* current = element(object);
  std::set<const pdf::PdfDictionary*> seen;
  for (std::uint64_t step = 0; current != nullptr && step <= reader_.max_depth(); ++step) {
    if (reader_.has_non_null(*current, "Lang")) return true;
    if (!seen.insert(current).second || reader_.name(*current, "Type") == "StructTreeRoot")
      return false;
    const pdf::PdfObject* parent = current->get("P");
    const pdf::PdfObject* resolved = parent == nullptr ? nullptr : reader_.resolved(*parent);
    current = resolved == nullptr ? nullptr : resolved->dictionary();
  }
  return false;
}

}  // namespace corvane::interactive
