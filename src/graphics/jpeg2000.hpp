#pragma once

// The JPEG 2000 readers: what an image's code stream or JP2 boxes declare about channels,
// bit depths and colour specifications. Nothing is decoded; only the SIZ marker segment
// or the box headers with their small payloads are read, each checked against the data.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace corvane::graphics {

struct Jpeg2000Facts {
  std::optional<std::uint16_t> channels;
  // One per component of a code stream, or the single depth of a JP2 image header.
  std::vector<std::uint8_t> depths;
  // The METH byte of every colour box (colr).
  std::vector<std::uint8_t> color_methods;
  // Colour specifications with APPROX 1.
  std::size_t approx_one = 0;
  std::optional<std::uint32_t> enumerated_color_space;

  friend bool operator==(const Jpeg2000Facts&, const Jpeg2000Facts&) = default;
};

// A raw code stream: channels and component depths from its first SIZ segment. A
// truncated or short segment teaches nothing.
Jpeg2000Facts parse_j2k_siz(std::string_view bytes);

// A JP2 file: the image header and colour (colr) boxes at the top level and
// inside a top-level JP2 header box. The walk ends at the first box whose length is
// below 8 (the open-ended and 64-bit forms included) or runs past the data.
Jpeg2000Facts parse_jp2_boxes(std::string_view bytes);

// Either reader, chosen by the code stream's SOC marker.
Jpeg2000Facts parse_jpeg2000(std::string_view bytes);

}  // namespace corvane::graphics
