#include "pdf/recovery.hpp"

#include <algorithm>
#include <map>
#include <optional>

#include "pdf/error.hpp"
#include "pdf/indirect.hpp"
#include "pdf/parser.hpp"

namespace corvane::pdf {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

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

  std::size_t position = 0;
  std::size_t next_object = bytes.find("obj");
  std::size_t next_trailer = bytes.find("trailer");
  while (next_object != std::string_view::npos || next_trailer != std::string_view::npos) {
    if (next_trailer < next_object) {
      ObjectParser parser(bytes, next_trailer + 7, false);
      position = next_trailer + 7;
      try {
        PdfObject trailer = parser.parse_object();
        if (trailer.dictionary() != nullptr) {
          trailers.push_back({std::move(std::get<PdfDictionary>(trailer.value)), false});
          position = parser.position();
        }
      } catch (const Error&) {
      }
    } else {
      position = next_object + 3;
      if (const auto start = header_start(bytes, next_object)) {
        try {
          IndirectObject object = read_indirect_object(bytes, *start, false);
          if (const PdfStream* stream = object.object.stream()) {
            const PdfObject* type = stream->dictionary().get("Type");
            if (type != nullptr && type->is_name("XRef")) trailers.push_back({stream->dictionary(), true});
          }
          latest.insert_or_assign(object.id.number,
                                  TableEntry{object.id, std::move(object.object), Uncompressed{*start}, true});
          position = std::max(position, object.end);
        } catch (const Error&) {
        }
      }
    }
    if (next_object < position) next_object = bytes.find("obj", position);
    if (next_trailer < position) next_trailer = bytes.find("trailer", position);
  }

  if (trailers.empty()) throw Error::malformed("no trailer found in the file");
  auto chosen = std::find_if(trailers.rbegin(), trailers.rend(),
                             [](const TrailerCandidate& t) { return t.dictionary.contains("Root"); });
  if (chosen == trailers.rend()) chosen = trailers.rbegin();

  RecoveredObjects recovered;
  recovered.trailer = std::move(chosen->dictionary);
  recovered.trailer_is_stream = chosen->is_stream;
  recovered.objects.reserve(latest.size());
  for (auto& [number, entry] : latest) recovered.objects.push_back(std::move(entry));
  return recovered;
}

}  // namespace corvane::pdf
