/*
 * Builds the readable message for each parser and validation error once, at construction, by
 * visiting the error variant, and classifies errors for callers. PdfError holds one pdf_errors
 * alternative. ValidationError holds an I/O failure, a PdfError, or a profile declaration problem,
 * and kind() maps these to InputIo, SafetyLimit, Parser or Profile, with is_safety_limit choosing
 * between the middle two.
 */
#include "core/error.hpp"

#include <cerrno>
#include <utility>

namespace corvane::core {
namespace {

using std::to_string;

// Inherits the call operator of every lambda passed in, giving std::visit one visitor with an
// overload per alternative; an alternative with no matching handler fails to compile.
template <class... Handlers>
struct Overloaded : Handlers... {
  using Handlers::operator()...;
};
// Clang 14, which builds the fuzzers, does not deduce aggregate template arguments.
template <class... Handlers>
Overloaded(Handlers...) -> Overloaded<Handlers...>;

// Each handler builds its message from the fields of its alternative, with numbers passed through
// std::to_string. std::visit needs every handler to return the same type, std::string here.
std::string render(const PdfError::Variant& value) {
  using namespace pdf_errors;
  return std::visit(
      Overloaded{
          [](const InputTooLarge& e) {
            // A string literal plus a std::string yields a std::string, so these lambdas already
            // return std::string.
            return "input is " + to_string(e.actual) + " bytes, exceeding the " +
                   to_string(e.limit) + "-byte limit";
          },
          [](const Parse& e) { return "PDF parser rejected the input: " + e.error.message; },
          [](const TooManyObjects& e) {
            return "PDF contains " + to_string(e.actual) + " objects, exceeding the " +
                   to_string(e.limit) + "-object limit";
          },
          [](const ReferenceDepth& e) {
            return "reference chain exceeds the configured depth of " + to_string(e.limit);
          },
          [](const UnexpectedObject& e) {
            return "required object has an unexpected type: " + std::string(e.expected);
          },
          [](const XmpDecodeLimit& e) {
            return "XMP metadata stream exceeds the decoded-size limit: " + e.text;
          },
          [](const IccDecodeLimit& e) {
            return "ICC profile stream exceeds the decoded-size limit: " + e.text;
          },
          [](const ContentDecodeLimit& e) {
            return "a content stream exceeds the decoded-size limit of " + to_string(e.limit) +
                   " bytes";
          },
          [](const TotalContentDecodeLimit& e) {
            return "content streams exceed the total decoded-size limit of " +
                   to_string(e.limit) + " bytes";
          },
          [](const TotalDecodedStreamLimit& e) {
            return "decoded content and retained font streams exceed the total decoded-size "
                   "limit of " +
                   to_string(e.limit) + " bytes";
          },
          [](const FormInvocationLimit& e) {
            return "Form XObject invocations exceed the configured limit of " +
                   to_string(e.limit);
          },
          [](const TableSpanLimit& e) {
            return "table cell span " + to_string(e.actual) + " exceeds the configured " +
                   to_string(e.limit) + " span limit";
          },
          [](const TableGridLimit& e) {
            return "table grid dimensions " + to_string(e.rows) + "x" + to_string(e.columns) +
                   " violate configured limits: at most " + to_string(e.max_rows) + " rows, " +
                   to_string(e.max_columns) + " columns, and " + to_string(e.max_cells) +
                   " cells";
          },
          [](const UnicodeCmapMappingLimit& e) {
            return "ToUnicode CMap expands to " + to_string(e.actual) +
                   " mappings, exceeding the configured " + to_string(e.limit) +
                   "-mapping limit";
          },
          [](const FontDecodeLimit& e) {
            return "embedded font program exceeds the decoded-size limit of " +
                   to_string(e.limit) + " bytes";
          },
          [](const XfaDecodeLimit& e) {
            return "an XFA stream exceeds the decoded-size limit of " + to_string(e.limit) +
                   " bytes";
          },
          [](const MemoryExhausted&) {
            // A bare literal would make this lambda return const char*, unlike the others, so it
            // is wrapped in std::string.
            return std::string(
                "validation ran out of memory: the document needs more than the process may "
                "allocate");
          },
      },
      value);
}

std::string render(const ValidationError::Variant& value) {
  using namespace validation_errors;
  // Follows the same pattern as above; a nested PdfError reuses its already rendered text instead
  // of rendering again.
  return std::visit(
      Overloaded{
          [](const InputIo& e) { return "could not read input: " + e.text; },
          [](const PdfError& e) { return e.display(); },
          [](const MissingProfileDeclaration&) {
            return std::string(
                "document does not declare a PDF/A or PDF/UA validation profile; an explicit "
                "profile is required");
          },
          [](const InvalidProfileDeclaration& e) {
            return "document has an invalid validation profile declaration: " + e.reason;
          },
      },
      value);
}

}  // namespace

// The message is rendered once here, so display() returns stored text without doing any work per
// call.
PdfError::PdfError(Variant value) : value_(std::move(value)), display_(render(value_)) {}

// Wraps a reader error as the Parse alternative, moving it in.
PdfError PdfError::parse(ReaderError error) { return PdfError(pdf_errors::Parse{std::move(error)}); }

bool PdfError::is_safety_limit() const {
  // A parser error counts as a safety limit only when the reader flagged it as a decompression
  // limit.
  if (const auto* parse = std::get_if<pdf_errors::Parse>(&value_)) {
    return parse->error.decompression_limit;
  }
  // Of the remaining alternatives only UnexpectedObject is a plain parse problem; every limit,
  // including MemoryExhausted, counts as a safety limit.
  return !std::holds_alternative<pdf_errors::UnexpectedObject>(value_);
}

ValidationError::ValidationError(Variant value) : value_(std::move(value)), display_(render(value_)) {}

// The checks run in order: I/O first, then a nested PdfError split by is_safety_limit. Whatever
// remains, a missing or invalid profile declaration, is a Profile error.
ValidationErrorKind ValidationError::kind() const {
  if (std::holds_alternative<validation_errors::InputIo>(value_)) {
    return ValidationErrorKind::InputIo;
  }
  if (const auto* pdf = std::get_if<PdfError>(&value_)) {
    return pdf->is_safety_limit() ? ValidationErrorKind::SafetyLimit : ValidationErrorKind::Parser;
  }
  return ValidationErrorKind::Profile;
}

bool ValidationError::is_not_found() const {
  // True only for an I/O error whose saved errno is ENOENT.
  const auto* io = std::get_if<validation_errors::InputIo>(&value_);
  return io != nullptr && io->error_code == ENOENT;
}

}  // namespace corvane::core
