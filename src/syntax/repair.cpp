/*
 * Repairs common damage to a PDF's header, cross-reference sections and hex strings by editing a
 * RepairBuffer. Each repair returns whether it changed anything, and most of them write through
 * buffer.edit() only when a byte really differs. Repairs whose edits keep their length need no
 * bookkeeping. Those that insert or remove bytes report each such edit to the optional OffsetMap
 * as position, old length and new length. Sections are found through the final startxref and, in
 * repair_xref_syntax, through each trailer's Prev, or else by walking the lines between xref and
 * trailer; repair_xref_offsets checks entries against the object headers a raw scan finds.
 */
#include "syntax/repair.hpp"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "syntax/lexical.hpp"
#include "syntax/raw_scan.hpp"
#include "syntax/raw_value.hpp"

namespace corvane::syntax {
namespace {

// Trailers and objects read while repairing get fixed, modest bounds: the repairs run
// before any limit of the caller could be checked against the reader.
constexpr std::size_t REPAIR_MAX_DEPTH = 128;
constexpr std::size_t REPAIR_MAX_NODES = 32768;
// Width of the offset field in a classic cross-reference entry.
constexpr std::size_t ENTRY_OFFSET_DIGITS = 10;

// False for empty text, so an absent token never passes as a number.
bool all_digits(std::string_view text) {
  for (const char c : text) {
    if (!is_digit(c)) return false;
  }
  return !text.empty();
}

// Saturates instead of wrapping, so twenty 9s give the largest uint64. Callers pass only digits.
std::uint64_t digits_value(std::string_view digits) {
  constexpr auto max = std::numeric_limits<std::uint64_t>::max();
  std::uint64_t value = 0;
  for (const char c : digits) {
    const auto digit = static_cast<std::uint64_t>(c - '0');
    value = value > (max - digit) / 10 ? max : value * 10 + digit;
  }
  return value;
}

// Zero-pads to at least ten digits, so 512 gives 0000000512; the buffer holds even the widest
// uint64.
std::string ten_digits(std::uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "%010llu", static_cast<unsigned long long>(value));
  return text;
}

// Writes `text` over the bytes at `position`, noting whether anything differed.
void overwrite(RepairBuffer& buffer, std::size_t position, std::string_view text, bool& changed) {
  const std::string_view bytes = buffer.view();
  if (position > bytes.size() || text.size() > bytes.size() - position) return;
  if (bytes.compare(position, text.size(), text) != 0) {
    // Same length: the bytes after it never move.
    std::string& copy = buffer.edit();
    std::copy(text.begin(), text.end(), copy.begin() + static_cast<std::ptrdiff_t>(position));
    changed = true;
  }
}

// "dddddddddd ggggg n": ten digits, a space at 10 and 16, the type at 17.
bool has_entry_form(std::string_view line) {
  // Only the offset digits, the two spaces and the type letter are checked; the generation columns
  // 11 to 15 are not.
  return line.size() >= 18 && all_digits(line.substr(0, ENTRY_OFFSET_DIGITS)) && line[10] == ' ' &&
         line[16] == ' ' && (line[17] == 'n' || line[17] == 'f');
}

// Where a classic section starts according to the final startxref, skipping whitespace.
std::optional<std::size_t> final_xref_keyword(std::string_view bytes) {
  // None when there is no usable startxref, when it points past the end, or when the xref keyword
  // is not there.
  const auto startxref = final_startxref_parts(bytes);
  if (!startxref || startxref->value >= bytes.size()) return std::nullopt;
  const std::size_t keyword = skip_whitespace(bytes, static_cast<std::size_t>(startxref->value));
  if (!bytes.substr(keyword).starts_with("xref")) return std::nullopt;
  return keyword;
}

// Replaces `length` bytes at `position` by `text`, recording the edit when it moves bytes.
void replace_bytes(RepairBuffer& buffer, std::size_t position, std::size_t length,
                   std::string_view text, core::OffsetMap* offsets) {
  buffer.edit().replace(position, length, text);
  // An equal-length replacement moves nothing, so only edits that change the length reach the map.
  if (offsets != nullptr && length != text.size()) offsets->apply({position, length, text.size()});
}

// Rewrites the final startxref number as `value`. Its width may change, so the edit goes through
// replace_bytes and the map.
void replace_startxref_digits(RepairBuffer& buffer, std::size_t value, bool& changed,
                              core::OffsetMap* offsets) {
  const auto startxref = final_startxref_parts(buffer.view());
  if (!startxref) return;
  const std::string digits = std::to_string(value);
  const std::size_t length = startxref->digits_end - startxref->digits_start;
  if (buffer.view().compare(startxref->digits_start, length, digits) != 0) {
    replace_bytes(buffer, startxref->digits_start, length, digits, offsets);
    changed = true;
  }
}

// "start count" with optional leading whitespace, as the repair reads it.
struct LooseSubsectionHeader {
  std::size_t first_digit = 0;  // after leading whitespace
  std::size_t separator_start = 0;
  std::size_t separator_end = 0;  // first digit of the count
  std::uint64_t count = 0;
};

// The separator is any run of non-digits, and positions are absolute, counted from `line_start`.
// For the line ' 0\t\t5' starting at 100, first_digit is 101, the separator spans 102 to 104 and
// the count is 5. Text after the count is ignored.
std::optional<LooseSubsectionHeader> loose_subsection_header(std::size_t line_start,
                                                             std::string_view line) {
  std::size_t position = skip_whitespace(line, 0);
  LooseSubsectionHeader header;
  header.first_digit = line_start + position;
  while (position < line.size() && is_digit(line[position])) ++position;
  if (line_start + position == header.first_digit) return std::nullopt;
  header.separator_start = line_start + position;
  while (position < line.size() && !is_digit(line[position])) ++position;
  // Fails when the line holds only one number, which includes a separator that runs to the line's
  // end.
  if (position == line.size() || line_start + position == header.separator_start) {
    return std::nullopt;
  }
  header.separator_end = line_start + position;
  const std::size_t count_start = position;
  while (position < line.size() && is_digit(line[position])) ++position;
  header.count = digits_value(line.substr(count_start, position - count_start));
  return header;
}

}  // namespace

// Drops any bytes before %PDF- so that the header starts the buffer, and records the removal in
// the map. A non-digit major version followed by a minor digit then becomes 1, so %PDF-x.7 reads
// %PDF-1.7. When only spaces or tabs follow the version on the header line, byte 8 becomes an end
// of line, keeping the length.
bool repair_header_syntax(RepairBuffer& buffer, core::OffsetMap* offsets) {
  bool changed = false;
  const std::size_t header = buffer.view().find("%PDF-");
  if (header == std::string::npos) return false;
  if (header > 0) {
    replace_bytes(buffer, 0, header, "", offsets);
    changed = true;
  }
  const std::string_view bytes = buffer.view();
  if (bytes.size() >= 8 && bytes[6] == '.' && is_digit(bytes[7]) && !is_digit(bytes[5])) {
    buffer.edit()[5] = '1';
    changed = true;
  }
  const std::size_t line_end = bytes.find_first_of("\r\n", 5);
  // When nothing follows the version, or no end of line is found, the line is left as it is.
  if (line_end == std::string::npos || line_end <= 8) return changed;
  for (std::size_t i = 8; i < line_end; ++i) {
    if (bytes[i] != '\t' && bytes[i] != ' ') return changed;
  }
  buffer.edit()[8] = '\n';
  return true;
}

// Subtracts `header_offset` from each table entry offset and from the last startxref number, but
// only where they are at least that large. With 12, the entry 0000000512 becomes 0000000500 and
// startxref 1000 becomes 988; that startxref edit changes the width and so goes through the map.
bool repair_offsets_for_header(RepairBuffer& buffer, std::size_t header_offset,
                               core::OffsetMap* offsets) {
  if (header_offset == 0) return false;
  bool changed = false;
  bool in_table = false;
  // Entries are rewritten at their own width, so positions stay valid while walking.
  for (std::size_t position = 0; position < buffer.view().size();) {
    // The view is taken again each turn, because overwrite writes through edit().
    const Line line = read_line(buffer.view(), position);
    // Entries count only between an xref line and the next trailer line.
    if (line.text == "xref") {
      in_table = true;
    } else if (line.text == "trailer") {
      in_table = false;
    } else if (in_table && has_entry_form(line.text)) {
      const std::uint64_t offset = digits_value(line.text.substr(0, ENTRY_OFFSET_DIGITS));
      if (offset >= header_offset) {
        overwrite(buffer, position, ten_digits(offset - header_offset), changed);
      }
    }
    position = line.next;
  }

  const std::string_view bytes = buffer.view();
  // Takes the last startxref keyword in the bytes, found by a plain search.
  const std::size_t keyword = bytes.rfind("startxref");
  if (keyword == std::string::npos) return changed;
  const std::size_t digits_start = skip_whitespace(bytes, keyword + 9);
  std::size_t digits_end = digits_start;
  while (digits_end < bytes.size() && is_digit(bytes[digits_end])) ++digits_end;
  if (digits_end == digits_start) return changed;
  const std::uint64_t value = digits_value(bytes.substr(digits_start, digits_end - digits_start));
  if (value >= header_offset) {
    const std::string lowered = std::to_string(value - header_offset);
    replace_bytes(buffer, digits_start, digits_end - digits_start, lowered, offsets);
    changed = true;
  }
  return changed;
}

// When the final startxref points at whitespace before the xref keyword, the number is moved onto
// the keyword. This happens only when the new number has as many digits, as from 95 to 97; 98 to
// 101 is left alone.
bool repair_startxref_whitespace(RepairBuffer& buffer) {
  const std::string_view bytes = buffer.view();
  const auto startxref = final_startxref_parts(bytes);
  if (!startxref || startxref->value >= bytes.size()) return false;
  const auto pointed = static_cast<std::size_t>(startxref->value);
  if (!is_whitespace(bytes[pointed])) return false;
  const std::size_t keyword = skip_whitespace(bytes, pointed);
  if (!bytes.substr(keyword).starts_with("xref")) return false;
  const std::string digits = std::to_string(keyword);
  // Same width only, so that nothing after the number moves.
  if (digits.size() != startxref->digits_end - startxref->digits_start) return false;
  buffer.edit().replace(startxref->digits_start, digits.size(), digits);
  return true;
}

// Works on the final section only. Each n or f entry line that ends in a single-byte end of line,
// with no space before it, gains a space there, giving the two-byte ending the classic entry form
// expects. All insertions are made in one copy and reported to the map as one batch at their old
// positions. startxref is then set to the keyword, which sits before every insertion and so keeps
// its position.
bool repair_xref_entry_eols(RepairBuffer& buffer, core::OffsetMap* offsets) {
  const std::string_view bytes = buffer.view();
  const auto keyword = final_xref_keyword(bytes);
  if (!keyword) return false;
  std::vector<std::size_t> insertions;  // EOL positions that need a space before them
  // Starts on the line after the keyword. Subsection headers have no third token and are passed
  // over.
  for (std::size_t position = read_line(bytes, *keyword).next; position < bytes.size();) {
    const Line line = read_line(bytes, position);
    if (line.text == "trailer") break;
    const std::string_view type = line_token(line.text, 2);
    const std::size_t eol = position + line.text.size();
    if ((type == "n" || type == "f") && line.has_eol && line.next - eol == 1 &&
        line.text.back() != ' ') {
      insertions.push_back(eol);
    }
    position = line.next;
  }
  if (insertions.empty()) return false;
  std::string repaired;
  repaired.reserve(bytes.size() + insertions.size());
  std::size_t copied = 0;
  for (const std::size_t eol : insertions) {
    repaired.append(bytes, copied, eol - copied);
    repaired.push_back(' ');
    copied = eol;
  }
  repaired.append(bytes, copied, std::string::npos);
  buffer.edit() = std::move(repaired);
  if (offsets != nullptr) {
    std::vector<core::OffsetMap::Edit> edits;
    edits.reserve(insertions.size());
    for (const std::size_t eol : insertions) edits.push_back({eol, 0, 1});
    offsets->apply(edits);
  }
  bool changed = true;
  replace_startxref_digits(buffer, *keyword, changed, offsets);
  return changed;
}

// Follows the chain of sections from the final startxref through each trailer's Prev, and
// `visited` stops a chain that loops. In each section the keyword is made to end in one end of
// line and each subsection header to read as two numbers split by one space. The repair stops at
// the first thing it cannot read.
bool repair_xref_syntax(RepairBuffer& buffer) {
  // Every edit here keeps the length, so the view taken here keeps its positions; it is
  // taken again after each edit all the same, since the first one makes the copy.
  std::string_view bytes = buffer.view();
  const auto write = [&](std::size_t position, std::string_view text, bool& changed) {
    overwrite(buffer, position, text, changed);
    bytes = buffer.view();
  };
  const auto startxref = final_startxref_parts(bytes);
  if (!startxref) return false;
  bool changed = false;
  std::set<std::size_t> visited;
  std::size_t offset = skip_whitespace(
      bytes, static_cast<std::size_t>(std::min<std::uint64_t>(startxref->value, bytes.size())));
  while (offset < bytes.size() && visited.insert(offset).second) {
    if (!bytes.substr(offset).starts_with("xref")) return changed;
    // Blank lines after the keyword, in any end-of-line form: every marker but the last
    // becomes spaces, so that the keyword is followed by exactly one end of line.
    const std::size_t after = offset + 4;
    // For xref followed by CR LF CR LF, the first pair becomes two spaces and the last pair stays.
    std::size_t last_marker = after;
    for (std::size_t position = after; eol_length_at(bytes, position) > 0;) {
      last_marker = position;
      position += eol_length_at(bytes, position);
    }
    for (std::size_t i = after; i < last_marker; ++i) write(i, " ", changed);
    std::size_t position = read_line(bytes, after).next;
    std::optional<std::size_t> previous;
    while (true) {
      if (position >= bytes.size()) return changed;
      const Line line = read_line(bytes, position);
      if (line.text == "trailer") {
        RawParser parser(bytes, line.next, REPAIR_MAX_DEPTH, REPAIR_MAX_NODES);
        const auto trailer = parser.parse_value();
        // The trailer dictionary is parsed under the fixed repair bounds, and without a usable
        // Prev the chain ends.
        previous = trailer ? non_negative_size(trailer->dictionary_value("Prev")) : std::nullopt;
        break;
      }
      if (!line.has_eol) return changed;
      const auto header = loose_subsection_header(position, line.text);
      if (!header) return changed;
      // Leading whitespace becomes zeros of the start number. A wrong separator becomes one space
      // followed by zeros of the count, all at the same width, so '  1\t\t3' becomes '001 03'.
      for (std::size_t i = position; i < header->first_digit; ++i) write(i, "0", changed);
      if (header->separator_end - header->separator_start != 1 ||
          bytes[header->separator_start] != ' ') {
        // One space, then zeros that read as leading zeros of the count.
        write(header->separator_start, " ", changed);
        for (std::size_t i = header->separator_start + 1; i < header->separator_end; ++i) {
          write(i, "0", changed);
        }
      }
      position = line.next;
      // The entry lines of the count are skipped without being checked, and one without an end of
      // line stops the repair.
      for (std::uint64_t entry = 0; entry < header->count; ++entry) {
        const Line entry_line = read_line(bytes, position);
        if (!entry_line.has_eol) return changed;
        position = entry_line.next;
      }
    }
    if (!previous || *previous >= bytes.size()) return changed;
    offset = *previous;
  }
  return changed;
}

// Points each in-use entry at a real header of its object. The raw scan gives every header
// position, which is mapped by number and generation in file order. Entries are walked line by
// line between xref and trailer: the subsection header sets the first object number, and each n or
// f entry advances it.
bool repair_xref_offsets(RepairBuffer& buffer) {
  std::string_view bytes = buffer.view();
  // Where each object's header line really is; stream data is skipped by the index.
  RawScanIndex scan;
  scan.keyword_positions = index_raw_keyword_positions(bytes);
  index_raw_objects_and_streams(bytes,
                                ObjectIndexLimits{REPAIR_MAX_DEPTH, REPAIR_MAX_NODES,
                                                  std::numeric_limits<std::size_t>::max()},
                                scan);
  // Every header line of each object: an older section of an incremental update rightly
  // points at an older definition, and only an entry that misses all of them is wrong.
  std::map<std::pair<std::uint64_t, std::uint64_t>, std::vector<std::size_t>> headers;
  for (const auto& [position, location] : scan.objects) {
    const auto header = indirect_object_header(bytes, position);
    if (header) headers[{header->number, header->generation}].push_back(position);
  }

  bool changed = false;
  bool in_table = false;
  std::uint64_t number = 0;
  for (std::size_t position = 0; position < bytes.size();) {
    const Line line = read_line(bytes, position);
    const std::size_t next = line.next;
    if (line.text == "xref") {
      in_table = true;
    } else if (line.text == "trailer") {
      in_table = false;
    } else if (in_table) {
      const std::string_view first = line_token(line.text, 0);
      const std::string_view second = line_token(line.text, 1);
      const std::string_view type = line_token(line.text, 2);
      if (type.empty() && all_digits(first) && all_digits(second)) {
        number = digits_value(first);
      } else if (type == "n" || type == "f") {
        const auto found = headers.find({number, digits_value(second)});
        const std::size_t offset_start =
            position + static_cast<std::size_t>(first.data() - line.text.data());
        // Only ten-digit offsets are rewritten, so the equal width keeps every later position
        // valid. An entry whose object has no header is left alone.
        if (type == "n" && found != headers.end() && first.size() == ENTRY_OFFSET_DIGITS &&
            all_digits(first)) {
          // An entry for object 7 at offset 100, whose headers sit at 95 and 4000, becomes
          // 0000004000, the last header in file order.
          const std::vector<std::size_t>& positions = found->second;
          if (std::find(positions.begin(), positions.end(), digits_value(first)) ==
              positions.end()) {
            // The newest; same width, so positions stay valid.
            overwrite(buffer, offset_start, ten_digits(positions.back()), changed);
            bytes = buffer.view();
          }
        }
        // Free entries and entries left unrewritten still take an object number.
        ++number;
      }
    }
    position = next;
  }
  return changed;
}

// Scans the bytes once, skipping comments, literal strings, stream data and << openers, so only a
// lone '<' opens a hex string. Inside it, each byte up to the next '>' that is neither a hex digit
// nor whitespace becomes '0', which keeps the length: <4G1> becomes <401>.
bool repair_hex_strings(RepairBuffer& buffer) {
  const std::string_view bytes = buffer.view();
  bool changed = false;
  std::size_t position = 0;
  while (position < bytes.size()) {
    const char c = bytes[position];
    if (c == '%') {
      while (position < bytes.size() && !is_end_of_line(bytes[position])) ++position;
    } else if (c == '(') {
      // Nesting and backslash escapes are followed, so a backslash-escaped parenthesis does not
      // end the string.
      std::size_t depth = 1;
      for (++position; position < bytes.size() && depth > 0; ++position) {
        if (bytes[position] == '\\') {
          ++position;
        } else if (bytes[position] == '(') {
          ++depth;
        } else if (bytes[position] == ')') {
          --depth;
        }
      }
    } else if (c == 's' && bounded_keyword_at(bytes, position, "stream")) {
      // The stream data is jumped over, to the buffer's end when no end keyword is found, so
      // stream bytes are never edited.
      const auto end = find_bounded_keyword(bytes, bytes.size(), position + 6);
      position = end ? *end + 9 : bytes.size();
    } else if (c == '<' && position + 1 < bytes.size() && bytes[position + 1] == '<') {
      position += 2;
    } else if (c == '<') {
      const std::size_t close = bytes.find('>', position + 1);
      // A hex string that never closes ends the scan.
      if (close == std::string::npos) break;
      for (std::size_t i = position + 1; i < close; ++i) {
        // Only the copy changes; the view is read for bytes not yet visited, which
        // are the same in both.
        if (hex_value(bytes[i]) < 0 && !is_whitespace(bytes[i])) {
          buffer.edit()[i] = '0';
          changed = true;
        }
      }
      position = close + 1;
    } else {
      ++position;
    }
  }
  return changed;
}

}  // namespace corvane::syntax
