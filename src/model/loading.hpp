#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/limits.hpp"
#include "pdf/document.hpp"
#include "syntax/raw_scan.hpp"

namespace corvane::model {

// True when the first "%PDF-" starts after byte 0.
bool header_is_offset(std::string_view bytes);

// A copy of the input with the byte repairs applied, or none when no repair changed
// anything. The input itself stays as it is for every other reader of it. `offsets`,
// when given, receives where the copy's bytes stand in the input; `raw_scan`, when
// given, is the input's raw index, which spares the repairs indexing the objects again.
std::optional<std::string> repair_for_reader(std::string_view bytes,
                                             core::OffsetMap* offsets = nullptr,
                                             const syntax::RawScanIndex* raw_scan = nullptr);

// The raw object limit, then the reader in its fixed order of attempts over the input
// and its repaired copy. Throws PdfError: TooManyObjects, or Parse with the reader error
// that the order of attempts selects.
pdf::ParsedDocument load_document(std::string_view bytes, const core::SafetyLimits& limits,
                                  const syntax::RawScanIndex& raw_scan);

// Throws PdfError::TooManyObjects when the reader's table holds more objects than allowed.
void enforce_object_limit(const pdf::ParsedDocument& document, const core::SafetyLimits& limits);

struct EncryptionStatus {
  // The trailer names an encryption dictionary, or the reader decrypted the document.
  bool encrypted = false;
  // The trailer still names one after loading: the reader could not decrypt.
  bool content_unavailable = false;
};

EncryptionStatus encryption_status(const pdf::ParsedDocument& document);

}  // namespace corvane::model
