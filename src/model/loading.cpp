#include "model/loading.hpp"

#include <memory>

#include "core/error.hpp"
#include "model/object_limits.hpp"
#include "pdf/error.hpp"
#include "pdf/resolution.hpp"
#include "syntax/repair.hpp"

namespace corvane::model {
namespace {

// One call of the reader: the document, or the reader's own error.
struct Attempt {
  std::optional<pdf::ParsedDocument> document;
  std::optional<pdf::Error> error;

  // Whether a lenient reading may still succeed: any failure but a decoding limit, which
  // a scan of the objects would only meet again. A missing or unusable startxref is one
  // of these, so that a damaged or truncated file is read again from its objects.
  bool is_recoverable() const { return error && error->kind() != pdf::ErrorKind::DecodeLimit; }
};

// `input` is the run's own bytes, which outlive the document, or a repaired copy the
// document then keeps alive.
// A declared object count over the limit ends loading at once, whatever attempt met it.
template <class Input>
Attempt attempt(const Input& input, const core::SafetyLimits& limits, bool strict) {
  pdf::LoadOptions options;
  options.max_decoded_stream_size = limits.max_decoded_stream_size;
  options.max_object_count = limits.max_object_count;
  options.max_total_decoded_size = limits.max_total_decoded_content_size;
  options.strict = strict;
  try {
    return Attempt{pdf::load(input, options), std::nullopt};
  } catch (const pdf::Error& error) {
    if (error.kind() == pdf::ErrorKind::TooManyObjects) {
      throw core::PdfError(
          core::pdf_errors::TooManyObjects{error.count(), limits.max_object_count});
    }
    return Attempt{std::nullopt, error};
  }
}

[[noreturn]] void fail(const Attempt& failed) {
  throw core::PdfError::parse(failed.error->to_reader_error());
}

}  // namespace

bool header_is_offset(std::string_view bytes) {
  const std::size_t header = bytes.find("%PDF-");
  return header != std::string_view::npos && header > 0;
}

std::optional<std::string> repair_for_reader(std::string_view bytes, core::OffsetMap* offsets,
                                             const syntax::RawScanIndex* raw_scan) {
  // The input is copied only once a step changes a byte.
  syntax::RepairBuffer buffer(bytes);
  const std::size_t header = bytes.size() < 5 ? std::string_view::npos : bytes.find("%PDF-");
  syntax::repair_header_syntax(buffer, offsets);
  if (header != std::string_view::npos) syntax::repair_offsets_for_header(buffer, header, offsets);
  syntax::repair_startxref_whitespace(buffer);
  syntax::repair_xref_entry_eols(buffer, offsets);
  syntax::repair_xref_syntax(buffer);
  syntax::repair_xref_offsets(buffer, raw_scan);
  syntax::repair_hex_strings(buffer);
  return std::move(buffer).take();
}

pdf::ParsedDocument load_document(std::string_view bytes, const core::SafetyLimits& limits,
                                  const syntax::RawScanIndex& raw_scan) {
  enforce_raw_object_limit(raw_scan, limits);
  const std::string_view original = bytes;
  core::OffsetMap offsets;
  std::optional<std::string> repaired_bytes = repair_for_reader(bytes, &offsets, &raw_scan);

  if (!repaired_bytes) {
    Attempt strict = attempt(original, limits, true);
    if (strict.document) return std::move(*strict.document);
    if (strict.is_recoverable()) {
      Attempt lenient = attempt(original, limits, false);
      if (lenient.document) return std::move(*lenient.document);
    }
    fail(strict);
  }

  const auto repaired = std::make_shared<const std::string>(std::move(*repaired_bytes));
  repaired_bytes.reset();
  // A document read from the copy keeps where the copy's offsets stand in the input.
  const auto from_copy = [&offsets](Attempt& loaded) {
    loaded.document->input_offsets = std::move(offsets);
    return std::move(*loaded.document);
  };
  if (Attempt first = attempt(repaired, limits, true); first.document) {
    return from_copy(first);
  }
  if (header_is_offset(bytes)) {
    // The repaired copy already failed once in strict mode; it is tried again after the
    // lenient load so that the error finally reported is the strict one of the input.
    if (Attempt lenient = attempt(original, limits, false); lenient.document) {
      return std::move(*lenient.document);
    }
    if (Attempt again = attempt(repaired, limits, true); again.document) {
      return from_copy(again);
    }
    Attempt last = attempt(original, limits, true);
    if (last.document) return std::move(*last.document);
    fail(last);
  }
  Attempt strict = attempt(original, limits, true);
  if (strict.document) return std::move(*strict.document);
  if (strict.is_recoverable()) {
    if (Attempt lenient = attempt(original, limits, false); lenient.document) {
      return std::move(*lenient.document);
    }
    if (Attempt lenient = attempt(repaired, limits, false); lenient.document) {
      return from_copy(lenient);
    }
  }
  fail(strict);
}

void enforce_object_limit(const pdf::ParsedDocument& document, const core::SafetyLimits& limits) {
  const std::size_t count = document.objects.size();
  if (count > limits.max_object_count) {
    throw core::PdfError(core::pdf_errors::TooManyObjects{count, limits.max_object_count});
  }
}

EncryptionStatus encryption_status(const pdf::ParsedDocument& document) {
  const bool still_named = contains_key(document.trailer, "Encrypt");
  return EncryptionStatus{still_named || document.encryption.has_value(), still_named};
}

}  // namespace corvane::model
