#include "syntax/header.hpp"

#include <algorithm>
#include <cstdint>

#include "syntax/raw_value.hpp"

namespace corvane::syntax {
namespace {

constexpr std::size_t LINEARIZATION_WINDOW = 1024;
constexpr std::size_t LINEARIZATION_MAX_DEPTH = 128;
constexpr std::size_t LINEARIZATION_MAX_NODES = 32768;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Skips whitespace and comments, staying below `limit`.
std::size_t skip_filler(std::string_view bytes, std::size_t position, std::size_t limit) {
  while (position < limit) {
    const char c = bytes[position];
    if (is_pdf_whitespace(c)) {
      ++position;
    } else if (c == '%') {
      while (position < limit && bytes[position] != '\r' && bytes[position] != '\n') ++position;
    } else {
      break;
    }
  }
  return position;
}

std::size_t skip_digits(std::string_view bytes, std::size_t position) {
  while (position < bytes.size() && is_digit(bytes[position])) ++position;
  return position;
}

}  // namespace

bool has_post_eof_data(std::string_view bytes) {
  if (bytes.size() < 5) return true;
  const std::size_t marker = bytes.rfind("%%EOF");
  if (marker == std::string_view::npos) return true;
  const std::string_view tail = bytes.substr(marker + 5);
  return !(tail.empty() || tail == "\r" || tail == "\n" || tail == "\r\n");
}

bool is_linearized(std::string_view bytes, std::size_t after_header_line) {
  const std::size_t window = std::min(bytes.size(), LINEARIZATION_WINDOW);
  std::size_t position = skip_filler(bytes, after_header_line, window);
  if (position >= LINEARIZATION_WINDOW || position >= bytes.size() || !is_digit(bytes[position])) {
    return false;
  }
  // "N G obj" with whitespace or comments between the parts.
  position = skip_digits(bytes, position);
  const std::size_t before_generation = position;
  position = skip_filler(bytes, position, bytes.size());
  if (position == before_generation || position >= bytes.size() || !is_digit(bytes[position])) {
    return false;
  }
  position = skip_digits(bytes, position);
  const std::size_t before_keyword = position;
  position = skip_filler(bytes, position, bytes.size());
  if (position == before_keyword || !bytes.substr(position).starts_with("obj")) return false;
  position += 3;

  RawParser parser(bytes, position, LINEARIZATION_MAX_DEPTH, LINEARIZATION_MAX_NODES);
  const auto value = parser.parse_value();
  if (!value || !value->is_dictionary()) return false;
  const RawValue* linearized = value->dictionary_value("Linearized");
  if (linearized == nullptr || std::holds_alternative<RawNull>(linearized->value)) return false;
  const RawValue* length = value->dictionary_value("L");
  const auto declared = length == nullptr ? std::nullopt : length->integer();
  return declared && *declared == static_cast<RawInteger>(bytes.size());
}

HeaderSummary inspect_header(std::string_view bytes) {
  HeaderSummary summary;
  summary.has_post_eof_data = has_post_eof_data(bytes);

  const std::size_t found = bytes.size() < 5 ? std::string_view::npos : bytes.find("%PDF-");
  if (found == std::string_view::npos) return summary;
  summary.offset = found;

  const std::size_t eol = bytes.find_first_of("\r\n", found);
  if (eol == std::string_view::npos) return summary;

  const bool shape = found == 0 && eol == 8 && is_digit(bytes[5]) && bytes[6] == '.' &&
                     is_digit(bytes[7]);
  summary.has_valid_header = shape;
  summary.has_valid_pdfa23_header = shape && bytes[5] == '1' && bytes[7] >= '0' && bytes[7] <= '7';

  std::size_t after_eol = eol + 1;
  if (bytes[eol] == '\r' && after_eol < bytes.size() && bytes[after_eol] == '\n') ++after_eol;
  if (after_eol + 5 <= bytes.size() && bytes[after_eol] == '%') {
    summary.has_binary_comment =
        std::all_of(bytes.begin() + static_cast<std::ptrdiff_t>(after_eol + 1),
                    bytes.begin() + static_cast<std::ptrdiff_t>(after_eol + 5),
                    [](char c) { return static_cast<std::uint8_t>(c) >= 128; });
  }
  summary.is_linearized = is_linearized(bytes, after_eol);
  return summary;
}

}  // namespace corvane::syntax
