#pragma once

// Whether a form's XFA asks for dynamic rendering: the packet streams are decoded within
// the run's decode limits and scanned as XML for a dynamicRender element that requires it.
// It trusts the reader's bounded decoding and expat, fed only text whose nesting the
// bounded pre-scan has accepted and never allowed a document type declaration.
#include <cstdint>
#include <map>
#include <string_view>

#include "core/limits.hpp"
#include "pdf/document.hpp"
#include "pdf/reading_context.hpp"

namespace corvane::interactive {

// Whether XFA forms ask for dynamic rendering, deciding each packet stream once. XFA
// decoding draws on the document's decode budget like every other decode.
class XfaInspector {
 public:
  XfaInspector(const pdf::ParsedDocument& document, const core::SafetyLimits& limits)
      : document_(document), limits_(limits), reader_(document, limits) {}

  // An /XFA value: a stream, or an array of (name, packet) pairs in which a "config"
  // packet decides alone when there is one. Throws PdfError: XfaDecodeLimit (a stream
  // decoding past max_decoded_stream_size), TotalDecodedStreamLimit (the decode budget
  // spent), resolution errors.
  bool is_dynamic(const pdf::PdfObject* xfa);

  // One stream, through the reference `value` when it is one. Throws as is_dynamic().
  bool stream_is_dynamic(const pdf::PdfObject& value, const pdf::PdfStream& stream);

 private:
  const pdf::ParsedDocument& document_;
  const core::SafetyLimits& limits_;
  const pdf::ReadingContext reader_;
  std::map<core::PdfObjectId, bool> decided_;
};

// The XML text marks dynamic rendering: some element named dynamicRender (any namespace)
// whose first child is the text "required". Text that is not well-formed XML, declares a
// document type or nests elements deeper than the XML depth bound is not dynamic. The
// text is scanned as a stream, so a template of any number of nodes is judged.
bool xfa_text_is_dynamic(std::string_view text);

}  // namespace corvane::interactive
