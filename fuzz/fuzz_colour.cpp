// Reads arbitrary bytes as an ICC profile twice: as the destination profile of output
// intents, through the normalized document and the output intent rules, and as an
// ICCBased colour space selected by content, through the colour inspector and its rules.
// The first byte picks the profile and whether the data is read through a Flate filter.
// Any outcome but findings or a PdfError is a finding, and so is a header that the two
// readings see differently.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "colour/api.hpp"
#include "core/error.hpp"
#include "model/icc_header.hpp"
#include "model/pdf_document.hpp"
#include "pdf/document.hpp"
#include "pdf/parser.hpp"

namespace {

using namespace corvane;

pdf::PdfObject parsed(std::string_view text) {
  pdf::ObjectParser parser(text, 0, true);
  return parser.parse_object();
}

pdf::ParsedDocument document_with_profile(std::string_view profile, bool flate) {
  pdf::PdfDictionary profile_dictionary =
      *parsed(flate ? "<< /N 3 /Filter /FlateDecode >>" : "<< /N 3 >>").dictionary();
  std::vector<pdf::TableEntry> entries;
  const auto add = [&](std::uint32_t number, pdf::PdfObject object) {
    entries.push_back({{number, 0}, std::move(object), pdf::Uncompressed{}, false});
  };
  add(1, parsed("<< /Type /Catalog /OutputIntents [2 0 R 4 0 R 5 0 R] >>"));
  add(2, parsed("<< /Type /OutputIntent /S /GTS_PDFA1 /DestOutputProfile 3 0 R >>"));
  add(3, pdf::PdfStream(std::move(profile_dictionary), profile, 0));
  add(4, parsed("<< /S /GTS_PDFX /DestOutputProfile 3 0 R /DestOutputProfileRef << >> >>"));
  add(5, parsed("<< /S /GTS_PDFA2 /DestOutputProfile << /N 1 >> >>"));
  pdf::ParsedDocument document;
  document.version = "1.7";
  document.objects = pdf::ObjectTable(std::move(entries));
  document.trailer = *parsed("<< /Root 1 0 R >>").dictionary();
  return document;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view profile(reinterpret_cast<const char*>(data) + 1, size - 1);
  const auto validation_profile = static_cast<core::ValidationProfile>(data[0] % 8);
  const bool flate = (data[0] & 0x80) != 0;
  core::SafetyLimits limits;
  limits.max_decoded_stream_size = 1 << 20;
  const pdf::ParsedDocument document = document_with_profile(profile, flate);

  const std::vector<model::PageEntry> pages;
  try {
    const model::PdfDocument normalized =
        model::PdfDocument::normalize(document, limits, &pages, false);
    const auto& intents = normalized.output_intents_summary.entries;
    if (!flate && !intents.empty() &&
        intents.front().dest_output_profile_header != model::IccHeader::parse(profile)) {
      std::abort();
    }
    core::ValidationFailures failures;
    colour::validate_output_intents(validation_profile, normalized, failures);

    colour::ColourUse execution;
    execution.selected_color_spaces.push_back({parsed("[/ICCBased 3 0 R]"), "page 1"});
    execution.selected_color_spaces.push_back(
        {parsed("[/Indexed [/ICCBased 3 0 R] 1 <00>]"), "page 2"});
    const colour::IccBasedSummary summary = colour::inspect(document, execution, limits);
    if (summary.component_failures.size() > 1 || summary.failures.entries().size() > 1)
      std::abort();
    colour::validate_color_space_definitions(validation_profile, summary, failures);
    colour::validate_device_color_spaces(colour::pdfa_output_color_space(intents), summary,
                                         failures);
  } catch (const core::PdfError&) {
  }
  return 0;
}
