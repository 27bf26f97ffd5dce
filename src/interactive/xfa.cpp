/*
 * Decides whether an /XFA entry asks for dynamic rendering. is_dynamic chooses the packet: a
 * single stream, otherwise the config packet of a name/packet array, otherwise each stream packet
 * in turn. stream_is_dynamic decodes the packet within the size limit and caches the answer by
 * object id. xfa_text_is_dynamic scans the decoded text with expat for a dynamicRender element
 * whose first child is the text "required". Text with a DOCTYPE, nesting that is too deep, or XML
 * that fails to parse counts as not dynamic.
 */
#include "interactive/xfa.hpp"

#include <expat.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "core/failures.hpp"
#include "metadata/xml_safety.hpp"
#include "pdf/error.hpp"
#include "pdf/resolution.hpp"

namespace corvane::interactive {
namespace {

// Expat reports namespaced names as URI, separator, local name. A control byte cannot appear in an
// XML name, so the text after its last occurrence is the local name.
constexpr char NAMESPACE_SEPARATOR = '\x01';
constexpr std::string_view REQUIRED = "required";
// XML_Parse takes an int length, so long text is fed in slices. For example, 3,221,225,472 bytes
// go in as three slices of 1,073,741,823 bytes and one of 3.
constexpr std::size_t MAX_PARSE_SLICE = INT_MAX / 2;

// Follows expat's events looking for a dynamicRender element whose first child is the
// text "required". A text run is the character data between two other events, as a tree
// of the document would hold it in one node; only its first bytes are kept.
class DynamicRenderScan {
 public:
  // Returns false when the parser cannot be created, when parsing fails, or when the scan refuses.
  // Empty text still makes one final call with length zero.
  bool run(std::string_view text) {
    const std::unique_ptr<XML_ParserStruct, decltype(&XML_ParserFree)> parser(
        XML_ParserCreateNS("UTF-8", NAMESPACE_SEPARATOR), &XML_ParserFree);
    if (!parser) return false;
    parser_ = parser.get();
    XML_SetUserData(parser_, this);
    XML_SetElementHandler(parser_, &on_start_element, &on_end_element);
    XML_SetCharacterDataHandler(parser_, &on_character_data);
    XML_SetCdataSectionHandler(parser_, &on_start_cdata, &on_end_cdata);
    XML_SetCommentHandler(parser_, &on_comment);
    XML_SetProcessingInstructionHandler(parser_, &on_processing_instruction);
    XML_SetStartDoctypeDeclHandler(parser_, &on_doctype);
    std::size_t offset = 0;
    do {
      const std::size_t slice = std::min(text.size() - offset, MAX_PARSE_SLICE);
      const bool last = offset + slice == text.size();
      // refuse stops the parser without resume, so the current XML_Parse call returns an error and
      // run ends with false.
      if (XML_Parse(parser_, text.data() + offset, static_cast<int>(slice), last) !=
          XML_STATUS_OK) {
        return false;
      }
      offset += slice;
    } while (offset < text.size());
    // Both conditions must hold; a match does not survive a refusal.
    return !refused_ && found_;
  }

 private:
  static DynamicRenderScan& self(void* data) { return *static_cast<DynamicRenderScan*>(data); }

  // Something other than character data: the first child of a pending dynamicRender is
  // not text, and a text run being collected is complete.
  void other_event() {
    // Clearing this means a comment, processing instruction or element before the text means the
    // first child is not text.
    awaiting_first_child_ = false;
    if (collecting_) {
      collecting_ = false;
      // A run is compared only when it ends, and expat may deliver it in several pieces.
      // "required" matches exactly; " required" and "requiredX" do not.
      if (run_ == REQUIRED) found_ = true;
    }
  }

  void refuse() {
    refused_ = true;
    XML_StopParser(parser_, XML_FALSE);
  }

  static void XMLCALL on_start_element(void* data, const XML_Char* name, const XML_Char**) {
    DynamicRenderScan& scan = self(data);
    scan.other_event();
    // The depth is counted even on refusal, since parsing stops there anyway.
    if (++scan.depth_ > metadata::MAX_XML_DEPTH) return scan.refuse();
    std::string_view local(name);
    if (const std::size_t separator = local.rfind(NAMESPACE_SEPARATOR);
        separator != std::string_view::npos) {
      local.remove_prefix(separator + 1);
    }
    scan.awaiting_first_child_ = local == "dynamicRender";
  }

  static void XMLCALL on_end_element(void* data, const XML_Char*) {
    DynamicRenderScan& scan = self(data);
    scan.other_event();
    --scan.depth_;
  }

  static void XMLCALL on_character_data(void* data, const XML_Char* s, int len) {
    DynamicRenderScan& scan = self(data);
    // CDATA content is ignored, and CDATA boundaries count as other events, so a "required"
    // written inside a CDATA section never matches.
    if (len <= 0 || scan.in_cdata_) return;
    if (scan.awaiting_first_child_) {
      scan.awaiting_first_child_ = false;
      scan.collecting_ = true;
      scan.run_.clear();
    }
    if (!scan.collecting_) return;
    // One byte beyond "required" is enough to tell it apart.
    const std::size_t room = REQUIRED.size() + 1 - std::min(scan.run_.size(), REQUIRED.size() + 1);
    scan.run_.append(s, std::min(room, static_cast<std::size_t>(len)));
  }

  static void XMLCALL on_start_cdata(void* data) {
    self(data).other_event();
    self(data).in_cdata_ = true;
  }
  static void XMLCALL on_end_cdata(void* data) {
    self(data).other_event();
    self(data).in_cdata_ = false;
  }
  static void XMLCALL on_comment(void* data, const XML_Char*) { self(data).other_event(); }
  static void XMLCALL on_processing_instruction(void* data, const XML_Char*, const XML_Char*) {
    self(data).other_event();
  }
  static void XMLCALL on_doctype(void* data, const XML_Char*, const XML_Char*, const XML_Char*,
                                 int) {
    self(data).refuse();
  }

  XML_Parser parser_ = nullptr;
  std::size_t depth_ = 0;
  bool in_cdata_ = false;
  // A dynamicRender start arms awaiting_first_child_. The first text run after it switches to
  // collecting_, and found_ is set when that run equals "required".
  bool awaiting_first_child_ = false;
  bool collecting_ = false;
  bool found_ = false;
  bool refused_ = false;
  std::string run_;
};

}  // namespace

// A missing or unresolvable value, or one that is neither a stream nor an array, is not dynamic.
// In an array, even indices hold names and odd indices hold packets; a later "config" name
// replaces an earlier one.
bool XfaInspector::is_dynamic(const pdf::PdfObject* xfa) {
  if (xfa == nullptr) return false;
  const pdf::PdfObject* resolved = reader_.resolved(*xfa);
  if (resolved == nullptr) return false;
  if (const pdf::PdfStream* stream = resolved->stream()) return stream_is_dynamic(*xfa, *stream);
  const pdf::PdfArray* packets = resolved->array();
  if (packets == nullptr) return false;

  const pdf::PdfObject* config = nullptr;
  std::vector<const pdf::PdfObject*> streams;
  for (std::size_t i = 0; i < packets->size(); ++i) {
    const pdf::PdfObject* element = reader_.resolved((*packets)[i]);
    if (element == nullptr) continue;
    if (i % 2 == 0) {
      const pdf::PdfString* name = element->string();
      // The bound check ignores a "config" name that is the array's last element.
      if (name != nullptr && name->bytes == "config" && i + 1 < packets->size())
        config = &(*packets)[i + 1];
    } else if (element->stream() != nullptr) {
      streams.push_back(&(*packets)[i]);
    }
  }
  // A config packet that is a stream decides alone, even when it says not dynamic; the other
  // packets are then not scanned.
  if (config != nullptr) {
    const pdf::PdfObject* packet = reader_.resolved(*config);
    if (packet != nullptr && packet->stream() != nullptr)
      return stream_is_dynamic(*config, *packet->stream());
  }
  for (const pdf::PdfObject* value : streams) {
    const pdf::PdfObject* packet = reader_.resolved(*value);
    if (stream_is_dynamic(*value, *packet->stream())) return true;
  }
  return false;
}

// Only indirect packets are cached, in decided_, for the life of this inspector; a direct stream
// is decoded and scanned on every call.
bool XfaInspector::stream_is_dynamic(const pdf::PdfObject& value, const pdf::PdfStream& stream) {
  const core::PdfObjectId* id = value.reference();
  if (id != nullptr) {
    if (const auto known = decided_.find(*id); known != decided_.end()) return known->second;
  }
  std::string text;
  try {
    text = document_.decode(stream, limits_.max_decoded_stream_size);
  } catch (const pdf::Error& error) {
    // Exceeding the decode limit becomes a document error. Any other decode error leaves the text
    // empty, which scans as not dynamic.
    if (error.kind() == pdf::ErrorKind::DecodeLimit) {
      throw core::PdfError(core::pdf_errors::XfaDecodeLimit{limits_.max_decoded_stream_size});
    }
    text.clear();
  }
  const bool dynamic = xfa_text_is_dynamic(text);
  if (id != nullptr) decided_.emplace(*id, dynamic);
  return dynamic;
}

bool xfa_text_is_dynamic(std::string_view text) {
  // When the depth preflight reports the text, the answer is false without creating an expat
  // parser.
  if (metadata::preflight_xml_depth(text)) return false;
  return DynamicRenderScan().run(text);
}

}  // namespace corvane::interactive
