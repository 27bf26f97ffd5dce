#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <variant>

namespace corvane::core {

// An error of the PDF reader, carried by PdfError::Parse. `decompression_limit` marks
// a reader refusing to inflate a stream past its own memory bound, which counts as a
// safety limit rather than a parse failure.
struct ReaderError {
  std::string message;
  bool decompression_limit = false;
};

namespace pdf_errors {
struct InputTooLarge { std::uint64_t actual; std::uint64_t limit; };
struct Parse { ReaderError error; };
struct TooManyObjects { std::uint64_t actual; std::uint64_t limit; };
struct ReferenceDepth { std::uint64_t limit; };
struct UnexpectedObject { const char* expected; };
struct XmpDecodeLimit { std::string text; };
struct IccDecodeLimit { std::string text; };
struct ContentDecodeLimit { std::uint64_t limit; };
struct TotalContentDecodeLimit { std::uint64_t limit; };
struct TotalDecodedStreamLimit { std::uint64_t limit; };
struct FormInvocationLimit { std::uint64_t limit; };
struct TableSpanLimit { std::uint64_t actual; std::uint64_t limit; };
struct TableGridLimit {
  std::uint64_t rows;
  std::uint64_t columns;
  std::uint64_t max_rows;
  std::uint64_t max_columns;
  std::uint64_t max_cells;
};
struct UnicodeCmapMappingLimit { std::uint64_t actual; std::uint64_t limit; };
struct FontDecodeLimit { std::uint64_t limit; };
struct XfaDecodeLimit { std::uint64_t limit; };
// An allocation failed: the run needs more memory than the process may have.
struct MemoryExhausted {};
}  // namespace pdf_errors

// Why a document could not be processed. Thrown inside the core and caught at the
// pipeline boundary, where it becomes a ValidationError.
class PdfError : public std::exception {
 public:
  using Variant = std::variant<
      pdf_errors::InputTooLarge, pdf_errors::Parse, pdf_errors::TooManyObjects,
      pdf_errors::ReferenceDepth, pdf_errors::UnexpectedObject, pdf_errors::XmpDecodeLimit,
      pdf_errors::IccDecodeLimit, pdf_errors::ContentDecodeLimit,
      pdf_errors::TotalContentDecodeLimit, pdf_errors::TotalDecodedStreamLimit,
      pdf_errors::FormInvocationLimit, pdf_errors::TableSpanLimit, pdf_errors::TableGridLimit,
      pdf_errors::UnicodeCmapMappingLimit, pdf_errors::FontDecodeLimit,
      pdf_errors::XfaDecodeLimit, pdf_errors::MemoryExhausted>;

  PdfError(Variant value);  // NOLINT(google-explicit-constructor): every variant is a PdfError
  static PdfError parse(ReaderError error);

  const Variant& value() const { return value_; }
  const std::string& display() const { return display_; }
  const char* what() const noexcept override { return display_.c_str(); }
  bool is_safety_limit() const;

 private:
  Variant value_;
  std::string display_;
};

enum class ValidationErrorKind : std::uint8_t { InputIo = 0, Parser = 1, SafetyLimit = 2, Profile = 3 };

namespace validation_errors {
// The operating system's error: its code and its own text.
struct InputIo { int error_code; std::string text; };
struct MissingProfileDeclaration {};
struct InvalidProfileDeclaration { std::string reason; };
}  // namespace validation_errors

// The one error that ends a whole run.
class ValidationError : public std::exception {
 public:
  using Variant = std::variant<validation_errors::InputIo, PdfError,
                               validation_errors::MissingProfileDeclaration,
                               validation_errors::InvalidProfileDeclaration>;

  ValidationError(Variant value);  // NOLINT(google-explicit-constructor)

  const Variant& value() const { return value_; }
  const std::string& display() const { return display_; }
  const char* what() const noexcept override { return display_.c_str(); }
  ValidationErrorKind kind() const;
  // True for an I/O error whose kind is "not found".
  bool is_not_found() const;

 private:
  Variant value_;
  std::string display_;
};

}  // namespace corvane::core
