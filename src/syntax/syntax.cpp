#include "syntax/syntax.hpp"

#include <variant>

#include "syntax/lexical.hpp"

namespace corvane::syntax {
namespace {

constexpr std::string_view ENDOBJ = "endobj";

// "endobj" must sit between two end-of-line bytes; the input ending right after it
// does not count as one.
bool endobj_is_separated(std::string_view bytes, std::size_t position) {
  const std::size_t after = position + ENDOBJ.size();
  return position > 0 && is_end_of_line(bytes[position - 1]) && after < bytes.size() &&
         is_end_of_line(bytes[after]);
}

class SyntaxInspection {
 public:
  SyntaxInspection(const RawScanIndex& raw_scan, std::string_view bytes,
                   const core::SafetyLimits& limits, SyntaxSummary& summary)
      : raw_scan_(raw_scan), bytes_(bytes), limits_(limits), summary_(summary) {}

  // Checks the object the cross-reference data puts at `offset` and walks its raw
  // value; false when no raw value could be read there.
  bool inspect_indirect_object(core::PdfObjectId id, std::size_t offset) {
    if (const RawObjectLocation* location = raw_scan_.object_at(offset)) {
      if (!location->header_valid) summary_.has_invalid_indirect_object_syntax = true;
      if (const RawStreamLocation* stream = raw_scan_.stream_of(*location))
        summary_.raw_stream_locations.emplace(id, *stream);
      check_endobj(location->endobj);
      if (!location->value) return false;
      if (const ValueLimitFacts* facts = raw_scan_.value_facts_at(offset)) {
        add_value_findings(*facts, id, summary_);
      }
      return true;
    }
    return inspect_unindexed_object(id, offset);
  }

 private:
  // A header the line scan did not find (for example "1 0 obj <<" on one line) is
  // read where the cross-reference data points, with the same rules.
  bool inspect_unindexed_object(core::PdfObjectId id, std::size_t offset) {
    if (offset >= bytes_.size() || !has_canonical_object_header(bytes_, offset)) {
      summary_.has_invalid_indirect_object_syntax = true;
    }
    if (offset >= bytes_.size()) return false;
    const auto value_start = object_keyword_end(bytes_, offset);
    if (!value_start) return false;
    RawParser parser(bytes_, *value_start, limits_.max_reference_depth, limits_.max_object_count);
    const std::optional<RawValueOutline> outline = outlines_.read(parser);
    if (!outline) return false;
    parser.skip_whitespace_and_comments();
    std::size_t after = parser.position();
    if (outline->is_dictionary && bounded_keyword_at(bytes_, after, "stream")) {
      after = raw_scan_.keyword_positions.next_endstream(after).value_or(bytes_.size());
    }
    check_endobj(raw_scan_.keyword_positions.next_endobj(after));
    add_value_findings(outline->facts, id, summary_);
    return true;
  }

  void check_endobj(std::optional<std::size_t> endobj) {
    if (endobj && !endobj_is_separated(bytes_, *endobj)) {
      summary_.has_invalid_indirect_object_syntax = true;
    }
  }

  const RawScanIndex& raw_scan_;
  std::string_view bytes_;
  const core::SafetyLimits& limits_;
  SyntaxSummary& summary_;
  RawOutlineReader outlines_;
};

}  // namespace

SyntaxSummary inspect(const RawScanIndex& raw_scan, const pdf::ParsedDocument& document,
                      std::string_view bytes, const core::SafetyLimits& limits) {
  SyntaxSummary summary;
  summary.header = inspect_header(bytes, raw_scan.revisions);

  SyntaxInspection inspection(raw_scan, bytes, limits, summary);
  ObjectValueWalk values;
  for (const pdf::TableEntry& entry : document.objects.entries()) {
    const auto* uncompressed = std::get_if<pdf::Uncompressed>(&entry.location);
    const bool walked_raw = uncompressed != nullptr &&
                            // The reader may have loaded a repaired copy, whose offsets the map
                            // takes back to the input.
                            inspection.inspect_indirect_object(
                                entry.id, document.input_offsets.original(uncompressed->offset));
    // Object-stream members, and objects whose bytes the raw parser could not read, are
    // measured as the reader holds them.
    if (!walked_raw) {
      values.collect(entry.object, entry.id.number, entry.id.generation, summary);
    }
  }
  summary.object_limits.too_many_indirect_objects =
      too_many_indirect_objects(document.objects.size());

  for (const Revision& revision : raw_scan.revisions) {
    if (!revision.spacing_compliant) summary.has_invalid_xref_subsection_spacing = true;
    if (!revision.eol_compliant) summary.has_invalid_xref_eol = true;
    if (revision.trailer) collect_value_findings(*revision.trailer, 0, 0, summary);
  }
  return summary;
}

}  // namespace corvane::syntax
