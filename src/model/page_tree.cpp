#include "model/page_tree.hpp"

#include <algorithm>
#include <map>
#include <set>

#include "core/error.hpp"
#include "pdf/reading_context.hpp"

namespace corvane::model {
namespace {

// The walk keeps its own stack instead of recursing, so that a limit raised far above
// the default cannot let the file decide how deep the native stack grows.
class PageTreeWalk {
 public:
  PageTreeWalk(const pdf::ParsedDocument& document, const core::SafetyLimits& limits)
      : reader_(document, limits) {}

  std::vector<PageEntry> run(const pdf::PdfObject& root) {
    enter(root, 0);
    while (!stack_.empty()) {
      Frame& frame = stack_.back();
      if (frame.next < frame.kids->size()) {
        const pdf::PdfObject& kid = (*frame.kids)[frame.next++];
        enter(kid, frame.kid_depth);
        continue;
      }
      if (frame.path_id) path_.erase(*frame.path_id);
      stack_.pop_back();
    }
    return std::move(pages_);
  }

 private:
  struct Frame {
    const pdf::PdfArray* kids;
    std::size_t next;
    std::uint64_t kid_depth;
    std::optional<core::PdfObjectId> path_id;  // the node whose Kids these are
  };

  void enter(const pdf::PdfObject& node, std::uint64_t depth) {
    if (depth >= reader_.max_depth()) {
      throw core::PdfError(core::pdf_errors::ReferenceDepth{reader_.max_depth()});
    }
    ++nodes_;
    const std::uint64_t max_nodes = reader_.limits().max_object_count;
    if (nodes_ > max_nodes) {
      throw core::PdfError(core::pdf_errors::TooManyObjects{nodes_, max_nodes});
    }
    const core::PdfObjectId* id = node.reference();
    if (id != nullptr && !path_.insert(*id).second) return;  // names an ancestor
    const bool descended = visit(node, id, depth);
    if (id != nullptr && !descended) path_.erase(*id);
  }

  // True when the node's Kids were pushed; the node then stays on the path until they
  // are done.
  bool visit(const pdf::PdfObject& node, const core::PdfObjectId* id, std::uint64_t depth) {
    const pdf::PdfDictionary* resolved = reader_.resolved<pdf::PdfDictionary>(node);
    if (resolved == nullptr) return false;
    const pdf::PdfDictionary& dictionary = *resolved;
    const std::optional<std::string> type = reader_.name(dictionary, "Type");
    if (type == "Page") {
      pages_.push_back(id != nullptr ? PageEntry::indirect(*id) : direct_page(dictionary));
      return false;
    }
    if (type != "Pages") {
      throw core::PdfError(
          core::pdf_errors::UnexpectedObject{"page tree node has a missing or unrecognized /Type"});
    }
    const pdf::PdfArray* kids = reader_.entry<pdf::PdfArray>(dictionary, "Kids");
    if (kids == nullptr) return false;
    // A flat tree lists its pages in one Kids array: room for all of them at once keeps
    // the list from doubling past them, which would hold it one and a half times over.
    if (pages_.capacity() - pages_.size() < kids->size())
      pages_.reserve(std::max(2 * pages_.capacity(), pages_.size() + kids->size()));
    stack_.push_back(Frame{kids, 0, depth + 1, id != nullptr ? std::optional(*id) : std::nullopt});
    return true;
  }

  PageEntry direct_page(const pdf::PdfDictionary& dictionary) {
    auto [found, inserted] = direct_copies_.try_emplace(&dictionary);
    if (inserted) found->second = std::make_shared<const pdf::PdfDictionary>(dictionary);
    return PageEntry::direct(found->second);
  }

  const pdf::ReadingContext reader_;
  std::vector<PageEntry> pages_;
  std::vector<Frame> stack_;
  std::set<core::PdfObjectId> path_;
  std::uint64_t nodes_ = 0;
  // Direct pages live inside the document, so their address identifies them.
  std::map<const pdf::PdfDictionary*, std::shared_ptr<const pdf::PdfDictionary>> direct_copies_;
};

}  // namespace

std::optional<core::PdfObjectId> PageEntry::object_id() const {
  if (const auto* id = std::get_if<core::PdfObjectId>(&value_)) return *id;
  return std::nullopt;
}

const pdf::PdfDictionary* PageEntry::resolve(const pdf::ParsedDocument& document) const {
  if (const auto* id = std::get_if<core::PdfObjectId>(&value_)) {
    const pdf::PdfObject* object = document.objects.object(*id);
    return object == nullptr ? nullptr : object->dictionary();
  }
  return std::get<std::shared_ptr<const pdf::PdfDictionary>>(value_).get();
}

std::vector<bool> first_listings(const pdf::ParsedDocument& document,
                                 const std::vector<PageEntry>& pages) {
  // One bit per object of the table rather than a set of ids: a page tree may list
  // millions of pages, and every indirect page is an object of the table.
  std::vector<bool> listed(document.objects.size(), false);
  std::vector<bool> first(pages.size(), true);
  for (std::size_t i = 0; i < pages.size(); ++i) {
    const std::optional<core::PdfObjectId> id = pages[i].object_id();
    const std::optional<std::size_t> position = id ? document.objects.position(*id) : std::nullopt;
    if (!position) continue;
    first[i] = !listed[*position];
    listed[*position] = true;
  }
  return first;
}

std::optional<Catalog> resolve_catalog(const pdf::ParsedDocument& document,
                                       const core::SafetyLimits& limits) {
  const pdf::PdfObject* root = document.trailer.get("Root");
  if (root == nullptr || root->reference() == nullptr) return std::nullopt;
  const pdf::PdfDictionary* resolved =
      pdf::ReadingContext(document, limits).resolved<pdf::PdfDictionary>(*root);
  if (resolved == nullptr) return std::nullopt;
  const pdf::PdfDictionary& dictionary = *resolved;
  const pdf::PdfObject* type = dictionary.get("Type");
  if (type == nullptr || !type->is_name("Catalog")) return std::nullopt;
  return Catalog{&dictionary, *root->reference()};
}

std::vector<PageEntry> collect_pages(const pdf::ParsedDocument& document,
                                     const pdf::PdfDictionary& catalog,
                                     const core::SafetyLimits& limits) {
  const pdf::PdfObject* pages = catalog.get("Pages");
  if (pages == nullptr) return {};
  return PageTreeWalk(document, limits).run(*pages);
}

}  // namespace corvane::model
