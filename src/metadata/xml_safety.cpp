/*
 * Turns UTF-8 XML into a flat array of nodes in document order using expat, and adds two separate
 * checks on element nesting depth. parse_xml creates one XmlTreeBuilder per call, and its run
 * registers static callbacks that reach the builder through expat's user-data pointer. The open_
 * stack gives each appended node its parent, and closing elements set their subtree end. Byte
 * ranges come from expat's current event position, and attribute names as written are recovered by
 * rescanning the start tag's bytes.
 */
#include "metadata/xml_safety.hpp"

#include <expat.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <utility>

namespace corvane::metadata {
namespace {

// Separates namespace URI and local name in the names expat reports. It cannot occur in a
// URI because it is not an XML character.
constexpr char NAMESPACE_SEPARATOR = '\x01';

// expat takes lengths as int; longer texts go in slices.
constexpr std::size_t MAX_PARSE_SLICE = INT_MAX / 2;

bool is_xml_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::string depth_error() { return "XML nesting depth exceeds " + std::to_string(MAX_XML_DEPTH); }

// Example: a name made of urn:x, NAMESPACE_SEPARATOR and title yields namespace urn:x and local
// name title. A name without the separator leaves the namespace empty.
void split_expanded_name(std::string_view name, std::optional<std::string>& namespace_uri,
                         std::string& local_name) {
  const std::size_t separator = name.find(NAMESPACE_SEPARATOR);
  if (separator == std::string_view::npos) {
    namespace_uri.reset();
    local_name = name;
  } else {
    namespace_uri = std::string(name.substr(0, separator));
    local_name = name.substr(separator + 1);
  }
}

struct SourceAttribute {
  std::string_view qualified_name;
  ByteRange range;
};

// The written names and source ranges of a start tag's attributes, namespace declarations
// left out, in source order (the order in which expat reports them), into `found`. The
// tag is known to be well-formed, but every step still stays inside it.
void scan_source_attributes(std::string_view tag, std::size_t tag_offset,
                            std::vector<SourceAttribute>& found) {
  found.clear();
  std::size_t i = 1;
  while (i < tag.size() && !is_xml_space(tag[i]) && tag[i] != '/' && tag[i] != '>') ++i;
  while (true) {
    while (i < tag.size() && is_xml_space(tag[i])) ++i;
    if (i >= tag.size() || tag[i] == '/' || tag[i] == '>') break;
    const std::size_t name_start = i;
    while (i < tag.size() && !is_xml_space(tag[i]) && tag[i] != '=') ++i;
    const std::string_view name = tag.substr(name_start, i - name_start);
    while (i < tag.size() && (is_xml_space(tag[i]) || tag[i] == '=')) ++i;
    if (i >= tag.size()) break;
    // The value ends at the next copy of its own quote character, which a well-formed value cannot
    // contain.
    const std::size_t close = tag.find(tag[i], i + 1);
    if (close == std::string_view::npos) break;
    i = close + 1;
    // Declarations are dropped so that entry i lines up with expat's attribute i. Example: for <a
    // xmlns:d='u' d:x='1'>, the only entry is d:x, with a range from the d of d:x to just past the
    // closing quote.
    if (name == "xmlns" || name.starts_with("xmlns:")) continue;
    found.push_back({name, {tag_offset + name_start, tag_offset + i}});
  }
}

}  // namespace

std::optional<std::string_view> lexical_prefix(std::string_view qualified_name) {
  const std::size_t colon = qualified_name.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  return qualified_name.substr(0, colon);
}

const XmlAttribute* XmlNode::attribute(std::string_view namespace_uri,
                                       std::string_view local_name) const {
  // A linear scan. An attribute without a namespace never matches, because an empty optional
  // compares unequal to any string.
  for (const XmlAttribute& attribute : attributes_) {
    if (attribute.namespace_uri == namespace_uri && attribute.local_name == local_name)
      return &attribute;
  }
  return nullptr;
}

XmlParseOptions bounded_parsing_options() { return XmlParseOptions{MAX_XML_NODES}; }

// Builds the node array from expat's events. Node references are taken by index, because
// appending may move the array.
class XmlTreeBuilder {
 public:
  // Namespace processing is on and the encoding is fixed to UTF-8. A null parser is kept here and
  // reported by run.
  XmlTreeBuilder(std::string_view text, const XmlParseOptions& options)
      : text_(text),
        options_(options),
        parser_(XML_ParserCreateNS("UTF-8", NAMESPACE_SEPARATOR), &XML_ParserFree) {}

  std::variant<XmlDocument, XmlError> run() {
    if (!parser_) return XmlError{"XML parser could not be created"};
    XML_Parser parser = parser_.get();
    XML_SetUserData(parser, this);
    XML_SetElementHandler(parser, &XmlTreeBuilder::on_start_element,
                          &XmlTreeBuilder::on_end_element);
    XML_SetCharacterDataHandler(parser, &XmlTreeBuilder::on_character_data);
    XML_SetCdataSectionHandler(parser, &XmlTreeBuilder::on_start_cdata,
                               &XmlTreeBuilder::on_end_cdata);
    XML_SetCommentHandler(parser, &XmlTreeBuilder::on_comment);
    XML_SetProcessingInstructionHandler(parser, &XmlTreeBuilder::on_processing_instruction);
    XML_SetStartDoctypeDeclHandler(parser, &XmlTreeBuilder::on_doctype);

    // Every node but the document and the text between tags starts at a '<', so a packet
    // of usual size gets its whole array at once instead of moving its nodes as it grows.
    // '<' in comments and CDATA count too, so the guess is capped: a hostile text full of
    // them gets no more than that up front.
    constexpr std::size_t MAX_NODES_UP_FRONT = 4096;
    const auto tags = static_cast<std::size_t>(std::count(text_.begin(), text_.end(), '<'));
    // Example: 10 '<' reserve min(21, max_nodes, 4096) + 1 = 22 slots, and 10,000 '<' with default
    // options reserve 4097.
    nodes_.reserve(std::min({2 * tags + 1, options_.max_nodes, MAX_NODES_UP_FRONT}) + 1);
    // The document node sits at index 0 and stays on open_, so top-level nodes get it as their
    // parent.
    nodes_.push_back(XmlNode(XmlNodeKind::Document, 0, std::nullopt));
    open_.push_back(0);

    std::size_t offset = 0;
    // A do-while, so that even empty text makes one final XML_Parse call and lets expat report the
    // missing root element.
    do {
      const std::size_t slice = std::min(text_.size() - offset, MAX_PARSE_SLICE);
      // Only the slice that reaches the end of the text is marked final.
      const bool last = offset + slice == text_.size();
      if (XML_Parse(parser, text_.data() + offset, static_cast<int>(slice), last) !=
          XML_STATUS_OK) {
        // A callback's own error is preferred over the generic abort error that expat reports
        // after XML_StopParser.
        if (error_) return std::move(*error_);
        const XML_LChar* message = XML_ErrorString(XML_GetErrorCode(parser));
        // Expat counts lines from 1 but columns from 0, hence the + 1 on the column.
        return XmlError{std::string(message != nullptr ? message : "XML error") + " at line " +
                        std::to_string(XML_GetCurrentLineNumber(parser)) + ", column " +
                        std::to_string(XML_GetCurrentColumnNumber(parser) + 1)};
      }
      offset += slice;
    } while (offset < text_.size());

    nodes_.front().subtree_end_ = nodes_.size();
    nodes_.front().range_ = {0, text_.size()};
    return XmlDocument(std::move(nodes_));
  }

 private:
  static XmlTreeBuilder& self(void* data) { return *static_cast<XmlTreeBuilder*>(data); }

  // The offset is from the start of the whole stream, so it indexes text_ across slices. Expat's
  // -1 outside an event becomes 0.
  std::size_t event_start() const {
    return static_cast<std::size_t>(std::max<XML_Index>(XML_GetCurrentByteIndex(parser_.get()), 0));
  }
  std::size_t event_end() const {
    return std::min(event_start() + static_cast<std::size_t>(
                                        std::max(XML_GetCurrentByteCount(parser_.get()), 0)),
                    text_.size());
  }

  // A non-resumable stop makes XML_Parse fail, and the error_ check at the top of each handler
  // makes any later event do nothing.
  void fail(std::string text) {
    error_ = XmlError{std::move(text)};
    XML_StopParser(parser_.get(), XML_FALSE);
  }

  // Counts `count` more nodes against the bound; stops the parse when it is exceeded.
  bool reserve_nodes(std::size_t count) {
    // Counted before any node is appended. Example: with max_nodes 100000 and 99998 counted, an
    // element with two attributes brings the count to 100001 and fails.
    node_count_ += count;
    if (node_count_ <= options_.max_nodes) return true;
    fail("XML document has more than " + std::to_string(options_.max_nodes) + " nodes");
    return false;
  }

  // The new node's parent is the innermost open node. Its subtree end stays at index + 1 until an
  // element's closing sets it.
  std::size_t append(XmlNodeKind kind, ByteRange range) {
    const std::size_t index = nodes_.size();
    nodes_.push_back(XmlNode(kind, index, open_.back()));
    nodes_.back().range_ = range;
    return index;
  }

  static void XMLCALL on_start_element(void* data, const XML_Char* name, const XML_Char** atts) {
    XmlTreeBuilder& b = self(data);
    if (b.error_) return;
    std::size_t attribute_count = 0;
    while (atts[2 * attribute_count] != nullptr) ++attribute_count;
    if (!b.reserve_nodes(1 + attribute_count)) return;

    const ByteRange tag_range{b.event_start(), b.event_end()};
    const std::string_view tag = b.text_.substr(tag_range.start, tag_range.end - tag_range.start);
    std::vector<SourceAttribute>& source = b.source_attributes_;
    // The start tag's bytes are rescanned for the names as written and for per-attribute ranges,
    // which expat does not report.
    scan_source_attributes(tag, tag_range.start, source);

    const std::size_t index = b.append(XmlNodeKind::Element, tag_range);
    XmlNode& node = b.nodes_[index];
    split_expanded_name(name, node.namespace_uri_, node.local_name_);
    // Example: for <dc:title xml:lang='en'> the written name is dc:title.
    const std::size_t name_end = tag.find_first_of(" \t\r\n/>", 1);
    node.qualified_name_ =
        tag.substr(1, (name_end == std::string_view::npos ? tag.size() : name_end) - 1);
    node.attributes_.reserve(attribute_count);
    for (std::size_t i = 0; i < attribute_count; ++i) {
      XmlAttribute& attribute = node.attributes_.emplace_back();
      split_expanded_name(atts[2 * i], attribute.namespace_uri, attribute.local_name);
      attribute.value = atts[2 * i + 1];
      // If the scan found fewer attributes than expat, the attribute takes its local name and the
      // whole tag's range instead.
      if (i < source.size()) {
        attribute.qualified_name = source[i].qualified_name;
        attribute.range = source[i].range;
      } else {
        attribute.qualified_name = attribute.local_name;
        attribute.range = tag_range;
      }
    }
    // Pushed last, so content reported after this becomes the element's children, and its range
    // grows to the end tag when it closes.
    b.open_.push_back(index);
  }

  static void XMLCALL on_end_element(void* data, const XML_Char*) {
    XmlTreeBuilder& b = self(data);
    if (b.error_ || b.open_.size() < 2) return;
    XmlNode& node = b.nodes_[b.open_.back()];
    // An empty-element tag reports its end with no bytes of its own.
    if (XML_GetCurrentByteCount(b.parser_.get()) > 0) node.range_.end = b.event_end();
    // Everything appended since the start tag is a descendant. Example: an element at index 3 with
    // children at 4 and 5 gets subtree end 6, so ChildIterator steps from it straight to 6.
    node.subtree_end_ = b.nodes_.size();
    b.open_.pop_back();
  }

  static void XMLCALL on_character_data(void* data, const XML_Char* s, int len) {
    XmlTreeBuilder& b = self(data);
    if (b.error_ || len <= 0) return;
    const std::string_view chunk(s, static_cast<std::size_t>(len));
    XmlNode& last = b.nodes_.back();
    // expat delivers one text run in several pieces (lines, references); they form one node.
    const bool continues_last =
        b.in_cdata_ ? last.kind_ == XmlNodeKind::CData
                    : last.kind_ == XmlNodeKind::Text && last.parent_ == b.open_.back();
    if (continues_last) {
      last.text_ += chunk;
      // A CData node's end is set when the section closes instead.
      if (!b.in_cdata_) last.range_.end = b.event_end();
      return;
    }
    if (!b.reserve_nodes(1)) return;
    const std::size_t index = b.append(XmlNodeKind::Text, {b.event_start(), b.event_end()});
    b.nodes_[index].text_ = chunk;
  }

  static void XMLCALL on_start_cdata(void* data) {
    XmlTreeBuilder& b = self(data);
    if (b.error_ || !b.reserve_nodes(1)) return;
    b.append(XmlNodeKind::CData, {b.event_start(), b.event_end()});
    b.in_cdata_ = true;
  }

  static void XMLCALL on_end_cdata(void* data) {
    XmlTreeBuilder& b = self(data);
    if (b.error_) return;
    // Nothing else can be appended inside a CDATA section, so the last node is the one
    // on_start_cdata added.
    b.nodes_.back().range_.end = b.event_end();
    b.in_cdata_ = false;
  }

  static void XMLCALL on_comment(void* data, const XML_Char* text) {
    XmlTreeBuilder& b = self(data);
    if (b.error_ || !b.reserve_nodes(1)) return;
    const std::size_t index = b.append(XmlNodeKind::Comment, {b.event_start(), b.event_end()});
    b.nodes_[index].text_ = text;
  }

  static void XMLCALL on_processing_instruction(void* data, const XML_Char* target,
                                                const XML_Char* value) {
    XmlTreeBuilder& b = self(data);
    if (b.error_ || !b.reserve_nodes(1)) return;
    const std::size_t index =
        b.append(XmlNodeKind::ProcessingInstruction, {b.event_start(), b.event_end()});
    XmlNode& node = b.nodes_[index];
    node.local_name_ = target;
    node.qualified_name_ = target;
    node.text_ = value;
  }

  static void XMLCALL on_doctype(void* data, const XML_Char*, const XML_Char*, const XML_Char*,
                                 int) {
    // Fires at the start of the declaration, before any internal subset is read, so no entity
    // declaration takes effect.
    self(data).fail("document type declarations are not allowed");
  }

  std::string_view text_;
  XmlParseOptions options_;
  std::unique_ptr<XML_ParserStruct, decltype(&XML_ParserFree)> parser_;
  std::vector<XmlNode> nodes_;
  std::vector<std::size_t> open_;  // the document node and the open elements, outermost first
  std::vector<SourceAttribute> source_attributes_;  // the current start tag's, kept for its storage
  std::size_t node_count_ = 0;
  bool in_cdata_ = false;
  std::optional<XmlError> error_;
};

std::variant<XmlDocument, XmlError> parse_xml(std::string_view text,
                                              const XmlParseOptions& options) {
  return XmlTreeBuilder(text, options).run();
}

std::optional<XmlError> preflight_xml_depth(std::string_view text) {
  std::size_t depth = 0;
  std::size_t pos = 0;
  const auto skip_past = [&](std::size_t from, std::string_view terminator) {
    const std::size_t found = text.find(terminator, from);
    if (found == std::string_view::npos) return false;
    pos = found + terminator.size();
    return true;
  };
  // Each pass handles one '<' construct and moves pos past it. Text between constructs is never
  // examined.
  while ((pos = text.find('<', pos)) != std::string_view::npos) {
    const std::string_view rest = text.substr(pos);
    if (rest.starts_with("<!--")) {
      // The search for the end starts after the opening, so <!--> is not taken as a whole comment.
      if (!skip_past(pos + 4, "-->")) return XmlError{"unterminated XML construct"};
      continue;
    }
    if (rest.starts_with("<![CDATA[")) {
      if (!skip_past(pos + 9, "]]>")) return XmlError{"unterminated XML construct"};
      continue;
    }
    if (rest.starts_with("<?")) {
      if (!skip_past(pos + 2, "?>")) return XmlError{"unterminated XML construct"};
      continue;
    }
    if (rest.starts_with("<!")) {
      return XmlError{"DTD and XML declarations other than comments or CDATA are disabled"};
    }
    // A tag: its '>' is the first one outside quoted attribute values.
    std::size_t close = pos + 1;
    char quote = 0;
    for (; close < text.size(); ++close) {
      const char c = text[close];
      if (quote != 0) {
        if (c == quote) quote = 0;
      } else if (c == '"' || c == '\'') {
        quote = c;
      } else if (c == '>') {
        break;
      }
    }
    if (close >= text.size()) return XmlError{"unterminated XML tag"};
    if (rest.starts_with("</")) {
      // Depth never goes below zero; unmatched end tags are left for the parser.
      if (depth > 0) --depth;
    } else {
      // Trailing whitespace is skipped, so <a /> is also seen as self-closing.
      std::size_t last = close;
      while (last > pos + 1 &&
             std::string_view(" \t\n\f\r").find(text[last - 1]) != std::string_view::npos)
        --last;
      const bool self_closing = text[last - 1] == '/';
      // The 129th nested open start tag is refused.
      if (!self_closing && ++depth > MAX_XML_DEPTH) return XmlError{depth_error()};
    }
    pos = close + 1;
  }
  return std::nullopt;
}

std::optional<XmlError> validate_xml_depth(const XmlDocument& document) {
  // Nodes come in document order, so every parent's depth is known before its children's.
  const std::span<const XmlNode> nodes = document.nodes();
  // The document node keeps depth 0, and each node's depth is its parent's plus one.
  std::vector<std::size_t> depth(nodes.size(), 0);
  for (std::size_t i = 1; i < nodes.size(); ++i) {
    const XmlNode* parent = nodes[i].parent();
    depth[i] = (parent == nullptr ? 0 : depth[parent->index()]) + 1;
    if (nodes[i].is_element() && depth[i] > MAX_XML_DEPTH) return XmlError{depth_error()};
  }
  return std::nullopt;
}

}  // namespace corvane::metadata
