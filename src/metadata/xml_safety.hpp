#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace corvane::metadata {

inline constexpr std::size_t MAX_XML_NODES = 100000;
inline constexpr std::size_t MAX_XML_DEPTH = 128;

// One line of text saying why XML could not be read.
struct XmlError {
  std::string text;
  friend bool operator==(const XmlError&, const XmlError&) = default;
};

// A half-open byte range [start, end) in the text handed to the parser.
struct ByteRange {
  std::size_t start = 0;
  std::size_t end = 0;
  bool contains(std::size_t position) const { return position >= start && position < end; }
};

enum class XmlNodeKind : std::uint8_t {
  Document,
  Element,
  Text,
  CData,
  Comment,
  ProcessingInstruction
};

struct XmlAttribute {
  std::optional<std::string> namespace_uri;
  std::string local_name;
  std::string qualified_name;  // as written in the source
  std::string value;           // after attribute-value normalisation
  ByteRange range;             // from the name to the closing quote
};

// The part of a qualified name before its first ':', when it has one.
std::optional<std::string_view> lexical_prefix(std::string_view qualified_name);

class XmlDocument;

// A node of a parsed document. Nodes live in one array in document order, so a node's
// descendants are the contiguous run that follows it; navigation never needs recursion.
class XmlNode {
 public:
  class ChildIterator {
   public:
    using value_type = XmlNode;
    using difference_type = std::ptrdiff_t;
    ChildIterator() = default;
    explicit ChildIterator(const XmlNode* node) : node_(node) {}
    const XmlNode& operator*() const { return *node_; }
    const XmlNode* operator->() const { return node_; }
    ChildIterator& operator++() {
      node_ += node_->subtree_size();
      return *this;
    }
    ChildIterator operator++(int) {
      ChildIterator old = *this;
      ++*this;
      return old;
    }
    friend bool operator==(const ChildIterator&, const ChildIterator&) = default;

   private:
    const XmlNode* node_ = nullptr;
  };

  struct ChildRange {
    ChildIterator first;
    ChildIterator last;
    ChildIterator begin() const { return first; }
    ChildIterator end() const { return last; }
  };

  XmlNode(const XmlNode&) = delete;
  XmlNode& operator=(const XmlNode&) = delete;
  XmlNode(XmlNode&&) = default;
  XmlNode& operator=(XmlNode&&) = default;

  XmlNodeKind kind() const { return kind_; }
  // Position in document order; the document node is 0.
  std::size_t index() const { return index_; }
  bool is_element() const { return kind_ == XmlNodeKind::Element; }
  // Elements only; none for a name without namespace.
  const std::optional<std::string>& namespace_uri() const { return namespace_uri_; }
  // Element local name, or processing-instruction target.
  const std::string& local_name() const { return local_name_; }
  // Element name as written after '<' in the source.
  const std::string& qualified_name() const { return qualified_name_; }
  // Character data of text and CDATA nodes, comment text, processing-instruction value.
  const std::string& text() const { return text_; }
  const std::vector<XmlAttribute>& attributes() const { return attributes_; }
  ByteRange range() const { return range_; }

  bool is_element_named(std::string_view namespace_uri, std::string_view local_name) const {
    return is_element() && namespace_uri_ == namespace_uri && local_name_ == local_name;
  }
  // The first attribute with this namespace and local name.
  const XmlAttribute* attribute(std::string_view namespace_uri, std::string_view local_name) const;

  const XmlNode* parent() const { return parent_ ? this - (index_ - *parent_) : nullptr; }
  ChildRange children() const {
    return {ChildIterator(this + 1), ChildIterator(this + subtree_size())};
  }
  // Every node below this one, in document order.
  std::span<const XmlNode> descendants() const { return {this + 1, subtree_size() - 1}; }

 private:
  friend class XmlTreeBuilder;
  XmlNode(XmlNodeKind kind, std::size_t index, std::optional<std::size_t> parent)
      : kind_(kind), index_(index), subtree_end_(index + 1), parent_(parent) {}
  std::size_t subtree_size() const { return subtree_end_ - index_; }

  XmlNodeKind kind_;
  std::size_t index_;
  std::size_t subtree_end_;
  std::optional<std::size_t> parent_;
  std::optional<std::string> namespace_uri_;
  std::string local_name_;
  std::string qualified_name_;
  std::string text_;
  std::vector<XmlAttribute> attributes_;
  ByteRange range_;
};

// A parsed, read-only document. The first node is the document node.
class XmlDocument {
 public:
  XmlDocument(XmlDocument&&) = default;
  XmlDocument& operator=(XmlDocument&&) = default;

  const XmlNode& document_node() const { return nodes_.front(); }
  std::span<const XmlNode> nodes() const { return nodes_; }

 private:
  friend class XmlTreeBuilder;
  explicit XmlDocument(std::vector<XmlNode> nodes) : nodes_(std::move(nodes)) {}
  std::vector<XmlNode> nodes_;
};

struct XmlParseOptions {
  // Elements, attributes, text, CDATA, comments and processing instructions all count.
  std::size_t max_nodes = MAX_XML_NODES;
};

// At most 100,000 nodes.
XmlParseOptions bounded_parsing_options();

// Parses UTF-8 text (an encoding declaration in the text is ignored). A document type
// declaration is always refused, so no entity is ever defined: only the predefined ones
// and character references expand, and no external resource is ever opened. Namespace
// declarations are not attributes.
std::variant<XmlDocument, XmlError> parse_xml(std::string_view text,
                                              const XmlParseOptions& options);

// A cheap pass over the text that refuses document type declarations, unterminated
// constructs and start tags nested deeper than 128 before any tree is built.
std::optional<XmlError> preflight_xml_depth(std::string_view text);

// Refuses elements nested deeper than 128 (the document node has depth 0, the root
// element 1). Text, comments and processing instructions inside the deepest permitted
// element are fine: the limit is on element nesting, exactly as the pre-scan counts it.
std::optional<XmlError> validate_xml_depth(const XmlDocument& document);

}  // namespace corvane::metadata
