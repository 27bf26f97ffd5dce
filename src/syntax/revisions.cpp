/*
 * Walks the chain of cross-reference sections from the final startxref and turns each into a
 * Revision holding its trailer, its Prev and XRefStm links, its count of in-use entries and the
 * EOL and spacing findings. inspect_revisions keeps a stack of pending offsets and a visited set,
 * and hands each new offset to RevisionWalk. RevisionWalk reads either a classic "xref" table or
 * an xref-stream dictionary, with RawParser bounds taken from the SafetyLimits.
 * parse_subsection_header serves the classic reader, and trailer_id reads the ID from a finished
 * trailer.
 */
#include "syntax/revisions.hpp"

#include <algorithm>
#include <limits>
#include <set>

#include "core/error.hpp"
#include "core/failures.hpp"
#include "syntax/lexical.hpp"

namespace corvane::syntax {
namespace {

using core::PdfError;
using core::pdf_errors::ReferenceDepth;

// Holds only the bytes and the parser bounds, all fixed at construction, so each section of one
// walk is read with the same limits and calls can come in any order.
class RevisionWalk {
 public:
  // The node bound is the object-count limit but never below 1024: a limit of 10 gives 1024, a
  // limit of 5000 gives 5000.
  RevisionWalk(std::string_view bytes, const core::SafetyLimits& limits)
      : bytes_(bytes),
        maximum_depth_(limits.max_reference_depth),
        maximum_nodes_(std::max<std::uint64_t>(limits.max_object_count, 1024)) {}

  // None when the section is cut short, which ends the whole walk.
  std::optional<Revision> parse_revision(std::size_t offset) const {
    // The size test guards substr, which throws for an offset past the end; an offset equal to the
    // size gives an empty view and falls through to the stream path.
    if (offset <= bytes_.size() && bytes_.substr(offset).starts_with("xref")) {
      return parse_classic_section(offset);
    }
    // Anything not starting with "xref" is tried as an xref stream; a failed stream read still
    // yields a Revision, with no trailer and no links, so the walk records it and follows nothing
    // further from it.
    Revision revision;
    revision.offset = offset;
    parse_xref_stream(revision);
    return revision;
  }

 private:
  RawParser trailer_parser(std::size_t position) const {
    return RawParser(bytes_, position, maximum_depth_, maximum_nodes_);
  }

  std::optional<Revision> parse_classic_section(std::size_t offset) const {
    Revision revision;
    revision.offset = offset;
    // "xref\r\n0 3" passes the check below, while "xref\n\n0 3", "xref\n 0 3" and "xref 0 3" fail
    // it.
    const std::size_t after_keyword = offset + 4;
    const std::size_t eol = eol_length_at(bytes_, after_keyword);
    const std::size_t next_line = after_keyword + eol;
    revision.eol_compliant =
        eol > 0 && eol_length_at(bytes_, next_line) == 0 &&
        !(next_line < bytes_.size() && (bytes_[next_line] == '\0' || bytes_[next_line] == '\t' ||
                                        bytes_[next_line] == '\f' || bytes_[next_line] == ' '));

    // The rest of the "xref" line is judged by the flag above, not read as a header.
    std::size_t position = read_line(bytes_, after_keyword).next;
    // Each pass reads one line: "trailer" ends the section, a blank line is skipped, and anything
    // else must be a subsection header followed by its entry lines; running off the end before a
    // trailer gives none.
    while (true) {
      if (position >= bytes_.size()) return std::nullopt;
      const Line line = read_line(bytes_, position);
      if (line.text.starts_with("trailer")) {
        // The dictionary is read from just after the 7-byte keyword; a trailer that fails to parse
        // still returns the revision, but with no Prev or XRefStm to follow.
        RawParser parser = trailer_parser(position + 7);
        revision.trailer = parser.parse_value();
        if (revision.trailer) {
          revision.previous = non_negative_size(revision.trailer->dictionary_value("Prev"));
          revision.xref_stream = non_negative_size(revision.trailer->dictionary_value("XRefStm"));
        }
        return revision;
      }
      position = line.next;
      if (line.text.empty()) continue;
      const auto header = parse_subsection_header(line.text);
      // A line that is neither blank, "trailer" nor a subsection header ends the section as cut
      // short.
      if (!header) return std::nullopt;
      revision.spacing_compliant = revision.spacing_compliant && header->single_space;
      // The count comes from the file: the loop is bounded by the lines that exist.
      for (std::uint64_t entry = 0; entry < header->count; ++entry) {
        const Line entry_line = read_line(bytes_, position);
        // An entry without an EOL means the table ran to the end of the input before all counted
        // entries were read.
        if (!entry_line.has_eol) return std::nullopt;
        // Only entries whose third token is "n" are counted; every other entry is passed over.
        if (line_token(entry_line.text, 2) == "n") ++revision.object_count;
        position = entry_line.next;
      }
    }
  }

  // Reads the object header at the offset, then its dictionary; anything but a dictionary with
  // /Type /XRef leaves the revision empty. XRefStm is not read here, so a stream section links
  // onward only through Prev.
  void parse_xref_stream(Revision& revision) const {
    const auto value_start = object_keyword_end(bytes_, revision.offset);
    if (!value_start) return;
    RawParser parser = trailer_parser(*value_start);
    auto value = parser.parse_value();
    if (!value || !value->is_dictionary()) return;
    const RawValue* type = value->dictionary_value("Type");
    if (type == nullptr || type->name() == nullptr || type->name()->bytes != "XRef") return;
    revision.previous = non_negative_size(value->dictionary_value("Prev"));
    revision.object_count = xref_stream_object_count(*value);
    revision.trailer = std::move(value);
  }

  // With /Index, counts of (start, count) pairs are summed, skipping pairs with a missing or
  // negative number and any odd last element; e.g. [0 5 10 3] gives 8 - 1 = 7. Without /Index,
  // /Size 6 gives 5.
  static std::size_t xref_stream_object_count(const RawValue& dictionary) {
    if (const RawValue* index = dictionary.dictionary_value("Index")) {
      const RawArray* pairs = index->array();
      // An /Index that is no array or has fewer than two elements counts zero; /Size is not
      // consulted then.
      if (pairs == nullptr || pairs->size() < 2) return 0;
      std::size_t total = 0;
      bool starts_at_zero = false;
      for (std::size_t i = 0; i + 1 < pairs->size(); i += 2) {
        const auto start = non_negative_size(&(*pairs)[i]);
        const auto count = non_negative_size(&(*pairs)[i + 1]);
        if (!start || !count) continue;
        starts_at_zero = starts_at_zero || *start == 0;
        total = core::saturating_add(total, *count);
      }
      // Object 0 is the free list head, never an object.
      return starts_at_zero && total > 0 ? total - 1 : total;
    }
    const auto size = non_negative_size(dictionary.dictionary_value("Size"));
    return size && *size > 0 ? *size - 1 : 0;
  }

  std::string_view bytes_;
  std::size_t maximum_depth_;
  std::size_t maximum_nodes_;
};

}  // namespace

// " 0  3 " gives count 3 with single_space false, "0 3" gives single_space true, while "03" and "0
// " have no separator or no count and give none. The start number is neither parsed nor
// range-checked.
std::optional<SubsectionHeader> parse_subsection_header(std::string_view line) {
  // Writers pad the numbers with spaces on either side ("0 3134 "); the padding is no
  // separator between them, and a leading one is already an end-of-line finding.
  while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
  while (!line.empty() && line.back() == ' ') line.remove_suffix(1);
  std::size_t position = 0;
  while (position < line.size() && is_digit(line[position])) ++position;
  if (position == 0) return std::nullopt;
  const std::size_t separator_start = position;
  while (position < line.size() && !is_digit(line[position])) ++position;
  if (position == separator_start || position == line.size()) return std::nullopt;
  SubsectionHeader header;
  header.single_space = line.substr(separator_start, position - separator_start) == " ";
  constexpr auto max = std::numeric_limits<std::uint64_t>::max();
  for (; position < line.size(); ++position) {
    if (!is_digit(line[position])) return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(line[position] - '0');
    // The bound is tested by dividing rather than multiplying, so the test itself cannot overflow.
    if (header.count > (max - digit) / 10) return std::nullopt;
    header.count = header.count * 10 + digit;
  }
  return header;
}

// No startxref gives an empty list without error; a zero revision limit throws before any section
// is read.
std::vector<Revision> inspect_revisions(std::string_view bytes, const core::SafetyLimits& limits) {
  const auto startxref = final_startxref_parts(bytes);
  if (!startxref) return {};
  if (limits.max_xref_revisions == 0) throw PdfError(ReferenceDepth{0});

  const RevisionWalk walk(bytes, limits);
  std::vector<Revision> revisions;
  std::vector<std::size_t> pending;
  std::set<std::size_t> visited;
  // The startxref value is advanced past whitespace, so a value pointing at blanks before "xref"
  // still reaches the keyword.
  pending.push_back(skip_whitespace(bytes, static_cast<std::size_t>(startxref->value)));
  // The pending list is a stack: XRefStm is pushed after Prev, so it is popped and visited first.
  while (!pending.empty()) {
    const std::size_t offset = pending.back();
    pending.pop_back();
    // An offset seen before closes a loop; sections still pending are distinct ones
    // (the Prev of a hybrid file's XRefStm section often points back), so go on.
    if (!visited.insert(offset).second) continue;
    // Only new offsets are counted, so up to max_xref_revisions distinct sections are kept and one
    // more throws.
    if (revisions.size() >= limits.max_xref_revisions) {
      throw PdfError(ReferenceDepth{limits.max_xref_revisions});
    }
    auto revision = walk.parse_revision(offset);
    // A cut-short section stops the whole walk, dropping offsets still pending and returning the
    // sections already gathered.
    if (!revision) break;
    if (revision->previous) pending.push_back(*revision->previous);
    if (revision->xref_stream) pending.push_back(*revision->xref_stream);
    revisions.push_back(std::move(*revision));
  }
  return revisions;
}

// A missing or non-array ID gives none; non-string elements are skipped, so an array without
// strings gives an empty string rather than none.
std::optional<std::string> trailer_id(const RawValue& trailer) {
  const RawValue* id = trailer.dictionary_value("ID");
  const RawArray* elements = id == nullptr ? nullptr : id->array();
  if (elements == nullptr) return std::nullopt;
  std::string joined;
  for (const RawValue& element : *elements) {
    if (const RawString* string = element.string()) joined += string->bytes;
  }
  return joined;
}

}  // namespace corvane::syntax
