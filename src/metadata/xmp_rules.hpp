#pragma once

#include <optional>
#include <string>

#include "core/failures.hpp"
#include "core/object_id.hpp"
#include "core/profile.hpp"
#include "metadata/xmp.hpp"

namespace corvane::metadata {

// What the metadata stream and identification rules read from the normalized document.
struct XmpRuleFacts {
  // The catalog /Metadata resolves to a stream with /Type /Metadata and /Subtype /XML.
  bool metadata_stream_valid = false;
  // That stream's dictionary has a Filter key.
  bool metadata_stream_has_filter = false;
  // The catalog /Metadata entry when it is a reference; every failure here carries it.
  std::optional<core::PdfObjectId> xmp_object;
  // The parsed packet; none when there is no packet or it could not be read.
  const XmpMetadata* xmp = nullptr;
  // Why a present /Metadata gave no packet.
  std::optional<std::string> xmp_parse_error;
  // The catalog has a /Lang entry.
  bool catalog_contains_lang = false;
};

// PDF/A: the metadata stream, packet and encoding rules, which come before the XMP
// property and extension-schema rules.
void validate_pdfa_metadata_stream(core::ValidationProfile profile, const XmpRuleFacts& facts,
                                   core::ValidationFailures& failures);

// PDF/A: the XMP property and extension-schema rules, evaluated only when the packet was
// parsed.
void validate_pdfa_xmp_schemas(core::ValidationProfile profile, const XmpRuleFacts& facts,
                               core::ValidationFailures& failures);

// PDF/A: the identification prefix, schema, part and conformance rules, which come after
// the XMP property and extension-schema rules.
void validate_pdfa_identification(core::ValidationProfile profile, const XmpRuleFacts& facts,
                                  core::ValidationFailures& failures);

// PDF/UA-1: the identification schema, part and prefix rules.
void validate_pdfua_identification(const XmpRuleFacts& facts, core::ValidationFailures& failures);

// PDF/UA-1: the metadata stream, title and metadata language rules.
void validate_pdfua_metadata(const XmpRuleFacts& facts, core::ValidationFailures& failures);

}  // namespace corvane::metadata
