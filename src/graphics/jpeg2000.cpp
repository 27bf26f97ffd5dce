#include "graphics/jpeg2000.hpp"

namespace corvane::graphics {
namespace {

std::uint32_t big_endian(std::string_view bytes, std::size_t at, std::size_t width) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < width; ++i) {
    value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
  }
  return value;
}

std::uint8_t byte_at(std::string_view bytes, std::size_t at) {
  return static_cast<unsigned char>(bytes[at]);
}

std::uint8_t depth_of(std::uint8_t stored) {
  return static_cast<std::uint8_t>((stored & 0x7F) + 1);
}

constexpr std::size_t BOX_HEADER = 8;

void read_box(std::string_view type, std::string_view payload, Jpeg2000Facts& facts) {
  if (type == "ihdr" && payload.size() >= 11) {
    facts.channels = static_cast<std::uint16_t>(big_endian(payload, 8, 2));
    facts.depths.push_back(depth_of(byte_at(payload, 10)));
  } else if (type == "colr" && payload.size() >= 3) {
    const std::uint8_t method = byte_at(payload, 0);
    facts.color_methods.push_back(method);
    if (byte_at(payload, 2) == 1) ++facts.approx_one;
    if (payload.size() >= 7 && method == 1)
      facts.enumerated_color_space = big_endian(payload, 3, 4);
  }
}

// One level of boxes. Only the top level descends, into a JP2 header box: that is where
// the image header and colour specifications live, and the code stream box holds a code
// stream rather than boxes. Two levels at most, however the boxes nest.
void walk_boxes(std::string_view bytes, bool top_level, Jpeg2000Facts& facts) {
  std::size_t offset = 0;
  while (bytes.size() - offset >= BOX_HEADER) {
    const std::uint32_t length = big_endian(bytes, offset, 4);
    if (length < BOX_HEADER || length > bytes.size() - offset) return;
    const std::string_view type = bytes.substr(offset + 4, 4);
    const std::string_view payload = bytes.substr(offset + BOX_HEADER, length - BOX_HEADER);
    if (top_level && type == "jp2h") {
      walk_boxes(payload, false, facts);
    } else {
      read_box(type, payload, facts);
    }
    offset += length;
  }
}

}  // namespace

Jpeg2000Facts parse_j2k_siz(std::string_view bytes) {
  Jpeg2000Facts facts;
  const std::size_t marker = bytes.find(std::string_view("\xFF\x51", 2));
  if (marker == std::string_view::npos || bytes.size() - marker < 4) return facts;
  const std::size_t length_at = marker + 2;
  const std::size_t length = big_endian(bytes, length_at, 2);
  // Lsiz counts itself; the fixed part before the component table is 36 more bytes.
  if (length > bytes.size() - length_at || length < 38) return facts;
  const std::uint16_t channels = static_cast<std::uint16_t>(big_endian(bytes, length_at + 36, 2));
  facts.channels = channels;
  for (std::size_t k = 0; k < channels && 38 + 3 * k < length; ++k) {
    facts.depths.push_back(depth_of(byte_at(bytes, length_at + 38 + 3 * k)));
  }
  return facts;
}

Jpeg2000Facts parse_jp2_boxes(std::string_view bytes) {
  Jpeg2000Facts facts;
  walk_boxes(bytes, true, facts);
  return facts;
}

Jpeg2000Facts parse_jpeg2000(std::string_view bytes) {
  if (bytes.size() >= 2 && byte_at(bytes, 0) == 0xFF && byte_at(bytes, 1) == 0x4F) {
    return parse_j2k_siz(bytes);
  }
  return parse_jp2_boxes(bytes);
}

}  // namespace corvane::graphics
