/*
 * Tests the RDF syntax check applied to XMP packets. Each case wraps markup in an rdf:RDF element
 * with fixed namespace declarations and parses it with bounded options. It then finds the XMP root
 * and expects validate_rdf_package to return the first violation text, or no error. check folds
 * parse errors, a missing root and the result into one string, so every table row is a pair of
 * markup and expected text. The last test shows parse_xmp returning the same violation as an
 * XmlError.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "metadata/rdf_syntax.hpp"
#include "metadata/xmp.hpp"

namespace corvane::metadata {
namespace {

// olddc is bound to a second Dublin Core URI. A title under it and one under dc are reported as
// one property, named with the dc URI.
const std::string NAMESPACES =
    " xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'"
    " xmlns:dc='http://purl.org/dc/elements/1.1/'"
    " xmlns:olddc='http://purl.org/dc/1.1/'"
    " xmlns:xmp='http://ns.adobe.com/xap/1.0/'"
    " xmlns:pdfaid='http://www.aiim.org/pdfa/ns/id/'"
    " xmlns:iX='http://ns.adobe.com/iX/1.0/'";

// The text of the first RDF violation of an rdf:RDF element holding `descriptions`, or
// "ok".
std::string check(const std::string& descriptions) {
  const std::string text = "<rdf:RDF" + NAMESPACES + ">" + descriptions + "</rdf:RDF>";
  auto parsed = parse_xml(text, bounded_parsing_options());
  // Parse failures get an xml: prefix so they cannot be mistaken for RDF violations.
  if (const XmlError* error = std::get_if<XmlError>(&parsed)) return "xml: " + error->text;
  const XmpRoot found = find_xmp_root(std::get<XmlDocument>(parsed));
  if (found.root == nullptr) return "no root";
  const std::optional<XmlError> error = validate_rdf_package(*found.root);
  return error ? error->text : "ok";
}

// rdf:about is always empty; extra attributes are appended after it.
std::string description(const std::string& content, const std::string& attributes = "") {
  return "<rdf:Description rdf:about=''" + attributes + ">" + content + "</rdf:Description>";
}

TEST(RdfSyntax, NodeElementsAndTheirAttributes) {
  const std::string title =
      "<dc:title><rdf:Alt><rdf:li xml:lang='x-default'>t</rdf:li></rdf:Alt></dc:title>";
  // Duplicate properties are found across sibling descriptions, including their xml:lang
  // attributes. Top-level rdf:about may pair an empty value with one non-empty value, but two
  // different non-empty values fail. A plain about attribute passes, while rdf:bagID is rejected.
  // The last two rows differ only in the bytes that precede the description.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {description(title), "ok"},
      {description(title) + description(title),
       "XMP property {http://purl.org/dc/elements/1.1/}title is declared more than once"},
      {description("<olddc:title>a</olddc:title>") + description("<dc:title>b</dc:title>"),
       "XMP property {http://purl.org/dc/elements/1.1/}title is declared more than once"},
      {description("", " xml:lang='en'") + description("", " xml:lang='de'"),
       "XMP property {http://www.w3.org/XML/1998/namespace}lang is declared more than once"},
      {"<rdf:Description rdf:about=''/><rdf:Description rdf:about='uuid:1'/>", "ok"},
      {"<rdf:Description rdf:about='uuid:1'/><rdf:Description rdf:about='uuid:2'/>",
       "mismatched top-level rdf:about values"},
      {"<rdf:Description rdf:about='' rdf:ID='a'/>",
       "mutually exclusive rdf:about, rdf:ID, or rdf:nodeID attributes"},
      {"<rdf:Description rdf:bagID='a'/>", "invalid RDF node-element attribute"},
      {"<rdf:Description about=''/>", "ok"},
      {"<rdf:Description plain='x'/>", "property \"plain\" has no XML namespace"},
      {"<rdf:Bag/>", "top-level typed RDF node is not allowed"},
      {"<dc:thing/>", "top-level typed RDF node is not allowed"},
      {"<rdf:li/>", "node element must be rdf:Description or a typed node"},
      {"text", "expected RDF element"},
      {" \t\xE2\x80\x83<!-- c -->" + description(""), "ok"},
      {"\xC2\xA0" + description(""), "expected RDF element"},
  };
  for (const auto& [rdf, expected] : cases) EXPECT_EQ(check(rdf), expected) << rdf;
}

TEST(RdfSyntax, PropertyElements) {
  // rdf:li and rdf:value are accepted only inside a container or a parseType Resource property. A
  // property with rdf:resource refuses any content, even one space, while a plain property holding
  // a comment and a space passes. Literal and Collection parse types are rejected. For conflicting
  // attributes, their order picks the message, as the reversed rdf:value and rdf:resource rows
  // show.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"<dc:subject><rdf:Bag><rdf:li>a</rdf:li><rdf:li>b</rdf:li></rdf:Bag></dc:subject>", "ok"},
      {"<rdf:li>a</rdf:li>", "misplaced rdf:li element"},
      {"<rdf:value>a</rdf:value>", "misplaced rdf:value element"},
      {"<rdf:Description/>", "invalid RDF property-element name"},
      {"<xmp:a rdf:resource='x'>text</xmp:a>",
       "nested content is not allowed on an empty RDF property"},
      {"<xmp:a rdf:resource='x'> </xmp:a>",
       "nested content is not allowed on an empty RDF property"},
      {"<xmp:a><!-- c --> </xmp:a>", "ok"},
      {"<xmp:a>1</xmp:a><?pi x?><xmp:b>2</xmp:b>", "expected RDF element"},
      {"<xmp:a rdf:parseType='Literal'>x</xmp:a>", "rdf:parseType Literal is not allowed in XMP"},
      {"<xmp:a rdf:parseType='Collection'/>", "rdf:parseType Collection is not allowed in XMP"},
      {"<xmp:a rdf:parseType='Other'/>", "unsupported rdf:parseType value"},
      {"<xmp:a xml:lang='en' rdf:datatype='t'>1</xmp:a>", "ok"},
      {"<xmp:a rdf:datatype='t' xmp:q='1'>1</xmp:a>", "invalid literal-property attribute"},
      {"<xmp:a rdf:datatype='t'><xmp:b/></xmp:a>", "invalid child of literal RDF property"},
      {"<xmp:a><rdf:Seq/><rdf:Seq/></xmp:a>",
       "resource property must contain exactly one RDF node element"},
      {"<xmp:a>x<rdf:Seq/></xmp:a>", "resource property must contain exactly one RDF node element"},
      {"<xmp:a><rdf:Bag><rdf:li>1</rdf:li></rdf:Bag></xmp:a>", "ok"},
      {"<xmp:a><rdf:Description><rdf:li>1</rdf:li></rdf:Description></xmp:a>",
       "misplaced rdf:li element"},
      {"<xmp:a rdf:parseType='Resource'><rdf:value>1</rdf:value><xmp:q>2</xmp:q></xmp:a>", "ok"},
      {"<xmp:a rdf:parseType='Resource'><xmp:f>1</xmp:f><xmp:f>2</xmp:f></xmp:a>",
       "XMP property {http://ns.adobe.com/xap/1.0/}f is declared more than once"},
      {"<xmp:a rdf:parseType='Resource' xmp:b='1'/>", "invalid rdf:parseType Resource attribute"},
      {"<xmp:a rdf:parseType='Resource'><rdf:value rdf:resource='r' xmp:q='1'/><xmp:q>2</xmp:q>"
       "</xmp:a>",
       "duplicate field and qualifier on rdf:value property"},
      {"<xmp:a rdf:value='1' rdf:resource='r'/>",
       "conflicting rdf:resource, rdf:nodeID, or rdf:value"},
      {"<xmp:a rdf:resource='r' rdf:value='1'/>", "conflicting rdf:value and rdf:resource"},
      {"<xmp:a rdf:resource='r' rdf:nodeID='n'/>", "conflicting rdf:resource and rdf:nodeID"},
      {"<xmp:a rdf:nodeID='n' rdf:resource='r'/>",
       "conflicting rdf:resource, rdf:nodeID, or rdf:value"},
      {"<xmp:a rdf:about='r'/>", "unrecognized empty-property attribute"},
      {"<xmp:a xmp:f='1' xmp:g='2'/>", "ok"},
      {"<xmp:a xmp:f='1' f='2'/>", "property \"f\" has no XML namespace"},
      {"<xmp:a rdf:value='1' q='2'/>", "qualifier has no XML namespace"},
      {"<xmp:a xmp:f='1' xmp:g='2' xmp:h='3' rdf:parseType='Resource'/>",
       "unrecognized empty-property attribute"},
      // rdf:ID may name a literal or resource property without making it empty.
      {"<xmp:a rdf:ID='i'>1</xmp:a>", "ok"},
      {"<xmp:a rdf:ID='i'><rdf:Bag><rdf:li>1</rdf:li></rdf:Bag></xmp:a>", "ok"},
      {"<xmp:a rdf:ID='i' rdf:resource='r'>1</xmp:a>",
       "nested content is not allowed on an empty RDF property"},
  };
  // Each row becomes the content of one rdf:Description.
  for (const auto& [content, expected] : cases)
    EXPECT_EQ(check(description(content)), expected) << content;
}

TEST(RdfSyntax, IgnoredChangeLogsAndViolationsEndTheParse) {
  // Content under iX:changes is not checked, so even an rdf:li nested in an rdf:li passes.
  EXPECT_EQ(check(description("<iX:changes><rdf:Bag><rdf:li><rdf:li/></rdf:li></rdf:Bag>"
                              "</iX:changes>")),
            "ok");
  // Wrapped in x:xmpmeta so parse_xmp finds the packet. The misplaced rdf:li then ends parsing,
  // with the violation returned as the error.
  const std::string packet = "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF" + NAMESPACES + ">" +
                             description("<rdf:li>a</rdf:li>") + "</rdf:RDF></x:xmpmeta>";
  const auto result = parse_xmp(packet);
  ASSERT_TRUE(std::holds_alternative<XmlError>(result));
  EXPECT_EQ(std::get<XmlError>(result).text, "misplaced rdf:li element");
}

}  // namespace
}  // namespace corvane::metadata
