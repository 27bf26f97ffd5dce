/*
 * Turns the facts gathered about the catalog metadata stream and its parsed XMP into metadata
 * validation failures for PDF/A and PDF/UA. Each validate function reads an XmpRuleFacts, appends
 * to the shared failure list and returns nothing; they do not depend on each other's results or
 * order. The profile chooses which rules apply, for example the filter rule for PDF/A-1 only and
 * the UTF-8 rule for PDF/A-2 and 3 only. Prefix and extension-schema results arrive as numeric
 * test codes from the schema analysis and are mapped to rule ids through constant tables. A null
 * facts.xmp skips most checks but still reports the required parts as missing.
 */
#include "metadata/xmp_rules.hpp"

#include <algorithm>
#include <array>
#include <string_view>
#include <vector>

#include "core/text.hpp"
#include "metadata/xmp_property.hpp"
#include "metadata/xmp_schema.hpp"

namespace corvane::metadata {
namespace {

using core::FailureCategory;
using core::ValidationProfile;

// Every failure here points at the XMP object and falls in the Metadata category, whatever the
// rule.
void push_metadata_failure(const XmpRuleFacts& facts, std::string rule_id, std::string message,
                           core::ValidationFailures& failures) {
  failures.push(core::failure(std::move(rule_id), std::move(message), facts.xmp_object,
                              FailureCategory::Metadata));
}

// "XMP declares {label} values [...], expected exactly {expected}".
std::string declared_values_message(std::string_view label, const std::vector<std::string>& values,
                                    std::string_view expected) {
  // The label, the declared values as quoted by core::quoted_list, and the expectation make up the
  // text, so the report shows what was actually written.
  return "XMP declares " + std::string(label) + " values " + core::quoted_list(values) +
         ", expected exactly " + std::string(expected);
}

// Exactly one declaration is required; two equal ones still fail. Values go through
// xmp_integer_value, so "+1" or "01" match 1, and an unparseable value compares as none and fails.
bool is_single_integer(const std::vector<std::string>& values, std::int32_t expected) {
  return values.size() == 1 && xmp_integer_value(values.front()) == expected;
}

// The match is exact and case-sensitive: "b" does not satisfy {"B"}.
bool is_single_text(const std::vector<std::string>& values,
                    std::initializer_list<std::string_view> accepted) {
  return values.size() == 1 &&
         std::find(accepted.begin(), accepted.end(), values.front()) != accepted.end();
}

// Maps a prefix test code, as recorded in a failed-test set, to its rule; pdfa_2_or_3_only
// suppresses the rule for other profiles.
struct PrefixRule {
  std::uint8_t code;
  std::string_view rule_id;
  std::string_view message;
  bool pdfa_2_or_3_only;
};

// Only the corr prefix rule is limited to PDF/A-2 and 3.
constexpr std::array<PrefixRule, 4> PDFA_PREFIX_RULES = {{
    {PDFA_PART_PREFIX_TEST, "PDFA1B-ID-PART-PREFIX-001",
     "the PDF/A identification part property uses a lexical prefix other than pdfaid", false},
    {PDFA_CONFORMANCE_PREFIX_TEST, "PDFA1B-ID-CONFORMANCE-PREFIX-001",
     "the PDF/A identification conformance property uses a lexical prefix other than pdfaid",
     false},
    {PDFA_AMD_PREFIX_TEST, "PDFA1B-ID-AMD-PREFIX-001",
     "the PDF/A identification amd property uses a lexical prefix other than pdfaid", false},
    {PDFA_CORR_PREFIX_TEST, "PDFA1B-ID-CORR-PREFIX-001",
     "the PDF/A identification corr property uses a lexical prefix other than pdfaid", true},
}};

// None of these is profile-limited, so the flag passed for them has no effect.
constexpr std::array<PrefixRule, 3> PDFUA_PREFIX_RULES = {{
    {PDFUA_PART_PREFIX_TEST, "PDFUA1-ID-PART-PREFIX-001",
     "the PDF/UA identification part property uses a lexical prefix other than pdfuaid", false},
    {PDFUA_AMD_PREFIX_TEST, "PDFUA1-ID-AMD-PREFIX-001",
     "the PDF/UA identification amd property uses a lexical prefix other than pdfuaid", false},
    {PDFUA_CORR_PREFIX_TEST, "PDFUA1-ID-CORR-PREFIX-001",
     "the PDF/UA identification corr property uses a lexical prefix other than pdfuaid", false},
}};

// Failures come out in table order, not set order; codes in the set that no table entry names are
// ignored.
template <std::size_t N>
void push_prefix_failures(const std::array<PrefixRule, N>& rules,
                          const std::set<std::uint8_t>& failed_tests, bool pdfa_2_or_3,
                          const XmpRuleFacts& facts, core::ValidationFailures& failures) {
  for (const PrefixRule& rule : rules) {
    if (rule.pdfa_2_or_3_only && !pdfa_2_or_3) continue;
    if (failed_tests.contains(rule.code)) {
      push_metadata_failure(facts, std::string(rule.rule_id), std::string(rule.message), failures);
    }
  }
}

// Rule id and message for one extension-schema test, taken from the table below by test number.
struct ExtensionTestRule {
  std::string_view rule_id;
  std::string_view message;
};

// Indexed by extension-schema test number minus one.
constexpr std::array<ExtensionTestRule, EXTENSION_TEST_COUNT> EXTENSION_TEST_RULES = {{
    {"PDFA1B-XMP-EXTENSION-FIELDS-001",
     "an XMP extension-schema object contains a field not defined by PDF/A-1"},
    {"PDFA1B-XMP-EXTENSION-CONTAINER-001",
     "pdfaExtension:schemas must use the pdfaExtension prefix and an rdf:Bag"},
    {"PDFA1B-XMP-EXTENSION-SCHEMA-NAME-001",
     "an extension schema definition has an invalid pdfaSchema:schema field"},
    {"PDFA1B-XMP-EXTENSION-SCHEMA-NAMESPACE-001",
     "an extension schema definition has an invalid pdfaSchema:namespaceURI field"},
    {"PDFA1B-XMP-EXTENSION-SCHEMA-PREFIX-001",
     "an extension schema definition has an invalid pdfaSchema:prefix field"},
    {"PDFA1B-XMP-EXTENSION-SCHEMA-PROPERTIES-001",
     "an extension schema definition has an invalid property sequence"},
    {"PDFA1B-XMP-EXTENSION-SCHEMA-VALUE-TYPES-001",
     "an extension schema definition has an invalid value-type sequence"},
    {"PDFA1B-XMP-EXTENSION-PROPERTY-NAME-001",
     "an extension-schema property has an invalid pdfaProperty:name field"},
    {"PDFA1B-XMP-EXTENSION-PROPERTY-VALUE-TYPE-001",
     "an extension-schema property has an invalid or undefined value type"},
    {"PDFA1B-XMP-EXTENSION-PROPERTY-CATEGORY-001",
     "an extension-schema property has an invalid category"},
    {"PDFA1B-XMP-EXTENSION-PROPERTY-DESCRIPTION-001",
     "an extension-schema property has an invalid description"},
    {"PDFA1B-XMP-EXTENSION-VALUE-TYPE-NAME-001",
     "an extension-schema value type has an invalid pdfaType:type field"},
    {"PDFA1B-XMP-EXTENSION-VALUE-TYPE-NAMESPACE-001",
     "an extension-schema value type has an invalid namespace URI"},
    {"PDFA1B-XMP-EXTENSION-VALUE-TYPE-PREFIX-001",
     "an extension-schema value type has an invalid prefix field"},
    {"PDFA1B-XMP-EXTENSION-VALUE-TYPE-DESCRIPTION-001",
     "an extension-schema value type has an invalid description"},
    {"PDFA1B-XMP-EXTENSION-VALUE-TYPE-FIELDS-001",
     "an extension-schema value type has an invalid field sequence"},
    {"PDFA1B-XMP-EXTENSION-FIELD-NAME-001", "an extension-schema field has an invalid name"},
    {"PDFA1B-XMP-EXTENSION-FIELD-VALUE-TYPE-001",
     "an extension-schema field has an invalid or undefined value type"},
    {"PDFA1B-XMP-EXTENSION-FIELD-DESCRIPTION-001",
     "an extension-schema field has an invalid description"},
}};

// The set's texts in order, joined with ", ".
std::string joined(const std::set<std::string>& texts) {
  // std::set iterates in sorted order, so the list is lexicographic and each text appears once.
  std::string out;
  for (const std::string& text : texts) {
    if (!out.empty()) out += ", ";
    out += text;
  }
  return out;
}

}  // namespace

// The structure and filter rules hold even when no XMP was parsed; the packet rules further down
// need the parsed packet.
void validate_pdfa_metadata_stream(ValidationProfile profile, const XmpRuleFacts& facts,
                                   core::ValidationFailures& failures) {
  if (!facts.metadata_stream_valid) {
    push_metadata_failure(
        facts, "PDFA1B-METADATA-STRUCTURE-001",
        "catalog Metadata must resolve to a stream with /Type /Metadata and /Subtype /XML",
        failures);
  }
  // Only PDF/A-1 keeps the metadata stream unfiltered; later parts allow compressing it.
  if (core::is_pdfa_1(profile) && facts.metadata_stream_has_filter) {
    push_metadata_failure(facts, "PDFA1B-METADATA-FILTER-001",
                          "the catalog metadata stream dictionary contains a Filter key", failures);
  }
  // The parser's message is appended, so the report carries the reason the packet failed.
  if (facts.xmp_parse_error) {
    push_metadata_failure(facts, "PDFA1B-XMP-001",
                          "XMP metadata cannot be parsed: " + *facts.xmp_parse_error, failures);
  }
  // Without a parsed packet there are no header or encoding facts to check.
  if (facts.xmp == nullptr) return;
  if (facts.xmp->packet_header_has_bytes) {
    push_metadata_failure(facts, "PDFA1B-XMP-PACKET-BYTES-001",
                          "the XMP packet header contains the forbidden bytes attribute", failures);
  }
  if (facts.xmp->packet_header_has_encoding) {
    push_metadata_failure(facts, "PDFA1B-XMP-PACKET-ENCODING-001",
                          "the XMP packet header contains the forbidden encoding attribute",
                          failures);
  }
  // Required only for PDF/A-2 and 3; under PDF/A-1 a non-UTF-8 packet raises nothing here.
  if (core::is_pdfa_2_or_3(profile) && !facts.xmp->actual_encoding_is_utf8) {
    push_metadata_failure(facts, "PDFA1B-XMP-ENCODING-001",
                          "the XMP package must be encoded as UTF-8", failures);
  }
}

// A null packet yields nothing, because the stream rules already report it.
void validate_pdfa_xmp_schemas(ValidationProfile profile, const XmpRuleFacts& facts,
                               core::ValidationFailures& failures) {
  const XmpMetadata* xmp = facts.xmp;
  if (xmp == nullptr) return;
  const auto push_listed = [&](std::string_view rule_id, std::string_view lead,
                               const std::set<std::string>& found) {
    // Empty sets produce no failure; otherwise each category gives one failure that names every
    // offending property.
    if (!found.empty())
      push_metadata_failure(facts, std::string(rule_id), std::string(lead) + joined(found),
                            failures);
  };
  push_listed(
      "PDFA1B-XMP-PREDEFINED-PROPERTY-001",
      "XMP uses undefined predefined-schema properties: ", xmp->invalid_predefined_xmp_properties);
  push_listed("PDFA1B-XMP-PREDEFINED-VALUE-TYPE-001",
              "XMP predefined-schema properties use incompatible value shapes: ",
              xmp->invalid_predefined_xmp_value_types);
  push_listed("PDFA1B-XMP-EXTENSION-PROPERTY-DEFINITION-001",
              "XMP extension properties are absent from the current extension schemas: ",
              xmp->undefined_extension_xmp_properties);
  // Under PDF/A-2 and 3 this extra summary rule fires beside the listed ones, so one undefined
  // property yields two failures. Incompatible value shapes do not trigger it.
  if (core::is_pdfa_2_or_3(profile) && (!xmp->invalid_predefined_xmp_properties.empty() ||
                                        !xmp->undefined_extension_xmp_properties.empty())) {
    push_metadata_failure(
        facts, "PDFA1B-XMP-PROPERTY-DEFINITION-001",
        "XMP contains a property not defined by a predefined or declared extension schema",
        failures);
  }
  push_listed("PDFA1B-XMP-EXTENSION-PROPERTY-VALUE-SHAPE-001",
              "XMP extension properties use incompatible declared value shapes: ",
              xmp->invalid_extension_xmp_value_types);
  for (const std::uint8_t test : xmp->extension_schema_failed_tests) {
    // Codes are 1-based; 0 or anything above the table size is skipped, and code 3, for example,
    // maps to the schema-name rule.
    if (test == 0 || test > EXTENSION_TEST_COUNT) continue;
    const ExtensionTestRule& rule = EXTENSION_TEST_RULES[test - 1];
    push_metadata_failure(facts, std::string(rule.rule_id), std::string(rule.message), failures);
  }
}

void validate_pdfa_identification(ValidationProfile profile, const XmpRuleFacts& facts,
                                  core::ValidationFailures& failures) {
  const XmpMetadata* xmp = facts.xmp;
  // Prefix failures are reported whenever a packet exists, even when the identification schema
  // itself is absent.
  if (xmp != nullptr) {
    push_prefix_failures(PDFA_PREFIX_RULES, xmp->identification_prefix_failed_tests,
                         core::is_pdfa_2_or_3(profile), facts, failures);
  }
  // A missing schema gives one failure and stops, so part and conformance are not checked in that
  // case.
  if (xmp == nullptr || !xmp->pdfa_identification_present) {
    push_metadata_failure(facts, "PDFA1B-ID-SCHEMA-001",
                          "XMP does not contain the PDF/A Identification schema", failures);
    return;
  }
  // A profile without a part number expects 0.
  const int part = core::pdfa_part(profile).value_or(0);
  if (!is_single_integer(xmp->pdfa_parts, part)) {
    push_metadata_failure(
        facts, "PDFA1B-ID-PART-001",
        declared_values_message("PDF/A part", xmp->pdfa_parts, "one value " + std::to_string(part)),
        failures);
  }
  // A profile without a conformance level is checked as level B.
  const char conformance = core::pdfa_conformance(profile).value_or('B');
  if (conformance == 'A') {
    if (!is_single_text(xmp->pdfa_conformances, {"A"})) {
      push_metadata_failure(
          facts, "PDFA1A-ID-CONFORMANCE-001",
          declared_values_message("PDF/A conformance", xmp->pdfa_conformances, "one A"), failures);
    }
    // Level A is fully handled above, under its own rule id.
    return;
  }
  const std::vector<std::string>& declared = xmp->pdfa_conformances;
  bool accepted = false;
  // For a profile of conformance U, a declared "B" fails with the expectation "one U".
  if (conformance == 'U') {
    accepted = is_single_text(declared, {"U"});
  } else if (profile == ValidationProfile::PdfA1b) {
    // PDF/A-1 level B also accepts a document that declares level A.
    accepted = is_single_text(declared, {"A", "B"});
  } else {
    accepted = is_single_text(declared, {"B"});
  }
  if (!accepted) {
    push_metadata_failure(facts, "PDFA1B-ID-CONFORMANCE-001",
                          declared_values_message("PDF/A conformance", xmp->pdfa_conformances,
                                                  conformance == 'U' ? "one U" : "one B"),
                          failures);
  }
}

// A null packet produces both the schema and the part failure. A packet without the PDF/UA schema
// still has its part checked below.
void validate_pdfua_identification(const XmpRuleFacts& facts, core::ValidationFailures& failures) {
  const XmpMetadata* xmp = facts.xmp;
  if (xmp == nullptr || !xmp->pdfua_identification_present) {
    push_metadata_failure(facts, "PDFUA1-ID-SCHEMA-001",
                          "XMP does not contain the PDF/UA Identification schema", failures);
  }
  if (xmp == nullptr) {
    push_metadata_failure(facts, "PDFUA1-ID-PART-001", "XMP has no pdfuaid:part declaration",
                          failures);
    return;
  }
  // The part must be a single declaration equal to 1, parsed leniently as in is_single_integer.
  if (!is_single_integer(xmp->pdfua_parts, 1)) {
    push_metadata_failure(facts, "PDFUA1-ID-PART-001",
                          declared_values_message("PDF/UA part", xmp->pdfua_parts, "one value 1"),
                          failures);
  }
  push_prefix_failures(PDFUA_PREFIX_RULES, xmp->pdfua_identification_prefix_failed_tests, false,
                       facts, failures);
}

void validate_pdfua_metadata(const XmpRuleFacts& facts, core::ValidationFailures& failures) {
  if (!facts.metadata_stream_valid) {
    push_metadata_failure(facts, "PDFUA1-METADATA-STRUCTURE-001",
                          "the document catalog Metadata entry must resolve to a stream with /Type "
                          "/Metadata and /Subtype /XML",
                          failures);
  }
  // A null packet also counts as a missing title.
  if (facts.xmp == nullptr || !facts.xmp->dc_title_present) {
    push_metadata_failure(facts, "PDFUA1-METADATA-TITLE-001",
                          "the catalog Metadata stream must contain a dc:title entry", failures);
  }
  // All three conditions must hold, so a null packet never raises the language rule, and a catalog
  // /Lang excuses a missing x-default.
  if (facts.xmp != nullptr && !facts.catalog_contains_lang &&
      facts.xmp->lang_alt_without_x_default) {
    push_metadata_failure(
        facts, "PDFUA1-METADATA-LANGUAGE-001",
        "natural language for document metadata must be determinable from an x-default language "
        "alternative or the catalog /Lang",
        failures);
  }
}

}  // namespace corvane::metadata
