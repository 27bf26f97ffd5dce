/*
 * Exercises the bounded XML layer. parse_xml builds a namespace-aware node tree whose nodes and
 * attributes carry byte ranges into the input. preflight_xml_depth scans raw text for nesting
 * depth and refused constructs before any parse. validate_xml_depth checks a finished tree against
 * the same depth limit. Errors come back as XmlError text, often with a 1-based line and column,
 * and the tests compare that text exactly. The helpers return a result's document or its error
 * string, slice source text by a range, and build deeply nested elements.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "metadata/xml_safety.hpp"

namespace corvane::metadata {
namespace {

// Returns the document, first logging any error text as a non-fatal failure; on an error result
// std::get then throws std::bad_variant_access, which googletest reports as a failure of the
// running test.
const XmlDocument& parsed(const std::variant<XmlDocument, XmlError>& result) {
  if (const XmlError* error = std::get_if<XmlError>(&result)) ADD_FAILURE() << error->text;
  return std::get<XmlDocument>(result);
}

// Collapses a parse into one comparable string, the error text or the marker "<parsed>" on
// success, so accepting and refusing cases share one EXPECT_EQ; the default options are the
// bounded ones.
std::string parse_error(std::string_view text,
                        XmlParseOptions options = bounded_parsing_options()) {
  const auto result = parse_xml(text, options);
  const XmlError* error = std::get_if<XmlError>(&result);
  return error == nullptr ? std::string("<parsed>") : error->text;
}

// Ranges are half-open byte offsets, so the slice is end minus start bytes long; this needs start
// <= end <= text.size().
std::string_view source(std::string_view text, ByteRange range) {
  return text.substr(range.start, range.end - range.start);
}

// Builds depth opening <e> tags, the inner text, then depth closing tags: nested(2, "x") is
// "<e><e>x</e></e>", and depth 0 leaves only the inner text.
std::string nested(std::size_t depth, std::string_view inner = "") {
  std::string text;
  for (std::size_t i = 0; i < depth; ++i) text += "<e>";
  text += inner;
  for (std::size_t i = 0; i < depth; ++i) text += "</e>";
  return text;
}

TEST(XmlParse, BuildsNamespaceAwareTreeWithSourceRanges) {
  const std::string text =
      "<?xpacket begin='x'?>"
      "<r:root xmlns:r='urn:r' xmlns='urn:d' xmlns:a='urn:a' a:one=\"1\" two = '2'>"
      "<child/>a&amp;b<![CDATA[<raw>]]><!--note--><r:e>t</r:e>"
      "</r:root>";
  const auto result = parse_xml(text, bounded_parsing_options());
  const XmlDocument& document = parsed(result);

  // The document node sits above the root, so the leading xpacket instruction is the root's
  // sibling, not its content.
  const XmlNode& top = document.document_node();
  std::vector<const XmlNode*> children;
  for (const XmlNode& child : top.children()) children.push_back(&child);
  ASSERT_EQ(children.size(), 2u);
  EXPECT_EQ(children[0]->kind(), XmlNodeKind::ProcessingInstruction);
  EXPECT_EQ(children[0]->local_name(), "xpacket");
  // The instruction's text leaves out its target name and the space after it.
  EXPECT_EQ(children[0]->text(), "begin='x'");
  EXPECT_EQ(source(text, children[0]->range()), "<?xpacket begin='x'?>");

  const XmlNode& root = *children[1];
  EXPECT_EQ(root.namespace_uri(), "urn:r");
  EXPECT_EQ(root.local_name(), "root");
  EXPECT_EQ(root.qualified_name(), "r:root");
  EXPECT_EQ(root.parent(), &top);
  // The root's range runs from its start tag to the end of its closing tag, which here is the end
  // of the input.
  EXPECT_EQ(root.range().start, text.find("<r:root"));
  EXPECT_EQ(root.range().end, text.size());

  // Namespace declarations are not attributes; the others keep their written names.
  ASSERT_EQ(root.attributes().size(), 2u);
  const XmlAttribute& one = root.attributes()[0];
  EXPECT_EQ(one.namespace_uri, "urn:a");
  EXPECT_EQ(one.local_name, "one");
  EXPECT_EQ(one.qualified_name, "a:one");
  EXPECT_EQ(one.value, "1");
  EXPECT_EQ(source(text, one.range), "a:one=\"1\"");
  const XmlAttribute& two = root.attributes()[1];
  // The default xmlns='urn:d' does not reach unprefixed attributes, so two has no namespace at
  // all.
  EXPECT_FALSE(two.namespace_uri.has_value());
  EXPECT_EQ(source(text, two.range), "two = '2'");
  // Lookup goes by namespace URI and local name, not by the written prefix, and returns a pointer
  // into the attribute list.
  EXPECT_EQ(root.attribute("urn:a", "one"), &one);

  std::vector<const XmlNode*> inner;
  for (const XmlNode& child : root.children()) inner.push_back(&child);
  // Five children: the empty child element, the merged text, the CDATA section, the comment and
  // r:e.
  ASSERT_EQ(inner.size(), 5u);
  EXPECT_EQ(inner[0]->namespace_uri(), "urn:d");  // the default namespace applies to elements
  EXPECT_EQ(source(text, inner[0]->range()), "<child/>");
  EXPECT_EQ(inner[1]->kind(), XmlNodeKind::Text);
  EXPECT_EQ(inner[1]->text(), "a&b");  // one node, though expat reports three pieces
  // The node holds the decoded text, while its range still covers the escaped source.
  EXPECT_EQ(source(text, inner[1]->range()), "a&amp;b");
  EXPECT_EQ(inner[2]->kind(), XmlNodeKind::CData);
  EXPECT_EQ(inner[2]->text(), "<raw>");
  EXPECT_EQ(source(text, inner[2]->range()), "<![CDATA[<raw>]]>");
  EXPECT_EQ(inner[3]->kind(), XmlNodeKind::Comment);
  EXPECT_EQ(inner[3]->text(), "note");
  EXPECT_EQ(source(text, inner[4]->range()), "<r:e>t</r:e>");
  // Descendants leave out the root itself: its five children plus the text t inside r:e make six.
  EXPECT_EQ(root.descendants().size(), 6u);
}

TEST(XmlParse, IgnoresTheDeclaredEncoding) {
  // The bytes are read as UTF-8 despite the UTF-16 declaration, so the two-byte sequence reaches
  // the last node's text unchanged.
  const auto result = parse_xml("<?xml version=\"1.0\" encoding=\"UTF-16\"?><a>\xC3\xA9</a>",
                                bounded_parsing_options());
  const XmlDocument& document = parsed(result);
  EXPECT_EQ(document.nodes().back().text(), "\xC3\xA9");
}

TEST(XmlParse, RefusesDocumentTypesAndUndefinedEntities) {
  // Entity c would expand to 10 copies of b, each 10 copies of a's 10 characters, so 1000
  // characters; the declaration is refused before any expansion.
  const std::string laughs =
      "<!DOCTYPE l [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
      "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">]><l>&c;</l>";
  EXPECT_EQ(parse_error(laughs), "document type declarations are not allowed");
  EXPECT_EQ(parse_error("<!DOCTYPE x SYSTEM \"file:///etc/passwd\"><x/>"),
            "document type declarations are not allowed");
  EXPECT_EQ(parse_error("<!DOCTYPE x [<!ENTITY e SYSTEM \"/etc/passwd\">]><x>&e;</x>"),
            "document type declarations are not allowed");
  // With no DTD, a reference such as &e; is undefined; column 4 is the 1-based position of the
  // ampersand.
  EXPECT_EQ(parse_error("<x>&e;</x>"), "undefined entity at line 1, column 4");
}

TEST(XmlParse, ReportsMalformedTextWithPosition) {
  // Columns are 1-based: column 9 is the name inside </a>, empty input fails at column 1, and the
  // unclosed comment is reported where <!-- starts.
  EXPECT_EQ(parse_error("<a><b></a>"), "mismatched tag at line 1, column 9");
  EXPECT_EQ(parse_error(""), "no element found at line 1, column 1");
  EXPECT_EQ(parse_error("<a><!-- open"), "unclosed token at line 1, column 4");
}

TEST(XmlParse, CountsElementsAttributesAndTextTowardsTheNodeBound) {
  // <a b="1" c="2">t</a>: one element, two attributes, one text node.
  EXPECT_EQ(parse_error("<a b=\"1\" c=\"2\">t</a>", XmlParseOptions{4}), "<parsed>");
  // The bound is inclusive: the four nodes pass a limit of 4 and fail a limit of 3, so the first
  // member of XmlParseOptions is the node limit.
  EXPECT_EQ(parse_error("<a b=\"1\" c=\"2\">t</a>", XmlParseOptions{3}),
            "XML document has more than 3 nodes");

  std::string many = "<r>";
  for (int i = 0; i < 200000; ++i) many += "<e/>";
  many += "</r>";
  // 200000 empty elements plus the root exceed the default bound of 100000 named in the message.
  EXPECT_EQ(parse_error(many), "XML document has more than 100000 nodes");
}

TEST(XmlPreflight, ChecksConstructsAndNesting) {
  struct Case {
    std::string text;
    std::string error;  // empty: accepted
  };
  // Markup inside comments, CDATA, instructions and quoted attribute values is not counted as
  // tags, and a bare > in text is allowed. Unterminated constructs and any <! declaration other
  // than a comment or CDATA are refused. Depth 128 passes and 129 fails. A self-closing <e /> adds
  // no level, so <r> plus 127 levels stays within the limit. Leading unmatched end tags cause no
  // refusal.
  const std::vector<Case> cases = {
      {"<?xml version=\"1.0\"?><a><!-- <b> --><![CDATA[<c>]]><?pi <d>?></a>", ""},
      {"<a x='>' y=\"/>\">text > more</a>", ""},
      {"<a><!-- never closed </a>", "unterminated XML construct"},
      {"<a><![CDATA[ never closed </a>", "unterminated XML construct"},
      {"<?xpacket begin=''", "unterminated XML construct"},
      {"<!DOCTYPE x>", "DTD and XML declarations other than comments or CDATA are disabled"},
      {"<a><!ENTITY e 'x'></a>",
       "DTD and XML declarations other than comments or CDATA are disabled"},
      {"<a x='>", "unterminated XML tag"},
      {"<a></a><", "unterminated XML tag"},
      {nested(128), ""},
      {nested(128, "text<!--c--><?p?>"), ""},
      {nested(129), "XML nesting depth exceeds 128"},
      {nested(10000), "XML nesting depth exceeds 128"},
      {std::string("<r>") + std::string(1000, ' ') + nested(127, "<e />") + "</r>", ""},
      {"</a></a></a>" + nested(128), ""},
  };
  for (const Case& c : cases) {
    // value_or(XmlError{}) turns acceptance into empty text that matches an empty expected error;
    // printing the first 80 characters identifies deep cases without dumping them whole.
    const std::optional<XmlError> error = preflight_xml_depth(c.text);
    EXPECT_EQ(error.value_or(XmlError{}).text, c.error) << c.text.substr(0, 80);
  }
}

TEST(XmlDepth, TreeCheckAgreesWithPreflightAtTheBoundary) {
  // The deepest permitted element may hold text, comments and instructions: both checks
  // count element nesting, so neither refuses what the other accepts.
  for (const std::string& text : {nested(128), nested(128, "text<!--c--><?p?><![CDATA[x]]>")}) {
    ASSERT_FALSE(preflight_xml_depth(text).has_value());
    const auto result = parse_xml(text, bounded_parsing_options());
    EXPECT_FALSE(validate_xml_depth(parsed(result)).has_value());
  }
  // Parsed without the pre-scan, deeper trees are still refused after parsing.
  for (std::size_t depth : {129u, 10000u}) {
    // parse_xml sets no depth limit of its own: 10000 nested elements plus one text node make
    // 10001 nodes, under the node bound, so the tree is built and only validate_xml_depth refuses
    // it.
    const auto result = parse_xml(nested(depth, "t"), bounded_parsing_options());
    const std::optional<XmlError> error = validate_xml_depth(parsed(result));
    ASSERT_TRUE(error.has_value()) << depth;
    EXPECT_EQ(error->text, "XML nesting depth exceeds 128");
  }
}

TEST(XmlName, LexicalPrefixIsTheTextBeforeTheFirstColon) {
  // Only the first colon splits the name, so a:b:c yields a, and a name without a colon has no
  // prefix.
  EXPECT_EQ(lexical_prefix("pdfaid:part"), "pdfaid");
  EXPECT_EQ(lexical_prefix("a:b:c"), "a");
  EXPECT_FALSE(lexical_prefix("part").has_value());
}

}  // namespace
}  // namespace corvane::metadata
