#pragma once

// Decoded content read one operation at a time for running it. Operands are kept in
// storage that the next operation reuses, and each operator is classified once, as it
// is read: content is run as often as pages and forms name it, and dense content has an
// operation every few bytes.
#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "content/tokenizer.hpp"
#include "pdf/object.hpp"
#include "pdf/parser.hpp"

namespace corvane::content {

// One operation; its views hold until the next operation is read.
struct ReadOperation {
  // As written, except that "d0" and "d1" read as "n": a glyph's metrics change nothing
  // the interpreter follows.
  std::string_view operator_name;
  // None when PDF 1.4 does not define the operator.
  std::optional<ContentOperator> known;
  // Every operand; or, past MAX_KEPT_OPERANDS, the first MAX_KEPT_OPERANDS - 1 and the
  // last, with what the ones between hold for the interpreter in `displaced_findings`
  // and `displaced_shown`.
  std::span<const pdf::PdfObject> operands;
  std::span<const OperandLimitFinding> displaced_findings;
  std::string_view displaced_shown;
  bool displaced = false;
};

// No operator reads more of its operands than the first and the last, their number, the
// bytes they show and their limit findings; keeping every operand of a run without an
// operator would cost 16 bytes and more for each few bytes of content.
inline constexpr std::size_t MAX_KEPT_OPERANDS = 64;

// Reads what pdf::for_each_content_operation reads, from content with the inline images
// cut out that inspect_content_syntax_limits found readable; other content ends at its
// first fault, after the operations before it.
class ContentReader {
 public:
  explicit ContentReader(std::string_view bytes) : bytes_(bytes) {}

  // The next operation, or none at the end; operands after the last operator are dropped.
  const ReadOperation* next();

 private:
  const ReadOperation* read_next();
  pdf::PdfObject& next_operand();
  pdf::PdfObject& next_operand_of(pdf::ObjectKind kind);
  pdf::PdfName& next_name();
  pdf::PdfString& next_string(bool hex);
  pdf::PdfDictionary& next_dictionary();
  pdf::PdfArray& next_array();
  std::size_t read_container(std::size_t at);
  std::optional<std::size_t> read_small_array(std::size_t open);
  std::optional<std::size_t> read_small_dictionary(std::size_t open);
  bool read_small_value(std::size_t& at, pdf::PdfObject& value);
  // Keeps the name, string, or small array or dictionary that `value` holds among the
  // spares, leaving `value` null; anything else is left as it is, to be overwritten.
  void give_up(pdf::PdfObject& value);
  // An empty object of `kind` (a name, string, array or dictionary), from the spares when
  // one is kept.
  pdf::PdfObject take_spare(pdf::ObjectKind kind);

  std::string_view bytes_;
  std::size_t at_ = 0;
  // Operands of the operation being read are the first `count_`.
  std::vector<pdf::PdfObject> operands_;
  std::size_t count_ = 0;
  std::vector<OperandLimitFinding> displaced_findings_;
  std::string displaced_shown_;
  bool displaced_ = false;
  // Names, strings and small arrays and dictionaries an operand slot, or an element of a
  // small array or dictionary, gave up for a value of another kind, by kind, kept for the
  // next slot that needs one: dense content alternates them ("/F1 12 Tf (a) Tj",
  // "[(a) -250 (b)] TJ" after "[-90 (c) 40 (d)] TJ") and would otherwise allocate on
  // nearly every operation. At most one per slot and kind.
  std::array<std::vector<pdf::PdfObject>, 4> spares_;
  // The elements an array operand and the entries an inline dictionary are read into;
  // once read they change places with those of the array or dictionary in the operand's
  // slot, so that text ("[(a) -250 (b)] TJ") or a property list ("/Span <</ActualText
  // (x)>> BDC") repeated through dense content refills the storage of the last one.
  std::vector<pdf::PdfObject> elements_;
  std::vector<pdf::DictionaryEntry> entries_;
  std::string key_;
  pdf::Token number_;
  ReadOperation operation_;
};

}  // namespace corvane::content
