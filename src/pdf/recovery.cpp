#include "pdf/recovery.hpp"

#include <algorithm>
#include <map>
#include <optional>

#include "pdf/characters.hpp"
#include "pdf/error.hpp"
#include "pdf/indirect.hpp"
#include "pdf/parser.hpp"

namespace corvane::pdf {
namespace {

// The start of "n g" before the "obj" keyword at `keyword`, when the bytes there form
// an object header.
std::optional<std::size_t> header_start(std::string_view bytes, std::size_t keyword) {
  if (keyword + 3 < bytes.size() && is_regular(bytes[keyword + 3])) return std::nullopt;
  std::size_t i = keyword;
  auto skip_back = [&](auto predicate, std::size_t at_most) {
    std::size_t count = 0;
    while (i > 0 && predicate(bytes[i - 1]) && count < at_most) {
      --i;
      ++count;
    }
    return count;
  };
  if (skip_back(is_whitespace, 64) == 0) return std::nullopt;
  if (skip_back(is_digit, 5) == 0) return std::nullopt;
  if (skip_back(is_whitespace, 64) == 0) return std::nullopt;
  if (skip_back(is_digit, 10) == 0) return std::nullopt;
  if (i > 0 && is_regular(bytes[i - 1])) return std::nullopt;
  return i;
}

struct TrailerCandidate {
  PdfDictionary dictionary;
  bool is_stream = false;
};

}  // namespace

RecoveredObjects recover_objects(std::string_view bytes) {
  std::map<std::uint32_t, TableEntry> latest;
  std::vector<TrailerCandidate> trailers;  // file order

  // Each attempt reads its value only up to the next "endobj" and finds "endstream"
  // through an index, so it costs at most the length of its region. Failed attempts
  // draw on a budget of a few times the input; once it is spent, a failure skips the
  // rest of its region, so damaged input cannot make the scan quadratic.
  std::vector<std::size_t> endstream_offsets;
  for (std::size_t at = bytes.find("endstream"); at != std::string_view::npos;
       at = bytes.find("endstream", at + 1)) {
    endstream_offsets.push_back(at);
  }
  std::uint64_t failure_budget = 8 * static_cast<std::uint64_t>(bytes.size()) + (1u << 20);
  std::size_t region_end = 0;

  std::size_t position = 0;
  std::size_t next_object = bytes.find("obj");
  std::size_t next_trailer = bytes.find("trailer");
  while (next_object != std::string_view::npos || next_trailer != std::string_view::npos) {
    if (next_trailer < next_object) {
      // A trailer ends before the next one starts, which keeps every attempt to its own region.
      const std::size_t following = bytes.find("trailer", next_trailer + 7);
      ObjectParser parser(bytes.substr(0, following), next_trailer + 7, false);
      position = next_trailer + 7;
      try {
        PdfObject trailer = parser.parse_object();
        if (trailer.dictionary() != nullptr) {
          trailers.push_back({std::move(*trailer.dictionary()), false});
          position = parser.position();
        }
      } catch (const Error&) {
      }
    } else {
      position = next_object + 3;
      if (const auto start = header_start(bytes, next_object)) {
        if (region_end <= *start) {
          const std::size_t endobj = bytes.find("endobj", *start);
          region_end = endobj == std::string_view::npos ? bytes.size() : endobj + 6;
        }
        try {
          IndirectObject object = read_indirect_object(bytes, *start, false,
                                                       ScanBounds{region_end, &endstream_offsets});
          if (const PdfStream* stream = object.object.stream()) {
            const PdfObject* type = stream->dictionary().get("Type");
            if (type != nullptr && type->is_name("XRef"))
              trailers.push_back({stream->dictionary(), true});
          }
          latest.insert_or_assign(object.id.number, TableEntry{object.id, std::move(object.object),
                                                               Uncompressed{*start}, true});
          position = std::max(position, object.end);
        } catch (const Error&) {
          const std::size_t cost = region_end - *start;
          if (cost > failure_budget) {
            // Out of budget: go straight to the last header of the region, the one
            // most likely to own its "endobj".
            std::size_t last = region_end;
            while (last > position) {
              last = bytes.rfind("obj", last - 1);
              if (last == std::string_view::npos || last < position) break;
              if (last + 3 < region_end && header_start(bytes, last)) {
                position = last;
                break;
              }
            }
          }
          failure_budget -= std::min<std::uint64_t>(cost, failure_budget);
        }
      }
    }
    if (next_object < position) next_object = bytes.find("obj", position);
    if (next_trailer < position) next_trailer = bytes.find("trailer", position);
  }

  RecoveredObjects recovered;
  recovered.objects.reserve(latest.size());
  for (auto& [number, entry] : latest) recovered.objects.push_back(std::move(entry));
  if (trailers.empty()) return recovered;
  auto chosen = std::find_if(trailers.rbegin(), trailers.rend(), [](const TrailerCandidate& t) {
    return t.dictionary.contains("Root");
  });
  if (chosen == trailers.rend()) chosen = trailers.rbegin();

  recovered.trailer = std::move(chosen->dictionary);
  recovered.trailer_is_stream = chosen->is_stream;
  return recovered;
}

}  // namespace corvane::pdf
