// Any bytes must give either a record or one line of error text, within bounded time and
// memory; the RDF grammar, the schema checks, the type keys and both date readers must
// hold up on the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "metadata/xmp.hpp"
#include "metadata/xmp_date.hpp"
#include "metadata/xmp_schema.hpp"

namespace {

using namespace corvane::metadata;

void check_record(const XmpMetadata& xmp) {
  if (xmp.pdfa_part.has_value() != !xmp.pdfa_parts.empty()) std::abort();
  for (const std::uint8_t test : xmp.extension_schema_failed_tests) {
    if (test < 1 || test > EXTENSION_TEST_COUNT) std::abort();
  }
  // Every property the schema checks name is a namespaced one.
  for (const auto* set :
       {&xmp.invalid_predefined_xmp_properties, &xmp.invalid_predefined_xmp_value_types,
        &xmp.undefined_extension_xmp_properties, &xmp.invalid_extension_xmp_value_types}) {
    for (const std::string& entry : *set) {
      if (entry.empty() || entry.front() != '{') std::abort();
    }
  }
}

// The texts a packet might hold as a type name or a date.
void check_texts(std::string_view text) {
  const std::string key = xmp_type_key(text);
  if (key.empty()) std::abort();
  xmp_type_is_known(text, {"text", "lang alt"});
  // A date the strict grammar accepts is one the lenient reader can place in time.
  if (is_valid_xmp_date(text)) {
    const auto date = ParsedDate::from_xmp(text);
    if (!date || !date->instant_millis()) std::abort();
  }
  if (const auto pdf = ParsedDate::from_pdf(text)) pdf->instant_millis();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const auto result = parse_xmp(bytes);
  if (const auto* xmp = std::get_if<XmpMetadata>(&result)) {
    check_record(*xmp);
  } else if (std::get<XmlError>(result).text.find('\n') != std::string_view::npos) {
    std::abort();
  }
  check_texts(bytes.substr(0, 4096));
  return 0;
}
