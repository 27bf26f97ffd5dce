// Any bytes read as a CID CMap or a ToUnicode CMap must give a result or the mapping-limit
// error, within bounded time and memory; decoding never yields more CIDs than bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <variant>

#include "core/error.hpp"
#include "fonts/cmap.hpp"

namespace fonts = corvane::fonts;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  // The program's own text doubles as the shown bytes.
  const std::string_view shown = bytes.substr(0, 256);
  if (auto parsed = fonts::parse_cmap(bytes)) {
    const auto decoder = fonts::CmapDecoder::parsed(std::move(*parsed));
    const auto cids = decoder.decode(shown);
    std::size_t codes = 0;
    std::size_t code_bytes = 0;
    const bool split = decoder.for_each_code(shown, [&](std::string_view code) {
      ++codes;
      code_bytes += code.size();
    });
    if (cids && cids->size() > shown.size()) std::abort();
    if (split && (codes > shown.size() || code_bytes != shown.size())) std::abort();
  }
  (void)fonts::cmap_usecmap_name(bytes);
  (void)fonts::cmap_content_wmode(bytes);
  (void)fonts::cmap_maximal_cid(bytes);
  (void)fonts::cmap_bytes_system_info(bytes);
  try {
    const auto unicode = fonts::UnicodeCmap::parse(bytes, 100000);
    if (unicode && unicode->mappings.size() > 100000) std::abort();
  } catch (const corvane::core::PdfError& error) {
    if (!std::holds_alternative<corvane::core::pdf_errors::UnicodeCmapMappingLimit>(error.value()))
      std::abort();
  }
  return 0;
}
