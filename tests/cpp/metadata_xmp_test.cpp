/*
 * Tests the XMP metadata reader, where parse_xmp turns raw packet bytes into either an XmpMetadata
 * or an XmlError. The helpers wrap test content in a full packet and unwrap that variant, so most
 * tests are tables of inputs and expected fields, with each case's label or text streamed on
 * failure. The tests cover PDF/A and PDF/UA identification, root and packet header search,
 * encoding detection, the control-character repair retry, refusal of hostile input, document
 * properties and language tags. Some tests call lower-level helpers such as parse_xml,
 * find_xmp_root and top_level_properties directly to check steps inside parse_xmp.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "metadata/xmp.hpp"
#include "metadata/xmp_namespaces.hpp"
#include "metadata/xmp_property.hpp"

namespace corvane::metadata {
namespace {

using namespace std::string_literals;
using Texts = std::vector<std::string>;
using Codes = std::set<std::uint8_t>;

// Starts with a space so it can follow "<rdf:RDF" directly; the iX binding is needed for the
// change-log cases and the pdfaid and pdfuaid bindings for the identification cases.
constexpr std::string_view NAMESPACES =
    " xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'"
    " xmlns:dc='http://purl.org/dc/elements/1.1/'"
    " xmlns:xmp='http://ns.adobe.com/xap/1.0/'"
    " xmlns:pdf='http://ns.adobe.com/pdf/1.3/'"
    " xmlns:pdfaid='http://www.aiim.org/pdfa/ns/id/'"
    " xmlns:pdfuaid='http://www.aiim.org/pdfua/ns/id/'"
    " xmlns:iX='http://ns.adobe.com/iX/1.0/'";

// A packet with one rdf:Description holding `content`, with `attributes` on it.
std::string packet(std::string_view content, std::string_view attributes = "",
                   std::string_view header = "begin='\xEF\xBB\xBF' id='W5M0MpCehiHzreSzNTczkc9d'") {
  // Content goes inside the single rdf:Description and attributes follow rdf:about='', so an
  // attributes string must begin with a space; the header text sits inside the opening xpacket
  // instruction.
  return "<?xpacket " + std::string(header) + "?><x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF" +
         std::string(NAMESPACES) + "><rdf:Description rdf:about=''" + std::string(attributes) +
         ">" + std::string(content) + "</rdf:Description></rdf:RDF></x:xmpmeta><?xpacket end='w'?>";
}

// On an XmlError this records a non-fatal failure with the error text and returns a default
// XmpMetadata, so the test keeps running and the later field checks fail against default values.
XmpMetadata parsed(std::string_view bytes) {
  auto result = parse_xmp(bytes);
  if (const XmlError* error = std::get_if<XmlError>(&result)) {
    ADD_FAILURE() << error->text;
    return {};
  }
  return std::get<XmpMetadata>(std::move(result));
}

// Returns the literal "<parsed>" on success, so one string comparison covers both outcomes.
std::string parse_error(std::string_view bytes) {
  const auto result = parse_xmp(bytes);
  const XmlError* error = std::get_if<XmlError>(&result);
  return error == nullptr ? "<parsed>" : error->text;
}

TEST(XmpIdentification, ReadsValuesAndTestsTheirPrefixes) {
  struct Case {
    std::string label;
    std::string content;
    std::string attributes;
    Texts parts;
    Texts conformances;
    Codes pdfa_prefix_failures;
    Codes pdfua_prefix_failures;
    bool pdfa_present;
    bool pdfua_present;
  };
  // Values are matched by namespace URI, so a different prefix for the pdfaid namespace still
  // yields the part but records a prefix failure, while a default namespace with no prefix does
  // not; a structured value marks identification present without giving a part.
  const std::vector<Case> cases = {
      {"elements",
       "<pdfaid:part>2</pdfaid:part><pdfaid:conformance>B</pdfaid:conformance>",
       "",
       {"2"},
       {"B"},
       {},
       {},
       true,
       false},
      {"attribute form",
       "",
       " pdfaid:part='2' pdfaid:conformance='U'",
       {"2"},
       {"U"},
       {},
       {},
       true,
       false},
      {"other prefix, same namespace",
       "<pdfa:part xmlns:pdfa='http://www.aiim.org/pdfa/ns/id/'>2</pdfa:part>",
       "",
       {"2"},
       {},
       {PDFA_PART_PREFIX_TEST},
       {},
       true,
       false},
      {"default namespace passes",
       "<part xmlns='http://www.aiim.org/pdfa/ns/id/'>3</part>",
       "",
       {"3"},
       {},
       {},
       {},
       true,
       false},
      {"every PDF/A prefix test",
       "",
       " xmlns:a='http://www.aiim.org/pdfa/ns/id/' a:part='1' a:conformance='B' a:amd='x' "
       "a:corr='y'",
       {"1"},
       {"B"},
       {PDFA_PART_PREFIX_TEST, PDFA_CONFORMANCE_PREFIX_TEST, PDFA_AMD_PREFIX_TEST,
        PDFA_CORR_PREFIX_TEST},
       {},
       true,
       false},
      {"every PDF/UA prefix test",
       "<u:part xmlns:u='http://www.aiim.org/pdfua/ns/id/'>1</u:part>"
       "<u:amd xmlns:u='http://www.aiim.org/pdfua/ns/id/'>1</u:amd>"
       "<u:corr xmlns:u='http://www.aiim.org/pdfua/ns/id/'>1</u:corr>",
       "",
       {},
       {},
       {},
       {PDFUA_PART_PREFIX_TEST, PDFUA_AMD_PREFIX_TEST, PDFUA_CORR_PREFIX_TEST},
       false,
       true},
      {"text split by a comment is read whole",
       "<pdfaid:part><!--x-->2</pdfaid:part>",
       "",
       {"2"},
       {},
       {},
       {},
       true,
       false},
      {"qualified value",
       "<pdfaid:part rdf:parseType='Resource'><rdf:value>3</rdf:value></pdfaid:part>",
       "",
       {"3"},
       {},
       {},
       {},
       true,
       false},
      {"rdf:resource and rdf:value attributes",
       "<pdfaid:part rdf:resource='1'/><pdfaid:conformance rdf:value='A'/>",
       "",
       {"1"},
       {"A"},
       {},
       {},
       true,
       false},
      {"structured value has no simple value",
       "<pdfaid:part><rdf:Bag><rdf:li>2</rdf:li></rdf:Bag></pdfaid:part>",
       "",
       {},
       {},
       {},
       {},
       true,
       false},
      {"none", "<dc:format>application/pdf</dc:format>", "", {}, {}, {}, {}, false, false},
  };
  for (const Case& c : cases) {
    const XmpMetadata xmp = parsed(packet(c.content, c.attributes));
    EXPECT_EQ(xmp.pdfa_parts, c.parts) << c.label;
    // pdfa_part is expected to be the first entry of pdfa_parts, or empty when there are none.
    EXPECT_EQ(xmp.pdfa_part, c.parts.empty() ? std::nullopt : std::optional(c.parts.front()))
        << c.label;
    EXPECT_EQ(xmp.pdfa_conformances, c.conformances) << c.label;
    EXPECT_EQ(xmp.identification_prefix_failed_tests, c.pdfa_prefix_failures) << c.label;
    EXPECT_EQ(xmp.pdfua_identification_prefix_failed_tests, c.pdfua_prefix_failures) << c.label;
    EXPECT_EQ(xmp.pdfa_identification_present, c.pdfa_present) << c.label;
    EXPECT_EQ(xmp.pdfua_identification_present, c.pdfua_present) << c.label;
  }
  // The table never checks pdfua_parts, so this line covers the pdfuaid element path.
  EXPECT_EQ(parsed(packet("<pdfuaid:part>1</pdfuaid:part>")).pdfua_parts, Texts{"1"});
}

TEST(XmpIdentification, IntegerReadingIsSharedByAllPartTests) {
  struct Case {
    std::string text;
    std::optional<std::int32_t> value;
  };
  // The lowest int32 is written as a difference because the literal 2147483648 does not fit in int
  // and negating it would give a wider type.
  const std::vector<Case> cases = {
      {"2", 2},
      {"+2", 2},
      {"02", 2},
      {"-7", -7},
      {"\xD9\xA3", 3},        // ARABIC-INDIC DIGIT THREE
      {"1\xEF\xBC\x92", 12},  // FULLWIDTH DIGIT TWO
      {"2147483647", 2147483647},
      {"-2147483648", -2147483647 - 1},
      {"2147483648", std::nullopt},
      {"99999999999999999999", std::nullopt},
      {" 2", std::nullopt},
      {"2 ", std::nullopt},
      {"+", std::nullopt},
      {"", std::nullopt},
      {"2.0", std::nullopt},
      {"\xF0\x9D\x9F\x90", std::nullopt},  // MATHEMATICAL BOLD DIGIT TWO lies outside the BMP
      {"\xFF", std::nullopt},
  };
  // Text outside int32 range gives no value rather than a wrapped one, and any space, sign without
  // digits or fraction also gives no value.
  for (const Case& c : cases) EXPECT_EQ(xmp_integer_value(c.text), c.value) << c.text;

  // is_pdfa23 reads each part with the same integer reading, so "+3" counts; one matching entry is
  // enough, as the "1", "02" case shows, and an empty list is false.
  EXPECT_TRUE(is_pdfa23({"2"}));
  EXPECT_TRUE(is_pdfa23({"+3"}));
  EXPECT_TRUE(is_pdfa23({"1", "02"}));
  EXPECT_FALSE(is_pdfa23({"1"}));
  EXPECT_FALSE(is_pdfa23({" 2"}));
  EXPECT_FALSE(is_pdfa23({}));
}

TEST(XmpRootSearch, FindsTheRdfElementAndThePacketHeader) {
  const std::string rdf =
      "<rdf:RDF" + std::string(NAMESPACES) + "><rdf:Description pdfaid:part='1'/></rdf:RDF>";
  struct Case {
    std::string label;
    std::string text;
    bool found;
  };
  // The root is searched for anywhere in the tree, but an x:xmpmeta or x:xapmeta in the
  // adobe:ns:meta/ namespace that holds no rdf:RDF ends the search even if an rdf:RDF follows;
  // without that namespace xmpmeta is an ordinary element.
  const std::vector<Case> cases = {
      {"inside x:xmpmeta", "<x:xmpmeta xmlns:x='adobe:ns:meta/'>" + rdf + "</x:xmpmeta>", true},
      {"inside x:xapmeta", "<x:xapmeta xmlns:x='adobe:ns:meta/'>" + rdf + "</x:xapmeta>", true},
      {"at the top", rdf, true},
      {"inside another element", "<wrap><other/>" + rdf + "</wrap>", true},
      {"x:xmpmeta without rdf:RDF ends the search",
       "<wrap><x:xmpmeta xmlns:x='adobe:ns:meta/'><other/></x:xmpmeta>" + rdf + "</wrap>", false},
      {"xmpmeta outside its namespace is an ordinary element", "<xmpmeta><other/></xmpmeta>" + rdf,
       true},
      {"no rdf:RDF", "<x:xmpmeta xmlns:x='adobe:ns:meta/'/>", false},
  };
  for (const Case& c : cases) {
    // Every case gets an extra wrapper, so even the "at the top" rdf:RDF is nested one level.
    const XmpMetadata xmp = parsed("<wrap>" + c.text + "</wrap>");
    EXPECT_EQ(xmp.pdfa_identification_present, c.found) << c.label;
    if (!c.found) {
      // When no root is found, nothing at all is filled in, so the result must equal a
      // default-constructed XmpMetadata.
      EXPECT_EQ(xmp, XmpMetadata{}) << c.label;
    }
  }

  // The header is the last xpacket instruction met before the root.
  const XmpMetadata replaced = parsed("<?xpacket bytes='1'?><wrap><?xpacket encoding='UTF-8'?>" +
                                      rdf + "<?xpacket bytes='2'?></wrap>");
  // The bytes instruction seen first is replaced by the encoding one before the root, and the one
  // after the root is never taken, so only the encoding flag is set.
  EXPECT_FALSE(replaced.packet_header_has_bytes);
  EXPECT_TRUE(replaced.packet_header_has_encoding);
  // The header argument of packet lets a double-quoted bytes assignment be checked through a full
  // parse.
  EXPECT_TRUE(parsed(packet("", "", "begin='' bytes=\"1024\"")).packet_header_has_bytes);
}

TEST(XmpPacketHeader, QuotedAssignmentNeedsEqualsAndAClosedQuote) {
  struct Case {
    std::string header;
    bool assigned;
  };
  const std::vector<Case> cases = {
      {"begin='' id='W5M0' bytes=\"1024\"", true},
      {"bytes \t= \n'1024'", true},
      {"bytes=1024", false},
      {"bytes", false},
      {"bytes '1024'", false},
      {"bytes=\"1024", false},
      {"bytes=\"1024' ", false},
      {"nobytes=\"x\"", true},  // the word is found anywhere, not only at an attribute boundary
      {"bytes bytes='1'", true},
  };
  // An assignment needs the word, optional whitespace, an equals sign, optional whitespace and a
  // value closed by the same quote it opened with; the word may sit inside a longer name, and a
  // later occurrence still counts when an earlier one has no assignment.
  for (const Case& c : cases)
    EXPECT_EQ(has_quoted_assignment(c.header, "bytes"), c.assigned) << c.header;
}

TEST(XmpEncoding, ReadsEveryEncodingAndRecordsWhetherItWasUtf8) {
  const std::string text = packet("<pdfaid:part>2</pdfaid:part>", "", "begin=''");
  std::string utf16le = "\xFF\xFE";
  // Each ASCII character of the packet becomes itself followed by a zero byte, which is its
  // UTF-16LE form.
  for (const char c : text) utf16le += std::string{c, '\0'};
  utf16le += 'x';  // an odd byte count ends in one U+FFFD after the packet
  std::string utf32be;
  // No byte-order mark is added here, so UTF-32BE must be recognised from the zero bytes alone.
  for (const char c : text) utf32be += std::string{'\0', '\0', '\0', c};

  struct Case {
    std::string label;
    std::string bytes;
    bool utf8;
  };
  const std::vector<Case> cases = {
      {"UTF-8", text, true},
      {"UTF-8 with BOM", "\xEF\xBB\xBF" + text, true},
      {"UTF-16LE with BOM and odd length", utf16le, false},
      {"UTF-32BE", utf32be, false},
  };
  for (const Case& c : cases) {
    const XmpMetadata xmp = parsed(c.bytes);
    EXPECT_EQ(xmp.pdfa_parts, Texts{"2"}) << c.label;
    // Every encoding must still yield the part, while actual_encoding_is_utf8 records only whether
    // the bytes were UTF-8.
    EXPECT_EQ(xmp.actual_encoding_is_utf8, c.utf8) << c.label;
  }

  // Input too short to decide counts as UTF-8, including an empty string and a two-byte start that
  // matches the UTF-8 mark so far; a zero byte on either side of the first '<' rules it out.
  EXPECT_TRUE(starts_like_utf8(""));
  EXPECT_TRUE(starts_like_utf8("<"));
  EXPECT_TRUE(starts_like_utf8("<?"));
  EXPECT_FALSE(starts_like_utf8("\0<"s));
  EXPECT_FALSE(starts_like_utf8("<\0"s));
  EXPECT_FALSE(starts_like_utf8("\xFE\xFF"));
  EXPECT_TRUE(starts_like_utf8("\xEF\xBB"));
}

TEST(XmpRepair, RetriesOnceAfterClearingControlCharacters) {
  const XmpMetadata xmp =
      parsed(packet("<dc:title><rdf:Alt><rdf:li xml:lang='x-default'>a&#1;b\x02</rdf:li>"
                    "</rdf:Alt></dc:title>"));
  // The first parse fails on the character reference and the raw control byte, and the single
  // retry replaces each with a space, giving "a b ".
  EXPECT_EQ(xmp.title_x_default, Texts{"a b "});
  // The raw non-ASCII bytes in dc:format do not stop the part attribute from being read.
  EXPECT_EQ(parsed(packet("<dc:format>\x93pdf\x94</dc:format>", " pdfaid:part='\x31'")).pdfa_parts,
            Texts{"1"});
}

TEST(XmpErrors, RefusesHostilePacketsWithOneLine) {
  std::string many = "<r>";
  // Two hundred thousand empty siblings exceed the node limit while the depth stays at two.
  for (int i = 0; i < 200000; ++i) many += "<e/>";
  many += "</r>";
  std::string deep;
  // The elements are never closed, so the depth limit must be reported before the end of input is
  // met.
  for (int i = 0; i < 10000; ++i) deep += "<e>";
  struct Case {
    std::string label;
    std::string bytes;
    std::string error;
  };
  // Each of the three DTD forms gets the same refusal, whatever its entities would do; CDATA is
  // refused inside the root except in an iX:changes change log, though one carrying rdf:parseType
  // is still refused.
  const std::vector<Case> cases = {
      {"document type", packet("") + "<!DOCTYPE x>",
       "DTD and XML declarations other than comments or CDATA are disabled"},
      {"billion laughs",
       "<!DOCTYPE l [<!ENTITY a 'aaaaaaaaaa'><!ENTITY b '&a;&a;&a;&a;&a;&a;&a;&a;'>]><l>&b;</l>",
       "DTD and XML declarations other than comments or CDATA are disabled"},
      {"external entity", "<!DOCTYPE x [<!ENTITY e SYSTEM 'file:///etc/passwd'>]><x>&e;</x>",
       "DTD and XML declarations other than comments or CDATA are disabled"},
      {"unterminated comment", "<x:xmpmeta><!-- open", "unterminated XML construct"},
      {"unterminated tag", "<x:xmpmeta", "unterminated XML tag"},
      {"depth 10,000", deep, "XML nesting depth exceeds 128"},
      {"200,000 nodes", many, "XML document has more than 100000 nodes"},
      {"not well-formed after repair", "<a><b></a>", "mismatched tag at line 1, column 9"},
      {"unbound prefix", "<x:xmpmeta/>", "unbound prefix at line 1, column 1"},
      {"text before a replacement tail", "<a/>x\xEF\xBF\xBD",
       "not well-formed (invalid token) at line 1, column 6"},
      {"CDATA in a property", packet("<dc:format><![CDATA[application/pdf]]></dc:format>"),
       "CDATA nodes are not accepted by the XMP 2004 RDF parser"},
      {"CDATA in an iX:changes with other attributes",
       packet("<iX:changes rdf:parseType='Resource'><![CDATA[x]]></iX:changes>"),
       "CDATA nodes are not accepted by the XMP 2004 RDF parser"},
  };
  // The whole message is compared, so any change in wording, line or column fails these cases.
  for (const Case& c : cases) EXPECT_EQ(parse_error(c.bytes), c.error) << c.label;

  // Outside the root a CDATA section is no concern, and inside an ignored change log it
  // is accepted.
  EXPECT_EQ(parse_error("<w><![CDATA[x]]>" + packet("") + "</w>"), "<parsed>");
  EXPECT_EQ(parse_error(packet("<iX:changes xml:lang='en'><![CDATA[x]]></iX:changes>")),
            "<parsed>");
  const std::string log = "<iX:changes><![CDATA[x]]><![CDATA[y]]></iX:changes>";
  // CDATA sections in change logs on both sides of a property are accepted, and only CDATA inside
  // the property itself, as in the next case, is refused.
  EXPECT_EQ(parse_error(packet(log + "<dc:format>f</dc:format>" + log)), "<parsed>");
  EXPECT_EQ(parse_error(packet(log + "<dc:format><![CDATA[f]]></dc:format>" + log)),
            "CDATA nodes are not accepted by the XMP 2004 RDF parser");
  // CDATA nested below a container inside iX:changes is also accepted.
  EXPECT_EQ(parse_error(packet(
                "<iX:changes><rdf:Bag><rdf:li><![CDATA[x]]></rdf:li></rdf:Bag></iX:changes>")),
            "<parsed>");
}

TEST(XmpErrors, NestingBoundaryAgreesBeforeAndAfterParsing) {
  // rdf:RDF, rdf:Description and dc:title already nest three deep inside x:xmpmeta.
  const auto with_depth = [](std::size_t depth) {
    // Builds depth minus four dc:x levels, because x:xmpmeta, rdf:RDF, rdf:Description and
    // dc:title add four more; for 128 that is 124 dc:x elements. A depth below four would wrap the
    // unsigned subtraction.
    std::string open;
    std::string close;
    for (std::size_t i = 0; i < depth - 4; ++i) {
      open += "<dc:x>";
      close = "</dc:x>" + close;
    }
    return packet("<dc:title>" + open + "text" + close + "</dc:title>");
  };
  // 128 levels are accepted and 129 refused, so the limit is inclusive.
  EXPECT_EQ(parse_error(with_depth(128)), "<parsed>");
  EXPECT_EQ(parse_error(with_depth(129)), "XML nesting depth exceeds 128");
}

TEST(XmpDocumentProperties, ReadsLanguageAlternativesArraysAndSimpleValues) {
  const XmpMetadata xmp =
      parsed(packet("<dc:title><rdf:Alt><rdf:li xml:lang='en-us'>English</rdf:li><rdf:li "
                    "xml:lang='de'>Deutsch</rdf:li>"
                    "</rdf:Alt></dc:title>"
                    "<dc:description><rdf:Alt><rdf:li xml:lang='en'>e</rdf:li><rdf:li "
                    "xml:lang='x-repair'>r</rdf:li>"
                    "<rdf:li xml:lang='x-default'>d</rdf:li></rdf:Alt></dc:description>"
                    "<dc:creator><rdf:Seq><rdf:li>Ann</rdf:li><rdf:li><rdf:Description/></"
                    "rdf:li><rdf:li>Bob</rdf:li></rdf:Seq>"
                    "</dc:creator>"
                    "<pdf:Keywords>k</pdf:Keywords><pdf:Producer>p</"
                    "pdf:Producer><xmp:CreatorTool>t</xmp:CreatorTool>"
                    "<xmp:CreateDate>2024-01-01</xmp:CreateDate>",
                    " xmp:ModifyDate='2024-02-02'"));
  // Without x-default or x-repair the first item is chosen, and lang_alt_without_x_default is set
  // by the title, since the description has an x-default.
  EXPECT_EQ(xmp.title_x_default, Texts{"English"});
  EXPECT_EQ(xmp.description_x_default, Texts{"d"});
  EXPECT_TRUE(xmp.dc_title_present);
  EXPECT_TRUE(xmp.lang_alt_without_x_default);
  // The structured rdf:li between Ann and Bob is skipped, and the one rdf:Seq counts as one
  // container.
  EXPECT_EQ(xmp.creators, (Texts{"Ann", "Bob"}));
  EXPECT_EQ(xmp.creator_container_count, 1u);
  EXPECT_EQ(xmp.keywords, Texts{"k"});
  EXPECT_EQ(xmp.producers, Texts{"p"});
  EXPECT_EQ(xmp.creator_tools, Texts{"t"});
  EXPECT_EQ(xmp.create_dates, Texts{"2024-01-01"});
  // ModifyDate comes from the attribute form on rdf:Description.
  EXPECT_EQ(xmp.modify_dates, Texts{"2024-02-02"});
  EXPECT_TRUE(xmp.actual_encoding_is_utf8);
  EXPECT_FALSE(xmp.packet_header_has_bytes);
  EXPECT_TRUE(xmp.extension_schema_failed_tests.empty());

  // A bag of creators has no order, so it names no author.
  const XmpMetadata bagged =
      parsed(packet("<dc:creator><rdf:Bag><rdf:li>Bagged</rdf:li></rdf:Bag></dc:creator>"));
  // The creators stay empty, yet the bag is still counted as a container.
  EXPECT_TRUE(bagged.creators.empty());
  EXPECT_EQ(bagged.creator_container_count, 1u);

  struct Case {
    std::string label;
    std::string title;
    Texts chosen;
    bool without_x_default;
  };
  // x-default wins in any letter case; otherwise x-repair, then the first item; a single item is
  // not flagged as lacking x-default. An item without a language gives no choice and no flag,
  // while a structured item gives no choice but sets the flag.
  const std::vector<Case> cases = {
      {"x-repair preferred over the first item",
       "<rdf:li xml:lang='en-us'>a</rdf:li><rdf:li xml:lang='de'>b</rdf:li><rdf:li "
       "xml:lang='x-repair'>c</rdf:li>",
       {"c"},
       true},
      {"x-default wins",
       "<rdf:li xml:lang='x-repair'>a</rdf:li><rdf:li xml:lang='x-default'>b</rdf:li>",
       {"b"},
       false},
      {"X-DEFAULT is x-default in another case",
       "<rdf:li xml:lang='de'>a</rdf:li><rdf:li xml:lang='X-DEFAULT'>b</rdf:li>",
       {"b"},
       false},
      {"one item", "<rdf:li xml:lang='de'>a</rdf:li>", {"a"}, false},
      {"an item without a language",
       "<rdf:li xml:lang='de'>a</rdf:li><rdf:li>b</rdf:li>",
       {},
       false},
      {"a structured item",
       "<rdf:li xml:lang='de'>a</rdf:li><rdf:li xml:lang='en'><dc:x/></rdf:li>",
       {},
       true},
  };
  for (const Case& c : cases) {
    const XmpMetadata alt =
        parsed(packet("<dc:title><rdf:Alt>" + c.title + "</rdf:Alt></dc:title>"));
    EXPECT_EQ(alt.title_x_default, c.chosen) << c.label;
    EXPECT_EQ(alt.lang_alt_without_x_default, c.without_x_default) << c.label;
  }
  // A title that is not an rdf:Alt gives no chosen text.
  EXPECT_TRUE(parsed(packet("<dc:title><rdf:Bag><rdf:li>a</rdf:li></rdf:Bag></dc:title>"))
                  .title_x_default.empty());
}

TEST(XmpProperties, TopLevelPropertiesSkipNodeIdentifiersAndChangeLogs) {
  const std::string text = packet(
      "<iX:changes><rdf:Bag/></iX:changes><iX:changes>plain</iX:changes><dc:format>f</dc:format>",
      " rdf:ID='i' xml:lang='en' pdf:Producer='p'");
  // This runs the same steps as parse_xmp one at a time: bounded parsing, then the root search.
  const auto result = parse_xml(text, bounded_parsing_options());
  const XmpRoot found = find_xmp_root(std::get<XmlDocument>(result));
  ASSERT_NE(found.root, nullptr);
  std::vector<std::string> names;
  for (const XmpProperty& property : top_level_properties(*found.root)) {
    names.push_back(std::string(property.prefix().value_or("")) + ":" + property.name());
  }
  // Attributes come first in their written order, with rdf:about and rdf:ID left out but xml:lang
  // kept, then child elements; only one of the two iX:changes elements is listed.
  EXPECT_EQ(names, (Texts{"xml:lang", "pdf:Producer", "iX:changes", "dc:format"}));
  // property_values selects by namespace URI and local name, so the Producer attribute is found
  // through PDF_NAMESPACE.
  EXPECT_EQ(
      property_values(xmp_properties(top_level_properties(*found.root)), PDF_NAMESPACE, "Producer"),
      Texts{"p"});
}

TEST(XmpLanguage, NormalizesTags) {
  struct Case {
    std::string tag;
    std::string normalized;
  };
  // In these cases spaces are trimmed, an underscore becomes a hyphen, the first subtag is
  // lowercased, the second uppercased and any later ones lowercased, while x-default keeps its
  // lower case.
  const std::vector<Case> cases = {
      {"x-default", "x-default"}, {"X-Default", "x-default"},
      {"en_us", "en-US"},         {"EN-us-Latn", "en-US-latn"},
      {" de - ch ", "de-CH"},     {"x-\xC3\xA9t\xC3\xA9", "x-\xC3\x89T\xC3\x89"},
      {"\xC4\xB0T-a", "it-A"},  // simple lower case of U+0130 is "i"
  };
  // Each tag is checked on its own, and a failure shows the input tag.
  for (const Case& c : cases) EXPECT_EQ(normalize_xmp_language(c.tag), c.normalized) << c.tag;
}

}  // namespace
}  // namespace corvane::metadata
