// Loads arbitrary bytes in both modes, then decodes every stream and parses decoded
// data as content, all under small bounds.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "pdf/content.hpp"
#include "pdf/document.hpp"
#include "pdf/error.hpp"

namespace {

constexpr std::uint64_t DECODE_LIMIT = 1 << 20;

void exercise(const corvane::pdf::ParsedDocument& document) {
  for (const auto& entry : document.objects.entries()) {
    const auto* stream = entry.object.stream();
    if (stream == nullptr) continue;
    try {
      const std::string decoded = document.decode(*stream, DECODE_LIMIT);
      corvane::pdf::parse_content(decoded);
    } catch (const corvane::pdf::Error&) {
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto input = std::make_shared<const std::string>(reinterpret_cast<const char*>(data), size);
  for (const bool strict : {true, false}) {
    try {
      exercise(corvane::pdf::load(input, corvane::pdf::LoadOptions{DECODE_LIMIT, strict}));
    } catch (const corvane::pdf::Error&) {
    }
  }
  return 0;
}
