/*
 * Decodes the bytes of an XMP packet, parses them as XML and gathers the facts that the
 * identification and metadata checks read into one XmpMetadata record. parse_xmp drives the whole
 * path: it decodes the bytes, trims a broken tail, bounds the depth and parses, retrying once
 * after control characters are repaired. It then finds the rdf:RDF root with find_xmp_root and
 * refuses misplaced CDATA or a malformed RDF package. After that it lists the properties once and
 * fills the record from those lists, from the XML nodes directly and from the xpacket header. The
 * helpers in the unnamed namespace each compute one field and keep no state between calls.
 */
#include "metadata/xmp.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>
#include <utility>

#include "metadata/rdf_syntax.hpp"
#include "metadata/xmp_namespaces.hpp"
#include "metadata/xmp_property.hpp"
#include "metadata/xmp_schema.hpp"
#include "metadata/xmp_text.hpp"

namespace corvane::metadata {
namespace {

// Pairs the local name of an identification property with the test code recorded when that
// property carries a different prefix.
struct PrefixTest {
  std::string_view name;
  std::uint8_t code;
};

constexpr std::array<PrefixTest, 4> PDFA_PREFIX_TESTS = {{
    {"part", PDFA_PART_PREFIX_TEST},
    {"conformance", PDFA_CONFORMANCE_PREFIX_TEST},
    {"amd", PDFA_AMD_PREFIX_TEST},
    {"corr", PDFA_CORR_PREFIX_TEST},
}};

constexpr std::array<PrefixTest, 3> PDFUA_PREFIX_TESTS = {{
    {"part", PDFUA_PART_PREFIX_TEST},
    {"amd", PDFUA_AMD_PREFIX_TEST},
    {"corr", PDFUA_CORR_PREFIX_TEST},
}};

// Validators read the identification properties by namespace, but some readers look for
// the customary prefix literally, so a packet must also write it.
template <std::size_t N>
std::set<std::uint8_t> failed_prefix_tests(const std::vector<XmpProperty>& properties,
                                           std::string_view namespace_uri,
                                           std::string_view expected_prefix,
                                           const std::array<PrefixTest, N>& tests) {
  // A property that is absent, or whose prefix is not known, adds no code; only a known and
  // different prefix fails a test.
  std::set<std::uint8_t> failed;
  for (const PrefixTest& test : tests) {
    // Only the first property with this namespace and name is checked, so a later duplicate with
    // another prefix is not seen.
    const auto property =
        std::find_if(properties.begin(), properties.end(), [&](const XmpProperty& candidate) {
          return candidate.namespace_uri() == namespace_uri && candidate.name() == test.name;
        });
    if (property == properties.end()) continue;
    const std::optional<std::string_view> prefix = property->prefix();
    if (prefix && *prefix != expected_prefix) failed.insert(test.code);
  }
  return failed;
}

bool has_property_in(const std::vector<XmpProperty>& properties, std::string_view namespace_uri) {
  return std::any_of(properties.begin(), properties.end(), [&](const XmpProperty& property) {
    return property.namespace_uri() == namespace_uri;
  });
}

// A dc:title or dc:description node whose localized value cannot be read adds nothing, so the list
// can be shorter than the number of nodes.
std::vector<std::string> localized_texts(const XmlNode& root, std::string_view name) {
  std::vector<std::string> texts;
  for (const XmlNode* node : property_nodes(root, DC_NAMESPACE, name)) {
    if (std::optional<std::string> text = localized_text_value(XmpProperty(*node)))
      texts.push_back(std::move(*text));
  }
  return texts;
}

// Only Seq and Alt arrays give creators; a Bag, a property that is not an array, and items without
// a value add nothing.
std::vector<std::string> ordered_creators(const XmlNode& root) {
  std::vector<std::string> creators;
  for (const XmlNode* node : property_nodes(root, DC_NAMESPACE, "creator")) {
    const XmpProperty property(*node);
    const std::optional<ArrayKind> kind = property.array_kind();
    if (kind != ArrayKind::Seq && kind != ArrayKind::Alt) continue;
    for (const XmpProperty& item : property.array_items()) {
      if (std::optional<std::string> value = item.value()) creators.push_back(std::move(*value));
    }
  }
  return creators;
}

// True only for an array of two or more items in which every item has xml:lang and none normalizes
// to x-default. For example, "en" and "de" give true, while a single item, or any item without
// xml:lang, gives false.
bool lacks_x_default(const XmpProperty& property) {
  const std::vector<XmpProperty> items = property.array_items();
  if (items.size() < 2) return false;
  for (const XmpProperty& item : items) {
    const XmlAttribute* lang = item.element()->attribute(XML_NAMESPACE, "lang");
    if (lang == nullptr || normalize_xmp_language(lang->value) == "x-default") return false;
  }
  return true;
}

std::optional<std::string> first_of(const std::vector<std::string>& values) {
  if (values.empty()) return std::nullopt;
  return values.front();
}

// Form feed counts as space here, unlike in drop_replacement_tail.
bool is_ascii_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// A packet whose length does not fit its code units (an odd UTF-16 byte count, a short
// UTF-32 tail) decodes with a U+FFFD at the very end. Nothing after the last markup can be
// content of a well-formed document, so such a tail is dropped instead of failing the
// packet.
void drop_replacement_tail(std::string& text) {
  static constexpr std::string_view REPLACEMENT = "\xEF\xBF\xBD";
  // Works back from the end, alternately stripping whole U+FFFD sequences and whitespace. The text
  // is cut only if a replacement was seen and what remains ends with '>'. For example,
  // "</x:xmpmeta>\n" followed by U+FFFD is cut just after the '>'. Text with no '>' before the
  // tail is left whole for the parser to judge.
  std::size_t end = text.size();
  bool replaced = false;
  while (end > 0) {
    if (std::string_view(text).substr(0, end).ends_with(REPLACEMENT)) {
      end -= REPLACEMENT.size();
      replaced = true;
    } else if (text[end - 1] == ' ' || text[end - 1] == '\t' || text[end - 1] == '\n' ||
               text[end - 1] == '\r') {
      --end;
    } else {
      break;
    }
  }
  if (replaced && end > 0 && text[end - 1] == '>') text.resize(end);
}

}  // namespace

XmpRoot find_xmp_root(const XmlDocument& document) {
  XmpRoot found;
  const std::span<const XmlNode> nodes = document.nodes();
  // Nodes come in document order, so walking the array visits every node's children in
  // order right after the node itself; an x:xmpmeta narrows the walk to its own subtree.
  std::size_t end = nodes.size();
  // The walk starts at index 1, so the node at index 0 is never examined. A later xpacket
  // instruction overwrites the header of an earlier one.
  for (std::size_t i = 1; i < end; ++i) {
    const XmlNode& node = nodes[i];
    if (node.kind() == XmlNodeKind::ProcessingInstruction && node.local_name() == "xpacket") {
      found.packet_header = node.text();
    } else if (node.is_element_named(RDF_NAMESPACE, "RDF")) {
      // The first rdf:RDF ends the search, so any later one is ignored.
      found.root = &node;
      break;
    } else if (node.is_element_named(XMP_META_NAMESPACE, "xmpmeta") ||
               node.is_element_named(XMP_META_NAMESPACE, "xapmeta")) {
      // The subtree of the node at i takes up indices i through i plus its descendant count. For
      // example, an x:xmpmeta at index 3 with 5 descendants sets end to 9, so only indices 4 to 8
      // are still visited.
      end = i + 1 + node.descendants().size();
    }
  }
  return found;
}

std::optional<XmlError> validate_cdata_usage(const XmlNode& root) {
  // The ignored properties are disjoint and met in document order, so their ranges are
  // sorted and each CDATA start needs one binary search.
  std::vector<ByteRange> ignored;
  for (const XmlNode* description : top_level_descriptions(root)) {
    for (const XmlNode& property : description->children()) {
      // Only children of top-level descriptions are collected, so an ignored property nested
      // deeper is not excused.
      if (is_ignored_ix_changes_property(property)) ignored.push_back(property.range());
    }
  }
  for (const XmlNode& node : root.descendants()) {
    if (node.kind() != XmlNodeKind::CData) continue;
    const std::size_t start = node.range().start;
    // upper_bound finds the first range that starts after the CDATA. The range before it is the
    // only one that can contain the CDATA. For example, with ranges starting at 10 and 80 and
    // ending at 50 and 120, a CDATA at 90 lies in the second range and is accepted. A CDATA at 60
    // lies in neither range and fails.
    const auto after = std::upper_bound(
        ignored.begin(), ignored.end(), start,
        [](std::size_t position, const ByteRange& range) { return position < range.start; });
    if (after == ignored.begin() || !std::prev(after)->contains(start)) {
      // The first CDATA outside every ignored range ends the check.
      return XmlError{"CDATA nodes are not accepted by the XMP 2004 RDF parser"};
    }
  }
  return std::nullopt;
}

bool is_pdfa23(const std::vector<std::string>& pdfa_parts) {
  return std::any_of(pdfa_parts.begin(), pdfa_parts.end(), [](const std::string& part) {
    // Parts that do not read as an integer count as neither 2 nor 3.
    const std::optional<std::int32_t> value = xmp_integer_value(part);
    return value == 2 || value == 3;
  });
}

bool has_quoted_assignment(std::string_view header, std::string_view word) {
  if (word.empty()) return false;
  for (std::size_t at = header.find(word); at != std::string_view::npos;
       at = header.find(word, at + 1)) {
    // Each occurrence of the word is tried in turn. A failed one does not stop the search, so in
    // `bytes x bytes='1'` the second occurrence matches.
    std::size_t i = at + word.size();
    while (i < header.size() && is_ascii_space(header[i])) ++i;
    if (i >= header.size() || header[i] != '=') continue;
    ++i;
    while (i < header.size() && is_ascii_space(header[i])) ++i;
    if (i >= header.size() || (header[i] != '"' && header[i] != '\'')) continue;
    // It is enough for the same quote character to appear anywhere later; the value between the
    // quotes is not examined.
    if (header.find(header[i], i + 1) != std::string_view::npos) return true;
  }
  return false;
}

bool starts_like_utf8(std::string_view bytes) {
  // Input shorter than two bytes cannot be classed, and counts as UTF-8.
  if (bytes.size() < 2) return true;
  const auto first = static_cast<std::uint8_t>(bytes[0]);
  if (first == 0x00) return false;
  if (first >= 0x80) return first == 0xEF;
  // An ASCII first byte followed by a NUL looks like little-endian UTF-16, as in "<\0".
  return bytes[1] != '\0';
}

std::variant<XmpMetadata, XmlError> parse_xmp(std::string_view bytes) {
  // drop_replacement_tail must run on the decoded text, because the U+FFFD it removes is produced
  // by the decoding.
  std::string text = decode_xml(bytes);
  drop_replacement_tail(text);
  // The depth is bounded before each parse as well as checked on the finished tree after it.
  if (std::optional<XmlError> error = preflight_xml_depth(text)) return std::move(*error);
  std::variant<XmlDocument, XmlError> parsed = parse_xml(text, bounded_parsing_options());
  if (std::holds_alternative<XmlError>(parsed)) {
    // Forbidden control characters are the usual reason a packet is not well-formed.
    text = repair_xml_controls(text);
    if (std::optional<XmlError> error = preflight_xml_depth(text)) return std::move(*error);
    parsed = parse_xml(text, bounded_parsing_options());
    if (XmlError* error = std::get_if<XmlError>(&parsed)) return std::move(*error);
  }
  const XmlDocument& document = std::get<XmlDocument>(parsed);
  if (std::optional<XmlError> error = validate_xml_depth(document)) return std::move(*error);

  const XmpRoot found = find_xmp_root(document);
  // Without rdf:RDF the record stays empty, so even the header and encoding facts keep their
  // defaults.
  if (found.root == nullptr) return XmpMetadata{};
  const XmlNode& root = *found.root;
  if (std::optional<XmlError> error = validate_cdata_usage(root)) return std::move(*error);
  if (std::optional<XmlError> error = validate_rdf_package(root)) return std::move(*error);

  // The properties are listed once; every inspection and value below reads these lists.
  const std::vector<XmpProperty> top_level = top_level_properties(root);
  const std::vector<XmpProperty> properties = xmp_properties(top_level);
  XmpMetadata xmp;
  xmp.pdfa_parts = property_values(properties, PDFAID_NAMESPACE, "part");
  // Computed before the inspections, since each of them takes it as an input.
  const bool pdfa23 = is_pdfa23(xmp.pdfa_parts);
  xmp.extension_schema_failed_tests = inspect_extension_schemas(top_level);
  xmp.invalid_predefined_xmp_properties = inspect_predefined_xmp_properties(properties, pdfa23);
  xmp.invalid_predefined_xmp_value_types = inspect_predefined_xmp_value_types(properties, pdfa23);
  const ExtensionSchemaDefinitions definitions = extension_schema_property_definitions(root);
  xmp.undefined_extension_xmp_properties =
      inspect_undefined_extension_xmp_properties(properties, definitions.properties, pdfa23);
  xmp.invalid_extension_xmp_value_types =
      inspect_extension_xmp_value_types(properties, definitions, pdfa23);

  xmp.identification_prefix_failed_tests =
      failed_prefix_tests(top_level, PDFAID_NAMESPACE, "pdfaid", PDFA_PREFIX_TESTS);
  xmp.pdfua_identification_prefix_failed_tests =
      failed_prefix_tests(top_level, PDFUAID_NAMESPACE, "pdfuaid", PDFUA_PREFIX_TESTS);

  xmp.pdfa_conformances = property_values(properties, PDFAID_NAMESPACE, "conformance");
  xmp.pdfua_parts = property_values(properties, PDFUAID_NAMESPACE, "part");
  xmp.title_x_default = localized_texts(root, "title");
  xmp.creators = ordered_creators(root);
  xmp.description_x_default = localized_texts(root, "description");
  xmp.keywords = property_values(properties, PDF_NAMESPACE, "Keywords");
  xmp.creator_tools = property_values(properties, XMP_NAMESPACE, "CreatorTool");
  xmp.producers = property_values(properties, PDF_NAMESPACE, "Producer");
  xmp.create_dates = property_values(properties, XMP_NAMESPACE, "CreateDate");
  xmp.modify_dates = property_values(properties, XMP_NAMESPACE, "ModifyDate");
  xmp.pdfa_part = first_of(xmp.pdfa_parts);
  xmp.pdfa_conformance = first_of(xmp.pdfa_conformances);
  // Counts every dc:creator node, including those that ordered_creators skips because of their
  // array kind.
  xmp.creator_container_count = property_nodes(root, DC_NAMESPACE, "creator").size();
  xmp.pdfa_identification_present = has_property_in(top_level, PDFAID_NAMESPACE);
  xmp.pdfua_identification_present = has_property_in(top_level, PDFUAID_NAMESPACE);
  xmp.dc_title_present = !property_nodes(root, DC_NAMESPACE, "title").empty();
  xmp.lang_alt_without_x_default =
      std::any_of(properties.begin(), properties.end(), lacks_x_default);

  if (found.packet_header) {
    xmp.packet_header_has_bytes = has_quoted_assignment(*found.packet_header, "bytes");
    xmp.packet_header_has_encoding = has_quoted_assignment(*found.packet_header, "encoding");
  }
  // Reads the raw input bytes, not the decoded text.
  xmp.actual_encoding_is_utf8 = starts_like_utf8(bytes);
  return xmp;
}

}  // namespace corvane::metadata
