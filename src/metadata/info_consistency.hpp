#pragma once

// Decides whether each Info dictionary entry that has an XMP counterpart agrees with it:
// texts byte for byte, dates as instants. It trusts the parsed XMP facts and the Info
// texts as the document summary decoded them.
#include <map>
#include <optional>
#include <string>

#include "core/failures.hpp"
#include "core/object_id.hpp"
#include "metadata/xmp.hpp"

namespace corvane::metadata {

// PDF/A-1: one failure per Info entry that disagrees with XMP, in the order Title, Author,
// Subject, Keywords, Creator, Producer, CreationDate, ModDate. `xmp` is none when the
// document has no parsed packet.
void validate_info_consistency(const std::map<std::string, std::string>& info,
                               std::optional<core::PdfObjectId> info_object, const XmpMetadata* xmp,
                               core::ValidationFailures& failures);

}  // namespace corvane::metadata
