/*
 * Reads facts from the raw bytes at both ends of the file. At the start it checks for a "%PDF-d.d"
 * line at offset 0, the binary comment after it, and a first object that is a linearization
 * dictionary whose /L equals the file size. At the end it checks for anything after the last
 * "%%EOF". The trailer IDs come from the revision list: the section at the greatest offset gives
 * the last trailer ID, and the one at the smallest offset gives the first-page trailer ID of a
 * linearized file.
 */
#include "syntax/header.hpp"

#include <algorithm>
#include <cstdint>
#include <functional>

#include "syntax/raw_value.hpp"

namespace corvane::syntax {
namespace {

// The linearization dictionary must begin within the first 1024 bytes, and it is parsed under
// these depth and node bounds so that reading it stays small.
constexpr std::size_t LINEARIZATION_WINDOW = 1024;
constexpr std::size_t LINEARIZATION_MAX_DEPTH = 128;
constexpr std::size_t LINEARIZATION_MAX_NODES = 32768;

// The ID of the section whose offset comes first under `before`.
template <typename Compare>
std::optional<std::string> section_trailer_id(const std::vector<Revision>& revisions,
                                              Compare before) {
  // With std::greater the "minimum" is the section at the largest offset, and with std::less it is
  // the smallest. An empty list gives nothing, as does a chosen section without a trailer, even if
  // another section has one.
  const auto chosen = std::min_element(
      revisions.begin(), revisions.end(),
      [&](const Revision& a, const Revision& b) { return before(a.offset, b.offset); });
  if (chosen == revisions.end() || !chosen->trailer) return std::nullopt;
  return trailer_id(*chosen->trailer);
}

}  // namespace

bool has_post_eof_data(std::string_view bytes) {
  // Fewer than five bytes cannot hold "%%EOF", so such input counts as having trailing data.
  if (bytes.size() < 5) return true;
  const std::size_t marker = bytes.rfind("%%EOF");
  if (marker == std::string_view::npos) return true;
  const std::string_view tail = bytes.substr(marker + 5);
  // Only a single CR, LF or CR LF may follow the marker. For example, "%%EOF\n\n" counts as
  // post-EOF data.
  return !(tail.empty() || tail == "\r" || tail == "\n" || tail == "\r\n");
}

bool is_linearized(std::string_view bytes, std::size_t after_header_line) {
  const std::size_t start =
      skip_whitespace_and_comments(bytes, after_header_line, LINEARIZATION_WINDOW);
  // The search stops at the window edge, so whitespace or comments filling the first 1024 bytes
  // mean the file is not linearized.
  if (start >= LINEARIZATION_WINDOW) return false;
  const auto value_start = object_keyword_end(bytes, start);
  if (!value_start) return false;

  RawParser parser(bytes, *value_start, LINEARIZATION_MAX_DEPTH, LINEARIZATION_MAX_NODES);
  const auto value = parser.parse_value();
  if (!value || !value->is_dictionary()) return false;
  const RawValue* linearized = value->dictionary_value("Linearized");
  // /Linearized must be present and not null; its value is not otherwise checked.
  if (linearized == nullptr || std::holds_alternative<RawNull>(linearized->value)) return false;
  const RawValue* length = value->dictionary_value("L");
  const auto declared = length == nullptr ? std::nullopt : length->integer();
  // /L must equal the byte count exactly. For example, a 5000-byte file needs /L 5000, so bytes
  // appended after the linearized part make this false.
  return declared && *declared == static_cast<RawInteger>(bytes.size());
}

HeaderSummary inspect_header(std::string_view bytes, const std::vector<Revision>& revisions) {
  HeaderSummary summary;
  summary.has_post_eof_data = has_post_eof_data(bytes);
  summary.last_trailer_id = section_trailer_id(revisions, std::greater<>{});

  // The marker is searched anywhere, and its offset is recorded even when the header line is not
  // valid.
  const std::size_t found = bytes.size() < 5 ? std::string_view::npos : bytes.find("%PDF-");
  if (found == std::string_view::npos) return summary;
  summary.offset = found;

  const std::size_t eol = bytes.find_first_of("\r\n", found);
  if (eol == std::string_view::npos) return summary;

  // For example, "%PDF-1.7" followed by CR or LF puts the end of line at index 8.
  const bool shape =
      found == 0 && eol == 8 && is_digit(bytes[5]) && bytes[6] == '.' && is_digit(bytes[7]);
  summary.has_valid_header = shape;
  // Only versions 1.0 through 1.7 qualify for this header check.
  summary.has_valid_pdfa23_header = shape && bytes[5] == '1' && bytes[7] >= '0' && bytes[7] <= '7';

  std::size_t after_eol = eol + 1;
  if (bytes[eol] == '\r' && after_eol < bytes.size() && bytes[after_eol] == '\n') ++after_eol;
  // The comment must be "%" followed by four bytes, each with a value of 128 or above.
  if (after_eol + 5 <= bytes.size() && bytes[after_eol] == '%') {
    summary.has_binary_comment =
        std::all_of(bytes.begin() + static_cast<std::ptrdiff_t>(after_eol + 1),
                    bytes.begin() + static_cast<std::ptrdiff_t>(after_eol + 5),
                    [](char c) { return static_cast<std::uint8_t>(c) >= 128; });
  }
  // Linearization is checked from the line after the first end of line, even when the header shape
  // is invalid.
  summary.is_linearized = is_linearized(bytes, after_eol);
  if (summary.is_linearized) {
    // The first-page trailer of a linearized file is the section nearest the start.
    summary.first_linearized_trailer_id = section_trailer_id(revisions, std::less<>{});
    summary.has_first_linearized_trailer_id = summary.first_linearized_trailer_id.has_value();
  }
  return summary;
}

}  // namespace corvane::syntax
