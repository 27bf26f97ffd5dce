#include "syntax/raw_scan.hpp"

#include <algorithm>
#include <new>

#define XXH_INLINE_ALL
#include <xxhash.h>

#include "core/failures.hpp"
#include "syntax/lexical.hpp"

namespace corvane::syntax {
namespace {

constexpr std::string_view STREAM = "stream";
constexpr std::string_view ENDOBJ = "endobj";
constexpr std::string_view ENDSTREAM = "endstream";

std::optional<std::size_t> first_at_or_after(const std::vector<std::size_t>& positions,
                                             std::size_t position) {
  const auto found = std::lower_bound(positions.begin(), positions.end(), position);
  if (found == positions.end()) return std::nullopt;
  return *found;
}

// One pass over the bytes: object headers at line starts, and the stream bodies of
// those objects and of any stray "stream" keyword, whose data is skipped so that
// binary content is never taken for object headers.
class ObjectIndexer {
 public:
  ObjectIndexer(std::string_view bytes, const ObjectIndexLimits& limits,
                const RawKeywordPositions& keywords)
      : bytes_(bytes), limits_(limits), keywords_(keywords), streams_(bytes) {}

  void run(RawScanIndex& index) && {
    std::size_t position = 0;
    while (position < bytes_.size()) {
      if (position == 0 || is_end_of_line(bytes_[position - 1])) {
        if (const auto header = indirect_object_header(bytes_, position)) {
          // Past the limit the file is refused anyway; stop before doing more work.
          if (++index.object_header_count > limits_.maximum_headers) break;
          position = index_indirect_object(index, position, *header);
          continue;
        }
      }
      if (bytes_[position] == 's' && bounded_keyword_at(bytes_, position, STREAM)) {
        const RawStreamLocation stream = stream_location(position + STREAM.size(), std::nullopt);
        streams_.push(stream);
        position =
            stream.endstream ? *stream.endstream + ENDSTREAM.size() : position + STREAM.size();
        continue;
      }
      ++position;
    }
    index.streams = std::move(streams_).finish();
  }

 private:
  // Records the object at `position` and returns where scanning goes on: after its
  // "endstream", after its value, or on the line after the header when the value does
  // not parse.
  std::size_t index_indirect_object(RawScanIndex& index, std::size_t position,
                                    const ObjectHeader& header) {
    RawObjectLocation location;
    location.header_valid = has_canonical_object_header(bytes_, position);
    // Once a value has failed to parse, scanning resumes inside what it read, and a
    // later value opened there (an unterminated string, say) would read as far again.
    // From then on a value is read only up to the next header line, so that every
    // byte is parsed a bounded number of times.
    const std::string_view readable =
        after_failure_ ? bytes_.substr(0, next_header_line(header.next_line)) : bytes_;
    RawParser parser(readable, header.next_line, limits_.maximum_depth, limits_.maximum_nodes);
    std::size_t resume = header.next_line;
    // The value is read for its outline only: the index keeps positions and facts.
    if (const std::optional<RawValueOutline> outline = outlines_.read(parser)) {
      resume = parser.position();
      location.value = ByteRange{header.next_line, resume};
      index.deepest_value = std::max(index.deepest_value, parser.deepest());
      index.most_value_nodes = std::max(index.most_value_nodes, parser.nodes());
      if (!outline->facts.empty()) index.value_facts.emplace(position, outline->facts);
      const std::size_t keyword = skip_whitespace_and_comments(bytes_, resume);
      if (outline->is_dictionary && bounded_keyword_at(bytes_, keyword, STREAM)) {
        const RawStreamLocation stream = stream_location(keyword + STREAM.size(), outline->length);
        streams_.push(stream);
        resume = stream.endstream ? *stream.endstream + ENDSTREAM.size() : stream.data_start;
        // Four billion stream objects would not fit in memory either.
        if (index.object_streams.size() >= RawObjectLocation::NO_STREAM) throw std::bad_alloc();
        location.stream = static_cast<std::uint32_t>(index.object_streams.size());
        index.object_streams.push_back(stream);
      }
    } else {
      after_failure_ = true;
      index.every_value_parsed = false;
    }
    location.endobj = keywords_.next_endobj(resume);
    index.objects.emplace_back(position, location);
    return resume;
  }

  // After "stream", SPACE and TAB, then the EOL that starts the data. A missing EOL
  // still gives a location, so that the data is skipped and the malformed keyword line
  // can be reported on.
  RawStreamLocation stream_location(std::size_t keyword_end,
                                    std::optional<std::size_t> declared_length) const {
    std::size_t position = keyword_end;
    while (position < bytes_.size() && (bytes_[position] == ' ' || bytes_[position] == '\t')) {
      ++position;
    }
    RawStreamLocation location;
    location.data_start = position + eol_length_at(bytes_, position);
    location.declared_length = declared_length;
    const std::size_t data_end = declared_length
                                     ? core::saturating_add(location.data_start, *declared_length)
                                     : location.data_start;
    // Data that runs straight into the keyword still ends where its length says.
    location.endstream = declared_length && endstream_stands_at(bytes_, data_end)
                             ? std::optional<std::size_t>(data_end)
                             : keywords_.next_endstream(data_end);
    return location;
  }

  // The first line start at or after `from` that holds an object header, or the input
  // size. Calls come with ascending `from`, so no byte is searched twice.
  std::size_t next_header_line(std::size_t from) {
    if (!next_header_ || from > *next_header_) {
      std::size_t position = from;
      while (position < bytes_.size() &&
             !((position == 0 || is_end_of_line(bytes_[position - 1])) &&
               indirect_object_header(bytes_, position))) {
        ++position;
      }
      next_header_ = position;
    }
    return *next_header_;
  }

  std::string_view bytes_;
  ObjectIndexLimits limits_;
  const RawKeywordPositions& keywords_;
  RawStreamIndexBuilder streams_;
  RawOutlineReader outlines_;
  bool after_failure_ = false;
  std::optional<std::size_t> next_header_;
};

}  // namespace

std::uint64_t content_hash(std::string_view content) {
  return XXH3_64bits(content.data(), content.size());
}

const RawStreamLocation* RawStreamIndex::location_at(std::size_t data_start) const {
  const auto found = by_start.find(data_start);
  return found == by_start.end() ? nullptr : &locations[found->second];
}

std::vector<std::size_t> RawStreamIndex::matches(std::string_view bytes,
                                                 std::string_view content) const {
  std::vector<std::size_t> found;
  const auto candidates = by_content_hash.find(content_hash(content));
  if (candidates == by_content_hash.end()) return found;
  for (const std::size_t candidate : candidates->second) {
    const ByteRange& range = *ranges[candidate];
    if (range.end <= bytes.size() &&
        bytes.substr(range.start, range.end - range.start) == content) {
      found.push_back(candidate);
    }
  }
  return found;
}

std::optional<std::size_t> RawStreamIndex::locate(std::string_view bytes,
                                                  std::string_view content) const {
  const auto found = matches(bytes, content);
  if (found.empty()) return std::nullopt;
  return found.front();
}

void RawStreamIndexBuilder::push(const RawStreamLocation& location) {
  if (index_.by_start.contains(location.data_start)) return;
  const std::size_t position = index_.locations.size();
  std::optional<ByteRange> range;
  if (location.endstream && *location.endstream >= location.data_start &&
      *location.endstream <= bytes_.size()) {
    std::size_t end = *location.endstream;
    if (end >= 2 && bytes_[end - 2] == '\r' && bytes_[end - 1] == '\n') {
      end -= 2;
    } else if (end >= 1 && is_end_of_line(bytes_[end - 1])) {
      end -= 1;
    }
    range = ByteRange{location.data_start, std::max(end, location.data_start)};
    index_.by_content_hash[content_hash(bytes_.substr(range->start, range->end - range->start))]
        .push_back(position);
  }
  index_.locations.push_back(location);
  index_.ranges.push_back(range);
  index_.by_start.emplace(location.data_start, position);
}

std::optional<std::size_t> RawKeywordPositions::next_endobj(std::size_t position) const {
  return first_at_or_after(endobj, position);
}

std::optional<std::size_t> RawKeywordPositions::next_endstream(std::size_t position) const {
  return first_at_or_after(endstream, position);
}

RawKeywordPositions index_raw_keyword_positions(std::string_view bytes) {
  RawKeywordPositions positions;
  for (std::size_t found = bytes.find("end"); found != std::string_view::npos;
       found = bytes.find("end", found + 1)) {
    if (bounded_keyword_at(bytes, found, ENDOBJ)) {
      positions.endobj.push_back(found);
    } else if (bounded_keyword_at(bytes, found, ENDSTREAM)) {
      positions.endstream.push_back(found);
    }
  }
  return positions;
}

const RawObjectLocation* RawScanIndex::object_at(std::size_t position) const {
  const auto found =
      std::lower_bound(objects.begin(), objects.end(), position,
                       [](const auto& entry, std::size_t key) { return entry.first < key; });
  return found == objects.end() || found->first != position ? nullptr : &found->second;
}

const RawStreamLocation* RawScanIndex::stream_of(const RawObjectLocation& object) const {
  return object.stream == RawObjectLocation::NO_STREAM ? nullptr : &object_streams[object.stream];
}

const ValueLimitFacts* RawScanIndex::value_facts_at(std::size_t position) const {
  const auto found = value_facts.find(position);
  return found == value_facts.end() ? nullptr : &found->second;
}

bool indexes_alike(const RawScanIndex& index, const ObjectIndexLimits& limits) {
  // A header count past the objects indexed means indexing stopped at its limit.
  return index.every_value_parsed && index.object_header_count == index.objects.size() &&
         index.objects.size() <= limits.maximum_headers &&
         index.deepest_value <= limits.maximum_depth &&
         index.most_value_nodes <= limits.maximum_nodes;
}

void index_raw_objects_and_streams(std::string_view bytes, const ObjectIndexLimits& limits,
                                   RawScanIndex& index) {
  ObjectIndexer(bytes, limits, index.keyword_positions).run(index);
}

RawScanIndex scan_raw_index(std::string_view bytes, const core::SafetyLimits& limits) {
  RawScanIndex index;
  index.revisions = inspect_revisions(bytes, limits);
  index.keyword_positions = index_raw_keyword_positions(bytes);
  // One value can hold no more nodes than the file may hold objects.
  const ObjectIndexLimits object_limits{limits.max_reference_depth, limits.max_object_count,
                                        limits.max_object_count};
  index_raw_objects_and_streams(bytes, object_limits, index);
  return index;
}

}  // namespace corvane::syntax
