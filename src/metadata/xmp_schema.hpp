#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>

#include "metadata/xml_safety.hpp"

namespace corvane::metadata {

// What the packet's PDF/A extension schemas declare.
struct ExtensionSchemaDefinitions {
  // (schema namespace URI, property name) to the declared value type as written.
  std::map<std::pair<std::string, std::string>, std::string> properties;
};

// The schema inspections that parse_xmp runs on the rdf:RDF root, in this order. The
// schema tables and value-type grammars are still to be written; until then every packet
// yields empty sets.
std::set<std::uint8_t> inspect_extension_schemas(const XmlNode& root);
std::set<std::string> inspect_predefined_xmp_properties(const XmlNode& root, bool is_pdfa23);
std::set<std::string> inspect_predefined_xmp_value_types(const XmlNode& root, bool is_pdfa23);
ExtensionSchemaDefinitions extension_schema_property_definitions(const XmlNode& root);
std::set<std::string> inspect_undefined_extension_xmp_properties(
    const XmlNode& root,
    const std::map<std::pair<std::string, std::string>, std::string>& properties, bool is_pdfa23);
std::set<std::string> inspect_extension_xmp_value_types(
    const XmlNode& root, const ExtensionSchemaDefinitions& definitions, bool is_pdfa23);

}  // namespace corvane::metadata
