#pragma once

// Decides which XMP properties a PDF/A packet may hold and whether each value has the shape
// of its type: the predefined schemas, the extension schemas the packet declares, and the
// declarations themselves. It trusts the RDF syntax check to have accepted the packet.
#include <cstdint>
#include <initializer_list>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "metadata/xml_safety.hpp"
#include "metadata/xmp_property.hpp"

namespace corvane::metadata {

// A value type an extension schema declares: simple (no field sequence) or a structure
// whose fields live in `namespace_uri`.
struct ExtensionTypeDefinition {
  bool structured = false;
  std::string namespace_uri;
  // Field name to the key of its declared type, made once when the schema is read.
  std::map<std::string, std::string> fields;
};

// Type key to definition, for one schema namespace.
using ExtensionTypes = std::map<std::string, ExtensionTypeDefinition>;

// What the packet's PDF/A extension schemas declare.
struct ExtensionSchemaDefinitions {
  // (schema namespace URI, property name) to the declared value type as written.
  std::map<std::pair<std::string, std::string>, std::string> properties;
  // Schema namespace URI to the value types it declares.
  std::map<std::string, ExtensionTypes> types;
};

// The comparison key of a type name: lower case, choice wording removed, trimmed, and a
// bare container given its item type ("Closed Choice of Integer" is "integer", "Bag" is
// "bag text").
std::string xmp_type_key(std::string_view type);

// The predefined schemas. Under PDF/A-2 and PDF/A-3 their additions are consulted first.
bool predefined_xmp2004_namespace(std::string_view namespace_uri, bool is_pdfa23);
std::optional<std::string_view> predefined_xmp2004_type(std::string_view namespace_uri,
                                                        std::string_view local_name,
                                                        bool is_pdfa23);

// Whether the property has the shape of the type. `extension_types` holds the value types
// of the property's own extension schema; none for predefined properties.
bool value_type_matches(const XmpProperty& property, std::string_view type,
                        const ExtensionTypes* extension_types);

// The fields of a structured value: the fields of its rdf:value, the children of an
// rdf:parseType="Resource" element, or those of a sole rdf:Description child; none for
// anything else.
std::optional<std::vector<XmpProperty>> structured_xmp_fields(const XmpProperty& property);
// A node's attributes outside the RDF and XML namespaces, then its child elements.
std::vector<XmpProperty> child_properties(const XmlNode& node);

// The type keys an extension schema may use. Lookups compare only keys of the length
// asked for, so peeling a long chain of container prefixes stays linear.
class KnownTypeKeys {
 public:
  KnownTypeKeys() = default;
  KnownTypeKeys(std::initializer_list<std::string_view> keys);
  void insert(std::string key);
  bool contains(std::string_view key) const;

 private:
  std::set<std::string, std::less<>> keys_;
  std::set<std::size_t> lengths_;
};

// Whether the type, after its container prefixes are peeled off, is one of `known`.
bool xmp_type_is_known(std::string_view type, const KnownTypeKeys& known);

// The extension-schema tests, numbered 1 to 19.
inline constexpr std::uint8_t EXTENSION_TEST_COUNT = 19;

// The schema inspections that parse_xmp runs on the rdf:RDF root, in this order. They
// read the root's top_level_properties or its xmp_properties, which parse_xmp lists once.
std::set<std::uint8_t> inspect_extension_schemas(std::span<const XmpProperty> top_level);
std::set<std::string> inspect_predefined_xmp_properties(std::span<const XmpProperty> properties,
                                                        bool is_pdfa23);
std::set<std::string> inspect_predefined_xmp_value_types(std::span<const XmpProperty> properties,
                                                         bool is_pdfa23);
ExtensionSchemaDefinitions extension_schema_property_definitions(const XmlNode& root);
std::set<std::string> inspect_undefined_extension_xmp_properties(
    std::span<const XmpProperty> properties,
    const std::map<std::pair<std::string, std::string>, std::string>& defined, bool is_pdfa23);
std::set<std::string> inspect_extension_xmp_value_types(
    std::span<const XmpProperty> properties, const ExtensionSchemaDefinitions& definitions,
    bool is_pdfa23);

}  // namespace corvane::metadata
