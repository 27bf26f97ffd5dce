/*
 * Tests the PDF/A and PDF/UA metadata rules. These rules read an XmpRuleFacts record, which
 * describes the catalog's metadata stream and its parsed packet, and append ValidationFailure
 * entries. Each packet is built inside a fixed rdf:Description wrapper, parsed with parse_xmp and
 * handed to the rules by pointer through the facts. For PDF/UA the identification check runs
 * before the metadata check; for PDF/A the stream check runs before identification, and each
 * case's expected rule ids follow that order. Every failure is checked for the Metadata category
 * and the catalog's metadata object id.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "metadata/xmp_rules.hpp"

namespace corvane::metadata {
namespace {

using core::ValidationProfile;
using Ids = std::vector<std::string>;

// The prefixes a and u are bound to the same URIs as pdfaid and pdfuaid, so they name the same
// properties under another lexical prefix, which the PREFIX rules report.
const std::string NAMESPACES =
    " xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'"
    " xmlns:dc='http://purl.org/dc/elements/1.1/'"
    " xmlns:pdfaid='http://www.aiim.org/pdfa/ns/id/'"
    " xmlns:pdfuaid='http://www.aiim.org/pdfua/ns/id/'"
    " xmlns:a='http://www.aiim.org/pdfa/ns/id/'"
    " xmlns:u='http://www.aiim.org/pdfua/ns/id/'";

// Wraps content in an xpacket instruction with the given header, then rdf:RDF and one
// rdf:Description; a parse failure is logged, and std::get then throws, failing the test.
XmpMetadata xmp_of(const std::string& content, const std::string& header = "begin=''") {
  const std::string text = "<?xpacket " + header + "?><rdf:RDF" + NAMESPACES +
                           "><rdf:Description>" + content + "</rdf:Description></rdf:RDF>";
  auto result = parse_xmp(text);
  if (const XmlError* error = std::get_if<XmlError>(&result)) ADD_FAILURE() << error->text;
  return std::get<XmpMetadata>(std::move(result));
}

XmpMetadata utf16_xmp_of(const std::string& content) {
  // Clears the encoding flag after parsing, so the rules see a packet whose bytes were not UTF-8
  // without any UTF-16 input being built.
  XmpMetadata xmp = xmp_of(content);
  xmp.actual_encoding_is_utf8 = false;
  return xmp;
}

// Object 12, generation 0, which appears as "(object 12 0)" in a failure's display text.
constexpr core::PdfObjectId METADATA_OBJECT{12, 0};

struct RuleRun {
  Ids ids;
  core::ValidationFailures failures;
};

XmpRuleFacts valid_stream() {
  // A default-constructed XmpRuleFacts fails the structure rules, so ordinary cases start from a
  // stream marked valid.
  XmpRuleFacts facts;
  facts.metadata_stream_valid = true;
  return facts;
}

// The catalog /Metadata is object 12, holding `xmp` (none: no packet).
RuleRun evaluate(ValidationProfile profile, const std::optional<XmpMetadata>& xmp,
                 XmpRuleFacts facts = valid_stream()) {
  // facts.xmp points into the caller's optional, so it stays valid only while that argument lives,
  // here the whole call.
  facts.xmp_object = METADATA_OBJECT;
  facts.xmp = xmp ? &*xmp : nullptr;
  RuleRun result;
  // The call order fixes the order of the entries, and therefore of each case's expected ids.
  if (profile == ValidationProfile::PdfUa1) {
    validate_pdfua_identification(facts, result.failures);
    validate_pdfua_metadata(facts, result.failures);
  } else {
    validate_pdfa_metadata_stream(profile, facts, result.failures);
    validate_pdfa_identification(profile, facts, result.failures);
  }
  // Every rule must tag its failure with the Metadata category and the metadata object, whatever
  // the profile.
  for (const core::ValidationFailure& failure : result.failures.entries) {
    EXPECT_EQ(failure.category, core::FailureCategory::Metadata) << failure.rule_id;
    EXPECT_EQ(failure.object_id, METADATA_OBJECT) << failure.rule_id;
    result.ids.push_back(failure.rule_id);
  }
  // failed_checks must count exactly one per entry.
  EXPECT_EQ(result.failures.failed_checks, result.ids.size());
  return result;
}

// PDF/A-2b identification, the baseline packet that most cases reuse or vary.
const std::string PDFA2B = "<pdfaid:part>2</pdfaid:part><pdfaid:conformance>B</pdfaid:conformance>";

TEST(XmpRules, PdfaRulesFollowThePacketFacts) {
  struct Case {
    std::string label;
    ValidationProfile profile;
    std::optional<XmpMetadata> xmp;
    Ids expected;
  };
  // Every identification property is written with the a prefix; under PDF/A-1 the corr prefix is
  // not checked, but part 2 then also fails the part rule.
  const std::string all_prefixes =
      "<a:part>2</a:part><a:conformance>B</a:conformance><a:amd>1</a:amd><a:corr>1</a:corr>";
  // A missing packet fails only the schema rule, while an empty XmpMetadata also fails the
  // encoding rule, and non-UTF-8 bytes fail only from PDF/A-2 on. Part values accept a leading +
  // or zero but not a space. Conformance is case-sensitive, A satisfies a b profile only under
  // PDF/A-1, and the a profiles use the PDFA1A conformance id.
  const std::vector<Case> cases = {
      {"conforming PDF/A-2b", ValidationProfile::PdfA2b, xmp_of(PDFA2B), {}},
      {"no packet", ValidationProfile::PdfA2b, std::nullopt, {"PDFA1B-ID-SCHEMA-001"}},
      {"packet without rdf:RDF",
       ValidationProfile::PdfA2b,
       XmpMetadata{},
       {"PDFA1B-XMP-ENCODING-001", "PDFA1B-ID-SCHEMA-001"}},
      {"forbidden header attributes",
       ValidationProfile::PdfA2b,
       xmp_of(PDFA2B, "begin='' bytes='1' encoding='UTF-8'"),
       {"PDFA1B-XMP-PACKET-BYTES-001", "PDFA1B-XMP-PACKET-ENCODING-001"}},
      {"UTF-16 under PDF/A-2",
       ValidationProfile::PdfA2b,
       utf16_xmp_of(PDFA2B),
       {"PDFA1B-XMP-ENCODING-001"}},
      {"UTF-16 under PDF/A-1",
       ValidationProfile::PdfA1b,
       utf16_xmp_of("<pdfaid:part>1</pdfaid:part><pdfaid:conformance>B</pdfaid:conformance>"),
       {}},
      {"every prefix under PDF/A-2",
       ValidationProfile::PdfA2b,
       xmp_of(all_prefixes),
       {"PDFA1B-ID-PART-PREFIX-001", "PDFA1B-ID-CONFORMANCE-PREFIX-001", "PDFA1B-ID-AMD-PREFIX-001",
        "PDFA1B-ID-CORR-PREFIX-001"}},
      {"corr prefix is not a PDF/A-1 rule",
       ValidationProfile::PdfA1b,
       xmp_of(all_prefixes),
       {"PDFA1B-ID-PART-PREFIX-001", "PDFA1B-ID-CONFORMANCE-PREFIX-001", "PDFA1B-ID-AMD-PREFIX-001",
        "PDFA1B-ID-PART-001"}},
      {"part +2",
       ValidationProfile::PdfA2b,
       xmp_of("<pdfaid:part>+2</pdfaid:part><pdfaid:conformance>B</pdfaid:conformance>"),
       {}},
      {"part 02",
       ValidationProfile::PdfA3b,
       xmp_of("<pdfaid:part>03</pdfaid:part><pdfaid:conformance>B</pdfaid:conformance>"),
       {}},
      {"part with a space",
       ValidationProfile::PdfA2b,
       xmp_of("<pdfaid:part> 2</pdfaid:part><pdfaid:conformance>B</pdfaid:conformance>"),
       {"PDFA1B-ID-PART-001"}},
      {"lower-case b under PDF/A-1b",
       ValidationProfile::PdfA1b,
       xmp_of("<pdfaid:part>1</pdfaid:part><pdfaid:conformance>b</pdfaid:conformance>"),
       {"PDFA1B-ID-CONFORMANCE-001"}},
      {"A under PDF/A-1b",
       ValidationProfile::PdfA1b,
       xmp_of("<pdfaid:part>1</pdfaid:part><pdfaid:conformance>A</pdfaid:conformance>"),
       {}},
      {"A under PDF/A-2b",
       ValidationProfile::PdfA2b,
       xmp_of("<pdfaid:part>2</pdfaid:part><pdfaid:conformance>A</pdfaid:conformance>"),
       {"PDFA1B-ID-CONFORMANCE-001"}},
      {"B under PDF/A-2u",
       ValidationProfile::PdfA2u,
       xmp_of(PDFA2B),
       {"PDFA1B-ID-CONFORMANCE-001"}},
      {"B under PDF/A-2a",
       ValidationProfile::PdfA2a,
       xmp_of(PDFA2B),
       {"PDFA1A-ID-CONFORMANCE-001"}},
      {"part and conformance missing",
       ValidationProfile::PdfA3a,
       xmp_of("<pdfaid:amd>1</pdfaid:amd>"),
       {"PDFA1B-ID-PART-001", "PDFA1A-ID-CONFORMANCE-001"}},
      {"schema missing",
       ValidationProfile::PdfA1a,
       xmp_of("<dc:format>x</dc:format>"),
       {"PDFA1B-ID-SCHEMA-001"}},
  };
  // The label names the failing case in the output.
  for (const Case& c : cases) EXPECT_EQ(evaluate(c.profile, c.xmp).ids, c.expected) << c.label;
}

TEST(XmpRules, PdfaMessagesNameTheDeclaredValues) {
  // A packet cannot declare a property twice, but the rule lists whatever it is given.
  std::optional<XmpMetadata> xmp = xmp_of("<pdfaid:part>1</pdfaid:part>");
  // Overwrites the part list with two values, and no conformance is declared, so both messages
  // list what they found.
  xmp->pdfa_parts = {"1", "2"};
  const RuleRun result = evaluate(ValidationProfile::PdfA2u, xmp);
  ASSERT_EQ(result.ids, (Ids{"PDFA1B-ID-PART-001", "PDFA1B-ID-CONFORMANCE-001"}));
  // Found values are printed quoted inside brackets, an empty list as []; PDF/A-2u expects
  // conformance U.
  EXPECT_EQ(result.failures.entries[0].message,
            "XMP declares PDF/A part values [\"1\", \"2\"], expected exactly one value 2");
  EXPECT_EQ(result.failures.entries[1].message,
            "XMP declares PDF/A conformance values [], expected exactly one U");
  // display() renders [id] Category: message, followed by the object number and generation.
  EXPECT_EQ(result.failures.entries[0].display(),
            "[PDFA1B-ID-PART-001] Metadata: XMP declares PDF/A part values [\"1\", \"2\"], "
            "expected exactly one value "
            "2 (object 12 0)");

  // Part 1 matches PDF/A-1b, so only the prefix rule fails, and its message names the property.
  const RuleRun prefix =
      evaluate(ValidationProfile::PdfA1b,
               xmp_of("<a:part>1</a:part><pdfaid:conformance>B</pdfaid:conformance>"));
  ASSERT_EQ(prefix.ids, Ids{"PDFA1B-ID-PART-PREFIX-001"});
  EXPECT_EQ(prefix.failures.entries[0].message,
            "the PDF/A identification part property uses a lexical prefix other than pdfaid");
}

TEST(XmpRules, PdfaStreamShapeAndParseErrors) {
  // Default facts mark the stream invalid; with a filter and a parse error but no packet, four
  // rules fail in the order stream, filter, parse, identification.
  XmpRuleFacts facts;
  facts.xmp_parse_error = "unterminated XML tag";
  facts.metadata_stream_has_filter = true;
  const RuleRun result = evaluate(ValidationProfile::PdfA1b, std::nullopt, facts);
  ASSERT_EQ(result.ids, (Ids{"PDFA1B-METADATA-STRUCTURE-001", "PDFA1B-METADATA-FILTER-001",
                             "PDFA1B-XMP-001", "PDFA1B-ID-SCHEMA-001"}));
  EXPECT_EQ(result.failures.entries[0].message,
            "catalog Metadata must resolve to a stream with /Type /Metadata and /Subtype /XML");
  // The parse error text follows a fixed prefix.
  EXPECT_EQ(result.failures.entries[2].message,
            "XMP metadata cannot be parsed: unterminated XML tag");
}

TEST(XmpRules, OnlyPdfa1ForbidsAFilteredMetadataStream) {
  const XmpMetadata xmp = xmp_of(PDFA2B);
  // Covers all six combinations; only the filtered stream under PDF/A-1b produces the filter
  // failure.
  for (const bool filtered : {true, false}) {
    XmpRuleFacts facts = valid_stream();
    facts.metadata_stream_has_filter = filtered;
    for (const ValidationProfile profile :
         {ValidationProfile::PdfA1b, ValidationProfile::PdfA2b, ValidationProfile::PdfA3u}) {
      const RuleRun result = evaluate(profile, xmp, facts);
      const bool fails = std::find(result.ids.begin(), result.ids.end(),
                                   "PDFA1B-METADATA-FILTER-001") != result.ids.end();
      EXPECT_EQ(fails, filtered && profile == ValidationProfile::PdfA1b)
          << core::as_str(profile) << (filtered ? " filtered" : " plain");
    }
  }
}

TEST(XmpRules, PdfuaRulesFollowThePacketFacts) {
  // A title with an x-default item, and a second title whose items carry only en and de.
  const std::string title =
      "<dc:title><rdf:Alt><rdf:li xml:lang='x-default'>T</rdf:li></rdf:Alt></dc:title>";
  const std::string no_default =
      "<dc:title><rdf:Alt><rdf:li xml:lang='en'>T</rdf:li><rdf:li "
      "xml:lang='de'>T</rdf:li></rdf:Alt></dc:title>";
  struct Case {
    std::string label;
    std::optional<XmpMetadata> xmp;
    bool catalog_lang;
    Ids expected;
  };
  // Without a packet, schema, part and title all fail; a packet without the schema fails schema
  // and part, but its title passes. The u prefix fails each prefix rule, yet the part value is
  // still read through its namespace. A missing x-default item is accepted when the catalog has
  // /Lang.
  const std::vector<Case> cases = {
      {"conforming", xmp_of("<pdfuaid:part>1</pdfuaid:part>" + title), false, {}},
      {"no packet",
       std::nullopt,
       false,
       {"PDFUA1-ID-SCHEMA-001", "PDFUA1-ID-PART-001", "PDFUA1-METADATA-TITLE-001"}},
      {"wrong part",
       xmp_of("<pdfuaid:part>2</pdfuaid:part>" + title),
       false,
       {"PDFUA1-ID-PART-001"}},
      {"part +1", xmp_of("<pdfuaid:part>+1</pdfuaid:part>" + title), false, {}},
      {"no schema", xmp_of(title), false, {"PDFUA1-ID-SCHEMA-001", "PDFUA1-ID-PART-001"}},
      {"prefixes",
       xmp_of("<u:part>1</u:part><u:amd>1</u:amd><u:corr>1</u:corr>" + title),
       false,
       {"PDFUA1-ID-PART-PREFIX-001", "PDFUA1-ID-AMD-PREFIX-001", "PDFUA1-ID-CORR-PREFIX-001"}},
      {"no title", xmp_of("<pdfuaid:part>1</pdfuaid:part>"), false, {"PDFUA1-METADATA-TITLE-001"}},
      {"no x-default and no /Lang",
       xmp_of("<pdfuaid:part>1</pdfuaid:part>" + no_default),
       false,
       {"PDFUA1-METADATA-LANGUAGE-001"}},
      {"no x-default but /Lang", xmp_of("<pdfuaid:part>1</pdfuaid:part>" + no_default), true, {}},
  };
  for (const Case& c : cases) {
    XmpRuleFacts facts = valid_stream();
    facts.catalog_contains_lang = c.catalog_lang;
    EXPECT_EQ(evaluate(ValidationProfile::PdfUa1, c.xmp, facts).ids, c.expected) << c.label;
  }

  // entries[1] is the part rule; with no declaration at all it says so instead of listing values.
  const RuleRun missing = evaluate(ValidationProfile::PdfUa1, std::nullopt);
  EXPECT_EQ(missing.failures.entries[1].message, "XMP has no pdfuaid:part declaration");
  const RuleRun wrong =
      evaluate(ValidationProfile::PdfUa1, xmp_of("<pdfuaid:part>2</pdfuaid:part>" + title));
  // A single wrong value is listed in the same bracketed form as several.
  EXPECT_EQ(wrong.failures.entries[0].message,
            "XMP declares PDF/UA part values [\"2\"], expected exactly one value 1");
}

TEST(XmpRules, PdfuaStreamShape) {
  XmpRuleFacts facts;
  facts.xmp_parse_error = "unterminated XML tag";
  facts.metadata_stream_has_filter = true;  // a filter is no PDF/UA concern
  const RuleRun result = evaluate(ValidationProfile::PdfUa1, std::nullopt, facts);
  // A parse error has no rule of its own: the missing packet fails the schema, part and title
  // rules.
  EXPECT_EQ(result.ids, (Ids{"PDFUA1-ID-SCHEMA-001", "PDFUA1-ID-PART-001",
                             "PDFUA1-METADATA-STRUCTURE-001", "PDFUA1-METADATA-TITLE-001"}));
  // Because the stream is invalid, the structure failure comes third, after the identification
  // rules.
  EXPECT_EQ(result.failures.entries[2].message,
            "the document catalog Metadata entry must resolve to a stream with /Type /Metadata and "
            "/Subtype /XML");
}

}  // namespace
}  // namespace corvane::metadata
