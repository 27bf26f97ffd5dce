/*
 * Tests XMP schema checking for PDF/A: type-name normalisation, the predefined property lists for
 * PDF/A-1 against later parts, value-shape grammars, and extension schemas declared inside the
 * packet. parse_xmp records its findings as sets on XmpMetadata. These sets hold {namespace}name
 * keys for undeclared or ill-shaped properties, with the type or "undefined" in parentheses, and
 * the numbers of the extension-schema tests that failed. The packet's pdfaid:part value decides
 * which predefined lists apply. validate_pdfa_xmp_schemas then turns those sets into rule
 * failures, and a Declaration builder produces a valid extension schema that single-member edits
 * break.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "metadata/xmp.hpp"
#include "metadata/xmp_rules.hpp"
#include "metadata/xmp_schema.hpp"

namespace corvane::metadata {
namespace {

using Texts = std::set<std::string>;
using Codes = std::set<std::uint8_t>;

// Keys are written as the namespace URI in braces followed by the local name, so expectations join
// one of these constants to a property name.
const std::string DC = "{http://purl.org/dc/elements/1.1/}";
const std::string XMP = "{http://ns.adobe.com/xap/1.0/}";
const std::string EXIF = "{http://ns.adobe.com/exif/1.0/}";
const std::string DM = "{http://ns.adobe.com/xmp/1.0/DynamicMedia/}";
const std::string PS = "{http://ns.adobe.com/photoshop/1.0/}";
const std::string EX = "{http://example.com/ns/}";

// Declares every prefix the packets use, including ext and extT for the namespaces that the
// extension schema defines; pdf is declared on its own element where it is needed.
const std::string NAMESPACES =
    " xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'"
    " xmlns:dc='http://purl.org/dc/elements/1.1/'"
    " xmlns:xmp='http://ns.adobe.com/xap/1.0/'"
    " xmlns:xmpRights='http://ns.adobe.com/xap/1.0/rights/'"
    " xmlns:xmpTPg='http://ns.adobe.com/xap/1.0/t/pg/'"
    " xmlns:stDim='http://ns.adobe.com/xap/1.0/sType/Dimensions#'"
    " xmlns:tiff='http://ns.adobe.com/tiff/1.0/'"
    " xmlns:exif='http://ns.adobe.com/exif/1.0/'"
    " xmlns:xmpDM='http://ns.adobe.com/xmp/1.0/DynamicMedia/'"
    " xmlns:photoshop='http://ns.adobe.com/photoshop/1.0/'"
    " xmlns:pdfaid='http://www.aiim.org/pdfa/ns/id/'"
    " xmlns:pdfaExtension='http://www.aiim.org/pdfa/ns/extension/'"
    " xmlns:pdfaSchema='http://www.aiim.org/pdfa/ns/schema#'"
    " xmlns:pdfaProperty='http://www.aiim.org/pdfa/ns/property#'"
    " xmlns:pdfaType='http://www.aiim.org/pdfa/ns/type#'"
    " xmlns:pdfaField='http://www.aiim.org/pdfa/ns/field#'"
    " xmlns:ext='http://example.com/ns/'"
    " xmlns:extT='http://example.com/type#'";

// A packet of one rdf:Description holding the PDF/A part and `content`.
std::string packet(const std::string& content, const std::string& part = "1") {
  // The part element comes first, so every packet identifies a PDF/A part; the default 1 selects
  // the PDF/A-1 lists.
  return "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF" + NAMESPACES +
         "><rdf:Description rdf:about=''><pdfaid:part>" + part + "</pdfaid:part>" + content +
         "</rdf:Description></rdf:RDF></x:xmpmeta>";
}

// On a parse failure this logs the error and returns an empty XmpMetadata, so later expectations
// run against empty sets instead of throwing.
XmpMetadata parsed(const std::string& bytes) {
  auto result = parse_xmp(bytes);
  if (const XmlError* error = std::get_if<XmlError>(&result)) {
    ADD_FAILURE() << error->text;
    return {};
  }
  return std::get<XmpMetadata>(std::move(result));
}

TEST(XmpTypeKey, NormalisesTypeNames) {
  // Keys are lower-case and trimmed, and they drop "Open Choice of" or "Closed Choice of"; a bare
  // or empty container gets Text, so "Bag" becomes "bag text" and "" becomes "text".
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Text", "text"},
      {"Closed Choice of Integer", "integer"},
      {"bag Open Choice of Text", "bag text"},
      {"Bag", "bag text"},
      {"Seq", "seq text"},
      {"Lang Alt", "lang alt"},
      {"seq Lang Alt", "seq lang alt"},
      {"  ProperName\t", "propername"},
      {"", "text"},
      {"Open Choice", "text"},
      {"bag closed choice", "bag text"},
      {"MIMEType", "mimetype"},
  };
  for (const auto& [type, key] : cases) EXPECT_EQ(xmp_type_key(type), key) << type;
}

TEST(XmpPredefined, ListsDependOnThePdfaPart) {
  const std::string dm = "http://ns.adobe.com/xmp/1.0/DynamicMedia/";
  // The boolean selects the PDF/A-2 and later lists: dynamic media is predefined only there, and
  // SupplementalCategories and GPSMeasureMode change type between the two lists.
  EXPECT_FALSE(predefined_xmp2004_namespace(dm, false));
  EXPECT_TRUE(predefined_xmp2004_namespace(dm, true));
  EXPECT_EQ(predefined_xmp2004_type(dm, "videoFrameRate", true), "text");
  const std::string ps = "http://ns.adobe.com/photoshop/1.0/";
  EXPECT_EQ(predefined_xmp2004_type(ps, "SupplementalCategories", false), "text");
  EXPECT_EQ(predefined_xmp2004_type(ps, "SupplementalCategories", true), "bag text");
  EXPECT_EQ(predefined_xmp2004_type("http://ns.adobe.com/exif/1.0/", "GPSMeasureMode", true),
            "text");
  EXPECT_EQ(predefined_xmp2004_type("http://ns.adobe.com/exif/1.0/", "GPSMeasureMode", false),
            "integer");
  // An unknown property in a predefined namespace has no type at all.
  EXPECT_FALSE(predefined_xmp2004_type("http://purl.org/dc/elements/1.1/", "foo", true));

  // Under PDF/A-1 a dynamic-media property is an undeclared extension property.
  const std::string frame_rate = "<xmpDM:videoFrameRate>24</xmpDM:videoFrameRate>";
  // Under part 1 the dynamic-media namespace is not predefined, so the property counts as an
  // undeclared extension of undefined type, not as a bad predefined one.
  const XmpMetadata one = parsed(packet(frame_rate, "1"));
  EXPECT_EQ(one.undefined_extension_xmp_properties, Texts{DM + "videoFrameRate"});
  EXPECT_EQ(one.invalid_extension_xmp_value_types, Texts{DM + "videoFrameRate (undefined)"});
  EXPECT_TRUE(one.invalid_predefined_xmp_properties.empty());
  const XmpMetadata two = parsed(packet(frame_rate, "2"));
  EXPECT_TRUE(two.undefined_extension_xmp_properties.empty());
  EXPECT_TRUE(two.invalid_predefined_xmp_value_types.empty());

  const std::string categories =
      "<photoshop:SupplementalCategories>a</photoshop:SupplementalCategories>";
  // A plain text value fits the PDF/A-1 text type but not the later bag text type.
  EXPECT_TRUE(parsed(packet(categories, "1")).invalid_predefined_xmp_value_types.empty());
  EXPECT_EQ(parsed(packet(categories, "2")).invalid_predefined_xmp_value_types,
            Texts{PS + "SupplementalCategories (bag text)"});

  // An unknown name in a predefined namespace lands in the predefined sets, with undefined as its
  // type.
  const XmpMetadata unknown = parsed(packet("<dc:foo>x</dc:foo>"));
  EXPECT_EQ(unknown.invalid_predefined_xmp_properties, Texts{DC + "foo"});
  EXPECT_EQ(unknown.invalid_predefined_xmp_value_types, Texts{DC + "foo (undefined)"});
}

// Whether a predefined property written as `content` has the shape of its type.
bool predefined_value_passes(const std::string& content, const std::string& part = "1") {
  // Passes when no predefined value-type finding is recorded; part defaults to 1, but every caller
  // here passes 2.
  return parsed(packet(content, part)).invalid_predefined_xmp_value_types.empty();
}

TEST(XmpValueTypes, SimpleGrammars) {
  struct Case {
    std::string element;  // prefix:name of a predefined property
    std::string value;
    bool passes;
  };
  // Integers allow a sign but no fraction and no empty text; reals allow -.5 but not 5.; booleans
  // are exactly True or False; MIME types need one type/subtype pair without parameters; GPS
  // coordinates need two minute decimals or whole seconds, a compass letter and at most three
  // degree digits. Dates check leap years (2008-02-29 passes, 2007-02-29 fails) and need minutes
  // after an hour; they refuse hour 24, a one-digit offset hour, a trailing space and the compact
  // 20240131.
  const std::vector<Case> cases = {
      {"tiff:ImageWidth", "640", true},
      {"tiff:ImageWidth", "-3", true},
      {"tiff:ImageWidth", "1.0", false},
      {"tiff:ImageWidth", "+", false},
      {"tiff:ImageWidth", "", false},
      {"xmp:Rating", "-.5", true},
      {"xmp:Rating", "+3", true},
      {"xmp:Rating", "5.", false},
      {"xmp:Rating", "1.2.3", false},
      {"xmpRights:Marked", "True", true},
      {"xmpRights:Marked", "False", true},
      {"xmpRights:Marked", "true", false},
      {"dc:format", "application/pdf", true},
      {"dc:format", "image/svg+xml", true},
      {"dc:format", "/pdf", false},
      {"dc:format", "application/", false},
      {"dc:format", "application/pdf/x", false},
      {"dc:format", "text/plain; charset=utf-8", false},
      {"exif:GPSLatitude", "48,51.50N", true},
      {"exif:GPSLatitude", "48,51,30S", true},
      {"exif:GPSLatitude", "48,51.5N", false},
      {"exif:GPSLatitude", "48,51.50X", false},
      {"exif:GPSLongitude", "122,25.30W", true},
      {"exif:GPSLongitude", "1224,25.30W", false},
      {"xmp:CreateDate", "2008", true},
      {"xmp:CreateDate", "2008-02", true},
      {"xmp:CreateDate", "2007-02-29", false},
      {"xmp:CreateDate", "2008-02-29", true},
      {"xmp:CreateDate", "2008-02-30T10:15", false},
      {"xmp:CreateDate", "2024-02-29", true},
      {"xmp:CreateDate", "2024-01-31T11:00:00Z", true},
      {"xmp:CreateDate", "2024-01-31T11:00:00.123+01:00", true},
      {"xmp:CreateDate", "2024-01-31T11:00-05:30", true},
      {"xmp:CreateDate", "2024-01-31T11:00:00", true},
      {"xmp:CreateDate", "2008-13-01", false},
      {"xmp:CreateDate", "2008-12-99", false},
      {"xmp:CreateDate", "", false},
      {"xmp:CreateDate", "2024-01-31T11", false},
      {"xmp:CreateDate", "2024-01-31T24:00Z", false},
      {"xmp:CreateDate", "2024-01-31T11:00+1:00", false},
      {"xmp:CreateDate", "2024-01-31T11:00:00Z ", false},
      {"xmp:CreateDate", "20240131", false},
      {"pdf:Keywords", "anything", true},
  };
  for (const Case& c : cases) {
    // Each element declares the pdf prefix itself because the shared list lacks it; only
    // pdf:Keywords uses it.
    const std::string content = "<" + c.element + " xmlns:pdf='http://ns.adobe.com/pdf/1.3/'>" +
                                c.value + "</" + c.element + ">";
    EXPECT_EQ(predefined_value_passes(content, "2"), c.passes) << c.element << " = " << c.value;
  }
}

TEST(XmpValueTypes, ContainersAndStructures) {
  struct Case {
    std::string label;
    std::string content;
    bool passes;
  };
  // Lang Alt needs an rdf:Alt whose items carry xml:lang, though an empty Alt passes. Bag and Seq
  // are told apart, and every Seq item is checked. A structure may be a parseType Resource, a
  // nested rdf:Description or attributes of an empty element, but its fields must match their own
  // types and belong to it. A simple value may carry qualifiers through rdf:value.
  const std::vector<Case> cases = {
      {"lang alt with xml:lang",
       "<dc:title><rdf:Alt><rdf:li xml:lang='x-default'>t</rdf:li></rdf:Alt></dc:title>", true},
      {"lang alt without any xml:lang",
       "<dc:title><rdf:Alt><rdf:li>t</rdf:li></rdf:Alt></dc:title>", false},
      {"empty lang alt", "<dc:title><rdf:Alt/></dc:title>", true},
      {"lang alt as simple text", "<dc:title>t</dc:title>", false},
      {"seq where bag is declared",
       "<dc:subject><rdf:Seq><rdf:li>a</rdf:li></rdf:Seq></dc:subject>", false},
      {"bag of text",
       "<dc:subject><rdf:Bag><rdf:li>a</rdf:li><rdf:li>b</rdf:li></rdf:Bag></dc:subject>", true},
      {"seq of dates with a bad item",
       "<dc:date><rdf:Seq><rdf:li>2020-01-01</rdf:li><rdf:li>2020-13</rdf:li></rdf:Seq></dc:date>",
       false},
      {"structure in parseType Resource",
       "<xmpTPg:MaxPageSize rdf:parseType='Resource'><stDim:w>8.5</stDim:w><stDim:h>11</stDim:h>"
       "<stDim:unit>inch</stDim:unit></xmpTPg:MaxPageSize>",
       true},
      {"structure in rdf:Description",
       "<xmpTPg:MaxPageSize><rdf:Description stDim:w='8.5' stDim:unit='inch'/>"
       "</xmpTPg:MaxPageSize>",
       true},
      {"structure as attributes of an empty element",
       "<xmpTPg:MaxPageSize stDim:w='8.5' stDim:unit='inch'/>", true},
      {"structure field of the wrong type",
       "<xmpTPg:MaxPageSize rdf:parseType='Resource'><stDim:w>wide</stDim:w></xmpTPg:MaxPageSize>",
       false},
      {"structure field outside the structure",
       "<xmpTPg:MaxPageSize rdf:parseType='Resource'><stDim:depth>1</stDim:depth>"
       "</xmpTPg:MaxPageSize>",
       false},
      {"structure written as text", "<xmpTPg:MaxPageSize>8x11</xmpTPg:MaxPageSize>", false},
      {"qualified simple value",
       "<tiff:ImageWidth rdf:parseType='Resource'><rdf:value>640</rdf:value>"
       "<xmp:Label>q</xmp:Label></tiff:ImageWidth>",
       true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(predefined_value_passes(c.content, "2"), c.passes) << c.label;
}

// The extension-schema packet that declares ext:count (Integer), ext:where (a structure
// type "Place" with a text field), ext:path (XPath) and ext:tags (bag Text), with
// `schema_extra` added to the schema, `property_extra` to the first property, `type_extra`
// to the value type and `field_extra` to its field.
struct Declaration {
  // Each member is one XML fragment of the declaration; clearing a member removes that element,
  // and the defaults together form a declaration that passes every test.
  std::string container_open = "<pdfaExtension:schemas><rdf:Bag>";
  std::string container_close = "</rdf:Bag></pdfaExtension:schemas>";
  std::string schema_name = "<pdfaSchema:schema>Example</pdfaSchema:schema>";
  std::string schema_namespace =
      "<pdfaSchema:namespaceURI>http://example.com/ns/</pdfaSchema:namespaceURI>";
  std::string schema_prefix = "<pdfaSchema:prefix>ext</pdfaSchema:prefix>";
  std::string schema_extra;
  std::string property_name = "<pdfaProperty:name>count</pdfaProperty:name>";
  std::string property_type = "<pdfaProperty:valueType>Integer</pdfaProperty:valueType>";
  std::string property_category = "<pdfaProperty:category>internal</pdfaProperty:category>";
  std::string property_description = "<pdfaProperty:description>n</pdfaProperty:description>";
  std::string property_extra;
  // The property and field lists default to rdf:Seq, while the schemas list defaults to rdf:Bag.
  std::string properties_container = "Seq";
  std::string types_open = "<pdfaSchema:valueType><rdf:Seq>";
  std::string type_name = "<pdfaType:type>Place</pdfaType:type>";
  std::string type_namespace =
      "<pdfaType:namespaceURI>http://example.com/type#</pdfaType:namespaceURI>";
  std::string type_prefix = "<pdfaType:prefix>extT</pdfaType:prefix>";
  std::string type_description = "<pdfaType:description>p</pdfaType:description>";
  std::string type_extra;
  std::string fields_container = "Seq";
  std::string field_name = "<pdfaField:name>city</pdfaField:name>";
  std::string field_type = "<pdfaField:valueType>Text</pdfaField:valueType>";
  std::string field_description = "<pdfaField:description>c</pdfaField:description>";
  std::string field_extra;

  // Builds one more property item, with category external and description d, for where, path and
  // tags.
  static std::string property(const std::string& name, const std::string& type) {
    return "<rdf:li rdf:parseType='Resource'><pdfaProperty:name>" + name +
           "</pdfaProperty:name><pdfaProperty:valueType>" + type +
           "</pdfaProperty:valueType><pdfaProperty:category>external</pdfaProperty:category>"
           "<pdfaProperty:description>d</pdfaProperty:description></rdf:li>";
  }

  // Joins the fragments in document order: one schema item with name, namespace and prefix, its
  // property list (count first, then where, path and tags), and a value-type list holding the type
  // Place with its single field city.
  std::string text() const {
    const std::string close_seq = "</rdf:Seq>";
    return container_open + "<rdf:li rdf:parseType='Resource'>" + schema_name + schema_namespace +
           schema_prefix + schema_extra + "<pdfaSchema:property><rdf:" + properties_container +
           "><rdf:li rdf:parseType='Resource'>" + property_name + property_type +
           property_category + property_description + property_extra + "</rdf:li>" +
           property("where", "Place") + property("path", "XPath") + property("tags", "bag Text") +
           "</rdf:" + properties_container + "></pdfaSchema:property>" + types_open +
           "<rdf:li rdf:parseType='Resource'>" + type_name + type_namespace + type_prefix +
           type_description + type_extra + "<pdfaType:field><rdf:" + fields_container +
           "><rdf:li rdf:parseType='Resource'>" + field_name + field_type + field_description +
           field_extra + "</rdf:li></rdf:" + fields_container + "></pdfaType:field></rdf:li>" +
           close_seq + "</pdfaSchema:valueType></rdf:li>" + container_close;
  }
};

// One value per declared property: an integer, a Place structure whose city field uses the type
// namespace, an XPath, and a bag of text.
const std::string EXTENSION_VALUES =
    "<ext:count>3</ext:count><ext:where rdf:parseType='Resource'><extT:city>Oslo</extT:city>"
    "</ext:where><ext:path>/a/b[1]</ext:path><ext:tags><rdf:Bag><rdf:li>t</rdf:li></rdf:Bag>"
    "</ext:tags>";

TEST(XmpExtensionSchemas, AValidDeclarationPassesEveryTest) {
  // A valid declaration with matching values leaves every finding set empty.
  const XmpMetadata xmp = parsed(packet(Declaration().text() + EXTENSION_VALUES));
  EXPECT_TRUE(xmp.extension_schema_failed_tests.empty());
  EXPECT_TRUE(xmp.undefined_extension_xmp_properties.empty());
  EXPECT_TRUE(xmp.invalid_extension_xmp_value_types.empty());
  EXPECT_TRUE(xmp.invalid_predefined_xmp_properties.empty());
}

TEST(XmpExtensionSchemas, EachTestFailsOnItsOwnDefect) {
  struct Case {
    std::uint8_t test;
    void (*mutate)(Declaration&);
  };
  // Each mutation breaks one thing. An unknown element in a schema or a field trips test 1, and a
  // Seq of schemas trips test 2. The right namespace under another prefix trips tests 4, 11, 12
  // and 15, and a non-text value trips 5 and 13. The wrong container trips 6 and 16, an unknown
  // type trips 9 and 18, and a category other than internal or external trips 10. A missing member
  // trips 3, 7, 8, 14, 17 or 19.
  const std::vector<Case> cases = {
      {1, [](Declaration& d) { d.schema_extra = "<pdfaSchema:extra>x</pdfaSchema:extra>"; }},
      {1, [](Declaration& d) { d.field_extra = "<ext:other>x</ext:other>"; }},
      {2,
       [](Declaration& d) {
         d.container_open = "<pdfaExtension:schemas><rdf:Seq>";
         d.container_close = "</rdf:Seq></pdfaExtension:schemas>";
       }},
      {3, [](Declaration& d) { d.schema_name.clear(); }},
      {4,
       [](Declaration& d) {
         // Same URI as pdfaSchema but written with the prefix s, so the check looks at the lexical
         // prefix and not only at the namespace.
         d.schema_namespace =
             "<s:namespaceURI xmlns:s='http://www.aiim.org/pdfa/ns/schema#'>http://example.com/"
             "ns/</s:namespaceURI>";
       }},
      {5,
       [](Declaration& d) {
         d.schema_prefix =
             "<pdfaSchema:prefix><rdf:Bag><rdf:li>e</rdf:li></rdf:Bag></pdfaSchema:prefix>";
       }},
      {6, [](Declaration& d) { d.properties_container = "Bag"; }},
      {7, [](Declaration& d) { d.type_description.clear(); }},
      {8, [](Declaration& d) { d.property_name.clear(); }},
      {9,
       [](Declaration& d) {
         d.property_type = "<pdfaProperty:valueType>Marker</pdfaProperty:valueType>";
       }},
      {10,
       [](Declaration& d) {
         d.property_category = "<pdfaProperty:category>public</pdfaProperty:category>";
       }},
      {11,
       [](Declaration& d) {
         d.property_description =
             "<p:description xmlns:p='http://www.aiim.org/pdfa/ns/property#'>n</p:description>";
       }},
      {12,
       [](Declaration& d) {
         d.type_name = "<t:type xmlns:t='http://www.aiim.org/pdfa/ns/type#'>Place</t:type>";
       }},
      {13,
       [](Declaration& d) {
         d.type_namespace = "<pdfaType:namespaceURI rdf:parseType='Resource'/>";
       }},
      {14, [](Declaration& d) { d.type_prefix.clear(); }},
      {15,
       [](Declaration& d) {
         d.type_description =
             "<t:description xmlns:t='http://www.aiim.org/pdfa/ns/type#'>p</t:description>";
       }},
      {16, [](Declaration& d) { d.fields_container = "Alt"; }},
      {17, [](Declaration& d) { d.field_name.clear(); }},
      {18,
       [](Declaration& d) { d.field_type = "<pdfaField:valueType>Font</pdfaField:valueType>"; }},
      {19, [](Declaration& d) { d.field_description.clear(); }},
  };
  for (const Case& c : cases) {
    // A fresh Declaration for each case, so every mutation starts from the valid defaults.
    Declaration declaration;
    c.mutate(declaration);
    const std::string text = packet(declaration.text());
    const XmpMetadata xmp = parsed(text);
    // Only the intended test number is checked; any other failed tests are not examined.
    EXPECT_TRUE(xmp.extension_schema_failed_tests.contains(c.test))
        << "test " << int(c.test) << ": " << text;
  }
}

TEST(XmpExtensionSchemas, DocumentPropertiesAreJudgedByTheirDeclarations) {
  // Values are judged against the one valid declaration.
  const std::string declaration = Declaration().text();
  struct Case {
    std::string label;
    std::string content;
    Texts undefined;
    Texts invalid;
  };
  // Each declared type is enforced: a count that is not an integer; a Place whose field uses the
  // wrong namespace or that is written as plain text; an XPath that fails to compile, is empty or
  // nests 200 parentheses; and a Seq where a bag is declared. A property the schema never declares
  // is both undefined and of undefined type.
  const std::vector<Case> cases = {
      {"integer that is not", "<ext:count>three</ext:count>", {}, {EX + "count (Integer)"}},
      {"declared structure with a foreign field",
       "<ext:where rdf:parseType='Resource'><ext:city>Oslo</ext:city></ext:where>",
       {},
       {EX + "where (Place)"}},
      {"declared structure as text", "<ext:where>Oslo</ext:where>", {}, {EX + "where (Place)"}},
      {"xpath that does not compile", "<ext:path>/a/b[</ext:path>", {}, {EX + "path (XPath)"}},
      {"empty xpath", "<ext:path></ext:path>", {}, {EX + "path (XPath)"}},
      {"xpath nested past the bound",
       "<ext:path>" + std::string(200, '(') + "1" + std::string(200, ')') + "</ext:path>",
       {},
       {EX + "path (XPath)"}},
      {"bag of text written as a seq",
       "<ext:tags><rdf:Seq><rdf:li>t</rdf:li></rdf:Seq></ext:tags>",
       {},
       {EX + "tags (bag Text)"}},
      {"undeclared property",
       "<ext:other>1</ext:other>",
       {EX + "other"},
       {EX + "other (undefined)"}},
  };
  for (const Case& c : cases) {
    const XmpMetadata xmp = parsed(packet(declaration + c.content));
    EXPECT_EQ(xmp.undefined_extension_xmp_properties, c.undefined) << c.label;
    EXPECT_EQ(xmp.invalid_extension_xmp_value_types, c.invalid) << c.label;
  }

  // A property whose declared type is unknown is not declared at all.
  Declaration marker;
  marker.property_type = "<pdfaProperty:valueType>Marker</pdfaProperty:valueType>";
  const XmpMetadata xmp = parsed(packet(marker.text() + "<ext:count>3</ext:count>"));
  EXPECT_TRUE(xmp.extension_schema_failed_tests.contains(9));
  EXPECT_EQ(xmp.undefined_extension_xmp_properties, Texts{EX + "count"});
}

TEST(XmpExtensionSchemas, KnownTypesPeelContainerPrefixes) {
  // Known keys are in normalised form; leading bag and seq words are peeled off until the rest is
  // known, so "bag bag Text" reduces to text and a bare "Bag" to bag text, while "bagtext" stays
  // one unknown word.
  const KnownTypeKeys known = {"text", "lang alt", "place"};
  EXPECT_TRUE(xmp_type_is_known("seq Lang Alt", known));
  EXPECT_TRUE(xmp_type_is_known("bag bag Text", known));
  EXPECT_TRUE(xmp_type_is_known("Bag", known));
  EXPECT_TRUE(xmp_type_is_known("seq Place", known));
  EXPECT_FALSE(xmp_type_is_known("seq Marker", known));
  EXPECT_FALSE(xmp_type_is_known("bagtext", known));
}

TEST(XmpExtensionSchemas, HostileDeclarationsStayLinear) {
  // A megabyte of container prefixes, a long property value, and an
  // extension schema with many properties all finish with findings.
  std::string long_type;
  // 2 to the 18th, or 262144, copies of "bag " make 1048576 bytes before the word marker.
  for (int i = 0; i < 1 << 18; ++i) long_type += "bag ";
  long_type += "marker";
  // A known key may keep container words of its own: after peeling, "bag bag marker" matches,
  // while "seq marker" cannot.
  EXPECT_FALSE(xmp_type_is_known(long_type, {"text", "seq marker"}));
  EXPECT_TRUE(xmp_type_is_known(long_type, {"text", "bag bag marker"}));
  // The key keeps its full length, since the type is already lower-case with single spaces.
  EXPECT_EQ(xmp_type_key(long_type).size(), long_type.size());

  Declaration huge;
  // count gets the megabyte type, fails test 9 and becomes undeclared; with ext:p0 to ext:p19999
  // that makes 20001 undeclared properties, and count's value is 262144 digits long.
  huge.property_type = "<pdfaProperty:valueType>" + long_type + "</pdfaProperty:valueType>";
  std::string many;
  for (int i = 0; i < 20000; ++i)
    many += "<ext:p" + std::to_string(i) + ">" + std::to_string(i) + "</ext:p" + std::to_string(i) +
            ">";
  const XmpMetadata xmp = parsed(
      packet(huge.text() + "<ext:count>" + std::string(1 << 18, '7') + "</ext:count>" + many));
  EXPECT_TRUE(xmp.extension_schema_failed_tests.contains(9));
  EXPECT_EQ(xmp.undefined_extension_xmp_properties.size(), 20001u);
}

TEST(XmpSchemaRules, ReportTheSetsInOrderWithTheirLists) {
  // The finding sets are filled directly, so only the mapping from findings to rules is tested.
  XmpMetadata xmp;
  xmp.invalid_predefined_xmp_properties = {DC + "foo", DC + "bar"};
  xmp.invalid_predefined_xmp_value_types = {DC + "foo (undefined)"};
  xmp.undefined_extension_xmp_properties = {EX + "other"};
  xmp.invalid_extension_xmp_value_types = {EX + "other (undefined)"};
  xmp.extension_schema_failed_tests = {19, 2, 9};
  XmpRuleFacts facts;
  facts.xmp = &xmp;
  facts.xmp_object = core::PdfObjectId{5, 0};

  const auto ids_for = [&](core::ValidationProfile profile) {
    core::ValidationFailures failures;
    validate_pdfa_xmp_schemas(profile, facts, failures);
    std::vector<std::string> ids;
    for (const core::ValidationFailure& failure : failures.entries) {
      EXPECT_EQ(failure.object_id, facts.xmp_object);
      EXPECT_EQ(failure.category, core::FailureCategory::Metadata);
      ids.push_back(failure.rule_id + ": " + failure.message);
    }
    return ids;
  };
  // Entries come in a fixed order: predefined properties, predefined value types, extension
  // properties and extension value shapes, then one entry per failed test in ascending number (2,
  // 9, 19). Each list is the set's sorted order joined by a comma and space, so bar precedes foo.
  const std::vector<std::string> pdfa1 = ids_for(core::ValidationProfile::PdfA1b);
  EXPECT_EQ(pdfa1, (std::vector<std::string>{
                       "PDFA1B-XMP-PREDEFINED-PROPERTY-001: XMP uses undefined predefined-schema "
                       "properties: " +
                           DC + "bar, " + DC + "foo",
                       "PDFA1B-XMP-PREDEFINED-VALUE-TYPE-001: XMP predefined-schema properties "
                       "use incompatible value shapes: " +
                           DC + "foo (undefined)",
                       "PDFA1B-XMP-EXTENSION-PROPERTY-DEFINITION-001: XMP extension properties "
                       "are absent from the current extension schemas: " +
                           EX + "other",
                       "PDFA1B-XMP-EXTENSION-PROPERTY-VALUE-SHAPE-001: XMP extension properties "
                       "use incompatible declared value shapes: " +
                           EX + "other (undefined)",
                       "PDFA1B-XMP-EXTENSION-CONTAINER-001: pdfaExtension:schemas must use the "
                       "pdfaExtension prefix and an rdf:Bag",
                       "PDFA1B-XMP-EXTENSION-PROPERTY-VALUE-TYPE-001: an extension-schema "
                       "property has an invalid or undefined value type",
                       "PDFA1B-XMP-EXTENSION-FIELD-DESCRIPTION-001: an extension-schema field "
                       "has an invalid description"}));
  const std::vector<std::string> pdfa2 = ids_for(core::ValidationProfile::PdfA2b);
  // PDF/A-2 adds exactly one entry, a general property-definition rule, which lands at index 3.
  ASSERT_EQ(pdfa2.size(), pdfa1.size() + 1);
  EXPECT_EQ(pdfa2[3],
            "PDFA1B-XMP-PROPERTY-DEFINITION-001: XMP contains a property not defined by a "
            "predefined or declared extension schema");

  // Without a packet the schema rules report nothing.
  facts.xmp = nullptr;
  EXPECT_TRUE(ids_for(core::ValidationProfile::PdfA2b).empty());
}

TEST(XmpValueTypes, LanguageAlternativesInsideContainers) {
  // Each item of a "bag lang alt" must itself be a language alternative; items with an
  // xml:lang of their own are not enough.
  const XmpMetadata ok = parsed(
      packet(Declaration().text() + "<ext:tags><rdf:Bag><rdf:li>t</rdf:li></rdf:Bag></ext:tags>"));
  EXPECT_TRUE(ok.invalid_extension_xmp_value_types.empty());

  Declaration lang_alts;
  // Redeclares count as a bag of language alternatives.
  lang_alts.property_type = "<pdfaProperty:valueType>bag Lang Alt</pdfaProperty:valueType>";
  const std::string good =
      "<ext:count><rdf:Bag><rdf:li><rdf:Alt><rdf:li xml:lang='x-default'>a</rdf:li></rdf:Alt>"
      "</rdf:li></rdf:Bag></ext:count>";
  const std::string flat =
      "<ext:count><rdf:Bag><rdf:li xml:lang='en'>a</rdf:li></rdf:Bag></ext:count>";
  // Items that hold an rdf:Alt pass, while an item with only its own xml:lang is reported under
  // the declared type name as written.
  EXPECT_TRUE(parsed(packet(lang_alts.text() + good)).invalid_extension_xmp_value_types.empty());
  EXPECT_EQ(parsed(packet(lang_alts.text() + flat)).invalid_extension_xmp_value_types,
            Texts{EX + "count (bag Lang Alt)"});
}

}  // namespace
}  // namespace corvane::metadata
