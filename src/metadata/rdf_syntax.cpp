#include "metadata/rdf_syntax.hpp"

#include "metadata/xmp_namespaces.hpp"

namespace corvane::metadata {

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
  if (local_name == "bagID" || local_name == "aboutEach" || local_name == "aboutEachPrefix")
    return RdfTerm::Old;
  return RdfTerm::Other;
}

RdfTerm rdf_attribute_term(const XmlNode& element, const XmlAttribute& attribute) {
  if (attribute.namespace_uri) return rdf_term(attribute.namespace_uri, attribute.local_name);
  if (element.namespace_uri() == RDF_NAMESPACE) {
    if (attribute.local_name == "ID") return RdfTerm::Id;
    if (attribute.local_name == "about") return RdfTerm::About;
  }
  return RdfTerm::Other;
}

// The grammar checks are still to be written; until then every package is accepted, and
// parse_xmp already calls this at the point where a violation must end the parse.
std::optional<XmlError> validate_rdf_package(const XmlNode&) { return std::nullopt; }

}  // namespace corvane::metadata
