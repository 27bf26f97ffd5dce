/*
 * Wraps either an element or an attribute of a parsed RDF/XMP tree as a property and reads simple
 * values, qualified values and array items from it. Element-only questions return none, or true
 * for is_simple, on attribute properties. The free functions run as a pipeline over the rdf:RDF
 * root: top_level_descriptions feeds top_level_properties, whose result xmp_properties filters and
 * property_values reads. Language tags are normalized for comparison, and integers are parsed with
 * any BMP decimal digits and a 32-bit range check.
 */
#include "metadata/xmp_property.hpp"

#include <algorithm>
#include <limits>

#include "metadata/rdf_syntax.hpp"
#include "metadata/unicode.hpp"
#include "metadata/xmp_namespaces.hpp"

namespace corvane::metadata {
namespace {

// Skips text, comment and other non-element children; null when the node has no element child.
const XmlNode* first_child_element(const XmlNode& node) {
  for (const XmlNode& child : node.children()) {
    if (child.is_element()) return &child;
  }
  return nullptr;
}

// Searches direct children only, by namespace URI and local name, so the prefix as written does
// not matter.
const XmlNode* rdf_child(const XmlNode& node, std::string_view local_name) {
  for (const XmlNode& child : node.children()) {
    if (child.is_element_named(RDF_NAMESPACE, local_name)) return &child;
  }
  return nullptr;
}

bool has_child_element(const XmlNode& node) { return first_child_element(node) != nullptr; }

const XmlAttribute* xml_lang(const XmlNode& element) {
  return element.attribute(XML_NAMESPACE, "lang");
}

// Follows rdf:value elements down to the one that holds the value itself. Every step goes
// one level deeper, so the walk ends.
XmpProperty innermost_value(XmpProperty property) {
  while (const std::optional<XmpProperty> inner = property.qualified_value()) property = *inner;
  return property;
}

}  // namespace

// std::get_if yields null when the variant holds the attribute pointer, which is how every method
// tells the two forms apart.
const XmlNode* XmpProperty::element() const {
  const auto* node = std::get_if<const XmlNode*>(&target_);
  return node == nullptr ? nullptr : *node;
}

const std::optional<std::string>& XmpProperty::namespace_uri() const {
  if (const XmlNode* node = element()) return node->namespace_uri();
  return std::get<const XmlAttribute*>(target_)->namespace_uri;
}

const std::string& XmpProperty::name() const {
  if (const XmlNode* node = element()) return node->local_name();
  return std::get<const XmlAttribute*>(target_)->local_name;
}

// Reads the prefix from the qualified name as written in the source, not from the namespace
// binding.
std::optional<std::string_view> XmpProperty::prefix() const {
  if (const XmlNode* node = element()) return lexical_prefix(node->qualified_name());
  return lexical_prefix(std::get<const XmlAttribute*>(target_)->qualified_name);
}

// A direct rdf:value child wins; otherwise only the first child element is searched, so an
// rdf:value under a later child is not found. Attributes have no children and yield none.
std::optional<XmpProperty> XmpProperty::qualified_value() const {
  const XmlNode* node = element();
  if (node == nullptr) return std::nullopt;
  if (const XmlNode* value = rdf_child(*node, "value")) return XmpProperty(*value);
  if (const XmlNode* first = first_child_element(*node)) {
    if (const XmlNode* value = rdf_child(*first, "value")) return XmpProperty(*value);
  }
  return std::nullopt;
}

// Attribute properties return their text directly; elements first descend through rdf:value to the
// innermost one. An rdf:value attribute beats an rdf:resource attribute, which beats the character
// data.
std::optional<std::string> XmpProperty::value() const {
  if (element() == nullptr) return std::get<const XmlAttribute*>(target_)->value;
  const XmlNode& node = *innermost_value(*this).element();
  if (const XmlAttribute* value = node.attribute(RDF_NAMESPACE, "value")) return value->value;
  if (const XmlAttribute* resource = node.attribute(RDF_NAMESPACE, "resource"))
    return resource->value;
  // Any child element means the value is structured, even when text sits beside it.
  if (has_child_element(node)) return std::nullopt;
  // Text and CDATA children are concatenated and comments are skipped, so
  // "app<!--x-->lication/pdf" reads as "application/pdf". An empty element yields an empty string,
  // not none.
  std::string text;
  for (const XmlNode& child : node.children()) {
    if (child.kind() == XmlNodeKind::Text || child.kind() == XmlNodeKind::CData)
      text += child.text();
  }
  return text;
}

// rdf:parseType="Resource" marks a struct even when the element has no child elements.
bool XmpProperty::is_simple() const {
  if (element() == nullptr) return true;
  const XmlNode& node = *innermost_value(*this).element();
  const XmlAttribute* parse_type = node.attribute(RDF_NAMESPACE, "parseType");
  if (parse_type != nullptr && parse_type->value == "Resource") return false;
  return !has_child_element(node);
}

const XmlNode* XmpProperty::array_container() const {
  const XmlNode* node = element();
  if (node == nullptr) return nullptr;
  // Looks through a qualified rdf:value first, so the container may sit under it. The element is
  // non-null because qualified_value only builds from elements.
  if (const std::optional<XmpProperty> value = qualified_value()) node = value->element();
  // The first Bag, Seq or Alt in document order is taken; any later container is ignored.
  for (const XmlNode& child : node->children()) {
    if (child.is_element_named(RDF_NAMESPACE, "Bag") ||
        child.is_element_named(RDF_NAMESPACE, "Seq") ||
        child.is_element_named(RDF_NAMESPACE, "Alt")) {
      return &child;
    }
  }
  return nullptr;
}

std::optional<ArrayKind> XmpProperty::array_kind() const {
  const XmlNode* container = array_container();
  if (container == nullptr) return std::nullopt;
  // array_container returns only these three kinds, so anything left here is Alt.
  if (container->local_name() == "Bag") return ArrayKind::Bag;
  if (container->local_name() == "Seq") return ArrayKind::Seq;
  return ArrayKind::Alt;
}

std::vector<XmpProperty> XmpProperty::array_items() const {
  std::vector<XmpProperty> items;
  // Collects only rdf:li children; no container gives an empty vector.
  if (const XmlNode* container = array_container()) {
    for (const XmlNode& child : container->children()) {
      if (child.is_element_named(RDF_NAMESPACE, "li")) items.emplace_back(child);
    }
  }
  return items;
}

std::vector<const XmlNode*> top_level_descriptions(const XmlNode& root) {
  std::vector<const XmlNode*> descriptions;
  // Only direct children of the root; a Description nested deeper is not a top-level one.
  for (const XmlNode& child : root.children()) {
    if (child.is_element_named(RDF_NAMESPACE, "Description")) descriptions.push_back(&child);
  }
  return descriptions;
}

std::vector<XmpProperty> top_level_properties(const XmlNode& root) {
  std::vector<XmpProperty> properties;
  for (const XmlNode* description : top_level_descriptions(root)) {
    for (const XmlAttribute& attribute : description->attributes()) {
      const RdfTerm term = rdf_attribute_term(*description, attribute);
      // These attributes identify the described resource rather than state a property, so they are
      // not properties.
      if (term != RdfTerm::Id && term != RdfTerm::About && term != RdfTerm::NodeId) {
        properties.emplace_back(attribute);
      }
    }
    for (const XmlNode& child : description->children()) {
      // Non-element children such as whitespace text are skipped, as are change logs that the
      // ignore rule accepts.
      if (child.is_element() && !is_ignored_ix_changes_property(child))
        properties.emplace_back(child);
    }
  }
  return properties;
}

std::vector<XmpProperty> xmp_properties(std::span<const XmpProperty> top_level) {
  std::vector<XmpProperty> properties(top_level.begin(), top_level.end());
  // Matches by namespace URI and local name, so a pdfaExtension:schemas written with any prefix is
  // removed.
  std::erase_if(properties, [](const XmpProperty& property) {
    return property.namespace_uri() == PDFA_EXTENSION_NAMESPACE && property.name() == "schemas";
  });
  return properties;
}

std::vector<std::string> property_values(std::span<const XmpProperty> properties,
                                         std::string_view namespace_uri, std::string_view name) {
  std::vector<std::string> values;
  for (const XmpProperty& property : properties) {
    if (property.namespace_uri() != namespace_uri || property.name() != name) continue;
    // Matching properties that hold structure are skipped, so there may be fewer values than
    // matches.
    if (std::optional<std::string> value = property.value()) values.push_back(std::move(*value));
  }
  return values;
}

// Unlike top_level_properties, this reads child elements only and keeps iX:changes elements.
std::vector<const XmlNode*> property_nodes(const XmlNode& root, std::string_view namespace_uri,
                                           std::string_view name) {
  std::vector<const XmlNode*> nodes;
  for (const XmlNode* description : top_level_descriptions(root)) {
    for (const XmlNode& child : description->children()) {
      if (child.is_element_named(namespace_uri, name)) nodes.push_back(&child);
    }
  }
  return nodes;
}

bool is_ignored_ix_changes_property(const XmlNode& element) {
  // The test is on the name as written, so the same element under another prefix is never ignored.
  if (!element.is_element() || element.qualified_name() != "iX:changes") return false;
  for (const XmlAttribute& attribute : element.attributes()) {
    // Any attribute other than xml:lang makes the element an ordinary property.
    if (attribute.namespace_uri != XML_NAMESPACE || attribute.local_name != "lang") return false;
  }
  // Plain text content alone is not enough; at least one element, processing instruction or CDATA
  // descendant must appear.
  for (const XmlNode& node : element.descendants()) {
    const XmlNodeKind kind = node.kind();
    if (kind == XmlNodeKind::Element || kind == XmlNodeKind::ProcessingInstruction ||
        kind == XmlNodeKind::CData) {
      return true;
    }
  }
  return false;
}

// All-or-nothing: one item without xml:lang, or one structured item, gives none for the whole
// alternative.
std::optional<std::string> localized_text_value(const XmpProperty& property) {
  if (property.array_kind() != ArrayKind::Alt) return std::nullopt;
  const std::vector<XmpProperty> items = property.array_items();
  if (items.empty()) return std::nullopt;
  std::vector<std::string> languages;
  for (const XmpProperty& item : items) {
    const XmlAttribute* lang = xml_lang(*item.element());
    if (!item.is_simple() || lang == nullptr) return std::nullopt;
    // Normalizing first lets "X-Default" match. One language is pushed per item, so both vectors
    // share indexes.
    languages.push_back(normalize_xmp_language(lang->value));
  }
  // For ["en-US", "x-test", "de"] there is no x-default, so the first tag starting with 'x' picks
  // item 1, "x-test".
  auto chosen = std::find(languages.begin(), languages.end(), "x-default");
  if (chosen == languages.end()) {
    chosen = std::find_if(languages.begin(), languages.end(),
                          [](const std::string& language) { return language.starts_with('x'); });
  }
  if (chosen == languages.end()) chosen = languages.begin();
  return items[static_cast<std::size_t>(chosen - languages.begin())].value();
}

std::string normalize_xmp_language(std::string_view tag) {
  // Language tags are compared without regard to case, the default item's as well.
  constexpr std::string_view X_DEFAULT = "x-default";
  // The four-iterator std::equal also requires equal lengths, so "x-default-en" does not count as
  // the default tag.
  if (std::equal(tag.begin(), tag.end(), X_DEFAULT.begin(), X_DEFAULT.end(),
                 [](char written, char expected) {
                   return simple_lowercase(static_cast<unsigned char>(written)) ==
                          static_cast<char32_t>(expected);
                 }))
    return std::string(X_DEFAULT);
  std::string out;
  out.reserve(tag.size());
  std::size_t subtag = 0;
  std::size_t pos = 0;
  while (pos < tag.size()) {
    const std::optional<char32_t> decoded = next_code_point(tag, pos);
    // An undecodable sequence is carried into the output as the replacement character.
    const char32_t c = decoded.value_or(REPLACEMENT_CHARACTER);
    if (c == ' ') continue;
    // The subtag counter rises at every separator, so "en_us" gives "en-US", while "en--us" leaves
    // "us" lower-cased because it is then subtag 2.
    if (c == '-' || c == '_') {
      out.push_back('-');
      ++subtag;
      continue;
    }
    append_utf8(out, subtag == 1 ? simple_uppercase(c) : simple_lowercase(c));
  }
  return out;
}

std::optional<std::int32_t> xmp_integer_value(std::string_view text) {
  std::size_t pos = 0;
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    pos = 1;
  }
  // Covers both the empty text and a lone sign.
  if (pos == text.size()) return std::nullopt;
  // Accumulate the magnitude; one past the largest positive value is still valid when
  // negative.
  constexpr std::int64_t LIMIT = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
  std::int64_t magnitude = 0;
  while (pos < text.size()) {
    // Any BMP decimal digit counts, so digits of other scripts give their numeric value;
    // whitespace or anything else rejects the text.
    const std::optional<char32_t> c = next_code_point(text, pos);
    const std::optional<int> digit = c ? bmp_decimal_digit_value(*c) : std::nullopt;
    if (!digit) return std::nullopt;
    magnitude = magnitude * 10 + *digit;
    // Checking after every digit keeps the magnitude below 10 * LIMIT + 10, so the 64-bit sum
    // never overflows.
    if (magnitude > LIMIT) return std::nullopt;
  }
  // "-2147483648" reaches LIMIT and is accepted as the minimum, while "2147483648" is rejected
  // here.
  if (!negative && magnitude == LIMIT) return std::nullopt;
  return static_cast<std::int32_t>(negative ? -magnitude : magnitude);
}

}  // namespace corvane::metadata
