// Reads arbitrary bytes as JPEG 2000 data: through both header readers directly, and as
// the data of an image XObject through the XObject inspector and its rules, once stored
// under JPXDecode alone and once behind a Flate filter that the bytes rarely satisfy.
// Any outcome but facts, findings or the decode-limit error is a finding, and so are
// facts that the data cannot hold.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <utility>
#include <vector>

#include "core/error.hpp"
#include "graphics/api.hpp"
#include "pdf/document.hpp"
#include "pdf/parser.hpp"

namespace {

using namespace corvane;

pdf::PdfObject parsed(std::string_view text) {
  pdf::ObjectParser parser(text, 0, true);
  return parser.parse_object();
}

void check_facts(const graphics::Jpeg2000Facts& facts, std::size_t size, bool code_stream) {
  for (const std::uint8_t depth : facts.depths) {
    if (depth < 1 || depth > 128) std::abort();
  }
  // Every fact comes from a header of at least 11 bytes in the data.
  if ((facts.depths.size() + facts.color_methods.size()) * 3 > size) std::abort();
  if (facts.approx_one > facts.color_methods.size()) std::abort();
  // A code stream has one depth per declared component at most, and no colour boxes.
  if (code_stream && (facts.depths.size() > facts.channels.value_or(0) ||
                      !facts.color_methods.empty() || facts.enumerated_color_space)) {
    std::abort();
  }
}

void inspect_as_image(std::string_view data, const char* filter) {
  pdf::PdfStream image(*parsed(filter).dictionary(), data, 0);
  std::vector<pdf::TableEntry> entries;
  entries.push_back({{1, 0}, std::move(image), pdf::Uncompressed{}, false});
  pdf::ParsedDocument document;
  document.version = "1.7";
  document.objects = pdf::ObjectTable(std::move(entries));

  graphics::GraphicsUse graphics_use;
  graphics::XObjectUse use;
  use.key = model::ResourceKey::indirect({1, 0});
  use.object = *document.objects.object({1, 0});
  use.painted = true;
  graphics_use.xobjects.emplace(use.key, use);
  core::SafetyLimits limits;
  limits.max_decoded_stream_size = 1 << 20;
  try {
    const graphics::XObjectSummary summary =
        graphics::inspect(document, graphics_use, limits, true);
    for (const auto& list : summary.jpeg2000_failures) {
      if (list.size() > 1) std::abort();
    }
    core::ValidationFailures failures;
    graphics::validate_xobjects(core::ValidationProfile::PdfA2b, summary, failures);
  } catch (const core::PdfError& error) {
    if (!std::holds_alternative<core::pdf_errors::ContentDecodeLimit>(error.value())) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  check_facts(graphics::parse_j2k_siz(bytes), size, true);
  check_facts(graphics::parse_jp2_boxes(bytes), size, false);
  inspect_as_image(bytes, "<< /Subtype /Image /Filter /JPXDecode /BitsPerComponent 8 >>");
  inspect_as_image(bytes, "<< /Subtype /Image /Filter [/FlateDecode /JPXDecode] >>");
  return 0;
}
