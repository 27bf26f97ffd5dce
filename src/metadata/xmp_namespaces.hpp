#pragma once

#include <string_view>

namespace corvane::metadata {

// Namespace URIs of the vocabularies the metadata checks name. Namespaces are compared by
// URI; a prefix only matters where the written prefix is itself tested.
inline constexpr std::string_view RDF_NAMESPACE = "http://www.w3.org/1999/02/22-rdf-syntax-ns#";
inline constexpr std::string_view XML_NAMESPACE = "http://www.w3.org/XML/1998/namespace";
inline constexpr std::string_view XMP_META_NAMESPACE = "adobe:ns:meta/";
inline constexpr std::string_view DC_NAMESPACE = "http://purl.org/dc/elements/1.1/";
inline constexpr std::string_view XMP_NAMESPACE = "http://ns.adobe.com/xap/1.0/";
inline constexpr std::string_view PDF_NAMESPACE = "http://ns.adobe.com/pdf/1.3/";
inline constexpr std::string_view PDFAID_NAMESPACE = "http://www.aiim.org/pdfa/ns/id/";
inline constexpr std::string_view PDFUAID_NAMESPACE = "http://www.aiim.org/pdfua/ns/id/";
inline constexpr std::string_view PDFA_EXTENSION_NAMESPACE =
    "http://www.aiim.org/pdfa/ns/extension/";

inline constexpr std::string_view PDFA_SCHEMA_NAMESPACE = "http://www.aiim.org/pdfa/ns/schema#";
inline constexpr std::string_view PDFA_PROPERTY_NAMESPACE = "http://www.aiim.org/pdfa/ns/property#";
inline constexpr std::string_view PDFA_TYPE_NAMESPACE = "http://www.aiim.org/pdfa/ns/type#";
inline constexpr std::string_view PDFA_FIELD_NAMESPACE = "http://www.aiim.org/pdfa/ns/field#";
// Old writers used the Dublin Core namespace without its elements/ segment.
inline constexpr std::string_view OBSOLETE_DC_NAMESPACE = "http://purl.org/dc/1.1/";

}  // namespace corvane::metadata
