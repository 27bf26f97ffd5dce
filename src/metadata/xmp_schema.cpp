#include "metadata/xmp_schema.hpp"

namespace corvane::metadata {

std::set<std::uint8_t> inspect_extension_schemas(const XmlNode&) { return {}; }

std::set<std::string> inspect_predefined_xmp_properties(const XmlNode&, bool) { return {}; }

std::set<std::string> inspect_predefined_xmp_value_types(const XmlNode&, bool) { return {}; }

ExtensionSchemaDefinitions extension_schema_property_definitions(const XmlNode&) { return {}; }

std::set<std::string> inspect_undefined_extension_xmp_properties(
    const XmlNode&, const std::map<std::pair<std::string, std::string>, std::string>&, bool) {
  return {};
}

std::set<std::string> inspect_extension_xmp_value_types(const XmlNode&,
                                                        const ExtensionSchemaDefinitions&, bool) {
  return {};
}

}  // namespace corvane::metadata
