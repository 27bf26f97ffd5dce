/*
 * Checks an rdf:RDF tree against XMP's restricted RDF/XML grammar by recursive descent, stopping
 * at the first violation and returning it. The root's children are node elements.
 * validate_node_element turns a node's attributes into properties and walks its children as
 * property elements. validate_property_element then picks the empty, literal, resource or
 * parseType Resource form. Each level keeps an RdfNodeState that records names so duplicates are
 * caught, and that holds any rdf:value property so its qualifiers can merge into the parent's. One
 * AboutSlot is threaded through every call to keep top-level rdf:about values consistent.
 */
#include "metadata/rdf_syntax.hpp"

#include <memory>
#include <set>
#include <utility>

#include "core/text.hpp"
#include "metadata/unicode.hpp"
#include "metadata/xmp_namespaces.hpp"
#include "metadata/xmp_property.hpp"

namespace corvane::metadata {

// A name without a namespace compares unequal to RDF_NAMESPACE, so unqualified names always come
// out as Other here.
RdfTerm rdf_term(const std::optional<std::string>& namespace_uri, std::string_view local_name) {
  if (namespace_uri != RDF_NAMESPACE) return RdfTerm::Other;
  if (local_name == "RDF") return RdfTerm::Rdf;
  if (local_name == "ID") return RdfTerm::Id;
  if (local_name == "about") return RdfTerm::About;
  if (local_name == "parseType") return RdfTerm::ParseType;
  if (local_name == "resource") return RdfTerm::Resource;
  if (local_name == "nodeID") return RdfTerm::NodeId;
  if (local_name == "datatype") return RdfTerm::Datatype;
  if (local_name == "Description") return RdfTerm::Description;
  if (local_name == "li") return RdfTerm::Li;
  // Every check in this file ends in an error when it meets Old. This holds as a node name, as a
  // property-element name and as an attribute.
  if (local_name == "bagID" || local_name == "aboutEach" || local_name == "aboutEachPrefix")
    return RdfTerm::Old;
  return RdfTerm::Other;
}

RdfTerm rdf_attribute_term(const XmlNode& element, const XmlAttribute& attribute) {
  // A qualified attribute gets the full rdf_term mapping. An unqualified one maps only ID and
  // about, and only on an element of the RDF namespace: about="x" on rdf:Description is About, but
  // on ex:Thing it is Other.
  if (attribute.namespace_uri) return rdf_term(attribute.namespace_uri, attribute.local_name);
  if (element.namespace_uri() == RDF_NAMESPACE) {
    if (attribute.local_name == "ID") return RdfTerm::Id;
    if (attribute.local_name == "about") return RdfTerm::About;
  }
  return RdfTerm::Other;
}

namespace {

using Name = std::pair<std::string, std::string>;
using Result = std::optional<XmlError>;

XmlError error(std::string text) { return XmlError{std::move(text)}; }

bool is_unicode_whitespace(char32_t c) {
  // 0x2007 is left out of the 0x2000 range, and 0x00A0 and 0x202F are absent, so the no-break
  // spaces are not whitespace. 0x1C to 0x1F do count as whitespace.
  return (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20) || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x2006) || (c >= 0x2008 && c <= 0x200A) || c == 0x2028 ||
         c == 0x2029 || c == 0x205F || c == 0x3000;
}

bool is_text(const XmlNode& node) {
  return node.kind() == XmlNodeKind::Text || node.kind() == XmlNodeKind::CData;
}

bool is_xml_lang(const XmlAttribute& attribute) {
  return attribute.namespace_uri == XML_NAMESPACE && attribute.local_name == "lang";
}

bool is_rdf_attribute(const XmlAttribute& attribute, std::string_view local_name) {
  return attribute.namespace_uri == RDF_NAMESPACE && attribute.local_name == local_name;
}

enum class RdfCompoundKind : std::uint8_t { Schema, Struct, Array };

// What one node has declared so far: its properties (fields) and qualifiers, and the
// state of its rdf:value property.
class RdfNodeState {
 public:
  // Schema for the package, Struct or Array for compound values, and none for a simple or literal
  // value. add_child checks rdf:li and rdf:value against this kind.
  explicit RdfNodeState(std::optional<RdfCompoundKind> kind) : kind_(kind) {}

  std::optional<RdfCompoundKind> kind() const { return kind_; }

  // Declares a property; `is_value` tells whether it is rdf:value.
  Result add_child(const std::optional<std::string>& namespace_uri, const std::string& name,
                   bool& is_value) {
    is_value = false;
    if (!namespace_uri) return error("property " + core::quoted(name) + " has no XML namespace");
    std::string uri =
        *namespace_uri == OBSOLETE_DC_NAMESPACE ? std::string(DC_NAMESPACE) : *namespace_uri;
    if (uri == RDF_NAMESPACE) {
      // rdf:li is accepted only inside an Array and is never recorded, so an array may hold any
      // number of items.
      if (name == "li") {
        if (kind_ != RdfCompoundKind::Array) return error("misplaced rdf:li element");
        return std::nullopt;
      }
      // rdf:value is accepted only inside a Struct. It is still recorded like any field, so a
      // second rdf:value is a duplicate.
      if (name == "value") {
        if (kind_ != RdfCompoundKind::Struct) return error("misplaced rdf:value element");
        is_value = true;
      }
    }
    // Example: two dc:title elements under one node make the second emplace return false, which
    // produces this error.
    if (!children_.emplace(uri, name).second)
      return error("XMP property {" + uri + "}" + name + " is declared more than once");
    return std::nullopt;
  }

  Result add_qualifier(const std::string& namespace_uri, const std::string& name) {
    if (!qualifiers_.emplace(namespace_uri, name).second)
      return error("duplicate qualifier {" + namespace_uri + "}" + name);
    return std::nullopt;
  }

  void set_value_child(std::unique_ptr<RdfNodeState> child) { value_child_ = std::move(child); }

  // The fields of a structure with rdf:value are qualifiers of its value.
  Result fixup_qualified_value() {
    // Meant to be called after a Struct's properties are validated, because value_child_ is set
    // only while they are. The rdf:value child's qualifiers and this node's other fields join
    // qualifiers_. For example, xml:lang on the struct element plus xml:lang on its rdf:value
    // element gives "duplicate qualifier on rdf:value property".
    if (!value_child_) return std::nullopt;
    for (const Name& qualifier : value_child_->qualifiers_) {
      if (!qualifiers_.insert(qualifier).second)
        return error("duplicate qualifier on rdf:value property");
    }
    for (const Name& child : children_) {
      if (child.first == RDF_NAMESPACE && child.second == "value") continue;
      if (!qualifiers_.insert(child).second)
        return error("duplicate field and qualifier on rdf:value property");
    }
    return std::nullopt;
  }

 private:
  // The property names declared on this node, as (namespace, local name) pairs.
  std::set<Name> children_;
  // The qualifier names, including those merged in by fixup_qualified_value.
  std::set<Name> qualifiers_;
  // The state of this node's rdf:value property, owned here; null when the node has none.
  std::unique_ptr<RdfNodeState> value_child_;
  std::optional<RdfCompoundKind> kind_;
};

// The first non-empty top-level rdf:about value of the package.
using AboutSlot = std::optional<std::string>;

// These are declared ahead because node and property validation call each other recursively.
Result validate_property_element(const XmlNode& element, RdfNodeState& state, AboutSlot& about);

Result validate_property_element_list(const XmlNode& node, bool node_list, bool top_level,
                                      RdfNodeState& state, AboutSlot& about);

Result validate_node_element(const XmlNode& node, bool top_level, RdfNodeState& state,
                             AboutSlot& about) {
  const RdfTerm term = rdf_term(node.namespace_uri(), node.local_name());
  // rdf:Bag, rdf:Seq and rdf:Alt pass as typed nodes because rdf_term maps them to Other. At the
  // top level, only rdf:Description is accepted.
  if (term != RdfTerm::Other && term != RdfTerm::Description)
    return error("node element must be rdf:Description or a typed node");
  if (top_level && term == RdfTerm::Other) return error("top-level typed RDF node is not allowed");
  bool identified = false;
  for (const XmlAttribute& attribute : node.attributes()) {
    const RdfTerm attribute_term = rdf_attribute_term(node, attribute);
    if (attribute_term == RdfTerm::Other) {
      bool is_value = false;
      // Property attributes are declared on the same state as property elements, so an attribute
      // and a child element with the same name collide.
      if (Result failed = state.add_child(attribute.namespace_uri, attribute.local_name, is_value))
        return failed;
    } else if (attribute_term == RdfTerm::Id || attribute_term == RdfTerm::About ||
               attribute_term == RdfTerm::NodeId) {
      // A node may carry at most one of rdf:ID, rdf:about and rdf:nodeID.
      if (identified)
        return error("mutually exclusive rdf:about, rdf:ID, or rdf:nodeID attributes");
      identified = true;
      // Only non-empty top-level values are compared. With about="" and then about="a", the slot
      // takes "a"; a later about="b" fails.
      if (top_level && attribute_term == RdfTerm::About && !attribute.value.empty()) {
        if (!about) {
          about = attribute.value;
        } else if (*about != attribute.value) {
          return error("mismatched top-level rdf:about values");
        }
      }
    } else {
      // Other RDF terms, such as rdf:resource, rdf:parseType or the old terms, are not valid on a
      // node element.
      return error("invalid RDF node-element attribute");
    }
  }
  // top_level is passed through, so ignored properties are skipped only directly under a top-level
  // node.
  return validate_property_element_list(node, false, top_level, state, about);
}

Result validate_property_element_list(const XmlNode& node, bool node_list, bool top_level,
                                      RdfNodeState& state, AboutSlot& about) {
  for (const XmlNode& child : node.children()) {
    if (child.kind() == XmlNodeKind::Comment) continue;
    // Comments and whitespace-only text between elements are ignored; any other text is an error.
    if (is_text(child) && is_text_whitespace(child.text())) continue;
    if (!child.is_element()) return error("expected RDF element");
    if (node_list) {
      // Every top-level node shares the package state, so one property declared in two top-level
      // rdf:Description elements is a duplicate.
      if (Result failed = validate_node_element(child, true, state, about)) return failed;
      continue;
    }
    // Properties accepted by is_ignored_ix_changes_property are skipped without any check and are
    // never declared.
    if (top_level && is_ignored_ix_changes_property(child)) continue;
    const RdfTerm term = rdf_term(child.namespace_uri(), child.local_name());
    // Property names may be ordinary names or rdf:li. rdf:Description, rdf:about and the other
    // listed RDF terms are refused.
    if (term != RdfTerm::Other && term != RdfTerm::Li)
      return error("invalid RDF property-element name");
    if (Result failed = validate_property_element(child, state, about)) return failed;
  }
  return std::nullopt;
}

// A literal accepts only xml:lang (recorded as a qualifier), rdf:ID and rdf:datatype, and only
// text or comment children.
Result validate_literal_property(const XmlNode& element, RdfNodeState& parent) {
  bool is_value = false;
  if (Result failed = parent.add_child(element.namespace_uri(), element.local_name(), is_value))
    return failed;
  auto state = std::make_unique<RdfNodeState>(std::nullopt);
  for (const XmlAttribute& attribute : element.attributes()) {
    if (is_xml_lang(attribute)) {
      if (Result failed = state->add_qualifier(std::string(XML_NAMESPACE), "lang")) return failed;
    } else if (!is_rdf_attribute(attribute, "ID") && !is_rdf_attribute(attribute, "datatype")) {
      return error("invalid literal-property attribute");
    }
  }
  for (const XmlNode& child : element.children()) {
    if (!is_text(child) && child.kind() != XmlNodeKind::Comment)
      return error("invalid child of literal RDF property");
  }
  // The state outlives this call only for rdf:value, so that its xml:lang can reach the parent's
  // qualifiers through fixup_qualified_value.
  if (is_value) parent.set_value_child(std::move(state));
  return std::nullopt;
}

Result validate_resource_property(const XmlNode& element, RdfNodeState& parent, AboutSlot& about) {
  bool is_value = false;
  if (Result failed = parent.add_child(element.namespace_uri(), element.local_name(), is_value))
    return failed;
  bool has_lang = false;
  for (const XmlAttribute& attribute : element.attributes()) {
    if (is_xml_lang(attribute)) {
      has_lang = true;
    } else if (!is_rdf_attribute(attribute, "ID")) {
      return error("invalid resource-property attribute");
    }
  }
  const XmlNode* node = nullptr;
  for (const XmlNode& child : element.children()) {
    if (child.kind() == XmlNodeKind::Comment) continue;
    if (is_text(child) && is_text_whitespace(child.text())) continue;
    // A second element, or non-whitespace text beside the element, breaks the one-node rule.
    if (!child.is_element() || node != nullptr)
      return error("resource property must contain exactly one RDF node element");
    node = &child;
  }
  if (node == nullptr) return error("resource property must contain exactly one RDF node element");

  // rdf:Bag, rdf:Seq or rdf:Alt makes an Array, where rdf:li becomes legal. Any other node makes a
  // Struct.
  const bool is_array = node->is_element_named(RDF_NAMESPACE, "Bag") ||
                        node->is_element_named(RDF_NAMESPACE, "Seq") ||
                        node->is_element_named(RDF_NAMESPACE, "Alt");
  auto state =
      std::make_unique<RdfNodeState>(is_array ? RdfCompoundKind::Array : RdfCompoundKind::Struct);
  if (has_lang) {
    if (Result failed = state->add_qualifier(std::string(XML_NAMESPACE), "lang")) return failed;
  }
  if (!is_array && node->namespace_uri() != RDF_NAMESPACE && node->local_name() != "Description") {
    // The class of a typed node.
    if (Result failed = state->add_qualifier(std::string(RDF_NAMESPACE), "type")) return failed;
  }
  // Validated as a nested node, so its rdf:about is not collected and a typed node is allowed.
  if (Result failed = validate_node_element(*node, false, *state, about)) return failed;
  // Runs after the node's properties, when any rdf:value child has already been seen.
  if (Result failed = state->fixup_qualified_value()) return failed;
  if (is_value) parent.set_value_child(std::move(state));
  return std::nullopt;
}

// A parseType Resource element is itself the Struct: its own children are the fields, with no node
// element in between.
Result validate_parse_type_resource(const XmlNode& element, RdfNodeState& parent,
                                    AboutSlot& about) {
  bool is_value = false;
  if (Result failed = parent.add_child(element.namespace_uri(), element.local_name(), is_value))
    return failed;
  auto state = std::make_unique<RdfNodeState>(RdfCompoundKind::Struct);
  for (const XmlAttribute& attribute : element.attributes()) {
    if (is_xml_lang(attribute)) {
      if (Result failed = state->add_qualifier(std::string(XML_NAMESPACE), "lang")) return failed;
    } else if (!is_rdf_attribute(attribute, "ID") && !is_rdf_attribute(attribute, "parseType")) {
      return error("invalid rdf:parseType Resource attribute");
    }
  }
  if (Result failed = validate_property_element_list(element, false, false, *state, about))
    return failed;
  if (Result failed = state->fixup_qualified_value()) return failed;
  if (is_value) parent.set_value_child(std::move(state));
  return std::nullopt;
}

Result validate_empty_property(const XmlNode& element, RdfNodeState& parent) {
  // An empty property may contain only comments.
  for (const XmlNode& child : element.children()) {
    if (child.kind() != XmlNodeKind::Comment)
      return error("nested content is not allowed on an empty RDF property");
  }
  const XmlAttribute* value_attribute = nullptr;
  bool has_resource = false;
  bool has_node_id = false;
  bool has_property_attributes = false;
  for (const XmlAttribute& attribute : element.attributes()) {
    switch (rdf_attribute_term(element, attribute)) {
      case RdfTerm::Other:
        if (is_xml_lang(attribute)) break;
        // rdf:value reaches the Other case because rdf_term does not list it.
        if (is_rdf_attribute(attribute, "value")) {
          // rdf:resource and rdf:value both become the value attribute. rdf:resource cannot sit
          // with rdf:value, or with rdf:nodeID, in either order.
          if (has_resource) return error("conflicting rdf:value and rdf:resource");
          value_attribute = &attribute;
        } else {
          has_property_attributes = true;
        }
        break;
      case RdfTerm::Id:
        break;
      case RdfTerm::Resource:
        if (value_attribute != nullptr || has_node_id)
          return error("conflicting rdf:resource, rdf:nodeID, or rdf:value");
        value_attribute = &attribute;
        has_resource = true;
        break;
      case RdfTerm::NodeId:
        if (has_resource) return error("conflicting rdf:resource and rdf:nodeID");
        has_node_id = true;
        break;
      default:
        return error("unrecognized empty-property attribute");
    }
  }
  // The property is declared only after the attribute pass, so an attribute conflict is reported
  // before a duplicate name.
  bool is_value = false;
  if (Result failed = parent.add_child(element.namespace_uri(), element.local_name(), is_value))
    return failed;
  // With no value attribute, property attributes make a struct: <ex:p ex:a="1" ex:b="2"/> has
  // fields a and b. Alongside rdf:resource, the same attributes would become qualifiers.
  const bool is_struct = value_attribute == nullptr && has_property_attributes;
  auto state = std::make_unique<RdfNodeState>(is_struct ? std::optional(RdfCompoundKind::Struct)
                                                        : std::nullopt);
  for (const XmlAttribute& attribute : element.attributes()) {
    // The value attribute itself is neither a field nor a qualifier.
    if (&attribute == value_attribute) continue;
    const RdfTerm term = rdf_attribute_term(element, attribute);
    if (term == RdfTerm::Id || term == RdfTerm::NodeId || term == RdfTerm::Resource) continue;
    if (term != RdfTerm::Other) return error("unrecognized empty-property attribute");
    // Even in a struct, xml:lang stays a qualifier rather than a field.
    if (is_struct && !is_xml_lang(attribute)) {
      bool field_is_value = false;
      if (Result failed =
              state->add_child(attribute.namespace_uri, attribute.local_name, field_is_value))
        return failed;
    } else {
      // Outside a struct, every remaining attribute, xml:lang included, is a qualifier and must
      // have a namespace.
      if (!attribute.namespace_uri) return error("qualifier has no XML namespace");
      if (Result failed = state->add_qualifier(*attribute.namespace_uri, attribute.local_name))
        return failed;
    }
  }
  if (is_value) parent.set_value_child(std::move(state));
  return std::nullopt;
}

// The attribute that decides which kind of property element this is; xml:lang and rdf:ID
// decide nothing, since every kind may carry them.
const XmlAttribute* deciding_attribute(const XmlNode& element) {
  // Attributes are scanned in document order, so the first other attribute decides. For example,
  // rdf:resource before rdf:datatype makes an empty property.
  for (const XmlAttribute& attribute : element.attributes()) {
    if (is_xml_lang(attribute) || rdf_attribute_term(element, attribute) == RdfTerm::Id) continue;
    return &attribute;
  }
  return nullptr;
}

Result validate_property_element(const XmlNode& element, RdfNodeState& state, AboutSlot& about) {
  // More than three attributes go straight to the empty-property checks, which then refuse any
  // child other than a comment.
  if (element.attributes().size() > 3) return validate_empty_property(element, state);
  if (const XmlAttribute* decides = deciding_attribute(element)) {
    const RdfTerm term = rdf_attribute_term(element, *decides);
    // Datatype means literal, and parseType is decided by its value. rdf:resource, rdf:nodeID,
    // rdf:value or a property attribute means an empty property.
    if (term == RdfTerm::Datatype) return validate_literal_property(element, state);
    if (term != RdfTerm::ParseType) return validate_empty_property(element, state);
    if (decides->value == "Resource") return validate_parse_type_resource(element, state, about);
    if (decides->value == "Literal") return error("rdf:parseType Literal is not allowed in XMP");
    if (decides->value == "Collection")
      return error("rdf:parseType Collection is not allowed in XMP");
    return error("unsupported rdf:parseType value");
  }
  // No deciding attribute and no children at all means an empty property.
  if (element.children().begin() == element.children().end())
    return validate_empty_property(element, state);
  // Any element child makes a resource property. Text and comments alone make a literal, even when
  // the text is only whitespace.
  for (const XmlNode& child : element.children()) {
    if (!is_text(child) && child.kind() != XmlNodeKind::Comment)
      return validate_resource_property(element, state, about);
  }
  return validate_literal_property(element, state);
}

}  // namespace

bool is_text_whitespace(std::string_view text) {
  // Relies on next_code_point to move pos forward. Text that does not decode ends the scan as not
  // whitespace, and empty text returns true.
  for (std::size_t pos = 0; pos < text.size();) {
    const std::optional<char32_t> c = next_code_point(text, pos);
    if (!c || !is_unicode_whitespace(*c)) return false;
  }
  return true;
}

// Recursion follows the XML nesting, which parsing has bounded at 128 levels.
std::optional<XmlError> validate_rdf_package(const XmlNode& root) {
  // The Schema kind refuses rdf:li and rdf:value as properties of top-level nodes.
  RdfNodeState package(RdfCompoundKind::Schema);
  AboutSlot about;
  // Each child of the root is checked as a top-level node element; the root's own name is not
  // checked here.
  return validate_property_element_list(root, true, false, package, about);
}

}  // namespace corvane::metadata
