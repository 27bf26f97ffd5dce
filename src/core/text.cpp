/*
 * Turns raw bytes into UTF-8 text and into quoted literals for reports. utf8_lossy scans the input
 * once, copying ASCII runs and well-formed multi-byte sequences and putting U+FFFD in place of
 * each ill-formed run. is_valid_utf8 calls utf8_lossy and compares its output with the input.
 * quoted_list is quoted applied to each text in turn.
 */
#include "core/text.hpp"

#include <cstdint>
#include <cstdio>

namespace corvane::core {

std::string utf8_lossy(std::string_view bytes) {
  static constexpr std::string_view REPLACEMENT = "\xEF\xBF\xBD";
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  const std::size_t n = bytes.size();
  auto byte = [&](std::size_t at) { return static_cast<std::uint8_t>(bytes[at]); };
  while (i < n) {
    const std::uint8_t lead = byte(i);
    if (lead < 0x80) {
      // ASCII runs, the bulk of most texts, are copied whole.
      std::size_t end = i + 1;
      while (end < n && byte(end) < 0x80) ++end;
      out.append(bytes.data() + i, end - i);
      i = end;
      continue;
    }
    // Bytes 80..C1 and F5..FF never start a sequence, so they reach the final branch and each
    // becomes one U+FFFD.
    std::size_t length = 0;
    std::uint8_t low = 0x80;
    std::uint8_t high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      // These four leads narrow the second byte's range: E0 rules out overlong three-byte forms,
      // ED rules out surrogates (ED A0..BF), F0 rules out overlong four-byte forms and F4 rules
      // out code points above U+10FFFF.
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    } else {
      out += REPLACEMENT;
      ++i;
      continue;
    }
    // Accept continuation bytes while they fit; the second byte has the narrowed range.
    std::size_t accepted = 1;
    while (accepted < length && i + accepted < n) {
      const std::uint8_t next = byte(i + accepted);
      const bool fits = accepted == 1 ? (next >= low && next <= high) : (next >= 0x80 && next <= 0xBF);
      if (!fits) break;
      ++accepted;
    }
    if (accepted == length) {
      out.append(bytes.substr(i, length));
    } else {
      out += REPLACEMENT;
    }
    // Only the accepted bytes are consumed, so the byte that broke a sequence is read again as a
    // new lead. For example, E2 82 41 yields one U+FFFD and then "A".
    i += accepted;
  }
  return out;
}

std::string quoted(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (static_cast<std::uint8_t>(c) < 0x20 || c == 0x7F) {
          char buffer[16];
          std::snprintf(buffer, sizeof buffer, "\\u{%x}", static_cast<unsigned>(static_cast<std::uint8_t>(c)));
          out += buffer;
        } else {
          out.push_back(c);
        }
    }
  }
  out += '"';
  return out;
}

std::string quoted_list(std::span<const std::string> texts) {
  std::string out = "[";
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (i > 0) out += ", ";
    out += quoted(texts[i]);
  }
  out += ']';
  return out;
}

}  // namespace corvane::core

namespace corvane::core {

bool is_valid_utf8(std::string_view bytes) {
  // A replacement only appears where the input was ill-formed, or where it held one.
  return utf8_lossy(bytes) == bytes;
}

}  // namespace corvane::core
