#include "metadata/xmp_rules.hpp"

#include <algorithm>
#include <array>
#include <string_view>
#include <vector>

#include "core/text.hpp"
#include "metadata/rule_rows.hpp"
#include "metadata/xmp_property.hpp"
#include "metadata/xmp_schema.hpp"

namespace corvane::metadata {
namespace {

using core::FailureCategory;
using core::ValidationProfile;

void push_metadata_failure(const XmpRuleFacts& facts, const core::Rule& rule, std::string message,
                           core::ValidationFailures& failures) {
  failures.report(rule, std::move(message), facts.xmp_object);
}

// "XMP declares {label} values [...], expected exactly {expected}".
std::string declared_values_message(std::string_view label, const std::vector<std::string>& values,
                                    std::string_view expected) {
  return "XMP declares " + std::string(label) + " values " + core::quoted_list(values) +
         ", expected exactly " + std::string(expected);
}

bool is_single_integer(const std::vector<std::string>& values, std::int32_t expected) {
  return values.size() == 1 && xmp_integer_value(values.front()) == expected;
}

bool is_single_text(const std::vector<std::string>& values,
                    std::initializer_list<std::string_view> accepted) {
  return values.size() == 1 &&
         std::find(accepted.begin(), accepted.end(), values.front()) != accepted.end();
}

struct PrefixRule {
  std::uint8_t code;
  const core::Rule& rule;
  std::string_view message;
  bool pdfa_2_or_3_only;
};

constexpr std::array<PrefixRule, 4> PDFA_PREFIX_RULES = {{
    {PDFA_PART_PREFIX_TEST, rows::ID_PART_PREFIX,
     "the PDF/A identification part property uses a lexical prefix other than pdfaid", false},
    {PDFA_CONFORMANCE_PREFIX_TEST, rows::ID_CONFORMANCE_PREFIX,
     "the PDF/A identification conformance property uses a lexical prefix other than pdfaid",
     false},
    {PDFA_AMD_PREFIX_TEST, rows::ID_AMD_PREFIX,
     "the PDF/A identification amd property uses a lexical prefix other than pdfaid", false},
    {PDFA_CORR_PREFIX_TEST, rows::ID_CORR_PREFIX,
     "the PDF/A identification corr property uses a lexical prefix other than pdfaid", true},
}};

constexpr std::array<PrefixRule, 3> PDFUA_PREFIX_RULES = {{
    {PDFUA_PART_PREFIX_TEST, rows::UA_ID_PART_PREFIX,
     "the PDF/UA identification part property uses a lexical prefix other than pdfuaid", false},
    {PDFUA_AMD_PREFIX_TEST, rows::UA_ID_AMD_PREFIX,
     "the PDF/UA identification amd property uses a lexical prefix other than pdfuaid", false},
    {PDFUA_CORR_PREFIX_TEST, rows::UA_ID_CORR_PREFIX,
     "the PDF/UA identification corr property uses a lexical prefix other than pdfuaid", false},
}};

template <std::size_t N>
void push_prefix_failures(const std::array<PrefixRule, N>& rules,
                          const std::set<std::uint8_t>& failed_tests, bool pdfa_2_or_3,
                          const XmpRuleFacts& facts, core::ValidationFailures& failures) {
  for (const PrefixRule& rule : rules) {
    if (rule.pdfa_2_or_3_only && !pdfa_2_or_3) continue;
    if (failed_tests.contains(rule.code)) {
      push_metadata_failure(facts, rule.rule, std::string(rule.message), failures);
    }
  }
}

struct ExtensionTestRule {
  const core::Rule& rule;
  std::string_view message;
};

// Indexed by extension-schema test number minus one.
constexpr std::array<ExtensionTestRule, EXTENSION_TEST_COUNT> EXTENSION_TEST_RULES = {{
    {rows::XMP_EXTENSION_FIELDS,
     "an XMP extension-schema object contains a field not defined by PDF/A-1"},
    {rows::XMP_EXTENSION_CONTAINER,
     "pdfaExtension:schemas must use the pdfaExtension prefix and an rdf:Bag"},
    {rows::XMP_EXTENSION_SCHEMA_NAME,
     "an extension schema definition has an invalid pdfaSchema:schema field"},
    {rows::XMP_EXTENSION_SCHEMA_NAMESPACE,
     "an extension schema definition has an invalid pdfaSchema:namespaceURI field"},
    {rows::XMP_EXTENSION_SCHEMA_PREFIX,
     "an extension schema definition has an invalid pdfaSchema:prefix field"},
    {rows::XMP_EXTENSION_SCHEMA_PROPERTIES,
     "an extension schema definition has an invalid property sequence"},
    {rows::XMP_EXTENSION_SCHEMA_VALUE_TYPES,
     "an extension schema definition has an invalid value-type sequence"},
    {rows::XMP_EXTENSION_PROPERTY_NAME,
     "an extension-schema property has an invalid pdfaProperty:name field"},
    {rows::XMP_EXTENSION_PROPERTY_VALUE_TYPE,
     "an extension-schema property has an invalid or undefined value type"},
    {rows::XMP_EXTENSION_PROPERTY_CATEGORY, "an extension-schema property has an invalid category"},
    {rows::XMP_EXTENSION_PROPERTY_DESCRIPTION,
     "an extension-schema property has an invalid description"},
    {rows::XMP_EXTENSION_VALUE_TYPE_NAME,
     "an extension-schema value type has an invalid pdfaType:type field"},
    {rows::XMP_EXTENSION_VALUE_TYPE_NAMESPACE,
     "an extension-schema value type has an invalid namespace URI"},
    {rows::XMP_EXTENSION_VALUE_TYPE_PREFIX,
     "an extension-schema value type has an invalid prefix field"},
    {rows::XMP_EXTENSION_VALUE_TYPE_DESCRIPTION,
     "an extension-schema value type has an invalid description"},
    {rows::XMP_EXTENSION_VALUE_TYPE_FIELDS,
     "an extension-schema value type has an invalid field sequence"},
    {rows::XMP_EXTENSION_FIELD_NAME, "an extension-schema field has an invalid name"},
    {rows::XMP_EXTENSION_FIELD_VALUE_TYPE,
     "an extension-schema field has an invalid or undefined value type"},
    {rows::XMP_EXTENSION_FIELD_DESCRIPTION, "an extension-schema field has an invalid description"},
}};

// The set's texts in order, joined with ", ".
std::string joined(const std::set<std::string>& texts) {
  std::string out;
  for (const std::string& text : texts) {
    if (!out.empty()) out += ", ";
    out += text;
  }
  return out;
}

}  // namespace

void validate_pdfa_metadata_stream(ValidationProfile profile, const XmpRuleFacts& facts,
                                   core::ValidationFailures& failures) {
  if (!facts.metadata_stream_valid) {
    push_metadata_failure(
        facts, rows::METADATA_STRUCTURE,
        "catalog Metadata must resolve to a stream with /Type /Metadata and /Subtype /XML",
        failures);
  }
  // Only PDF/A-1 keeps the metadata stream unfiltered; later parts allow compressing it.
  if (core::PDFA_1.contains(profile) && facts.metadata_stream_has_filter) {
    push_metadata_failure(facts, rows::METADATA_FILTER,
                          "the catalog metadata stream dictionary contains a Filter key", failures);
  }
  if (facts.xmp_parse_error) {
    push_metadata_failure(facts, rows::XMP,
                          "XMP metadata cannot be parsed: " + *facts.xmp_parse_error, failures);
  }
  if (facts.xmp == nullptr) return;
  if (facts.xmp->packet_header_has_bytes) {
    push_metadata_failure(facts, rows::XMP_PACKET_BYTES,
                          "the XMP packet header contains the forbidden bytes attribute", failures);
  }
  if (facts.xmp->packet_header_has_encoding) {
    push_metadata_failure(facts, rows::XMP_PACKET_ENCODING,
                          "the XMP packet header contains the forbidden encoding attribute",
                          failures);
  }
  if (core::PDFA_2_3.contains(profile) && !facts.xmp->actual_encoding_is_utf8) {
    push_metadata_failure(facts, rows::XMP_ENCODING, "the XMP package must be encoded as UTF-8",
                          failures);
  }
}

void validate_pdfa_xmp_schemas(ValidationProfile profile, const XmpRuleFacts& facts,
                               core::ValidationFailures& failures) {
  const XmpMetadata* xmp = facts.xmp;
  if (xmp == nullptr) return;
  const auto push_listed = [&](const core::Rule& rule, std::string_view lead,
                               const std::set<std::string>& found) {
    if (!found.empty())
      push_metadata_failure(facts, rule, std::string(lead) + joined(found), failures);
  };
  push_listed(rows::XMP_PREDEFINED_PROPERTY, "XMP uses undefined predefined-schema properties: ",
              xmp->invalid_predefined_xmp_properties);
  push_listed(rows::XMP_PREDEFINED_VALUE_TYPE,
              "XMP predefined-schema properties use incompatible value shapes: ",
              xmp->invalid_predefined_xmp_value_types);
  push_listed(rows::XMP_EXTENSION_PROPERTY_DEFINITION,
              "XMP extension properties are absent from the current extension schemas: ",
              xmp->undefined_extension_xmp_properties);
  if (core::PDFA_2_3.contains(profile) && (!xmp->invalid_predefined_xmp_properties.empty() ||
                                           !xmp->undefined_extension_xmp_properties.empty())) {
    push_metadata_failure(
        facts, rows::XMP_PROPERTY_DEFINITION,
        "XMP contains a property not defined by a predefined or declared extension schema",
        failures);
  }
  push_listed(rows::XMP_EXTENSION_PROPERTY_VALUE_SHAPE,
              "XMP extension properties use incompatible declared value shapes: ",
              xmp->invalid_extension_xmp_value_types);
  for (const std::uint8_t test : xmp->extension_schema_failed_tests) {
    if (test == 0 || test > EXTENSION_TEST_COUNT) continue;
    const ExtensionTestRule& rule = EXTENSION_TEST_RULES[test - 1];
    push_metadata_failure(facts, rule.rule, std::string(rule.message), failures);
  }
}

void validate_pdfa_identification(ValidationProfile profile, const XmpRuleFacts& facts,
                                  core::ValidationFailures& failures) {
  const XmpMetadata* xmp = facts.xmp;
  if (xmp != nullptr) {
    push_prefix_failures(PDFA_PREFIX_RULES, xmp->identification_prefix_failed_tests,
                         core::PDFA_2_3.contains(profile), facts, failures);
  }
  if (xmp == nullptr || !xmp->pdfa_identification_present) {
    push_metadata_failure(facts, rows::ID_SCHEMA,
                          "XMP does not contain the PDF/A Identification schema", failures);
    return;
  }
  const int part = core::pdfa_part(profile).value_or(0);
  if (!is_single_integer(xmp->pdfa_parts, part)) {
    push_metadata_failure(
        facts, rows::ID_PART,
        declared_values_message("PDF/A part", xmp->pdfa_parts, "one value " + std::to_string(part)),
        failures);
  }
  const char conformance = core::pdfa_conformance(profile).value_or('B');
  if (conformance == 'A') {
    if (!is_single_text(xmp->pdfa_conformances, {"A"})) {
      push_metadata_failure(
          facts, rows::ID_CONFORMANCE_LEVEL_A,
          declared_values_message("PDF/A conformance", xmp->pdfa_conformances, "one A"), failures);
    }
    return;
  }
  const std::vector<std::string>& declared = xmp->pdfa_conformances;
  bool accepted = false;
  if (conformance == 'U') {
    accepted = is_single_text(declared, {"U"});
  } else if (profile == ValidationProfile::PdfA1b) {
    // PDF/A-1 level B also accepts a document that declares level A.
    accepted = is_single_text(declared, {"A", "B"});
  } else {
    accepted = is_single_text(declared, {"B"});
  }
  if (!accepted) {
    push_metadata_failure(facts, rows::ID_CONFORMANCE,
                          declared_values_message("PDF/A conformance", xmp->pdfa_conformances,
                                                  conformance == 'U' ? "one U" : "one B"),
                          failures);
  }
}

void validate_pdfua_identification(const XmpRuleFacts& facts, core::ValidationFailures& failures) {
  const XmpMetadata* xmp = facts.xmp;
  if (xmp == nullptr || !xmp->pdfua_identification_present) {
    push_metadata_failure(facts, rows::UA_ID_SCHEMA,
                          "XMP does not contain the PDF/UA Identification schema", failures);
  }
  if (xmp == nullptr) {
    push_metadata_failure(facts, rows::UA_ID_PART, "XMP has no pdfuaid:part declaration", failures);
    return;
  }
  if (!is_single_integer(xmp->pdfua_parts, 1)) {
    push_metadata_failure(facts, rows::UA_ID_PART,
                          declared_values_message("PDF/UA part", xmp->pdfua_parts, "one value 1"),
                          failures);
  }
  push_prefix_failures(PDFUA_PREFIX_RULES, xmp->pdfua_identification_prefix_failed_tests, false,
                       facts, failures);
}

void validate_pdfua_metadata(const XmpRuleFacts& facts, core::ValidationFailures& failures) {
  if (!facts.metadata_stream_valid) {
    push_metadata_failure(facts, rows::UA_METADATA_STRUCTURE,
                          "the document catalog Metadata entry must resolve to a stream with /Type "
                          "/Metadata and /Subtype /XML",
                          failures);
  }
  if (facts.xmp == nullptr || !facts.xmp->dc_title_present) {
    push_metadata_failure(facts, rows::UA_METADATA_TITLE,
                          "the catalog Metadata stream must contain a dc:title entry", failures);
  }
  if (facts.xmp != nullptr && !facts.catalog_contains_lang &&
      facts.xmp->lang_alt_without_x_default) {
    push_metadata_failure(
        facts, rows::UA_METADATA_LANGUAGE,
        "natural language for document metadata must be determinable from an x-default language "
        "alternative or the catalog /Lang",
        failures);
  }
}

}  // namespace corvane::metadata
