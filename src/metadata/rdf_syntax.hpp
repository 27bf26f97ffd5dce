#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "metadata/xml_safety.hpp"

namespace corvane::metadata {

// The RDF vocabulary as the syntax checks see it.
enum class RdfTerm : std::uint8_t {
  Other = 0,
  Rdf = 1,
  Id = 2,
  About = 3,
  ParseType = 4,
  Resource = 5,
  NodeId = 6,
  Datatype = 7,
  Description = 8,
  Li = 9,
  Old = 10,
};

// The term of a name in the RDF namespace; every other name, and the RDF names that are
// ordinary properties or classes (rdf:value, rdf:Bag, rdf:type, ...), is Other.
RdfTerm rdf_term(const std::optional<std::string>& namespace_uri, std::string_view local_name);

// As rdf_term, except that an unqualified "ID" or "about" on an element of the RDF
// namespace counts as rdf:ID or rdf:about.
RdfTerm rdf_attribute_term(const XmlNode& element, const XmlAttribute& attribute);

// True when every character is Unicode whitespace as RDF text sees it (no-break spaces are
// not whitespace); the empty text is whitespace.
bool is_text_whitespace(std::string_view text);

// Checks the rdf:RDF element against the restricted RDF/XML grammar of XMP; the first
// violation is the error.
std::optional<XmlError> validate_rdf_package(const XmlNode& root);

}  // namespace corvane::metadata
