#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace corvane::model {

// The facts of an ICC profile header that the colour rules read.
struct IccHeader {
  std::string device_class;  // bytes 12..15 as a signature
  std::string color_space;   // bytes 16..19 as a signature
  std::uint8_t version_major = 0;
  std::uint8_t version_minor = 0;

  // None for fewer than 20 bytes.
  static std::optional<IccHeader> parse(std::string_view bytes);

  bool conforms_to_pdfa_1_input_profile() const;
  bool conforms_to_pdfa_2_input_profile() const;
  bool conforms_to_pdfa_1_output_intent() const;
  bool conforms_to_pdfa_2_output_intent() const;

  friend bool operator==(const IccHeader&, const IccHeader&) = default;
};

}  // namespace corvane::model
