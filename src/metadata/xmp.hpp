#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "metadata/xml_safety.hpp"

namespace corvane::metadata {

// The facts drawn from a document's XMP packet. Lists keep document order.
struct XmpMetadata {
  std::vector<std::string> pdfa_parts;
  std::vector<std::string> pdfa_conformances;
  std::vector<std::string> pdfua_parts;
  std::vector<std::string> title_x_default;
  std::vector<std::string> creators;
  std::vector<std::string> description_x_default;
  std::vector<std::string> keywords;
  std::vector<std::string> creator_tools;
  std::vector<std::string> producers;
  std::vector<std::string> create_dates;
  std::vector<std::string> modify_dates;
  std::optional<std::string> pdfa_part;         // first of pdfa_parts
  std::optional<std::string> pdfa_conformance;  // first of pdfa_conformances
  std::size_t creator_container_count = 0;
  std::set<std::uint8_t> extension_schema_failed_tests;
  std::set<std::string> invalid_predefined_xmp_properties;
  std::set<std::string> invalid_predefined_xmp_value_types;
  std::set<std::string> undefined_extension_xmp_properties;
  std::set<std::string> invalid_extension_xmp_value_types;
  std::set<std::uint8_t> identification_prefix_failed_tests;        // codes 4 to 7
  std::set<std::uint8_t> pdfua_identification_prefix_failed_tests;  // codes 3 to 5
  bool pdfa_identification_present = false;
  bool pdfua_identification_present = false;
  bool dc_title_present = false;
  bool packet_header_has_bytes = false;
  bool packet_header_has_encoding = false;
  bool actual_encoding_is_utf8 = false;
  bool lang_alt_without_x_default = false;

  friend bool operator==(const XmpMetadata&, const XmpMetadata&) = default;
};

// Codes of the identification prefix tests: the property, when present, is written with
// a prefix other than the customary one.
inline constexpr std::uint8_t PDFA_PART_PREFIX_TEST = 4;
inline constexpr std::uint8_t PDFA_CONFORMANCE_PREFIX_TEST = 5;
inline constexpr std::uint8_t PDFA_AMD_PREFIX_TEST = 6;
inline constexpr std::uint8_t PDFA_CORR_PREFIX_TEST = 7;
inline constexpr std::uint8_t PDFUA_PART_PREFIX_TEST = 3;
inline constexpr std::uint8_t PDFUA_AMD_PREFIX_TEST = 4;
inline constexpr std::uint8_t PDFUA_CORR_PREFIX_TEST = 5;

// Reads the bytes of a metadata stream. A packet without rdf:RDF is not an error: it
// yields the empty record. Any other failure is one line of text.
std::variant<XmpMetadata, XmlError> parse_xmp(std::string_view bytes);

// The rdf:RDF element: found anywhere, except that an x:xmpmeta (or x:xapmeta) element
// ends the search with what is found inside it. Along the way the value of the last
// xpacket processing instruction seen becomes the packet header.
struct XmpRoot {
  const XmlNode* root = nullptr;
  std::optional<std::string> packet_header;
};
XmpRoot find_xmp_root(const XmlDocument& document);

// Refuses CDATA sections inside the root, except inside ignored iX:changes properties.
std::optional<XmlError> validate_cdata_usage(const XmlNode& root);

// True when a declared PDF/A part reads as the integer 2 or 3 (the same integer reading as
// the identification rules, so "02" and "+2" count).
bool is_pdfa23(const std::vector<std::string>& pdfa_parts);

// Whether `word` occurs in the header followed by optional whitespace, '=', optional
// whitespace and a quoted value.
bool has_quoted_assignment(std::string_view header, std::string_view word);

// How the packet bytes begin: UTF-8 unless they start with a NUL, a byte pair that looks
// like UTF-16, or a non-ASCII byte other than the start of a UTF-8 byte order mark.
bool starts_like_utf8(std::string_view bytes);

}  // namespace corvane::metadata
