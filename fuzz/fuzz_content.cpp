// Runs the content tokenizer and executor on arbitrary bytes as a page's content. The
// same bytes also serve as a form, a tiling pattern, a Type 3 glyph and an annotation
// appearance that the page's resources name, so nesting and recursion are reached. Any
// outcome but a summary or a PdfError is a finding.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "colour/api.hpp"
#include "content/api.hpp"
#include "content/reader.hpp"
#include "content/tokenizer.hpp"
#include "core/error.hpp"
#include "fonts/api.hpp"
#include "graphics/api.hpp"
#include "pdf/content.hpp"
#include "pdf/error.hpp"
#include "pdf/parser.hpp"
#include "structure/api.hpp"

namespace {

using corvane::pdf::PdfObject;

PdfObject parse(std::string_view text) {
  return corvane::pdf::ObjectParser(text, 0, true).parse_object();
}

corvane::pdf::TableEntry entry(std::uint32_t number, PdfObject object) {
  return corvane::pdf::TableEntry{{number, 0}, std::move(object), {}, false};
}

// Wraps `data` in a stream whose dictionary is parsed from text; each caller below passes
// dictionary literals, so the dereference has a value.
corvane::pdf::TableEntry stream(std::uint32_t number, std::string_view dictionary,
                                std::string_view data) {
  return entry(number,
               PdfObject(corvane::pdf::PdfStream(*parse(dictionary).dictionary(), data, 0)));
}

// The limits scan calls content readable exactly when the generic decoder reads it, and the
// executor's reader then reads the same operations.
void check_reading(std::string_view bytes, bool readable) {
  // The generic parser is the reference: if it throws, the limits scan must have called the bytes
  // unreadable, and if it succeeds, readable, else the run traps.
  std::vector<corvane::pdf::ContentOperation> expected;
  try {
    expected = corvane::pdf::parse_content(bytes);
  } catch (const corvane::pdf::Error&) {
    if (readable) __builtin_trap();
    return;
  }
  if (!readable) __builtin_trap();
  corvane::content::ContentReader reader(bytes);
  for (const corvane::pdf::ContentOperation& operation : expected) {
    const corvane::content::ReadOperation* read = reader.next();
    // The reader reports the Type 3 glyph operators d0 and d1 under the name "n", so that is the
    // name expected for them.
    const bool glyph_metrics = operation.operator_name == "d0" || operation.operator_name == "d1";
    if (read == nullptr ||
        read->operator_name != (glyph_metrics ? "n" : std::string_view(operation.operator_name)))
      __builtin_trap();
    // A long list keeps its first operands and its last, and the shown bytes of the rest.
    const std::vector<corvane::pdf::PdfObject>& all = operation.operands;
    // With M as MAX_KEPT_OPERANDS and a list of M+3 operands, the reader keeps M: the first M-1
    // compared one to one, then the list's last, while the three between (indices M-1 to M+1) are
    // expected only as shown bytes.
    const std::size_t kept = std::min(all.size(), corvane::content::MAX_KEPT_OPERANDS - 1);
    // The reader is displaced exactly when the list has more than M operands; for M or fewer
    // nothing is dropped, and every operand is compared either in the kept prefix or as the last.
    if (read->displaced != (all.size() > corvane::content::MAX_KEPT_OPERANDS) ||
        read->operands.size() != std::min(all.size(), corvane::content::MAX_KEPT_OPERANDS) ||
        !std::equal(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(kept),
                    read->operands.begin(),
                    read->operands.begin() + static_cast<std::ptrdiff_t>(kept)) ||
        (!all.empty() && !(read->operands.back() == all.back())))
      __builtin_trap();
    std::string shown;
    for (std::size_t index = kept; index + 1 < all.size(); ++index)
      corvane::content::append_shown_bytes(all[index], shown);
    if (read->displaced && shown != read->displaced_shown) __builtin_trap();
  }
  // After the expected operations run out, the reader must yield no further operation.
  if (reader.next() != nullptr) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace corvane;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  syntax::ContentLimitFindings scratch;
  const content::ContentSyntax syntax =
      content::inspect_content_syntax_limits(bytes, std::nullopt, "fuzz", scratch);
  // The scan without findings answers the same, and content that does not balance is
  // never readable.
  const content::ContentSyntax answer = content::inspect_content_syntax(bytes);
  // The scan that collects findings and the scan that does not must agree on all three flags.
  if (answer.balanced != syntax.balanced || answer.readable != syntax.readable ||
      answer.clean != syntax.clean || (!syntax.balanced && syntax.readable))
    __builtin_trap();
  check_reading(bytes, syntax.readable);
  // Inline images are tokenized on their own, with no document around them.
  content::tokenize_inline_images(bytes);

  std::vector<pdf::TableEntry> entries;
  // The contents array names stream 10 twice, so the same bytes run back to back on one page.
  entries.push_back(
      entry(1, parse("<< /Type /Page /Resources 2 0 R /Contents [10 0 R 10 0 R] "
                     "/Annots [20 0 R] /Group << /S /Transparency /CS /DeviceRGB >> >>")));
  // Form Fm is object 11, whose own resources are this dictionary, so the bytes can invoke
  // themselves; the form-invocation and reference-depth limits below bound that recursion.
  entries.push_back(entry(
      2, parse("<< /Font << /F1 3 0 R /F2 << /Subtype /Type1 >> >> "
               "/XObject << /Fm 11 0 R /Im 12 0 R >> /Pattern << /P1 13 0 R /P2 << /PatternType 2 "
               "/Shading << /ColorSpace /CS0 >> >> >> "
               "/ExtGState << /G << /OP true /OPM 1 /CA 0.5 >> >> "
               "/ColorSpace << /CS0 [/ICCBased 14 0 R] /CS1 [/Indexed /CS0 1 <00>] "
               "/DefaultRGB /DeviceRGB >> "
               "/Properties << /MC0 << /MCID 0 /Lang (en) /ActualText (x) >> >> "
               "/Shading << /Sh << /ShadingType 2 /ColorSpace /DeviceRGB >> >> >>")));
  // Glyph b is the form stream 11 again, so a Type 3 glyph can reach the form path, and glyph a
  // reaches stream 15.
  entries.push_back(entry(3, parse("<< /Subtype /Type3 /CharProcs << /a 15 0 R /b 11 0 R >> "
                                   "/Encoding << /Differences [32 /a 97 /a /b 120 /b] >> "
                                   "/Resources 2 0 R >>")));
  entries.push_back(stream(10, "<< >>", bytes));
  entries.push_back(
      stream(11, "<< /Subtype /Form /Resources 2 0 R /Group << /S /Transparency >> >>", bytes));
  // The image's colour space is Indexed over CS0, an ICCBased profile in object 14.
  entries.push_back(stream(12, "<< /Subtype /Image /ColorSpace /CS1 /SMask 16 0 R >>", bytes));
  entries.push_back(stream(13, "<< /PatternType 1 >>", bytes));
  // The profile for CS0 has no data, so it cannot be read as an ICC profile.
  entries.push_back(stream(14, "<< /N 4 >>", ""));
  entries.push_back(stream(15, "<< >>", bytes));
  entries.push_back(stream(16, "<< /Subtype /Image /ColorSpace /DeviceGray >>", bytes));
  // Both appearance states reuse the fuzzed bytes, one as form 11 and one as the plain stream 15.
  entries.push_back(
      entry(20, parse("<< /Subtype /Widget /AP << /N << /On 11 0 R /Off 15 0 R >> >> >>")));

  pdf::ParsedDocument document;
  document.version = "1.7";
  document.objects = pdf::ObjectTable(std::move(entries));
  // Page 1 is listed twice, so each processor meets the same page and its resources again.
  const std::vector<model::PageEntry> pages{model::PageEntry::indirect({1, 0}),
                                            model::PageEntry::indirect({1, 0})};
  core::SafetyLimits limits;
  // Small bounds keep each run short: 1 MiB per decoded stream, 4 MiB in all, 200 form
  // invocations.
  limits.max_decoded_stream_size = 1 << 20;
  limits.max_total_decoded_content_size = 4 << 20;
  limits.max_form_invocations = 200;
  limits.max_reference_depth = 32;
  // Only PdfError is caught here; any other exception, or a trap above, reaches the fuzzer as a
  // finding.
  try {
    content::DecodedStreamCache cache;
    const content::TaggedTextLanguage tagged{{{1, 0}, 0}};
    structure::MarkedContentProcessor marked(document, limits, true);
    colour::ColourUseProcessor colour;
    graphics::GraphicsUseProcessor graphics;
    fonts::FontUseProcessor font_use(document, limits);
    // One execution of the content feeds all four processors together.
    content::ContentProcessor* const processors[] = {&marked, &colour, &graphics, &font_use};
    content::execute_content(document, pages, cache, tagged, limits, processors);
  } catch (const core::PdfError&) {
  }
  return 0;
}
