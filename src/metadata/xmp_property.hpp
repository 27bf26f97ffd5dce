#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "metadata/xml_safety.hpp"

namespace corvane::metadata {

enum class ArrayKind : std::uint8_t { Bag, Seq, Alt };

// A property as the metadata checks see it: an element (a child of an rdf:Description, or
// an item or field further down) or an attribute of an rdf:Description (the abbreviated
// form). It borrows from the parsed document and must not outlive it.
class XmpProperty {
 public:
  explicit XmpProperty(const XmlNode& element) : target_(&element) {}
  explicit XmpProperty(const XmlAttribute& attribute) : target_(&attribute) {}

  // The element, or none for an attribute property.
  const XmlNode* element() const;
  const std::optional<std::string>& namespace_uri() const;
  const std::string& name() const;
  // The prefix of the name as written in the source; none for an unprefixed name.
  std::optional<std::string_view> prefix() const;
  // The rdf:value element that holds the value of a qualified property: a direct child, or
  // a child of the first child element.
  std::optional<XmpProperty> qualified_value() const;
  // The simple value; none when the property holds structure rather than text. The text of
  // an element is all of its character data, so a comment inside does not cut it short.
  std::optional<std::string> value() const;
  bool is_simple() const;
  std::optional<ArrayKind> array_kind() const;
  // The rdf:li items of the array container, in order.
  std::vector<XmpProperty> array_items() const;

 private:
  const XmlNode* array_container() const;
  std::variant<const XmlNode*, const XmlAttribute*> target_;
};

// Queries over the rdf:RDF element.

// The rdf:Description children of the root, in order.
std::vector<const XmlNode*> top_level_descriptions(const XmlNode& root);
// Per description: its attributes other than rdf:ID, rdf:about and rdf:nodeID, then its
// child elements other than ignored iX:changes elements.
std::vector<XmpProperty> top_level_properties(const XmlNode& root);
// `top_level` (top_level_properties) without the PDF/A extension schema container.
std::vector<XmpProperty> xmp_properties(std::span<const XmpProperty> top_level);
// The simple values of the matching properties among `properties` (xmp_properties), in
// order.
std::vector<std::string> property_values(std::span<const XmpProperty> properties,
                                         std::string_view namespace_uri, std::string_view name);
// The matching child elements of the top-level descriptions (attributes are left out).
std::vector<const XmlNode*> property_nodes(const XmlNode& root, std::string_view namespace_uri,
                                           std::string_view name);

// An iX:changes element (prefix as written) with only xml:lang attributes and structured
// content: change logs that old authoring tools wrote and readers are told to skip.
bool is_ignored_ix_changes_property(const XmlNode& element);

// The chosen text of a language alternative: the x-default item, else the first item whose
// language begins with x, else the first item. None unless the property is an rdf:Alt of
// simple rdf:li items that all carry xml:lang.
std::optional<std::string> localized_text_value(const XmpProperty& property);

// "x-default" in any case as "x-default"; otherwise spaces dropped, '_' read as '-', the second
// subtag upper-cased and everything else lower-cased.
std::string normalize_xmp_language(std::string_view tag);

// An optional sign and one or more decimal digits of any script of the Basic Multilingual
// Plane, nothing around them, within the signed 32-bit range.
std::optional<std::int32_t> xmp_integer_value(std::string_view text);

}  // namespace corvane::metadata
