#include "model/page_locations.hpp"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

#include "core/error.hpp"

namespace corvane::model {
namespace {

using core::PageSpan;
using core::PdfObjectId;

// What an object is to the page that reaches it, which decides the entries followed.
enum class Role : std::uint8_t {
  Page,
  Contents,     // a content stream, or an array of them
  Annotations,  // the /Annots array
  Annotation,
  Appearances,  // an annotation's /AP
  Appearance,   // an appearance stream, or a dictionary of them by state
  Resources,
  Fonts,  // a resource /Font dictionary
  Font,
  FontList,  // /DescendantFonts
  XObjects,  // a resource /XObject dictionary
  XObject,
};

struct Edge {
  const pdf::PdfObject* value;
  Role role;
};

// The objects asked about that a node reaches, as ascending indexes into them. Nodes that
// reach the same set through one child share that child's set rather than a copy.
using Reach = std::shared_ptr<const std::vector<std::uint32_t>>;

// A node is an object read in one role; its identity is where the reader keeps it, so a
// direct object listed by many shared containers is read once too.
using NodeKey = std::pair<const void*, Role>;

const void* identity(const pdf::PdfObject& object) {
  if (const pdf::PdfDictionary* dictionary = object.dictionary()) return dictionary;
  if (const pdf::PdfArray* array = object.array()) return array;
  if (const pdf::PdfStream* stream = object.stream()) return stream;
  return &object;
}

class PageLocator {
 public:
  PageLocator(const pdf::ReadingContext& reader, const std::set<PdfObjectId>& objects)
      : reader_(reader),
        limit_(reader.limits().max_object_count),
        ids_(objects.begin(), objects.end()) {}

  std::map<PdfObjectId, PageSpan> run(const std::vector<PageEntry>& pages,
                                      const pdf::PdfDictionary* catalog) {
    // Structure elements asked about sit where their /Pg is; only those pages are followed.
    const std::map<PdfObjectId, PdfObjectId> element_pages =
        catalog != nullptr ? structure_pages(*catalog) : std::map<PdfObjectId, PdfObjectId>{};
    std::map<PdfObjectId, PageSpan> page_positions;
    for (const auto& [element, page] : element_pages) page_positions.try_emplace(page);
    // Pages that reach the same set are kept together and spread to its objects at the end.
    std::map<const std::vector<std::uint32_t>*, std::pair<Reach, PageSpan>> groups;
    for (std::size_t index = 0; index < pages.size(); ++index) {
      const std::size_t number = index + 1;
      const std::optional<PdfObjectId> id = pages[index].object_id();
      if (const auto position = id ? page_positions.find(*id) : page_positions.end();
          position != page_positions.end()) {
        position->second.add(number);
      }
      const pdf::PdfDictionary* page = pages[index].resolve(reader_.document());
      if (page == nullptr) continue;
      const Reach reach = page_reach(*page, id);
      if (!reach) continue;
      auto& group = groups[reach.get()];
      group.first = reach;
      group.second.add(number);
    }
    std::map<PdfObjectId, PageSpan> located;
    for (const auto& [key, group] : groups) {
      for (const std::uint32_t index : *group.first)
        located[ids_[index]].add_disjoint(group.second);
    }
    for (const auto& [element, page] : element_pages) {
      const PageSpan& span = page_positions.at(page);
      if (span.count > 0) located.try_emplace(element, span);
    }
    return located;
  }

 private:
  struct Frame {
    NodeKey key;
    std::optional<std::uint32_t> own;
    std::vector<Edge> edges;
    std::size_t next = 0;
    std::vector<Reach> parts;
  };

  void spend(std::uint64_t amount) {
    if (amount > limit_ - used_) {
      throw core::PdfError(core::pdf_errors::TooManyObjects{used_ + amount, limit_});
    }
    used_ += amount;
  }

  std::optional<std::uint32_t> index_of(std::optional<PdfObjectId> id) const {
    if (!id) return std::nullopt;
    const auto found = std::lower_bound(ids_.begin(), ids_.end(), *id);
    if (found == ids_.end() || *found != *id) return std::nullopt;
    return static_cast<std::uint32_t>(found - ids_.begin());
  }

  void follow(const pdf::PdfDictionary& dictionary, std::string_view key, Role role,
              std::vector<Edge>& edges) const {
    if (const pdf::PdfObject* value = dictionary.get(key)) edges.push_back({value, role});
  }

  void each_value(const pdf::PdfDictionary& dictionary, Role role, std::vector<Edge>& edges) const {
    for (const pdf::DictionaryEntry& entry : dictionary.entries())
      edges.push_back({&entry.value, role});
  }

  // The entries a node of `role` leads on to.
  std::vector<Edge> edges_of(const pdf::PdfObject& object, Role role) const {
    std::vector<Edge> edges;
    const pdf::PdfDictionary* dictionary = pdf::dictionary_based(object);
    const pdf::PdfArray* array = object.array();
    const auto each_item = [&](Role item_role) {
      for (const pdf::PdfObject& item : *array) edges.push_back({&item, item_role});
    };
    switch (role) {
      case Role::Page:
        if (dictionary != nullptr) page_edges(*dictionary, edges);
        break;
      case Role::Contents:
        if (array != nullptr) each_item(Role::Contents);
        break;
      case Role::Annotations:
        if (array != nullptr) each_item(Role::Annotation);
        break;
      case Role::FontList:
        if (array != nullptr) each_item(Role::Font);
        break;
      case Role::Annotation:
        if (dictionary != nullptr) follow(*dictionary, "AP", Role::Appearances, edges);
        break;
      case Role::Appearances:
        if (dictionary != nullptr) {
          for (const std::string_view key : {"N", "R", "D"})
            follow(*dictionary, key, Role::Appearance, edges);
        }
        break;
      case Role::Appearance:
        // A stream is the appearance itself; a dictionary holds one per state.
        if (object.stream() != nullptr) {
          follow(*dictionary, "Resources", Role::Resources, edges);
        } else if (dictionary != nullptr) {
          each_value(*dictionary, Role::XObject, edges);
        }
        break;
      case Role::Resources:
        if (dictionary != nullptr) {
          follow(*dictionary, "Font", Role::Fonts, edges);
          follow(*dictionary, "XObject", Role::XObjects, edges);
        }
        break;
      case Role::Fonts:
        if (dictionary != nullptr) each_value(*dictionary, Role::Font, edges);
        break;
      case Role::XObjects:
        if (dictionary != nullptr) each_value(*dictionary, Role::XObject, edges);
        break;
      case Role::Font:
        if (dictionary != nullptr) {
          follow(*dictionary, "Resources", Role::Resources, edges);
          follow(*dictionary, "DescendantFonts", Role::FontList, edges);
        }
        break;
      case Role::XObject:
        if (dictionary != nullptr) follow(*dictionary, "Resources", Role::Resources, edges);
        break;
    }
    return edges;
  }

  void page_edges(const pdf::PdfDictionary& page, std::vector<Edge>& edges) const {
    follow(page, "Contents", Role::Contents, edges);
    follow(page, "Annots", Role::Annotations, edges);
    if (const pdf::PdfObject* resources = reader_.inheritable(page, "Resources")) {
      edges.push_back({resources, Role::Resources});
    }
  }

  Reach combine(std::optional<std::uint32_t> own, std::vector<Reach>& parts) {
    std::erase_if(parts, [](const Reach& part) { return !part; });
    if (!own && parts.size() <= 1) return parts.empty() ? nullptr : parts.front();
    std::vector<std::uint32_t> merged;
    if (own) merged.push_back(*own);
    for (const Reach& part : parts) {
      spend(part->size());
      merged.insert(merged.end(), part->begin(), part->end());
    }
    std::sort(merged.begin(), merged.end());
    merged.erase(std::unique(merged.begin(), merged.end()), merged.end());
    return std::make_shared<const std::vector<std::uint32_t>>(std::move(merged));
  }

  // The set of a node already read, or of one with nothing to follow; otherwise the node
  // is opened on the stack and nothing is returned yet. A node reached again while it is
  // open (a form that draws itself) adds nothing.
  std::optional<Reach> enter(const pdf::PdfObject& value, Role role) {
    const pdf::PdfObject* object = reader_.resolved(value);
    if (object == nullptr) return Reach();
    const NodeKey key{identity(*object), role};
    if (const auto found = memo_.find(key); found != memo_.end()) return found->second;
    if (open_.contains(key)) return Reach();
    std::optional<PdfObjectId> id;
    if (const PdfObjectId* reference = value.reference()) id = *reference;
    return open(key, index_of(id), edges_of(*object, role));
  }

  std::optional<Reach> open(NodeKey key, std::optional<std::uint32_t> own,
                            std::vector<Edge> edges) {
    spend(1);
    if (edges.empty()) {
      std::vector<Reach> none;
      return memo_.emplace(key, combine(own, none)).first->second;
    }
    // A node is open at most once, so the work bound bounds the stack as well.
    open_.insert(key);
    stack_.push_back(Frame{key, own, std::move(edges), 0, {}});
    return std::nullopt;
  }

  // Everything the page reaches. The walk keeps its own stack so that the file cannot
  // decide how deep the native one grows; resources nested deeper than any content could
  // draw cost their work and nothing more.
  Reach page_reach(const pdf::PdfDictionary& page, std::optional<PdfObjectId> id) {
    const NodeKey key{&page, Role::Page};
    if (const auto found = memo_.find(key); found != memo_.end()) return found->second;
    std::vector<Edge> edges;
    page_edges(page, edges);
    const std::optional<Reach> known = open(key, index_of(id), std::move(edges));
    if (known) return *known;
    while (true) {
      Frame& top = stack_.back();
      if (top.next < top.edges.size()) {
        const Edge edge = top.edges[top.next++];
        // `top` may move when enter() opens a node.
        if (std::optional<Reach> reach = enter(*edge.value, edge.role)) {
          stack_.back().parts.push_back(std::move(*reach));
        }
        continue;
      }
      Reach reach = combine(top.own, top.parts);
      memo_.emplace(top.key, reach);
      open_.erase(top.key);
      stack_.pop_back();
      if (stack_.empty()) return reach;
      stack_.back().parts.push_back(std::move(reach));
    }
  }

  // The page each structure element asked about names with its own /Pg.
  std::map<PdfObjectId, PdfObjectId> structure_pages(const pdf::PdfDictionary& catalog) {
    std::map<PdfObjectId, PdfObjectId> found;
    const pdf::PdfDictionary* root = reader_.entry<pdf::PdfDictionary>(catalog, "StructTreeRoot");
    if (root == nullptr || root->get("K") == nullptr) return found;
    std::vector<const pdf::PdfObject*> pending{root->get("K")};
    std::set<const void*> seen;
    while (!pending.empty()) {
      const pdf::PdfObject& value = *pending.back();
      pending.pop_back();
      spend(1);
      const pdf::PdfObject* object = reader_.resolved(value);
      if (object == nullptr || !seen.insert(identity(*object)).second) continue;
      if (const pdf::PdfArray* kids = object->array()) {
        for (const pdf::PdfObject& kid : *kids) pending.push_back(&kid);
        continue;
      }
      const pdf::PdfDictionary* element = object->dictionary();
      if (element == nullptr) continue;
      const PdfObjectId* id = value.reference();
      const pdf::PdfObject* page = element->get("Pg");
      if (id != nullptr && page != nullptr && page->reference() != nullptr && index_of(*id)) {
        found.emplace(*id, *page->reference());
      }
      if (const pdf::PdfObject* kids = element->get("K")) pending.push_back(kids);
    }
    return found;
  }

  const pdf::ReadingContext& reader_;
  const std::uint64_t limit_;
  std::uint64_t used_ = 0;
  const std::vector<PdfObjectId> ids_;  // ascending
  std::map<NodeKey, Reach> memo_;
  std::set<NodeKey> open_;
  std::vector<Frame> stack_;
};

}  // namespace

std::map<core::PdfObjectId, core::PageSpan> locate_on_pages(
    const pdf::ReadingContext& reader, const std::vector<PageEntry>& pages,
    const pdf::PdfDictionary* catalog, const std::set<core::PdfObjectId>& objects) {
  if (objects.empty()) return {};
  return PageLocator(reader, objects).run(pages, catalog);
}

}  // namespace corvane::model
