/*
 * Walks a document's logical structure tree from the StructTreeRoot /K entry and fills a
 * StructureTreeSummary with the facts the structure rules later report. inspect_structure_tree
 * resolves the root, lets StructureWalk read the RoleMap, and runs the walk. The walk visits kids
 * depth first in document order on an explicit stack. For each element it records its type,
 * language findings, parent and kid rule findings, table grid findings, heading order, alternative
 * text, note ids, and marked-content ids that carry a language. The FeatureDemand bits choose
 * which of these parts run. After the walk, unmapped types are computed over all recorded types,
 * and H findings are kept only when H1-H6 were seen.
 */
#include "structure/structure_tree.hpp"

#include <algorithm>
#include <array>
#include <tuple>

#include "core/error.hpp"
#include "core/text.hpp"
#include "pdf/reading_context.hpp"
#include "pdf/resolution.hpp"
#include "structure/entries.hpp"
#include "structure/language.hpp"
#include "structure/table_grid.hpp"

namespace corvane::structure {
namespace {

using Findings = std::vector<RuleFailure>;

// What an element hands down to its kids.
struct Context {
  // Role-mapped standard type of the parent. It is empty for the root's kids, and whenever the
  // element rules were not demanded, since inspect_element resolves the type only then.
  std::optional<std::string_view> parent_standard_type;
  // Page of the nearest ancestor that named one with an indirect /Pg.
  std::optional<PdfObjectId> parent_page_id;
  // True once the parent or any ancestor had a non-null /Lang.
  bool parent_has_lang = false;
};

// An empty type matches nothing, so untyped or unmapped elements fail every membership test.
bool is_one_of(std::optional<std::string_view> type, std::initializer_list<std::string_view> set) {
  return type && std::find(set.begin(), set.end(), *type) != set.end();
}

// The page an element or content reference names with a /Pg reference, else the one
// it inherits.
std::optional<PdfObjectId> page_of(const pdf::PdfDictionary& dictionary,
                                   std::optional<PdfObjectId> inherited) {
  const pdf::PdfObject* value = dictionary.get("Pg");
  // Only an indirect /Pg counts; an absent or direct value keeps the inherited page.
  if (value == nullptr || value->reference() == nullptr) return inherited;
  return *value->reference();
}

// The walk keeps its own stack, so neither a deep tree nor a long chain of single kids
// deepens the call stack; the depth bound and the path set still apply to every entry.
class StructureWalk {
 public:
  // budget_ starts from max_object_count and is shared by every table layout and attribute scan of
  // the whole walk.
  StructureWalk(const pdf::ParsedDocument& document, const pdf::PdfDictionary& root,
                const core::SafetyLimits& limits, FeatureDemand demand,
                StructureTreeSummary& summary)
      : document_(document),
        root_(root),
        limits_(limits),
        reader_(document, limits),
        demand_(demand),
        summary_(summary),
        budget_(limits.max_object_count) {
    // The RoleMap is read only when the tree rules are demanded; otherwise role_map_ stays
    // default-constructed and all type resolution goes through that.
    if (demand.contains(FeatureDemand::STRUCTURE_TREE)) {
      if (const pdf::PdfObject* role_map = root.get("RoleMap")) {
        role_map_ = RoleMap::read(document, *role_map, limits);
      }
    }
  }

  const RoleMap& role_map() const { return role_map_; }

  // Visits the root's kids with the root itself on the path.
  void run(const pdf::PdfObject& kids, std::optional<PdfObjectId> root_id) {
    // With the root id on the path, a kid that refers back to the root is caught as a cycle by
    // visit.
    if (root_id) path_.insert(*root_id);
    // The walk starts at depth 0 with an empty Context, so the root's kids have no parent type, no
    // page and no inherited language.
    stack_.push_back(Frame{Frame::Visit, &kids, nullptr, 0, 0, Context{}, std::nullopt});
    while (!stack_.empty()) {
      Frame& top = stack_.back();
      // A Leave frame sits below the frames of its element's kids, so it pops only after the whole
      // subtree is done and takes the element off the path. A subtree shared by two parents is
      // then walked again from the second parent, not mistaken for a cycle.
      if (top.kind == Frame::Leave) {
        if (top.leave) path_.erase(*top.leave);
        stack_.pop_back();
      } else if (top.kind == Frame::Visit) {
        // Copied before popping because visit pushes new frames, which would leave top dangling.
        const Frame frame = top;
        stack_.pop_back();
        visit(*frame.entry, frame.depth, frame.context);
      } else if (top.next == top.array->size()) {
        stack_.pop_back();
      } else {
        const pdf::PdfObject& entry = (*top.array)[top.next++];
        // depth and context are copied out because visit may push_back and reallocate stack_,
        // which invalidates top.
        const std::uint64_t depth = top.depth;
        const Context context = top.context;
        visit(entry, depth, context);
      }
    }
  }

 private:
  struct Frame {
    // Only the fields marked for a frame's kind are read; leave holds the id to drop from the path
    // and may be empty.
    enum Kind : std::uint8_t { Visit, Items, Leave } kind;
    const pdf::PdfObject* entry;  // Visit
    const pdf::PdfArray* array;   // Items
    std::size_t next;             // Items
    std::uint64_t depth;          // Visit, Items
    Context context;              // Visit, Items
    std::optional<PdfObjectId> leave;
  };

  // Both guards run on every entry, including arrays, marked-content references and plain
  // integers, so visits_ counts them all. Depth grows by one per array and one per /K. The root's
  // kids array becomes an Items frame at depth 1 whose entries are visited at depth 1; their /K is
  // visited at depth 2, and an array there gives kids at depth 3.
  void visit(const pdf::PdfObject& entry, std::uint64_t depth, const Context& context) {
    if (depth > reader_.max_depth()) {
      throw core::PdfError(core::pdf_errors::ReferenceDepth{reader_.max_depth()});
    }
    if (++visits_ > limits_.max_object_count) {
      throw core::PdfError(core::pdf_errors::TooManyObjects{visits_, limits_.max_object_count});
    }
    const pdf::PdfObject* resolved = reader_.resolved(entry);
    // Entries that do not resolve are skipped without a finding.
    if (resolved == nullptr) return;
    if (const pdf::PdfArray* items = resolved->array()) {
      stack_.push_back(Frame{Frame::Items, nullptr, items, 0, depth + 1, context, std::nullopt});
      return;
    }
    const pdf::PdfDictionary* dictionary = resolved->dictionary();
    // Integers among the kids and other non-dictionaries are ignored here; record_marked_content
    // picks up integer MCIDs when their parent is inspected.
    if (dictionary == nullptr) return;

    // Marked-content and object references sit among the kids but are not elements.
    const std::optional<std::string> type = reader_.name(*dictionary, "Type");
    if (type == "MCR") {
      // An MCR records its page and MCID pair only when a language is inherited. Its own /Pg wins
      // over the parent's page, and without a page or an MCID nothing is kept.
      if (demand_.contains(FeatureDemand::STRUCTURE_TREE) && context.parent_has_lang) {
        const std::optional<PdfObjectId> page = page_of(*dictionary, context.parent_page_id);
        const std::optional<std::int64_t> mcid = reader_.integer(*dictionary, "MCID");
        if (page && mcid) summary_.tagged_text_language.emplace(*page, *mcid);
      }
      return;
    }
    if (type == "OBJR") return;

    std::optional<PdfObjectId> id;
    if (const PdfObjectId* reference = entry.reference()) {
      id = *reference;
      // Only indirect elements join the path, so direct dictionaries are not tracked. Meeting an
      // id already on the current path means a cycle, and it throws the same depth error as an
      // over-deep tree.
      if (!path_.insert(*reference).second) {
        throw core::PdfError(core::pdf_errors::ReferenceDepth{reader_.max_depth()});
      }
    }
    const Context kids_context = inspect_element(*dictionary, id, context);
    // Pushed before the kids frame so it pops after them, keeping the id on the path while the
    // subtree runs. It is also pushed for a direct element, whose empty id makes the pop a no-op.
    stack_.push_back(Frame{Frame::Leave, nullptr, nullptr, 0, 0, Context{}, id});
    if (const pdf::PdfObject* kids = dictionary->get("K")) {
      stack_.push_back(
          Frame{Frame::Visit, kids, nullptr, 0, depth + 1, kids_context, std::nullopt});
    }
  }

  Context inspect_element(const pdf::PdfDictionary& element, std::optional<PdfObjectId> id,
                          const Context& context) {
    // The language check runs once with the union of the demanded profile families, and each
    // finding is stored with the profiles it applies to.
    const core::ProfileSet asked =
        (demand_.contains(FeatureDemand::STRUCTURE_LANG_PDFA) ? core::PDFA : core::ProfileSet{}) |
        (demand_.contains(FeatureDemand::STRUCTURE_LANG_PDFUA) ? core::PDFUA : core::ProfileSet{});
    if (!asked.empty()) {
      if (auto entry = inspect_language(reader_, element, id, "structure element", asked)) {
        summary_.language_failures.add(entry->profiles, std::move(entry->finding));
      }
    }
    const std::optional<std::string> own_type = reader_.name(element, "S");
    if (own_type) {
      // Every /S name is recorded whatever the demand; inspect_structure_tree later tests them all
      // against the RoleMap.
      summary_.structure_types.insert(*own_type);
      // A name that utf8_lossy does not return unchanged is reported as not valid UTF-8.
      if (demand_.contains(FeatureDemand::STRUCTURE_NAMES_UTF8) &&
          core::utf8_lossy(*own_type) != *own_type) {
        summary_.invalid_unicode_structure_types.push_back(
            {"a structure element /S name is not valid UTF-8", id});
      }
    }

    const bool own_lang = reader_.has_non_null(element, "Lang");
    // Own /Lang or any ancestor's; the catalog /Lang is weighed later, in the rule functions.
    const bool has_lang = own_lang || context.parent_has_lang;
    const std::optional<PdfObjectId> page = page_of(element, context.parent_page_id);
    std::optional<std::string_view> standard_type;
    if (demand_.contains(FeatureDemand::STRUCTURE_ELEMENTS)) {
      // standard_type stays empty for an element without /S, or with a type the RoleMap does not
      // resolve, and this element's kids then see no parent type.
      if (own_type)
        standard_type = role_map_.resolved_standard_type(*own_type, limits_.max_object_count);
      element_rules(element, id, own_type, standard_type, context);
      text_language_rules(element, id, has_lang);
    }
    // Marked-content ids are recorded only when both a language and a page are known for the
    // element.
    if (demand_.contains(FeatureDemand::STRUCTURE_TREE) && has_lang && page) {
      record_marked_content(element, *page);
    }
    // The returned context is what this element's kids inherit.
    return Context{standard_type, page, has_lang};
  }

  // Parent tests use the parent's mapped type and kid tests the kids' mapped types, so a custom
  // type mapped to a standard one is checked as that standard type.
  void element_rules(const pdf::PdfDictionary& element, std::optional<PdfObjectId> id,
                     const std::optional<std::string>& own_type,
                     std::optional<std::string_view> type, const Context& context) {
    StructureTreeSummary& s = summary_;
    const std::optional<std::string_view> parent = context.parent_standard_type;
    const auto finding = [&](Findings& list, const char* text) { list.push_back({text, id}); };

    if (!reader_.has_non_null(element, "P")) {
      finding(s.structure_elements_missing_parent,
              "a structure element dictionary does not contain the /P parent entry");
    }
    // This test alone uses the element's own /S rather than its mapped type; the parent side is
    // still the mapped type.
    if (own_type == "TOCI" && parent != "TOC") {
      finding(s.toci_elements_not_contained_in_toc,
              "a TOCI structure element is not contained in a TOC structure element");
    }

    // Parent rules.
    if (type == "TR" && !is_one_of(parent, {"Table", "THead", "TBody", "TFoot"})) {
      finding(s.tr_elements_not_contained_in_table_section,
              "a TR structure element is not contained in a Table, THead, TBody, or TFoot "
              "structure element");
    } else if (type == "LI" && parent != "L") {
      // An empty parent compares unequal to every name, so an LI directly under the root, or under
      // an element whose type did not resolve, is reported.
      finding(s.li_elements_not_contained_in_list,
              "an LI structure element is not contained in an L structure element");
    } else if (type == "TH" && parent != "TR") {
      finding(s.th_elements_not_contained_in_tr,
              "a TH structure element is not contained in a TR structure element");
    } else if (type == "TD" && parent != "TR") {
      finding(s.td_elements_not_contained_in_tr,
              "a TD structure element is not contained in a TR structure element");
    } else if (type == "LBody" && parent != "LI") {
      finding(s.lbody_elements_not_contained_in_li,
              "an LBody structure element is not contained in an LI structure element");
    } else if (type == "THead" && parent != "Table") {
      finding(s.thead_elements_not_contained_in_table,
              "a THead structure element is not contained in a Table structure element");
    } else if (type == "TBody" && parent != "Table") {
      finding(s.tbody_elements_not_contained_in_table,
              "a TBody structure element is not contained in a Table structure element");
    } else if (type == "TFoot" && parent != "Table") {
      finding(s.tfoot_elements_not_contained_in_table,
              "a TFoot structure element is not contained in a Table structure element");
    }

    // Child rules.
    const std::vector<ElementKid> kids = element_kids(document_, element, role_map_, limits_);
    // kids holds only the dictionary kids that have an /S name, so integer MCIDs and dictionaries
    // without /S never fail a kid test.
    const auto any_kid = [&](auto predicate) {
      return std::any_of(kids.begin(), kids.end(), predicate);
    };
    const auto count_of = [&](std::string_view kid_type) {
      return std::count_if(kids.begin(), kids.end(),
                           [&](const ElementKid& kid) { return kid.standard_type == kid_type; });
    };
    // True when any Caption sits at index 1 or later. For example, L, Caption gives true, while
    // Caption, LI gives false.
    const auto caption_after_first = [&] {
      return kids.size() > 1 &&
             std::any_of(kids.begin() + 1, kids.end(),
                         [](const ElementKid& kid) { return kid.standard_type == "Caption"; });
    };
    // A kid whose type the RoleMap does not resolve has an empty standard_type, so it counts as
    // not allowed.
    const auto kid_not_in = [&](std::initializer_list<std::string_view> allowed) {
      return any_kid([&](const ElementKid& kid) { return !is_one_of(kid.standard_type, allowed); });
    };
    if (type == "TR" && kid_not_in({"TH", "TD"})) {
      finding(s.tr_elements_with_invalid_children,
              "a TR structure element contains a child other than TH or TD");
    } else if (type == "L") {
      if (caption_after_first()) {
        finding(s.list_elements_with_caption_not_first,
                "an L structure element contains a Caption child after its first child");
      }
      if (kid_not_in({"L", "LI", "Caption"})) {
        finding(s.list_elements_with_invalid_children,
                "an L structure element contains a child other than L, LI, or Caption");
      }
    } else if (type == "LI" && kid_not_in({"Lbl", "LBody"})) {
      finding(s.list_items_with_invalid_children,
              "an LI structure element contains a child other than Lbl or LBody");
    } else if (type == "TOC" && caption_after_first()) {
      finding(s.toc_elements_with_caption_not_first,
              "a TOC structure element contains a Caption child after its first child");
    } else if (type == "Table") {
      table_rules(element, id, kids);
    } else if (is_one_of(type, {"THead", "TBody", "TFoot"}) && kid_not_in({"TR"})) {
      // The three section types share one test and message and differ only in the list that takes
      // the finding.
      Findings& list = type == "THead"   ? s.thead_elements_with_invalid_children
                       : type == "TBody" ? s.tbody_elements_with_invalid_children
                                         : s.tfoot_elements_with_invalid_children;
      list.push_back(
          {"a " + std::string(*type) + " structure element contains a child other than TR", id});
    }
    // The TOC kid rule is tested from the kid's side against its parent's mapped type, so the
    // finding carries the kid's id. An unmapped kid under a TOC is reported too.
    if (parent == "TOC" && !is_one_of(type, {"TOC", "TOCI", "Caption"})) {
      finding(s.toc_elements_with_invalid_children,
              "a TOC structure element contains a child other than TOC, TOCI, or Caption");
    }

    // Reported only when both ways out fail: no PrintField /Role through /A or /C, and not exactly
    // one OBJR kid naming a Widget annotation.
    if (type == "Form" && !form_has_role(element) && !has_single_widget_kid(element)) {
      finding(s.form_elements_without_role_with_invalid_children,
              "a Form structure element without a /Role attribute does not have exactly one OBJR "
              "child identifying a Widget annotation");
    }

    // heading_rules runs for each element in walk order, which is document order, so levels are
    // compared across the whole tree and not within one parent.
    heading_rules(id, type);
    // This counts mapped types, so two custom kids both mapped to H count as two.
    if (count_of("H") > 1) {
      finding(s.structure_elements_with_multiple_h_children,
              "a structure element contains more than one H child");
    }
    content_rules(element, id, type);
  }

  // Structural counts are reported on every visit of a table. The grid layout runs once per table
  // dictionary and pours its cell findings into the summary.
  void table_rules(const pdf::PdfDictionary& table, std::optional<PdfObjectId> id,
                   const std::vector<ElementKid>& kids) {
    StructureTreeSummary& s = summary_;
    const auto finding = [&](Findings& list, const char* text) { list.push_back({text, id}); };
    const auto count_of = [&](std::string_view kid_type) {
      return std::count_if(kids.begin(), kids.end(),
                           [&](const ElementKid& kid) { return kid.standard_type == kid_type; });
    };
    // Unmapped kids have no standard type, so they count as invalid children of the table.
    if (std::any_of(kids.begin(), kids.end(), [](const ElementKid& kid) {
          return !is_one_of(kid.standard_type, {"TR", "THead", "TBody", "TFoot", "Caption"});
        })) {
      finding(s.table_elements_with_invalid_children,
              "a Table structure element contains a child other than TR, THead, TBody, TFoot, or "
              "Caption");
    }
    if (count_of("Caption") > 1) {
      finding(s.table_elements_with_multiple_captions,
              "a Table structure element contains more than one Caption child");
    }
    // direct_structure_kids drops kids without a standard type, and throws a TableGridLimit error
    // if more than max_table_grid_rows remain.
    const std::vector<ElementKid> typed = direct_structure_kids(kids, limits_);
    // A middle Caption needs at least three typed kids. Caption, TR, TR, Caption reports nothing
    // here, while TR, Caption, TR is reported.
    if (typed.size() >= 3 &&
        std::any_of(typed.begin() + 1, typed.end() - 1,
                    [](const ElementKid& kid) { return kid.standard_type == "Caption"; })) {
      finding(s.table_elements_with_caption_not_first_or_last,
              "a Table structure element contains a Caption child that is neither first nor last");
    }
    const auto theads = count_of("THead");
    const auto tbodies = count_of("TBody");
    const auto tfoots = count_of("TFoot");
    if (theads > 1) {
      finding(s.table_elements_with_multiple_theads,
              "a Table structure element contains more than one THead child");
    }
    if (tfoots > 1) {
      finding(s.table_elements_with_multiple_tfoots,
              "a Table structure element contains more than one TFoot child");
    }
    // A THead or a TFoot without any TBody each fails its own rule, and both can fire for one
    // table.
    if (tfoots > 0 && tbodies == 0) {
      finding(s.table_elements_with_tfoot_without_tbody,
              "a Table structure element contains a TFoot child but no TBody child");
    }
    if (theads > 0 && tbodies == 0) {
      finding(s.table_elements_with_thead_without_tbody,
              "a Table structure element contains a THead child but no TBody child");
    }

    // A table met again through a shared subtree has been laid out already.
    if (!tables_laid_out_.insert(&table).second) return;
    // The layout draws on the walk's shared budget_ rather than a fresh one per table.
    TableGridFindings grid =
        TableGrid::collect(document_, table, role_map_, limits_, budget_).inspect();
    if (grid.unequal_column_row_spans) {
      finding(s.table_elements_with_unequal_column_row_spans,
              "a Table structure element has columns spanning different numbers of rows");
    }
    if (grid.unequal_row_column_spans) {
      finding(s.table_elements_with_unequal_row_column_spans,
              "a Table structure element has rows spanning different numbers of columns");
    }
    // Cell findings keep the locations the grid gave them and are moved in after earlier tables'
    // findings.
    const auto append = [](Findings& to, Findings& from) {
      to.insert(to.end(), std::make_move_iterator(from.begin()),
                std::make_move_iterator(from.end()));
    };
    append(s.table_cells_with_intersections, grid.intersections);
    append(s.table_cells_with_undetermined_headers, grid.undetermined_headers);
    append(s.table_cells_with_undefined_headers, grid.undefined_headers);
  }

  // An attribute object (or array of them) owned by PrintField with a /Role name.
  bool has_print_field_role(const pdf::PdfObject* attributes) {
    // Once one attribute dictionary has an /O of PrintField and a /Role name, found is true and
    // later items leave it unchanged. Non-dictionary items are passed over.
    bool found = false;
    for_each_resolved_entry(document_, attributes, limits_, budget_,
                            [&](const pdf::PdfObject&, const pdf::PdfObject& item) {
                              const pdf::PdfDictionary* dictionary = item.dictionary();
                              if (found || dictionary == nullptr) return;
                              found = reader_.name(*dictionary, "O") == "PrintField" &&
                                      reader_.name(*dictionary, "Role");
                            });
    return found;
  }

  bool form_has_role(const pdf::PdfDictionary& element) {
    // The element's own /A attributes are checked first. Then each class name under /C is looked
    // up in the root's /ClassMap, and the attributes found there are checked the same way.
    if (has_print_field_role(element.get("A"))) return true;
    const pdf::PdfObject* class_map = reader_.entry(root_, "ClassMap");
    // Without a ClassMap dictionary, /C cannot supply a role.
    if (class_map == nullptr || class_map->dictionary() == nullptr) return false;
    bool found = false;
    for_each_resolved_entry(
        document_, element.get("C"), limits_, budget_,
        [&](const pdf::PdfObject&, const pdf::PdfObject& item) {
          if (found || item.name() == nullptr) return;
          found = has_print_field_role(class_map->dictionary()->get(item.name()->bytes));
        });
    return found;
  }

  bool has_single_widget_kid(const pdf::PdfDictionary& element) {
    // /K may be the OBJR itself or a one-element array holding it; an array of any other size
    // fails.
    const pdf::PdfObject* kids = reader_.entry(element, "K");
    if (kids == nullptr) return false;
    const pdf::PdfObject* kid = kids;
    if (const pdf::PdfArray* array = kids->array()) {
      if (array->size() != 1) return false;
      kid = reader_.resolved(array->front());
    }
    const pdf::PdfDictionary* reference = kid == nullptr ? nullptr : kid->dictionary();
    if (reference == nullptr) return false;
    if (reader_.name(*reference, "Type") != "OBJR") return false;
    const pdf::PdfObject* object = reference->get("Obj");
    // /Obj must be an indirect reference before it is resolved and its /Subtype is checked.
    if (object == nullptr || object->reference() == nullptr) return false;
    const pdf::PdfObject* annotation = reader_.resolved(*object);
    return annotation != nullptr && annotation->dictionary() != nullptr &&
           reader_.name(*annotation->dictionary(), "Subtype") == "Widget";
  }

  void heading_rules(std::optional<PdfObjectId> id, std::optional<std::string_view> type) {
    StructureTreeSummary& s = summary_;
    // H elements are only collected here. Whether they become findings is decided after the walk,
    // once it is known whether any H1-H6 appeared, even later in the document.
    if (type == "H") {
      s.h_heading_elements.push_back(
          {"an H structure element is present together with H1-H6 structure elements", id});
      return;
    }
    // Only H1 to H6 take part; names such as H0, H7 or any longer name return here.
    if (!type || type->size() != 2 || (*type)[0] != 'H' || (*type)[1] < '1' || (*type)[1] > '6') {
      return;
    }
    const auto level = static_cast<std::uint8_t>((*type)[1] - '0');
    // The first numbered heading must be H1. After that, a level may rise by at most one but may
    // drop by any amount. For example, H1, H3 reports H3 because 3 > 1 + 1, while H4 followed by
    // H2 is fine.
    const bool skips = s.last_heading_level ? level > *s.last_heading_level + 1 : level != 1;
    if (skips) {
      s.heading_elements_with_invalid_nesting.push_back(
          {"heading level H" + std::to_string(level) + " skips an intervening heading level", id});
    }
    // The level is stored even after a skip, so H1, H3, H4 reports only H3.
    s.last_heading_level = level;
    s.uses_hn = true;
  }

  void content_rules(const pdf::PdfDictionary& element, std::optional<PdfObjectId> id,
                     std::optional<std::string_view> type) {
    StructureTreeSummary& s = summary_;
    if (type == "Figure" || type == "Formula") {
      const pdf::PdfString* alt = reader_.entry<pdf::PdfString>(element, "Alt");
      // An empty /Alt does not count, but any /ActualText string, even an empty one, satisfies the
      // rule.
      if ((alt == nullptr || alt->bytes.empty()) &&
          reader_.entry<pdf::PdfString>(element, "ActualText") == nullptr) {
        (type == "Figure" ? s.figure_elements_missing_alternative_text
                          : s.formula_elements_missing_alternative_text)
            .push_back({"a " + std::string(*type) +
                            " structure element has neither a non-empty /Alt nor an /ActualText "
                            "string",
                        id});
      }
    } else if (type == "Note") {
      const pdf::PdfString* note_id = reader_.entry<pdf::PdfString>(element, "ID");
      // A missing or empty /ID is reported and kept out of the duplicate check.
      if (note_id == nullptr || note_id->bytes.empty()) {
        s.note_elements_missing_id.push_back(
            {"a Note structure element does not contain a non-empty /ID string", id});
        return;
      }
      const char* text = "a Note structure element has an ID shared with another Note";
      // The first Note with an ID owns it. On the first repeat both the owner and the repeat are
      // reported; later repeats add only themselves. Three Notes sharing one ID give three
      // findings, the owner's once.
      const auto [owner, first] = s.note_id_owners.emplace(note_id->bytes, id);
      if (first) return;
      if (s.duplicate_note_ids.insert(note_id->bytes).second) {
        s.note_elements_with_duplicate_id.push_back({text, owner->second});
      }
      s.note_elements_with_duplicate_id.push_back({text, id});
    }
  }

  void text_language_rules(const pdf::PdfDictionary& element, std::optional<PdfObjectId> id,
                           bool has_lang) {
    // An element with its own or an inherited /Lang has nothing to report; the catalog /Lang is
    // weighed later by the rule function.
    if (has_lang) return;
    StructureTreeSummary& s = summary_;
    const std::array<std::tuple<const char*, Findings*, const char*>, 3> texts{{
        {"ActualText", &s.actual_text_language_failures,
         "a structure element /ActualText string has no local, inherited, or catalog /Lang"},
        {"Alt", &s.alt_text_language_failures,
         "a structure element /Alt string has no local, inherited, or catalog /Lang"},
        {"E", &s.expansion_text_language_failures,
         "a structure element /E string has no local, inherited, or catalog /Lang"},
    }};
    for (const auto& [key, list, text] : texts) {
      // Only string values count, and each of the three keys reports on its own.
      if (reader_.entry<pdf::PdfString>(element, key) != nullptr) list->push_back({text, id});
    }
  }

  // The marked-content ids among the element's kids, on the element's page.
  void record_marked_content(const pdf::PdfDictionary& element, PdfObjectId page) {
    // A single integer /K is one MCID. An array adds every item that resolves to an integer, up to
    // max_object_count items. Dictionary kids such as MCR entries are handled by visit instead.
    const pdf::PdfObject* kids = reader_.entry(element, "K");
    if (kids == nullptr) return;
    if (const std::int64_t* mcid = kids->integer()) {
      summary_.tagged_text_language.emplace(page, *mcid);
      return;
    }
    const pdf::PdfArray* items = kids->array();
    if (items == nullptr) return;
    std::uint64_t taken = 0;
    for (const pdf::PdfObject& item : *items) {
      if (taken++ == limits_.max_object_count) break;
      const pdf::PdfObject* value = reader_.resolved(item);
      if (value != nullptr && value->integer() != nullptr) {
        summary_.tagged_text_language.emplace(page, *value->integer());
      }
    }
  }

  const pdf::ParsedDocument& document_;
  const pdf::PdfDictionary& root_;
  const core::SafetyLimits& limits_;
  const pdf::ReadingContext reader_;
  FeatureDemand demand_;
  StructureTreeSummary& summary_;
  // Default-constructed when the tree rules are not demanded.
  RoleMap role_map_;
  WorkBudget budget_;
  std::vector<Frame> stack_;
  // Indirect ids of the elements on the current path from the root, not of every element seen.
  std::set<PdfObjectId> path_;
  // Counts every entry visited across the whole walk, whatever its kind.
  std::uint64_t visits_ = 0;
  // Keyed by dictionary address, so a table reached through two parents is laid out only once.
  std::set<const pdf::PdfDictionary*> tables_laid_out_;
};

}  // namespace

// Collects an element's /S-bearing kids with their mapped types. The single-kid and array forms of
// /K give the same shape of result.
std::vector<ElementKid> element_kids(const pdf::ParsedDocument& document,
                                     const pdf::PdfDictionary& element, const RoleMap& role_map,
                                     const core::SafetyLimits& limits, WorkBudget* budget) {
  std::vector<ElementKid> kids;
  const pdf::PdfObject* kids_entry = element.get("K");
  if (kids_entry == nullptr) return kids;
  const pdf::ReadingContext reader(document, limits);
  const pdf::PdfObject* resolved = reader.resolved(*kids_entry);
  // A /K that does not resolve yields no kids.
  if (resolved == nullptr) return kids;
  const auto add = [&](const pdf::PdfObject& entry) {
    // Each entry spends one unit of the budget, when one is given, before its type is known.
    if (budget != nullptr) budget->spend();
    const pdf::PdfDictionary* dictionary = reader.resolved<pdf::PdfDictionary>(entry);
    if (dictionary == nullptr) return;
    const std::optional<std::string> type = reader.name(*dictionary, "S");
    if (!type) return;
    std::optional<PdfObjectId> id;
    // The id comes from the entry as written, so direct kid dictionaries have none.
    if (const PdfObjectId* reference = entry.reference()) id = *reference;
    kids.push_back(
        {dictionary, id, role_map.resolved_standard_type(*type, limits.max_object_count)});
  };
  if (const pdf::PdfArray* array = resolved->array()) {
    std::uint64_t taken = 0;
    for (const pdf::PdfObject& entry : *array) {
      // At most max_object_count array entries are examined; the rest are silently left out.
      if (taken++ == limits.max_object_count) break;
      add(entry);
    }
  } else {
    // The unresolved entry is passed so that its reference, if any, becomes the kid's id.
    add(*kids_entry);
  }
  return kids;
}

std::vector<ElementKid> direct_structure_kids(std::vector<ElementKid> kids,
                                              const core::SafetyLimits& limits) {
  // Kids whose type did not resolve take no part in the layout or caption-position tests.
  std::erase_if(kids, [](const ElementKid& kid) { return !kid.standard_type; });
  if (kids.size() > limits.max_table_grid_rows) {
    throw core::PdfError(core::pdf_errors::TableGridLimit{
        kids.size(), 1, limits.max_table_grid_rows, limits.max_table_grid_columns,
        limits.max_table_grid_cells});
  }
  return kids;
}

std::vector<ElementKid> direct_structure_kids(const pdf::ParsedDocument& document,
                                              const pdf::PdfDictionary& element,
                                              const RoleMap& role_map,
                                              const core::SafetyLimits& limits,
                                              WorkBudget* budget) {
  return direct_structure_kids(element_kids(document, element, role_map, limits, budget), limits);
}

StructureTreeSummary inspect_structure_tree(const pdf::ParsedDocument& document,
                                            const pdf::PdfDictionary& catalog,
                                            const core::SafetyLimits& limits,
                                            FeatureDemand demand) {
  StructureTreeSummary summary;
  const pdf::PdfObject* root_entry = catalog.get("StructTreeRoot");
  // Without /StructTreeRoot, present and valid stay false and nothing else is filled.
  if (root_entry == nullptr) return summary;
  summary.present = true;
  if (const PdfObjectId* id = root_entry->reference()) summary.root_object_id = *id;
  const pdf::PdfObject* root = pdf::ReadingContext(document, limits).resolved(*root_entry);
  // A root that does not resolve to a dictionary leaves valid false, while present is already
  // true.
  if (root == nullptr || root->dictionary() == nullptr) return summary;
  summary.valid = true;

  StructureWalk walk(document, *root->dictionary(), limits, demand, summary);
  // The RoleMap facts come from the walk's map, which stays default-constructed unless the tree
  // rules were demanded.
  summary.role_map_has_cycle = walk.role_map().has_cycle();
  summary.role_map_has_standard_remap = walk.role_map().has_standard_remap();
  // A root without /K is not walked, so the summary holds only the root and RoleMap facts.
  if (const pdf::PdfObject* kids = root->dictionary()->get("K")) {
    walk.run(*kids, summary.root_object_id);
  }
  // Every /S name seen in the walk is tested, so a single unresolvable custom type anywhere sets
  // the flag.
  if (demand.contains(FeatureDemand::STRUCTURE_TREE)) {
    summary.has_unmapped_type =
        std::any_of(summary.structure_types.begin(), summary.structure_types.end(),
                    [&](const std::string& type) {
                      return !walk.role_map().resolved_standard_type(type, limits.max_object_count);
                    });
  }
  // H findings stand only when the tree also uses H1-H6; otherwise plain H elements are allowed.
  if (summary.uses_hn) {
    summary.heading_elements_with_h_in_presence_of_hn = std::move(summary.h_heading_elements);
  }
  // Cleared in both cases, which also leaves the moved-from list in a defined empty state.
  summary.h_heading_elements.clear();
  return summary;
}

}  // namespace corvane::structure
