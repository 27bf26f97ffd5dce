/*
 * Reads a PDF's cross-reference data, starting at the offset after the last startxref and
 * following each trailer's Prev back through older sections. Each section is either a classic
 * table, read byte-exactly in strict mode or token by token otherwise, or a cross-reference
 * stream; a table whose trailer has XRefStm merges that stream's entries in. One ObjectBudget is
 * shared by every section of the chain, and declared counts are held against max_objects before
 * entries are stored. The sections' records are concatenated newest first, so after a stable sort
 * by number the first record of each number wins. Free records are then dropped, and the newest
 * trailer is returned.
 */
#include "pdf/characters.hpp"
#include "pdf/xref.hpp"

#include <algorithm>
#include <limits>
#include <optional>
#include <set>
#include <string>

#include "pdf/error.hpp"
#include "pdf/filters.hpp"
#include "pdf/indirect.hpp"
#include "pdf/parser.hpp"

namespace corvane::pdf {
namespace {

// Real files have a handful of revisions; the bound only stops pathological chains.
constexpr std::size_t MAX_XREF_SECTIONS = 65536;
// More entries than any real document; keeps a chain of decode bombs from exhausting memory.
constexpr std::size_t MAX_XREF_RECORDS = std::size_t{1} << 24;
// Ten digits of offset, a space, five digits of generation, a space, the type letter and a
// two-byte end of line.
constexpr std::size_t CLASSIC_ENTRY_SIZE = 20;

// The objects the visited sections declare, held against the caller's limit before any
// entry is decoded or stored. Object 0, always free, does not count.
class ObjectBudget {
 public:
  // The budget throws as soon as the running total of declared objects exceeds the limit.
  explicit ObjectBudget(std::uint64_t limit) : limit_(limit) {}

  // For example, declare(0, 10) adds 9 because object 0 is left out, and declare(5, 10) adds 10;
  // an addition that would overflow clamps to the maximum, so it still trips any smaller limit.
  void declare(std::uint64_t start, std::uint64_t count) {
    const std::uint64_t objects = start == 0 && count > 0 ? count - 1 : count;
    declared_ = objects > std::numeric_limits<std::uint64_t>::max() - declared_
                    ? std::numeric_limits<std::uint64_t>::max()
                    : declared_ + objects;
    if (declared_ > limit_) throw Error::too_many_objects(declared_, limit_);
  }

 private:
  std::uint64_t limit_;
  std::uint64_t declared_ = 0;
};

// The records and trailer of one section, before merging with the rest of the chain.
struct Section {
  PdfDictionary trailer;
  // In priority order: an earlier record of the same number wins within the section.
  std::vector<XrefRecord> records;
  // Set only for a section read from a cross-reference stream.
  bool is_stream = false;
};

// Throws with the offset both in the message and as the error's own offset.
[[noreturn]] void malformed_table(std::size_t offset, const std::string& reason) {
  throw Error(ErrorKind::Malformed,
              "malformed cross-reference table at offset " + std::to_string(offset) + ": " + reason,
              offset);
}



// Digits at `position`, at most `max_digits` of them; none when there is no digit.
std::optional<std::uint64_t> read_digits(std::string_view bytes, std::size_t& position,
                                         std::size_t max_digits) {
  // At most max_digits digits are consumed, so ten digits stay far below the uint64 limit;
  // position is left at the first byte not read and is unchanged when no digit is found.
  const std::size_t start = position;
  std::uint64_t value = 0;
  while (position < bytes.size() && is_digit(bytes[position]) && position - start < max_digits) {
    value = value * 10 + static_cast<std::uint64_t>(bytes[position] - '0');
    ++position;
  }
  if (position == start) return std::nullopt;
  return value;
}

// Takes CR, LF or CRLF; for LF followed by CR only the LF is skipped.
std::size_t skip_end_of_line(std::string_view bytes, std::size_t position) {
  if (position < bytes.size() && bytes[position] == '\r') ++position;
  if (position < bytes.size() && bytes[position] == '\n') ++position;
  return position;
}

// Every number from start to start + count - 1 must fit in 32 bits; the sum is done in 64 bits, so
// start 4294967295 allows a count of at most 1.
void check_subsection(std::size_t offset, std::uint64_t start, std::uint64_t count) {
  if (start > std::numeric_limits<std::uint32_t>::max() ||
      count > std::uint64_t{std::numeric_limits<std::uint32_t>::max()} + 1 - start) {
    malformed_table(offset, "object numbers beyond 32 bits");
  }
}

// One 20-byte entry exactly as the format writes it.
bool read_strict_entry(std::string_view bytes, std::size_t position, XrefRecord& record) {
  // The subtraction relies on position not being past the end, which the caller's count check
  // keeps true.
  if (bytes.size() - position < CLASSIC_ENTRY_SIZE) return false;
  const std::string_view entry = bytes.substr(position, CLASSIC_ENTRY_SIZE);
  for (std::size_t i = 0; i < 10; ++i) {
    if (!is_digit(entry[i])) return false;
  }
  for (std::size_t i = 11; i < 16; ++i) {
    if (!is_digit(entry[i])) return false;
  }
  if (entry[10] != ' ' || entry[16] != ' ' || (entry[17] != 'n' && entry[17] != 'f')) return false;
  const std::string_view eol = entry.substr(18);
  // The two-byte end of line may be space CR, space LF or CRLF.
  if (eol != " \r" && eol != " \n" && eol != "\r\n") return false;
  std::size_t cursor = 0;
  // The digit checks above guarantee that both reads find a value.
  record.first = *read_digits(entry, cursor, 10);
  cursor = 11;
  record.second = *read_digits(entry, cursor, 5);
  record.type = entry[17] == 'n' ? XrefType::Uncompressed : XrefType::Free;
  return true;
}

Section read_classic_strict(std::string_view bytes, std::size_t offset, ObjectBudget& budget) {
  Section section;
  // The caller has already matched "xref" at offset.
  std::size_t position = offset + 4;  // "xref"
  while (position < bytes.size() && bytes[position] == ' ') ++position;
  if (position >= bytes.size() || !is_end_of_line(bytes[position]))
    malformed_table(offset, "no end of line after xref");
  position = skip_end_of_line(bytes, position);

  // Each pass either reaches the trailer keyword or reads one "start count" header and its
  // entries.
  while (true) {
    std::size_t cursor = position;
    while (cursor < bytes.size() && is_whitespace(bytes[cursor])) ++cursor;
    // Whitespace is skipped only to look for the trailer; the header itself is read from position,
    // so it must start right after the previous entry or line end.
    if (bytes.substr(cursor).starts_with("trailer")) {
      position = cursor + 7;
      break;
    }
    const auto start = read_digits(bytes, position, 10);
    if (!start || position >= bytes.size() || bytes[position] != ' ')
      malformed_table(position, "bad subsection header");
    ++position;
    const auto count = read_digits(bytes, position, 10);
    if (!count) malformed_table(position, "bad subsection header");
    while (position < bytes.size() && bytes[position] == ' ') ++position;
    if (position >= bytes.size() || !is_end_of_line(bytes[position]))
      malformed_table(position, "bad subsection header");
    position = skip_end_of_line(bytes, position);
    check_subsection(position, *start, *count);
    // Bounding count by the bytes left rejects inflated headers before any budget or allocation;
    // for example, 100 remaining bytes allow at most 5 entries.
    if (*count > (bytes.size() - position) / CLASSIC_ENTRY_SIZE)
      malformed_table(position, "subsection runs past the end of the file");
    budget.declare(*start, *count);
    for (std::uint64_t i = 0; i < *count; ++i) {
      XrefRecord record;
      if (!read_strict_entry(bytes, position, record)) malformed_table(position, "bad entry line");
      record.number = static_cast<std::uint32_t>(*start + i);
      section.records.push_back(record);
      position += CLASSIC_ENTRY_SIZE;
    }
  }
  // The trailer dictionary is parsed right after the trailer keyword.
  ObjectParser parser(bytes, position, true);
  PdfObject trailer = parser.parse_object();
  if (trailer.dictionary() == nullptr) malformed_table(position, "trailer is not a dictionary");
  section.trailer = std::move(*trailer.dictionary());
  return section;
}

// Token by token: any whitespace, any line ends, entries of any length.
Section read_classic_lenient(std::string_view bytes, std::size_t offset, ObjectBudget& budget) {
  Section section;
  ObjectParser parser(bytes, offset + 4, false);
  while (true) {
    Token token = parser.take();
    // Any other first token has to be the start of a subsection header.
    if (token.kind == TokenKind::Keyword && token.keyword == "trailer") break;
    const Token count = parser.take();
    if (token.kind != TokenKind::Integer || count.kind != TokenKind::Integer || token.integer < 0 ||
        count.integer < 0) {
      malformed_table(token.start, "bad subsection header");
    }
    const auto start = static_cast<std::uint64_t>(token.integer);
    check_subsection(token.start, start, static_cast<std::uint64_t>(count.integer));
    for (std::uint64_t i = 0; i < static_cast<std::uint64_t>(count.integer); ++i) {
      const Token first = parser.take();
      const Token second = parser.take();
      const Token type = parser.take();
      if (first.kind != TokenKind::Integer || second.kind != TokenKind::Integer ||
          first.integer < 0 || second.integer < 0 || type.kind != TokenKind::Keyword ||
          (type.keyword != "n" && type.keyword != "f")) {
        malformed_table(first.start, "bad entry");
      }
      section.records.push_back(XrefRecord{
          static_cast<std::uint32_t>(start + i),
          type.keyword == "n" ? XrefType::Uncompressed : XrefType::Free,
          static_cast<std::uint64_t>(first.integer), static_cast<std::uint64_t>(second.integer)});
      // The cap is checked per entry because this reader has no bytes-left bound on count.
      if (section.records.size() > MAX_XREF_RECORDS) malformed_table(offset, "too many entries");
    }
    // Entries read here stand in the file, so the count is held against the limit once
    // they are there; a header that claims more than the file holds is malformed.
    budget.declare(start, static_cast<std::uint64_t>(count.integer));
  }
  PdfObject trailer = parser.parse_object();
  if (trailer.dictionary() == nullptr) malformed_table(offset, "trailer is not a dictionary");
  section.trailer = std::move(*trailer.dictionary());
  return section;
}

// An absent key and a value that is not an integer both give no value.
std::optional<std::int64_t> integer_entry(const PdfDictionary& dictionary, std::string_view key) {
  const PdfObject* value = dictionary.get(key);
  if (value == nullptr || value->integer() == nullptr) return std::nullopt;
  return *value->integer();
}

// Big-endian: the bytes 01 02 with width 2 give 258, and width 0 gives 0; widths are at most 8, so
// the value fits.
std::uint64_t read_field(std::string_view row, std::size_t start, std::size_t width) {
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < width; ++i)
    value = value << 8 | static_cast<unsigned char>(row[start + i]);
  return value;
}

Section read_xref_stream(std::string_view bytes, std::size_t offset, bool strict,
                         std::uint64_t limit, ObjectBudget& budget) {
  IndirectObject object;
  try {
    // Any parse failure is reported as an unreadable object at this offset.
    object = read_indirect_object(bytes, offset, strict);
  } catch (const Error& error) {
    throw Error::unreadable_object(offset, error.message());
  }
  const PdfStream* stream = object.object.stream();
  if (stream == nullptr) throw Error::unreadable_object(offset, "not a cross-reference stream");
  const PdfDictionary& dictionary = stream->dictionary();
  const PdfObject* type = dictionary.get("Type");
  // Only strict mode requires Type XRef.
  if (strict && (type == nullptr || !type->is_name("XRef"))) {
    throw Error::unreadable_object(offset, "not a cross-reference stream");
  }

  std::size_t widths[3] = {0, 0, 0};
  const PdfObject* w = dictionary.get("W");
  const PdfArray* w_array = w != nullptr ? w->array() : nullptr;
  // Lenient mode accepts a longer W array and uses its first three widths.
  if (w_array == nullptr || w_array->size() < 3 || (strict && w_array->size() != 3)) {
    malformed_table(offset, "cross-reference stream without a usable W");
  }
  for (std::size_t i = 0; i < 3; ++i) {
    const std::int64_t* width = (*w_array)[i].integer();
    // A width above 8 could not be read into 64 bits.
    if (width == nullptr || *width < 0 || *width > 8)
      malformed_table(offset, "W field width out of range");
    widths[i] = static_cast<std::size_t>(*width);
  }
  const std::size_t row_size = widths[0] + widths[1] + widths[2];
  // A zero row size would divide by zero when the rows are counted.
  if (row_size == 0) malformed_table(offset, "W gives empty rows");

  std::vector<std::pair<std::uint64_t, std::uint64_t>> subsections;
  // Without Index, the single subsection starts at 0 and runs for Size entries.
  if (const PdfObject* index = dictionary.get("Index")) {
    const PdfArray* list = index->array();
    if (list == nullptr || list->size() % 2 != 0)
      malformed_table(offset, "Index is not an array of pairs");
    for (std::size_t i = 0; i < list->size(); i += 2) {
      const std::int64_t* start = (*list)[i].integer();
      const std::int64_t* count = (*list)[i + 1].integer();
      if (start == nullptr || count == nullptr || *start < 0 || *count < 0)
        malformed_table(offset, "bad Index pair");
      check_subsection(offset, static_cast<std::uint64_t>(*start),
                       static_cast<std::uint64_t>(*count));
      subsections.emplace_back(*start, *count);
    }
  } else {
    const auto size = integer_entry(dictionary, "Size");
    if (!size || *size < 0) malformed_table(offset, "cross-reference stream without Size");
    check_subsection(offset, 0, static_cast<std::uint64_t>(*size));
    subsections.emplace_back(0, *size);
  }

  // The counts are declared before the stream is decoded, so an oversized claim fails before any
  // decompression work.
  for (const auto& [start, count] : subsections) budget.declare(start, count);
  const std::string data = decode_stream(*stream, ObjectTable(), limit);
  // A trailing partial row is ignored: 23 bytes with rows of 5 give 4 rows.
  const std::size_t rows = data.size() / row_size;
  Section section;
  section.is_stream = true;
  std::size_t row = 0;
  for (const auto& [start, count] : subsections) {
    // Strict mode needs a row for every entry; lenient mode stops at the last row and leaves later
    // numbers without records.
    if (strict && count > rows - row)
      malformed_table(offset, "cross-reference stream data is too short");
    for (std::uint64_t i = 0; i < count && row < rows; ++i, ++row) {
      const std::string_view fields = std::string_view(data).substr(row * row_size, row_size);
      // With a zero first width every row is type 1; any other zero width reads as field value 0.
      const std::uint64_t kind = widths[0] == 0 ? 1 : read_field(fields, 0, widths[0]);
      XrefRecord record;
      record.number = static_cast<std::uint32_t>(start + i);
      record.first = read_field(fields, widths[0], widths[1]);
      record.second = read_field(fields, widths[0] + widths[1], widths[2]);
      if (kind == 0) {
        record.type = XrefType::Free;
      } else if (kind == 1) {
        record.type = XrefType::Uncompressed;
      } else if (kind == 2) {
        record.type = XrefType::Compressed;
      } else {
        // The skipped row still uses up its object number and row.
        continue;  // unknown types read as references to the null object
      }
      section.records.push_back(record);
    }
  }
  // The stream's own dictionary serves as this section's trailer.
  section.trailer = dictionary;
  return section;
}

Section read_section(std::string_view bytes, std::size_t offset, bool strict, std::uint64_t limit,
                     ObjectBudget& budget) {
  std::size_t position = offset;
  // Only lenient mode tolerates whitespace before the section.
  if (!strict) {
    while (position < bytes.size() && is_whitespace(bytes[position])) ++position;
  }
  // Anything that does not start with "xref" is read as a cross-reference stream.
  if (!bytes.substr(position).starts_with("xref"))
    return read_xref_stream(bytes, position, strict, limit, budget);

  Section section = strict ? read_classic_strict(bytes, position, budget)
                           : read_classic_lenient(bytes, position, budget);
  // A hybrid file lists the compressed objects in a cross-reference stream. Its entries
  // come after the table's in-use entries and before its free ones: writers mark the
  // objects the stream describes as free in the table for older readers.
  if (const auto stream_offset = integer_entry(section.trailer, "XRefStm")) {
    // In lenient mode an out-of-range XRefStm is ignored and the table stands alone.
    if (*stream_offset < 0 || static_cast<std::uint64_t>(*stream_offset) >= bytes.size()) {
      if (strict) malformed_table(position, "XRefStm outside the file");
    } else {
      Section hybrid =
          read_xref_stream(bytes, static_cast<std::size_t>(*stream_offset), strict, limit, budget);
      // Example: a table with 5 n and 7 f plus a stream with 7 as compressed yields 5 n, 7
      // compressed, 7 f, so the stream's entry for 7 wins over the free one, while an in-use table
      // entry would still win over the stream.
      std::stable_partition(section.records.begin(), section.records.end(),
                            [](const XrefRecord& r) { return r.type != XrefType::Free; });
      const auto free_start =
          std::find_if(section.records.begin(), section.records.end(),
                       [](const XrefRecord& r) { return r.type == XrefType::Free; });
      section.records.insert(free_start, hybrid.records.begin(), hybrid.records.end());
    }
  }
  return section;
}

// The number after the last "startxref" before the last "%%EOF", as the syntax checks
// read it, so that both look at the same section; a file without "%%EOF" uses its last
// "startxref".
std::optional<std::uint64_t> find_startxref(std::string_view bytes) {
  // Without "%%EOF" the whole file is searched for "startxref".
  const std::size_t eof = bytes.rfind("%%EOF");
  const std::size_t keyword =
      bytes.substr(0, eof == std::string_view::npos ? bytes.size() : eof).rfind("startxref");
  if (keyword == std::string_view::npos) return std::nullopt;
  // The lexer starts just past the nine letters of "startxref".
  Lexer lexer(bytes, keyword + 9, false);
  try {
    const Token offset = lexer.next();
    if (offset.kind == TokenKind::Integer && offset.integer >= 0)
      return static_cast<std::uint64_t>(offset.integer);
  } catch (const Error&) {
  }
  return std::nullopt;
}

}  // namespace

XrefData read_xref(std::string_view bytes, bool strict, std::uint64_t limit,
                   std::uint64_t max_objects) {
  const auto start = find_startxref(bytes);
  ObjectBudget budget(max_objects);
  if (!start) throw Error::malformed("no startxref");
  std::vector<XrefRecord> records;
  std::set<std::uint64_t> visited;
  XrefData data;
  std::uint64_t offset = *start;
  // An offset already read ends the chain quietly, so a Prev that loops back does no harm.
  while (visited.insert(offset).second) {
    if (offset >= bytes.size()) {
      throw Error::unreadable_object(static_cast<std::size_t>(offset),
                                     "cross-reference offset past the end of the file");
    }
    // The check comes after the insert, so at most MAX_XREF_SECTIONS sections are read.
    if (visited.size() > MAX_XREF_SECTIONS)
      throw Error::malformed("too many cross-reference sections");
    Section section = read_section(bytes, static_cast<std::size_t>(offset), strict, limit, budget);
    // The first section read is the newest, and its trailer and kind describe the document.
    if (visited.size() == 1) {
      data.trailer = section.trailer;
      data.is_stream = section.is_stream;
    }
    // Written as a subtraction so that the running total cannot overflow.
    if (section.records.size() > MAX_XREF_RECORDS - records.size()) {
      throw Error::malformed("too many cross-reference entries");
    }
    records.insert(records.end(), section.records.begin(), section.records.end());
    const auto previous = integer_entry(section.trailer, "Prev");
    if (!previous) break;
    // A negative Prev is an error only in strict mode; otherwise the chain stops there.
    if (*previous < 0) {
      if (strict) throw Error::malformed("negative Prev offset");
      break;
    }
    offset = static_cast<std::uint64_t>(*previous);
  }
  // Records run from the newest section to the oldest, each in priority order, so the
  // first record of a number is the one that counts.
  std::stable_sort(records.begin(), records.end(),
                   [](const XrefRecord& a, const XrefRecord& b) { return a.number < b.number; });
  // unique keeps the first record of each run, which is the newest section's highest-priority one.
  records.erase(
      std::unique(records.begin(), records.end(),
                  [](const XrefRecord& a, const XrefRecord& b) { return a.number == b.number; }),
      records.end());
  // Free records are dropped only after winners are chosen, so a newer free entry hides an older
  // in-use one; for example, 3 f in the newest section and 3 n in an older one leave object 3 with
  // no record.
  std::erase_if(records, [](const XrefRecord& r) { return r.type == XrefType::Free; });
  data.records = std::move(records);
  return data;
}

}  // namespace corvane::pdf
