/*
 * Reads CMap programs and decodes character codes with them. cmap_tokens splits a program into
 * tokens, and walk_sections finds each section as a count followed by a keyword.
 * parse_cmap_with_bases builds a ParsedCmap from those sections and merges the bases named by
 * usecmap from the built-in table, bounded by a depth limit and a cycle check. CmapDecoder holds a
 * shared, unchanging Index with first-match interval segments for each code length; it splits a
 * byte string into codes and maps each code to a CID. named_cmap_decoder caches the decoders of
 * built-in CMaps under a mutex. UnicodeCmap::parse reads bfchar and bfrange entries into mappings
 * sorted by code, judging each destination as UTF-16BE, with the number of mappings bounded by a
 * limit.
 */
#include "fonts/cmap.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <limits>
#include <map>
#include <mutex>

#include "core/error.hpp"
#include "core/ordering.hpp"
#include "fonts/predefined_cmaps.hpp"
#include "pdf/error.hpp"
#include "pdf/resolution.hpp"

namespace corvane::fonts {
namespace {

// CIDs are stored in 16 bits. Parsing drops any cidchar, notdef or range entry whose CID, or whose
// last CID for a range, is above this value. It also caps the code span of a ToUnicode range.
constexpr std::uint32_t MAX_CID = 65535;
// usecmap chains of the built-in CMaps are a level or two deep; anything deeper is hostile.
constexpr std::size_t MAX_USECMAP_DEPTH = 17;

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

bool is_hex_digit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Callers check is_hex_digit first; any other character would fall through to the last line and
// produce a meaningless value.
std::uint8_t hex_value(char c) {
  if (c >= '0' && c <= '9') return static_cast<std::uint8_t>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<std::uint8_t>(c - 'a' + 10);
  return static_cast<std::uint8_t>(c - 'A' + 10);
}

// "<hex digits>" with an even number of digits, 2 or more.
bool is_hex_token(std::string_view token) {
  // The token must hold the brackets and at least one byte. For example, "<0A>" passes, while "<>"
  // and "<abc>" fail.
  if (token.size() < 4 || token.size() % 2 != 0 || token.front() != '<' || token.back() != '>')
    return false;
  return std::all_of(token.begin() + 1, token.end() - 1, is_hex_digit);
}

// A run of ASCII digits that fits in 64 bits.
std::optional<std::uint64_t> section_count(std::string_view token) {
  // Requiring digits only refuses signs. from_chars then refuses any value above 2^64-1 as out of
  // range.
  if (token.empty() ||
      !std::all_of(token.begin(), token.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), value);
  if (error != std::errc() || end != token.data() + token.size()) return std::nullopt;
  return value;
}

std::optional<std::int64_t> parse_signed(std::string_view token) {
  // One leading '+' is removed because from_chars does not accept it. A second '+' is refused, so
  // "++5" fails, while a '-' is left for from_chars to read as a negative value.
  if (!token.empty() && token.front() == '+') token.remove_prefix(1);
  if (token.empty() || token.front() == '+') return std::nullopt;
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), value);
  if (error != std::errc() || end != token.data() + token.size()) return std::nullopt;
  return value;
}

// Unsigned wraparound shows up as a sum smaller than a. Returning the maximum instead makes an
// overflowing range end compare above MAX_CID rather than wrap to a small value.
std::uint32_t saturating_add32(std::uint32_t a, std::uint32_t b) {
  const std::uint32_t sum = a + b;
  return sum < a ? std::numeric_limits<std::uint32_t>::max() : sum;
}

// The sections of a CID CMap, with the number of tokens of one entry.
struct Section {
  std::string_view keyword;
  std::size_t entry_tokens;
};
// The position in this array is the section number that the walk_sections callbacks switch on: 0
// codespacerange, 1 cidchar, 2 cidrange, 3 notdefchar, 4 notdefrange.
constexpr std::array<Section, 5> CID_SECTIONS = {{{"begincodespacerange", 2},
                                                  {"begincidchar", 2},
                                                  {"begincidrange", 3},
                                                  {"beginnotdefchar", 2},
                                                  {"beginnotdefrange", 3}}};

// Calls `entry(section index, tokens of one entry)` for every entry of every section: a
// count immediately followed by a section keyword opens a section, which holds the
// smaller of the count and the number of complete entries left. Entries are taken by
// position; the walk resumes after the last one.
template <class Entry>
void walk_sections(const std::vector<std::string_view>& tokens, Entry&& entry) {
  std::size_t i = 0;
  while (i + 1 < tokens.size()) {
    const std::optional<std::uint64_t> count = section_count(tokens[i]);
    const auto section =
        count ? std::find_if(CID_SECTIONS.begin(), CID_SECTIONS.end(),
                             [&](const Section& s) { return s.keyword == tokens[i + 1]; })
              : CID_SECTIONS.end();
    if (section == CID_SECTIONS.end()) {
      ++i;
      continue;
    }
    const std::size_t first = i + 2;
    // The count is capped by the complete entries actually present, so a huge count cannot read
    // past the end. For example, a count of 100 with seven tokens after a three-token keyword
    // gives two entries.
    const std::size_t available = (tokens.size() - first) / section->entry_tokens;
    const std::size_t entries =
        static_cast<std::size_t>(std::min<std::uint64_t>(*count, available));
    const auto index = static_cast<std::size_t>(section - CID_SECTIONS.begin());
    for (std::size_t k = 0; k < entries; ++k) {
      entry(index, &tokens[first + k * section->entry_tokens]);
    }
    // The scan resumes after the last entry taken. Tokens inside entries are therefore never
    // re-read as section starts, while "endcidrange" and similar tokens are passed over one at a
    // time.
    i = first + entries * section->entry_tokens;
  }
}

// The name before the first "usecmap" that follows a name token.
std::optional<std::string_view> usecmap_operand(const std::vector<std::string_view>& tokens) {
  // The scan starts at 1 because the operand is the token before "usecmap". Only the first match
  // counts, so later usecmap lines are ignored.
  for (std::size_t i = 1; i < tokens.size(); ++i) {
    if (tokens[i] == "usecmap" && !tokens[i - 1].empty() && tokens[i - 1].front() == '/') {
      return tokens[i - 1].substr(1);
    }
  }
  return std::nullopt;
}

bool is_identity_name(std::string_view name) {
  return name == "Identity-H" || name == "Identity-V";
}

// -- Interval index -----------------------------------------------------------------

struct Interval {
  std::uint32_t start;
  std::uint32_t end;
  std::size_t value;
};

// Splits possibly overlapping intervals into disjoint segments, each carrying the
// smallest `value` of the intervals that cover it, so that a lookup finds the first
// interval in list order that contains a code.
std::vector<Interval> first_match_segments(const std::vector<Interval>& intervals) {
  struct Event {
    std::uint64_t at;
    bool open;
    std::size_t value;
  };
  std::vector<Event> events;
  events.reserve(intervals.size() * 2);
  for (const Interval& interval : intervals) {
    events.push_back({interval.start, true, interval.value});
    // Each close event sits one past the interval's end and is held in 64 bits, so an interval
    // ending at 0xFFFFFFFF does not wrap to zero.
    events.push_back({std::uint64_t{interval.end} + 1, false, interval.value});
  }
  // The loop below applies all events at the same point together, so how equal points are ordered
  // by this unstable sort makes no difference.
  std::sort(events.begin(), events.end(),
            [](const Event& a, const Event& b) { return a.at < b.at; });
  std::multiset<std::size_t> active;
  std::vector<Interval> segments;
  std::size_t i = 0;
  while (i < events.size()) {
    const std::uint64_t at = events[i].at;
    for (; i < events.size() && events[i].at == at; ++i) {
      if (events[i].open) {
        active.insert(events[i].value);
      } else {
        // The multiset can hold equal values; for example, code spaces are all indexed with value
        // 0. Erasing through find removes a single copy, leaving any other interval with that
        // value active.
        active.erase(active.find(events[i].value));
      }
    }
    // An open interval always has its closing event still ahead.
    if (active.empty()) continue;
    const auto start = static_cast<std::uint32_t>(at);
    // A segment runs from this event point to just before the next one. For example, [0,9] with
    // value 0 and [5,20] with value 1 produce [0,4] with 0, which is extended to [0,9] with 0,
    // then [10,20] with 1.
    const auto end = static_cast<std::uint32_t>(events[i].at - 1);
    const std::size_t best = *active.begin();
    // A segment directly adjacent to the previous one and carrying the same best value extends it,
    // which keeps the list short for find_segment.
    if (!segments.empty() && segments.back().value == best &&
        std::uint64_t{segments.back().end} + 1 == at) {
      segments.back().end = end;
    } else {
      segments.push_back({start, end, best});
    }
  }
  return segments;
}

const Interval* find_segment(const std::vector<Interval>& segments, std::uint32_t code) {
  // Finds the last segment whose start is at or before the code. Because the segments are sorted
  // and disjoint, only that segment can contain the code.
  auto after = std::upper_bound(segments.begin(), segments.end(), code,
                                [](std::uint32_t c, const Interval& s) { return c < s.start; });
  if (after == segments.begin()) return nullptr;
  --after;
  return code <= after->end ? &*after : nullptr;
}

std::uint32_t big_endian(std::string_view bytes) {
  std::uint32_t value = 0;
  // Callers pass at most four bytes; a fifth byte would push the first one out of the 32-bit
  // value.
  for (const char c : bytes) value = (value << 8) | static_cast<std::uint8_t>(c);
  return value;
}

// Adds one to a big-endian byte string, last byte first; a carry out of the first byte
// is dropped.
void increment_bytes(std::string& bytes) {
  for (auto it = bytes.rbegin(); it != bytes.rend(); ++it) {
    *it = static_cast<char>(static_cast<std::uint8_t>(*it) + 1);
    // A byte that wraps to zero carries into the byte before it. For example, 00 FF becomes 01 00,
    // and FF FF becomes 00 00.
    if (*it != 0) return;
  }
}

}  // namespace

// -- Tokens and token values --------------------------------------------------------

std::vector<std::string_view> cmap_tokens(std::string_view bytes, CmapComments comments) {
  std::vector<std::string_view> tokens;
  std::size_t i = 0;
  const std::size_t n = bytes.size();
  while (i < n) {
    const char c = bytes[i];
    if (is_space(c)) {
      ++i;
    } else if (c == '%' && comments == CmapComments::Strip) {
      while (i < n && bytes[i] != '\n' && bytes[i] != '\r') ++i;
    } else if (c == '[' || c == ']') {
      tokens.push_back(bytes.substr(i, 1));
      ++i;
    } else if ((c == '<' || c == '>') && i + 1 < n && bytes[i + 1] == c) {
      tokens.push_back(bytes.substr(i, 2));
      i += 2;
    } else if (c == '<') {
      // A hex string ends at its ">"; an unterminated one runs to the end of the line.
      std::size_t end = i + 1;
      while (end < n && bytes[end] != '>' && bytes[end] != '\n' && bytes[end] != '\r') ++end;
      if (end < n && bytes[end] == '>') ++end;
      tokens.push_back(bytes.substr(i, end - i));
      i = end;
    } else {
      const std::size_t start = i;
      while (i < n && !is_space(bytes[i]) && bytes[i] != '[' && bytes[i] != ']' &&
             bytes[i] != '<' && bytes[i] != '>' &&
             !(bytes[i] == '%' && comments == CmapComments::Strip)) {
        ++i;
      }
      if (i == start) ++i;  // a lone ">"
      tokens.push_back(bytes.substr(start, i - start));
    }
  }
  return tokens;
}

std::optional<std::pair<std::size_t, std::uint32_t>> parse_cmap_code(std::string_view token) {
  // The ten-character limit allows the brackets plus up to four bytes, so the value fits in 32
  // bits. The result pairs the byte length with the value; for example, "<8140>" gives (2,
  // 0x8140).
  if (token.size() > 10 || !is_hex_token(token)) return std::nullopt;
  std::uint32_t value = 0;
  for (const char c : token.substr(1, token.size() - 2)) value = (value << 4) | hex_value(c);
  return std::pair<std::size_t, std::uint32_t>{(token.size() - 2) / 2, value};
}

std::optional<std::uint32_t> parse_cmap_integer(std::string_view token) {
  if (!token.empty() && token.front() == '+') token.remove_prefix(1);
  // Only unsigned decimal values that fit in 32 bits pass: "+12" gives 12, while "-1", "++1" and
  // anything above 4294967295 give nothing.
  if (token.empty() || token.front() == '+' || token.front() == '-') return std::nullopt;
  std::uint32_t value = 0;
  const auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), value);
  if (error != std::errc() || end != token.data() + token.size()) return std::nullopt;
  return value;
}

std::optional<std::string> parse_cmap_bytes(std::string_view token) {
  // Unlike parse_cmap_code, any number of bytes is accepted. For example, "<00410042>" gives the
  // four bytes 00 41 00 42.
  if (!is_hex_token(token)) return std::nullopt;
  std::string bytes;
  bytes.reserve((token.size() - 2) / 2);
  for (std::size_t i = 1; i + 1 < token.size(); i += 2) {
    bytes.push_back(static_cast<char>((hex_value(token[i]) << 4) | hex_value(token[i + 1])));
  }
  return bytes;
}

// -- Parsing ------------------------------------------------------------------------

void ParsedCmap::inherit(const ParsedCmap& base) {
  // When there are no own code spaces, the base's are taken as they are. Otherwise both lists are
  // joined, ordered by byte length (keeping relative order within a length), and adjacent equal
  // entries are removed.
  if (code_spaces.empty()) {
    code_spaces = base.code_spaces;
  } else {
    code_spaces.insert(code_spaces.end(), base.code_spaces.begin(), base.code_spaces.end());
    std::stable_sort(
        code_spaces.begin(), code_spaces.end(),
        [](const CmapCodeSpace& a, const CmapCodeSpace& b) { return a.bytes < b.bytes; });
    code_spaces.erase(std::unique(code_spaces.begin(), code_spaces.end()), code_spaces.end());
  }
  chars.insert(base.chars.begin(), base.chars.end());  // keeps own entries
  notdef_chars.insert(base.notdef_chars.begin(), base.notdef_chars.end());
  // Base ranges are appended after the own ones. Since the decoder index prefers the lowest
  // position, an own range wins over an inherited range that covers the same code.
  ranges.insert(ranges.end(), base.ranges.begin(), base.ranges.end());
  notdef_ranges.insert(notdef_ranges.end(), base.notdef_ranges.begin(), base.notdef_ranges.end());
}

ParsedCmap identity_parsed_cmap() {
  ParsedCmap cmap;
  // Two-byte codes 0000..FFFF, each mapped to the CID of the same value, as Identity-H and
  // Identity-V need.
  cmap.code_spaces.push_back({2, 0x0000, 0xFFFF});
  cmap.ranges.push_back({2, 0x0000, 0xFFFF, 0});
  return cmap;
}

std::optional<ParsedCmap> parse_cmap_with_bases(std::string_view program,
                                                std::set<std::string>& resolving,
                                                std::size_t depth) {
  // The depth counts usecmap steps. At the limit this level yields nothing, and the caller then
  // keeps only what it parsed itself.
  if (depth >= MAX_USECMAP_DEPTH) return std::nullopt;
  const std::vector<std::string_view> tokens = cmap_tokens(program);
  ParsedCmap own;
  // kept records whether any entry was accepted. A program with none has no result of its own but
  // can still return its base.
  bool kept = false;
  const auto code_pair = [](const std::string_view* entry)
      -> std::optional<std::pair<std::size_t, std::pair<std::uint32_t, std::uint32_t>>> {
    const auto low = parse_cmap_code(entry[0]);
    const auto high = parse_cmap_code(entry[1]);
    // Both codes must have the same byte length with low not above high; otherwise the entry is
    // skipped without stopping the walk.
    if (!low || !high || low->first != high->first || low->second > high->second)
      return std::nullopt;
    return std::pair{low->first, std::pair{low->second, high->second}};
  };
  walk_sections(tokens, [&](std::size_t section, const std::string_view* entry) {
    switch (section) {
      case 0: {  // codespacerange
        if (const auto codes = code_pair(entry)) {
          own.code_spaces.push_back({codes->first, codes->second.first, codes->second.second});
          kept = true;
        }
        break;
      }
      case 1:    // cidchar
      case 3: {  // notdefchar
        const auto code = parse_cmap_code(entry[0]);
        const auto cid = parse_cmap_integer(entry[1]);
        if (code && cid && *cid <= MAX_CID) {
          auto& map = section == 1 ? own.chars : own.notdef_chars;
          // A code listed again in the same kind of section replaces the earlier CID, because
          // assignment overwrites.
          map[*code] = static_cast<std::uint16_t>(*cid);
          kept = true;
        }
        break;
      }
      case 2: {  // cidrange
        const auto codes = code_pair(entry);
        const auto first = parse_cmap_integer(entry[2]);
        if (codes && first &&
            saturating_add32(*first, codes->second.second - codes->second.first) <= MAX_CID) {
          own.ranges.push_back({codes->first, codes->second.first, codes->second.second,
                                static_cast<std::uint16_t>(*first)});
          kept = true;
        }
        break;
      }
      default: {  // notdefrange
        const auto codes = code_pair(entry);
        const auto cid = parse_cmap_integer(entry[2]);
        if (codes && cid && *cid <= MAX_CID) {
          own.notdef_ranges.push_back({codes->first, codes->second.first, codes->second.second,
                                       static_cast<std::uint16_t>(*cid)});
          kept = true;
        }
        break;
      }
    }
  });
  std::optional<ParsedCmap> result;
  if (kept) {
    std::stable_sort(
        own.code_spaces.begin(), own.code_spaces.end(),
        [](const CmapCodeSpace& a, const CmapCodeSpace& b) { return a.bytes < b.bytes; });
    result = std::move(own);
  }

  const std::optional<std::string_view> base_name = usecmap_operand(tokens);
  if (!base_name) return result;
  std::optional<ParsedCmap> base;
  // The Identity names are built in code, so they need neither the table nor the cycle check.
  if (is_identity_name(*base_name)) {
    base = identity_parsed_cmap();
  } else {
    std::string name(*base_name);
    // A cycle discards the whole CMap, its own mappings included.
    if (resolving.count(name) != 0) return std::nullopt;
    // A base name missing from the built-in table is ignored, leaving the program's own mappings
    // as the result.
    if (const auto text = predefined_cmaps::get(name)) {
      resolving.insert(name);
      base = parse_cmap_with_bases(*text, resolving, depth + 1);
      // Removing the name after its chain is parsed keeps resolving limited to the names on the
      // current path.
      resolving.erase(name);
    }
  }
  // With no base, the own result stands. With no own entries, the base alone becomes the CMap.
  // Otherwise inherit merges the two, and own entries take precedence.
  if (!base) return result;
  if (!result) return base;
  result->inherit(*base);
  return result;
}

std::optional<ParsedCmap> parse_cmap(std::string_view program) {
  std::set<std::string> resolving;
  return parse_cmap_with_bases(program, resolving, 0);
}

// -- Decoder ------------------------------------------------------------------------

struct CmapDecoder::Index {
  ParsedCmap cmap;
  // Per code length (1 to 4): the union of the code spaces, and first-match segments of
  // the CID and notdef ranges.
  std::array<std::vector<Interval>, 5> code_spaces;
  std::array<std::vector<Interval>, 5> ranges;
  std::array<std::vector<Interval>, 5> notdef_ranges;

  // Builds the lookup tables once; afterwards cid and next_code only read them, which lets one
  // Index be shared between copies of a decoder.
  explicit Index(ParsedCmap parsed) : cmap(std::move(parsed)) {
    std::array<std::vector<Interval>, 5> spaces;
    std::array<std::vector<Interval>, 5> cid_ranges;
    std::array<std::vector<Interval>, 5> notdefs;
    for (const CmapCodeSpace& space : cmap.code_spaces) {
      // Code lengths outside 1..4 are left out, so codes of those lengths never match any code
      // space or range.
      if (space.bytes >= 1 && space.bytes <= 4)
        spaces[space.bytes].push_back({space.start, space.end, 0});
    }
    // Each interval carries its range's position in cmap.ranges. The first-match segments
    // therefore pick the earliest listed range where ranges overlap.
    for (std::size_t i = 0; i < cmap.ranges.size(); ++i) {
      const CmapCidRange& range = cmap.ranges[i];
      if (range.bytes >= 1 && range.bytes <= 4)
        cid_ranges[range.bytes].push_back({range.start, range.end, i});
    }
    for (std::size_t i = 0; i < cmap.notdef_ranges.size(); ++i) {
      const CmapNotDefRange& range = cmap.notdef_ranges[i];
      if (range.bytes >= 1 && range.bytes <= 4)
        notdefs[range.bytes].push_back({range.start, range.end, i});
    }
    for (std::size_t length = 1; length <= 4; ++length) {
      code_spaces[length] = first_match_segments(spaces[length]);
      ranges[length] = first_match_segments(cid_ranges[length]);
      notdef_ranges[length] = first_match_segments(notdefs[length]);
    }
  }

  // The lookup order is cidchar codes, then cid ranges, then notdef chars, then notdef ranges. For
  // example, a code found in both a cidchar entry and a cidrange gets the cidchar CID.
  std::uint16_t cid(std::size_t length, std::uint32_t code) const {
    if (const auto found = cmap.chars.find({length, code}); found != cmap.chars.end())
      return found->second;
    if (const Interval* segment = find_segment(ranges[length], code)) {
      const CmapCidRange& range = cmap.ranges[segment->value];
      // Parsing kept only ranges whose last CID is at most 65535, so the sum fits. For example,
      // <8140> <817E> 633 gives CID 635 for code 8142.
      return static_cast<std::uint16_t>(range.first_cid + (code - range.start));
    }
    if (const auto found = cmap.notdef_chars.find({length, code}); found != cmap.notdef_chars.end())
      return found->second;
    if (const Interval* segment = find_segment(notdef_ranges[length], code)) {
      return cmap.notdef_ranges[segment->value].cid;
    }
    // A code the code space accepts but nothing maps shows the .notdef glyph.
    return 0;
  }
};

CmapDecoder::CmapDecoder(Kind kind, std::shared_ptr<const Index> index)
    : kind_(kind), index_(std::move(index)) {}

CmapDecoder CmapDecoder::identity_bytes() { return CmapDecoder(Kind::IdentityBytes, nullptr); }
CmapDecoder CmapDecoder::unavailable() { return CmapDecoder(Kind::Unavailable, nullptr); }
CmapDecoder CmapDecoder::parsed(ParsedCmap cmap) {
  // The Index is held through a shared pointer, so copies of a decoder, such as those returned
  // from the cache, all share one unchanging Index.
  return CmapDecoder(Kind::Parsed, std::make_shared<const Index>(std::move(cmap)));
}

// Returns nullptr for identity and unavailable decoders, which have no Index.
const ParsedCmap* CmapDecoder::parsed_cmap() const { return index_ ? &index_->cmap : nullptr; }

std::optional<std::pair<std::size_t, std::uint32_t>> CmapDecoder::next_code(
    std::string_view bytes) const {
  // Lengths are tried shortest first, and the first value inside a code space of that length is
  // taken. For example, with spaces <00>-<80> and <8140>-<9FFC>, the bytes 81 40 give the two-byte
  // code 8140, since 81 is outside the one-byte space.
  for (std::size_t length = 1; length <= 4 && length <= bytes.size(); ++length) {
    const std::uint32_t value = big_endian(bytes.substr(0, length));
    if (find_segment(index_->code_spaces[length], value) != nullptr) {
      return std::pair<std::size_t, std::uint32_t>{length, value};
    }
  }
  return std::nullopt;
}

std::optional<std::vector<std::uint16_t>> CmapDecoder::decode(std::string_view bytes) const {
  std::vector<std::uint16_t> cids;
  switch (kind_) {
    case Kind::Unavailable:
      return std::nullopt;
    case Kind::IdentityBytes:
      // Identity reads two-byte big-endian CIDs. A trailing odd byte becomes a CID of its own
      // value instead of being dropped.
      cids.reserve(bytes.size() / 2 + 1);
      for (std::size_t i = 0; i < bytes.size(); i += 2) {
        cids.push_back(i + 1 < bytes.size()
                           ? static_cast<std::uint16_t>(big_endian(bytes.substr(i, 2)))
                           : static_cast<std::uint8_t>(bytes[i]));
      }
      return cids;
    case Kind::Parsed:
      break;
  }
  // Empty input decodes to no CIDs, even for a CMap that has no code spaces.
  if (bytes.empty()) return cids;
  if (index_->cmap.code_spaces.empty()) return std::nullopt;
  while (!bytes.empty()) {
    const auto code = next_code(bytes);
    // Bytes that match no code space make the whole string fail instead of being skipped.
    if (!code) return std::nullopt;
    cids.push_back(index_->cid(code->first, code->second));
    bytes.remove_prefix(code->first);
  }
  return cids;
}

bool CmapDecoder::for_each_code(std::string_view bytes,
                                const std::function<void(std::string_view code)>& visit) const {
  switch (kind_) {
    case Kind::Unavailable:
      return false;
    case Kind::IdentityBytes:
      // Unlike decode, identity drops a trailing odd byte here.
      for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) visit(bytes.substr(i, 2));
      return true;
    case Kind::Parsed:
      break;
  }
  while (!bytes.empty()) {
    const auto code = next_code(bytes);
    // A failure reports false, but codes already visited have already been passed to visit.
    if (!code) return false;
    visit(bytes.substr(0, code->first));
    bytes.remove_prefix(code->first);
  }
  return true;
}

FontStreamBytes read_font_stream(const pdf::ParsedDocument& document, const pdf::PdfStream& stream,
                                 std::uint64_t limit) {
  try {
    // A decode that goes over the limit becomes the font limit error. Any other decoding failure
    // falls back to the raw bytes, marked as not decoded by false. If the raw bytes also exceed
    // the limit, the result carries no bytes.
    return {document.decode(stream, limit), true};
  } catch (const pdf::Error& error) {
    if (error.kind() == pdf::ErrorKind::DecodeLimit)
      throw core::PdfError(core::pdf_errors::FontDecodeLimit{limit});
    if (stream.raw_data().size() > limit) return {};
    return {std::string(stream.raw_data()), false};
  }
}

std::string decode_font_stream(const pdf::ParsedDocument& document, const pdf::PdfStream& stream,
                               std::uint64_t limit) {
  FontStreamBytes read = read_font_stream(document, stream, limit);
  // The only missing-bytes case is raw data over the limit, and it raises the same error as a
  // decode that goes over the limit.
  if (!read.bytes) throw core::PdfError(core::pdf_errors::FontDecodeLimit{limit});
  return std::move(*read.bytes);
}

CmapDecoder named_cmap_decoder(std::string_view name) {
  if (is_identity_name(name)) return CmapDecoder::identity_bytes();
  const auto text = predefined_cmaps::get(name);
  if (!text) return CmapDecoder::unavailable();
  // A built-in CMap is the same in every file: it is parsed once per process, and its
  // decoder, which nothing changes, is shared by every validation and thread after that.
  // Only built-in names are kept, so the cache is as small as the table.
  static std::mutex mutex;
  static std::map<std::string, CmapDecoder, std::less<>> decoders;
  const std::lock_guard lock(mutex);
  // Lookup, parsing and insertion all happen under the lock, so two threads asking for the same
  // name parse it only once.
  if (const auto found = decoders.find(name); found != decoders.end()) return found->second;
  std::optional<ParsedCmap> parsed = parse_cmap(*text);
  const CmapDecoder decoder =
      parsed ? CmapDecoder::parsed(std::move(*parsed)) : CmapDecoder::unavailable();
  decoders.emplace(std::string(name), decoder);
  return decoder;
}

CmapDecoder resolve_cmap_decoder(const pdf::ReadingContext& reader, const pdf::PdfObject& encoding,
                                 std::uint64_t decode_limit) {
  const pdf::PdfObject* value = reader.resolved(encoding);
  if (value == nullptr) return CmapDecoder::unavailable();
  if (const pdf::PdfName* name = value->name()) return named_cmap_decoder(name->bytes);
  const pdf::PdfStream* stream = value->stream();
  if (stream == nullptr) return CmapDecoder::unavailable();
  // A stream's decoding errors propagate from decode_font_stream; only objects that are neither a
  // name nor a stream turn into an unavailable decoder.
  return embedded_cmap_decoder(decode_font_stream(reader.document(), *stream, decode_limit));
}

CmapDecoder embedded_cmap_decoder(std::string_view program) {
  const std::vector<std::string_view> tokens = cmap_tokens(program);
  const auto base = usecmap_operand(tokens);
  // This scans the tokens for the section keywords directly, so a keyword alone counts even when
  // no section count comes before it.
  const bool maps_own_codes = std::any_of(tokens.begin(), tokens.end(), [](std::string_view t) {
    return t == "begincidchar" || t == "begincidrange" || t == "beginnotdefchar" ||
           t == "beginnotdefrange";
  });
  // A program that only extends Identity-H or Identity-V, and maps no codes of its own, decodes
  // exactly like Identity, at two bytes per CID.
  if (base && is_identity_name(*base) && !maps_own_codes) return CmapDecoder::identity_bytes();
  std::optional<ParsedCmap> parsed = parse_cmap(program);
  return parsed ? CmapDecoder::parsed(std::move(*parsed)) : CmapDecoder::unavailable();
}

std::optional<std::string> resolved_cmap_reference_name(const pdf::ReadingContext& reader,
                                                        const pdf::PdfDictionary& dictionary) {
  const pdf::PdfObject* value = reader.entry(dictionary, "UseCMap");
  if (value == nullptr) return std::nullopt;
  if (const pdf::PdfName* name = value->name()) return name->bytes;
  // A UseCMap that is not a name gives the CMapName of the dictionary it leads to; any other kind
  // of value gives nothing.
  if (const pdf::PdfDictionary* referenced = pdf::dictionary_based(*value)) {
    return reader.name(*referenced, "CMapName");
  }
  return std::nullopt;
}

// -- Single facts -------------------------------------------------------------------

std::optional<std::string> cmap_usecmap_name(std::string_view program) {
  const auto name = usecmap_operand(cmap_tokens(program));
  if (!name) return std::nullopt;
  return std::string(*name);
}

std::optional<std::int64_t> cmap_content_wmode(std::string_view program) {
  // The first "/WMode" token anywhere in the program decides. The token after it must parse as a
  // signed integer, or the result is nothing.
  const std::vector<std::string_view> tokens = cmap_tokens(program, CmapComments::Keep);
  const auto found = std::find(tokens.begin(), tokens.end(), "/WMode");
  if (found == tokens.end() || found + 1 == tokens.end()) return std::nullopt;
  return parse_signed(*(found + 1));
}

std::optional<std::uint32_t> cmap_maximal_cid(std::string_view program) {
  std::optional<std::uint32_t> maximal;
  const auto contribute = [&](std::uint32_t cid) {
    if (!maximal || cid > *maximal) maximal = cid;
  };
  // Unlike parsing, this walk does not drop CIDs above MAX_CID, so an out-of-range CID shows up in
  // the maximum. Code spaces, in section 0, carry no CIDs.
  walk_sections(cmap_tokens(program), [&](std::size_t section, const std::string_view* entry) {
    switch (section) {
      case 1:
      case 3:
        if (const auto cid = parse_cmap_integer(entry[1])) contribute(*cid);
        break;
      case 2: {
        const auto low = parse_cmap_code(entry[0]);
        const auto high = parse_cmap_code(entry[1]);
        const auto first = parse_cmap_integer(entry[2]);
        if (low && high && first) {
          // An inverted range counts as its first CID alone; otherwise the last CID saturates
          // instead of wrapping.
          const std::uint32_t span = high->second >= low->second ? high->second - low->second : 0;
          contribute(saturating_add32(*first, span));
        }
        break;
      }
      case 4:
        if (const auto cid = parse_cmap_integer(entry[2])) contribute(*cid);
        break;
      default:
        break;
    }
  });
  return maximal;
}

std::optional<CidSystemInfo> cmap_bytes_system_info(std::string_view program) {
  const std::vector<std::string_view> tokens = cmap_tokens(program);
  // Strings get no special tokenizing, so only a value written as a single token, such as (Adobe),
  // with no whitespace or delimiters inside, is found.
  const auto string_after = [&](std::string_view key) -> std::optional<std::string> {
    for (std::size_t i = 0; i + 1 < tokens.size(); ++i) {
      const std::string_view next = tokens[i + 1];
      if (tokens[i] == key && next.size() >= 2 && next.front() == '(' && next.back() == ')') {
        return std::string(next.substr(1, next.size() - 2));
      }
    }
    return std::nullopt;
  };
  std::optional<std::int64_t> supplement;
  for (std::size_t i = 0; i + 1 < tokens.size() && !supplement; ++i) {
    // If the token after a /Supplement is not an integer, the loop goes on to a later /Supplement.
    if (tokens[i] == "/Supplement") supplement = parse_signed(tokens[i + 1]);
  }
  auto registry = string_after("/Registry");
  auto ordering = string_after("/Ordering");
  if (!registry || !ordering || !supplement) return std::nullopt;
  return CidSystemInfo{std::move(*registry), std::move(*ordering), supplement};
}

// -- ToUnicode ----------------------------------------------------------------------

namespace {

// A destination judged one 16-bit unit at a time, so that the destinations of a range,
// which share all but their last units, share the judgement of what they share.
class DestinationScan {
 public:
  void feed(std::uint32_t unit) {
    ++units_;
    // 0000, FFFE and FEFF mark the destination as reserved but leave it valid.
    if (unit == 0x0000 || unit == 0xFFFE || unit == 0xFEFF) reserved_ = true;
    if (awaiting_low_) {
      // A high surrogate must be followed straight away by a low one. For example, D83D DE00 gives
      // U+1F600, while D83D 0041 is invalid.
      if (unit < 0xDC00 || unit > 0xDFFF) {
        valid_ = false;
      } else {
        note_code_point(0x10000 + ((high_ - 0xD800) << 10) + (unit - 0xDC00));
      }
      awaiting_low_ = false;
    } else if (unit >= 0xD800 && unit <= 0xDBFF) {
      high_ = unit;
      awaiting_low_ = true;
    } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
      valid_ = false;
    } else {
      note_code_point(unit);
    }
  }
  void feed(std::string_view bytes) {
    // A trailing odd byte is ignored here; callers reject odd lengths before feeding.
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) feed(big_endian(bytes.substr(i, 2)));
  }
  UnicodeDestination finish() const {
    // An empty destination is invalid, and so is one ending with an unpaired high surrogate.
    // Private use is reported only for a valid destination.
    const bool valid = valid_ && units_ > 0 && !awaiting_low_;
    return {valid, reserved_, valid && private_use_};
  }

 private:
  void note_code_point(std::uint32_t value) {
    if ((value >= 0xE000 && value <= 0xF8FF) || (value >= 0xF0000 && value <= 0xFFFFD) ||
        (value >= 0x100000 && value <= 0x10FFFD))
      private_use_ = true;
  }

  std::size_t units_ = 0;
  // A high surrogate waiting for its pair.
  bool awaiting_low_ = false;
  std::uint32_t high_ = 0;
  bool valid_ = true;
  bool reserved_ = false;
  bool private_use_ = false;
};

// The destinations of a range: the first, counted up by each code's offset as a
// big-endian byte string. An offset only reaches the last four bytes and, through a
// carry, at most once the rest, so the rest is judged twice, not once per code.
class CountingDestination {
 public:
  explicit CountingDestination(std::string_view first)
      : odd_(first.size() % 2 != 0), tail_size_(std::min<std::size_t>(first.size(), 4)) {
    const std::string_view head = first.substr(0, first.size() - tail_size_);
    head_.feed(head);
    std::string carried(head);
    increment_bytes(carried);
    carried_head_.feed(carried);
    tail_ = big_endian(first.substr(head.size()));
  }

  UnicodeDestination at(std::uint32_t offset) const {
    // An odd-length first destination gives every destination in the range the same value that
    // judge_unicode_destination gives for odd-length bytes.
    if (odd_) return {};
    const std::uint64_t sum = std::uint64_t{tail_} + offset;
    const std::uint64_t modulus = std::uint64_t{1} << (8 * tail_size_);
    // For example, a first destination of 0041 FFFF FFFF with offset 1 overflows the four-byte
    // tail. The prefix judged is then 0042, and the tail units are 0000 0000, which are reserved.
    DestinationScan scan = sum >= modulus ? carried_head_ : head_;
    const std::uint64_t tail = sum % modulus;
    // The tail's 16-bit units are fed high to low after the prefix's state, in the order the bytes
    // would appear.
    for (std::size_t unit = tail_size_ / 2; unit > 0; --unit) {
      scan.feed(static_cast<std::uint32_t>((tail >> (16 * (unit - 1))) & 0xFFFF));
    }
    return scan.finish();
  }

 private:
  bool odd_;
  std::size_t tail_size_;
  DestinationScan head_;
  DestinationScan carried_head_;
  std::uint32_t tail_ = 0;
};

// Orders the mappings by code; of a code mapped more than once, the last mapping stays.
void keep_last_mapping_of_each_code(
    std::vector<std::pair<std::string, UnicodeDestination>>& mappings) {
  std::vector<std::size_t> order;
  // Codes are short: one of up to seven bytes, zero-padded, with its length in the low
  // byte, is an integer that orders as the bytes do (a code comes before the longer codes
  // it begins), so the usual case sorts integers rather than strings.
  std::vector<std::uint64_t> packed;
  packed.reserve(mappings.size());
  for (const auto& [code, destination] : mappings) {
    // A single code longer than seven bytes stops the packing, and the whole set is ordered by
    // string comparison instead.
    if (code.size() > 7) break;
    std::uint64_t key = 0;
    for (std::size_t index = 0; index < 7; ++index) {
      key = (key << 8) | (index < code.size() ? static_cast<unsigned char>(code[index]) : 0U);
    }
    // For example, <41> packs to 4100000000000001 and <4100> to 4100000000000002, so the shorter
    // code sorts first, just as in byte order.
    packed.push_back((key << 8) | code.size());
  }
  if (packed.size() == mappings.size()) {
    core::last_of_each_key(
        mappings.size(), [&](std::size_t index) { return packed[index]; }, order);
  } else {
    core::last_of_each_key(
        mappings.size(),
        [&](std::size_t index) -> const std::string& { return mappings[index].first; }, order);
  }
  // When nothing was dropped and the order is already ascending, the vector is left as it is and
  // the copy is avoided.
  if (order.size() == mappings.size() && std::is_sorted(order.begin(), order.end())) return;
  std::vector<std::pair<std::string, UnicodeDestination>> kept;
  kept.reserve(order.size());
  for (const std::size_t index : order) kept.push_back(std::move(mappings[index]));
  mappings = std::move(kept);
}

}  // namespace

UnicodeDestination judge_unicode_destination(std::string_view bytes) {
  // An odd byte count cannot be UTF-16BE, so the default judgement is returned.
  if (bytes.size() % 2 != 0) return {};
  DestinationScan scan;
  scan.feed(bytes);
  return scan.finish();
}

const UnicodeDestination* UnicodeCmap::destination(std::string_view code) const {
  // The binary search relies on parse leaving the mappings sorted by code with one entry per code.
  const auto found = std::lower_bound(
      mappings.begin(), mappings.end(), code,
      [](const auto& mapping, std::string_view key) { return mapping.first < key; });
  return found == mappings.end() || found->first != code ? nullptr : &found->second;
}

bool UnicodeCmap::maps_usable(std::string_view code) const {
  const UnicodeDestination* found = destination(code);
  return found != nullptr && found->valid;
}

bool UnicodeCmap::maps_pua(std::string_view code) const {
  const UnicodeDestination* found = destination(code);
  return found != nullptr && found->private_use;
}

std::optional<UnicodeCmap> UnicodeCmap::parse(std::string_view program,
                                              std::uint64_t mapping_limit) {
  const std::vector<std::string_view> tokens = cmap_tokens(program);
  const std::size_t n = tokens.size();
  UnicodeCmap cmap;
  std::uint64_t count = 0;
  // The count saturates, so a huge range cannot wrap the total back under the limit. Passing the
  // limit throws instead of returning nothing.
  const auto add_to_count = [&](std::uint64_t added) {
    count = core::saturating_add(count, added);
    if (count > mapping_limit) {
      throw core::PdfError(core::pdf_errors::UnicodeCmapMappingLimit{count, mapping_limit});
    }
  };

  std::size_t i = 0;
  while (i + 1 < n) {
    const std::optional<std::uint64_t> entries = section_count(tokens[i]);
    const bool chars = tokens[i + 1] == "beginbfchar";
    // Only a count followed by beginbfchar or beginbfrange opens a section; all other tokens are
    // stepped over one at a time.
    if (!entries || (!chars && tokens[i + 1] != "beginbfrange")) {
      ++i;
      continue;
    }
    i += 2;
    // The count is followed only while enough tokens remain; running out ends the section early.
    for (std::uint64_t k = 0; k < *entries; ++k) {
      if (chars) {
        if (i + 2 > n) break;
        auto source = parse_cmap_bytes(tokens[i]);
        auto destination = parse_cmap_bytes(tokens[i + 1]);
        // One malformed source or destination rejects the whole ToUnicode CMap, whereas bad
        // entries in a CID CMap are only skipped.
        if (!source || !destination) return std::nullopt;
        add_to_count(1);
        cmap.mappings.emplace_back(std::move(*source), judge_unicode_destination(*destination));
        i += 2;
        continue;
      }
      if (i + 3 > n) break;
      auto low = parse_cmap_bytes(tokens[i]);
      const auto high = parse_cmap_bytes(tokens[i + 1]);
      if (!low || !high || low->size() != high->size() || *low > *high) return std::nullopt;
      // Codes of more than four bytes may only differ in their last four.
      const std::size_t tail = std::min<std::size_t>(low->size(), 4);
      const std::size_t head = low->size() - tail;
      if (low->compare(0, head, *high, 0, head) != 0) return std::nullopt;
      // The span is the difference of the last four bytes. For example, <0020> <007E> gives 0x5E,
      // which means 95 codes.
      const std::uint32_t span = big_endian(std::string_view(*high).substr(head)) -
                                 big_endian(std::string_view(*low).substr(head));
      // A range covering more than 65536 codes is refused.
      if (span > MAX_CID) return std::nullopt;

      // The destination: one string that counts up with the source, or an array with
      // one string per source code.
      std::vector<std::string> destinations;
      const bool array = tokens[i + 2] == "[";
      if (array) {
        std::size_t end = i + 3;
        while (end < n && tokens[end] != "]" && end - (i + 3) <= span) ++end;
        if (end >= n || tokens[end] != "]") return std::nullopt;
        for (std::size_t t = i + 3; t < end; ++t) {
          auto destination = parse_cmap_bytes(tokens[t]);
          if (!destination) return std::nullopt;
          destinations.push_back(std::move(*destination));
        }
        if (destinations.empty()) return std::nullopt;
        i = end + 1;
      } else {
        auto destination = parse_cmap_bytes(tokens[i + 2]);
        if (!destination) return std::nullopt;
        destinations.push_back(std::move(*destination));
        i += 3;
      }
      // The whole span is counted against the limit, even when a shorter array maps only part of
      // it.
      add_to_count(std::uint64_t{span} + 1);
      std::string source = std::move(*low);
      const CountingDestination counting(destinations.front());
      for (std::uint32_t offset = 0; offset <= span; ++offset) {
        // A shorter array maps only the first codes of the range; the remaining codes stay
        // unmapped.
        if (array && offset >= destinations.size()) break;
        cmap.mappings.emplace_back(
            source, array ? judge_unicode_destination(destinations[offset]) : counting.at(offset));
        // Because the prefix check above keeps low and high equal outside the last four bytes,
        // counting the source up never carries past the tail.
        increment_bytes(source);
      }
    }
  }

  // Duplicates are resolved first, with the later mapping winning, so an invalid mapping later
  // replaced by a valid one does not reject the CMap.
  keep_last_mapping_of_each_code(cmap.mappings);
  if (cmap.mappings.empty()) return std::nullopt;
  for (const auto& [source, destination] : cmap.mappings) {
    // Any invalid destination that is kept rejects the whole CMap. Reserved values and private use
    // only set flags.
    if (!destination.valid) return std::nullopt;
    if (destination.reserved) cmap.has_reserved_values = true;
    if (destination.private_use) cmap.has_private_use = true;
  }
  return cmap;
}

}  // namespace corvane::fonts
