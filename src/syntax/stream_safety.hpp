#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/limits.hpp"
#include "core/object_id.hpp"
#include "pdf/document.hpp"
#include "pdf/reading_context.hpp"
#include "syntax/raw_scan.hpp"
#include "syntax/syntax.hpp"

namespace corvane::syntax {

// A stream that keeps its data, or its filters, outside the file.
struct StreamFailure {
  std::vector<std::string> keys;  // of F, FFilter, FDecodeParms, in that order
  core::PdfObjectId object_id;
};

struct StreamSafetySummary {
  std::vector<StreamFailure> external_stream_entries;
  std::vector<core::PdfObjectId> lzw_filters;
  // Streams with a filter outside the set PDF/A-2 and PDF/A-3 permit.
  std::vector<core::PdfObjectId> invalid_filters;
  std::vector<core::PdfObjectId> xref_streams;
  bool has_xref_stream = false;
  std::vector<core::PdfObjectId> invalid_lengths;
  std::vector<core::PdfObjectId> invalid_eol_markers;
  // Copied from the syntax pass, so the stream rules read one summary.
  bool has_odd_hex_string = false;
  bool has_non_hex_character = false;
  bool has_invalid_xref_subsection_spacing = false;
  bool has_invalid_xref_eol = false;
  bool has_invalid_indirect_object_syntax = false;
  std::vector<core::PdfObjectId> invalid_signature_byte_ranges;
  std::vector<core::PdfObjectId> invalid_signature_certificates;
  std::vector<core::PdfObjectId> invalid_signature_signer_counts;
};

namespace stream_safety {

// Signature dictionaries and every stream of the reader's table, in id order, measured
// against the raw bytes. Throws PdfError::ReferenceDepth for a reference cycle or too
// long a chain; malformed values only produce findings or nothing.
StreamSafetySummary inspect(const pdf::ParsedDocument& document, const RawScanIndex& raw_scan,
                            const SyntaxSummary& syntax, std::string_view bytes,
                            const core::SafetyLimits& limits);

}  // namespace stream_safety

// `Filter` is LZWDecode, or an array that holds it at any depth.
bool filter_contains_lzw_decode(const pdf::ReadingContext& reader, const pdf::PdfObject& filter);

// Some filter lies outside the PDF/A-2/3 set; Crypt is allowed with the Identity
// parameters paired to it. `decode_parms` may be null.
bool filter_contains_unpermitted_filter(const pdf::ReadingContext& reader,
                                        const pdf::PdfObject& filter,
                                        const pdf::PdfObject* decode_parms);

// The EOL after "stream", the EOL before "endstream" and the declared length against the
// data between them.
void inspect_raw_stream_measurements(core::PdfObjectId id, std::size_t data_start,
                                     std::optional<std::size_t> declared_length,
                                     std::string_view bytes, std::optional<std::size_t> endstream,
                                     StreamSafetySummary& summary);

// One DER element: its tag and where its content lies in the buffer it was read from.
struct DerElement {
  std::uint8_t tag = 0;
  std::size_t content_start = 0;
  std::size_t content_length = 0;
  std::size_t end() const { return content_start + content_length; }
};

// The element at `position` of `bytes`, with a short-form length or a long form of one
// to four bytes lying within `bytes`; none for anything else, indefinite lengths included.
std::optional<DerElement> der_tlv(std::string_view bytes, std::size_t position);

// The consecutive elements filling the content of `parent`, stopping at the first one
// that cannot be read. Never descends, so nesting costs nothing.
std::vector<DerElement> der_children(std::string_view bytes, const DerElement& parent);

}  // namespace corvane::syntax
