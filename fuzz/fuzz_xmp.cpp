// Any bytes must give either a record or one line of error text, within bounded time and
// memory.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "metadata/xmp.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const auto result = corvane::metadata::parse_xmp(bytes);
  if (const auto* xmp = std::get_if<corvane::metadata::XmpMetadata>(&result)) {
    if (xmp->pdfa_part.has_value() != !xmp->pdfa_parts.empty()) std::abort();
  } else if (std::get<corvane::metadata::XmlError>(result).text.find('\n') !=
             std::string_view::npos) {
    std::abort();
  }
  return 0;
}
