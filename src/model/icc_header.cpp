/*
 * Reads the device class, colour space and version from the start of an ICC profile and tests them
 * against PDF/A profile rules. PDF/A-1 accepts major versions below 3, and PDF/A-2 accepts major
 * versions below 5. Output intents allow fewer device classes and colour spaces than input
 * profiles.
 */
#include "model/icc_header.hpp"

#include <algorithm>
#include <initializer_list>

#include "model/display_text.hpp"

namespace corvane::model {
namespace {

// Only the first 20 bytes are read: the version at 8 and 9, the device class at 12 to 15, and the
// colour space at 16 to 19.
constexpr std::size_t ICC_HEADER_FACTS_SIZE = 20;

bool one_of(const std::string& value, std::initializer_list<std::string_view> choices) {
  return std::find(choices.begin(), choices.end(), value) != choices.end();
}

bool input_profile(const IccHeader& header) {
  // Signatures are compared with their padding spaces as stored, so the four bytes must be "RGB "
  // with a trailing space.
  return one_of(header.device_class, {"prtr", "mntr", "scnr", "spac"}) &&
         one_of(header.color_space, {"RGB ", "CMYK", "GRAY", "Lab "});
}

bool output_intent(const IccHeader& header) {
  return one_of(header.device_class, {"prtr", "mntr"}) &&
         one_of(header.color_space, {"RGB ", "CMYK", "GRAY"});
}

}  // namespace

std::optional<IccHeader> IccHeader::parse(std::string_view bytes) {
  if (bytes.size() < ICC_HEADER_FACTS_SIZE) return std::nullopt;
  IccHeader header;
  header.device_class = signature(bytes.substr(12, 4));
  header.color_space = signature(bytes.substr(16, 4));
  header.version_major = static_cast<std::uint8_t>(bytes[8]);
  // The minor version is the high nibble of byte 9, so 0x40 gives 4; the low nibble is dropped.
  header.version_minor = static_cast<std::uint8_t>(static_cast<std::uint8_t>(bytes[9]) >> 4);
  return header;
}

bool IccHeader::conforms_to_pdfa_1_input_profile() const {
  return input_profile(*this) && version_major < 3;
}

bool IccHeader::conforms_to_pdfa_2_input_profile() const {
  return input_profile(*this) && version_major < 5;
}

bool IccHeader::conforms_to_pdfa_1_output_intent() const {
  return output_intent(*this) && version_major < 3;
}

bool IccHeader::conforms_to_pdfa_2_output_intent() const {
  return output_intent(*this) && version_major < 5;
}

}  // namespace corvane::model
