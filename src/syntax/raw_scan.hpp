#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "core/limits.hpp"
#include "syntax/raw_value.hpp"
#include "syntax/revisions.hpp"
#include "syntax/value_limits.hpp"

namespace corvane::syntax {

struct RawStreamLocation {
  std::optional<std::size_t> endstream;        // position of the "endstream" keyword
  std::optional<std::size_t> declared_length;  // a direct Length
  std::size_t data_start = 0;
};

struct ByteRange {
  std::size_t start = 0;
  std::size_t end = 0;
};

// Where an indirect object's parts are. The value itself is not kept: its span, when it
// parsed within the limits, lets a caller parse it again, and what the value limits
// need of it is kept in the index's `value_facts`. A file may hold millions of objects,
// few of them streams, so a stream's location is kept apart, in the index's
// `object_streams`, and found through `RawScanIndex::stream_of`.
struct RawObjectLocation {
  static constexpr std::uint32_t NO_STREAM = UINT32_MAX;

  std::optional<ByteRange> value;
  std::uint32_t stream = NO_STREAM;  // position in `object_streams`
  bool header_valid = false;
  std::optional<std::size_t> endobj;
};
static_assert(sizeof(RawObjectLocation) == 48);

// Where stream data sits in the file, found by its start or by its content.
struct RawStreamIndex {
  std::vector<RawStreamLocation> locations;
  // Per location: the data, from its start to the EOL before "endstream".
  std::vector<std::optional<ByteRange>> ranges;
  // Content hash to location indexes, in index order. The hash only picks candidates,
  // which are then compared byte for byte, so no answer depends on the hash itself.
  std::map<std::uint64_t, std::vector<std::size_t>> by_content_hash;
  std::map<std::size_t, std::size_t> by_start;  // data start to location index

  const RawStreamLocation* location_at(std::size_t data_start) const;
  // Indexes of the locations whose data is exactly `content`, in index order.
  std::vector<std::size_t> matches(std::string_view bytes, std::string_view content) const;
  // The first of them.
  std::optional<std::size_t> locate(std::string_view bytes, std::string_view content) const;
};

std::uint64_t content_hash(std::string_view content);

class RawStreamIndexBuilder {
 public:
  explicit RawStreamIndexBuilder(std::string_view bytes) : bytes_(bytes) {}
  // A location whose data start is already known is ignored.
  void push(const RawStreamLocation& location);
  RawStreamIndex finish() && { return std::move(index_); }

 private:
  std::string_view bytes_;
  RawStreamIndex index_;
};

// Ascending positions of the bounded "endobj" and "endstream" keywords.
struct RawKeywordPositions {
  std::vector<std::size_t> endobj;
  std::vector<std::size_t> endstream;

  std::optional<std::size_t> next_endobj(std::size_t position) const;
  std::optional<std::size_t> next_endstream(std::size_t position) const;
};

RawKeywordPositions index_raw_keyword_positions(std::string_view bytes);

// What a byte-level reading of the file finds, independently of the reader.
struct RawScanIndex {
  std::vector<Revision> revisions;  // in visiting order
  // By header position, ascending: the scan meets headers in file order.
  std::vector<std::pair<std::size_t, RawObjectLocation>> objects;
  // The stream locations of the stream objects among `objects`, in the same order.
  std::vector<RawStreamLocation> object_streams;
  // By header position, for the objects whose value breaks a value limit.
  std::map<std::size_t, ValueLimitFacts> value_facts;
  RawStreamIndex streams;
  std::size_t object_header_count = 0;
  RawKeywordPositions keyword_positions;
  // Whether every object value parsed, and the deepest nesting and most nodes of any of
  // them: another reading of the objects under other limits finds exactly these objects
  // when all values parsed and stay within its limits.
  bool every_value_parsed = true;
  std::size_t deepest_value = 0;
  std::size_t most_value_nodes = 0;

  const RawObjectLocation* object_at(std::size_t position) const;
  // Where the data of `object`, one of `objects`, is; none when it is not a stream.
  const RawStreamLocation* stream_of(const RawObjectLocation& object) const;
  // What the value limits found in the value of the object at `position`; none when
  // the value breaks no limit or did not parse.
  const ValueLimitFacts* value_facts_at(std::size_t position) const;
};

struct ObjectIndexLimits {
  std::size_t maximum_depth = 0;    // of one object's value
  std::size_t maximum_nodes = 0;    // of one object's value
  std::size_t maximum_headers = 0;  // indexing stops past this many headers
};

// Whether indexing the same bytes under `limits` would find exactly the objects and
// streams `index` holds: it stopped at no header limit, and every value parsed within
// `limits` as well.
bool indexes_alike(const RawScanIndex& index, const ObjectIndexLimits& limits);

// Fills `objects`, `streams` and `object_header_count` of `index`, whose keyword
// positions must already be set.
void index_raw_objects_and_streams(std::string_view bytes, const ObjectIndexLimits& limits,
                                   RawScanIndex& index);

// Throws PdfError::ReferenceDepth when the file has more revisions than allowed.
RawScanIndex scan_raw_index(std::string_view bytes, const core::SafetyLimits& limits);

}  // namespace corvane::syntax
