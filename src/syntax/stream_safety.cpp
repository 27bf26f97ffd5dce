/*
 * Checks signature dictionaries and streams of a parsed document against the raw input bytes and
 * gathers the findings in a StreamSafetySummary. StreamInspection walks the reader's object table.
 * For a dictionary of Type Sig it checks ByteRange and reads Contents as DER through der_tlv and
 * der_children. For a stream it ties the object to a raw location, by id from the syntax pass,
 * then by the recorded data offset, then by content through ContentMatcher, and measures its EOL
 * markers and Length before checking its filter entries. The used_ set is shared by
 * StreamInspection and ContentMatcher, so content matching never hands out a location already
 * taken. Raw streams the reader does not hold as streams are measured afterwards, and the
 * syntax-pass flags are copied in last.
 */
#include "syntax/stream_safety.hpp"

#include <algorithm>
#include <array>
#include <map>
#include <set>

#include "core/error.hpp"
#include "core/failures.hpp"
#include "pdf/reading_context.hpp"
#include "pdf/resolution.hpp"
#include "syntax/lexical.hpp"

namespace corvane::syntax {
namespace {

using core::PdfObjectId;
using pdf::PdfObject;

// ByteRange [0 b c d] with c >= b, covering the file to its end.
bool byte_range_is_valid(const PdfObject* byte_range, std::size_t file_length) {
  // Anything other than an array of exactly four integers fails. Worked case: [0 100 200 50] in a
  // 250-byte file has c=200 >= b=100 and 200+50=250 >= 250, so it is valid.
  const pdf::PdfArray* array = byte_range == nullptr ? nullptr : byte_range->array();
  if (array == nullptr || array->size() != 4) return false;
  std::array<std::uint64_t, 4> values{};
  for (std::size_t index = 0; index < values.size(); ++index) {
    const std::int64_t* value = (*array)[index].integer();
    // Negative values are rejected before the unsigned cast, so they cannot turn into huge
    // offsets.
    if (value == nullptr || *value < 0) return false;
    values[index] = static_cast<std::uint64_t>(*value);
  }
  // The saturating add caps the sum instead of wrapping, so huge c and d cannot wrap to a small
  // total.
  const std::uint64_t covered = core::saturating_add(values[2], values[3]);
  return values[0] == 0 && values[2] >= values[1] && covered >= file_length;
}

// 1.2.840.113549.1.7.2, signedData, with its tag and length.
constexpr std::string_view SIGNED_DATA_OID{"\x06\x09\x2A\x86\x48\x86\xF7\x0D\x01\x07\x02", 11};

// Walks the ContentInfo: an outer SEQUENCE whose first child is exactly the signedData OID and
// whose second child is a [0] wrapper holding the SignedData SEQUENCE. Any structural mismatch
// returns with no finding. Only a SignedData with a signerInfos SET can record the two failures.
void inspect_pkcs7(std::string_view der, PdfObjectId id, StreamSafetySummary& summary) {
  const auto outer = der_tlv(der, 0);
  if (!outer || outer->tag != 0x30) return;
  const std::vector<DerElement> content_info = der_children(der, *outer);
  if (content_info.size() < 2 || content_info[1].tag != 0xA0) return;
  // The comparison includes the OID's tag and length bytes, and the first child must end exactly
  // where they end, so an OID with trailing bytes does not match. If the buffer is short, substr
  // returns fewer bytes and the comparison fails.
  if (der.substr(outer->content_start, SIGNED_DATA_OID.size()) != SIGNED_DATA_OID ||
      content_info[0].end() != outer->content_start + SIGNED_DATA_OID.size()) {
    return;
  }
  const std::vector<DerElement> wrapped = der_children(der, content_info[1]);
  const auto signed_data =
      std::find_if(wrapped.begin(), wrapped.end(),
                   [](const DerElement& element) { return element.tag == 0x30; });
  if (signed_data == wrapped.end()) return;
  const std::vector<DerElement> fields = der_children(der, *signed_data);
  // The search runs from the back because in CMS the digest-algorithm SET also has tag 0x31 and
  // comes earlier, while signerInfos is the last field.
  const auto signer_infos =
      std::find_if(fields.rbegin(), fields.rend(),
                   [](const DerElement& element) { return element.tag == 0x31; });
  if (signer_infos == fields.rend()) return;
  const bool has_certificates = std::any_of(
      fields.begin(), fields.end(), [](const DerElement& element) { return element.tag == 0xA0; });
  if (!has_certificates) summary.invalid_signature_certificates.push_back(id);
  // The count stops at the first unreadable child, so a truncated set can count as having one
  // signer.
  if (der_children(der, *signer_infos).size() != 1) {
    summary.invalid_signature_signer_counts.push_back(id);
  }
}

// Checking the bounds first keeps position - text.size() from underflowing. A position past the
// end returns false.
bool preceded_by(std::string_view bytes, std::size_t position, std::string_view text) {
  return position >= text.size() && position <= bytes.size() &&
         bytes.substr(position - text.size(), text.size()) == text;
}

// `name` must hold a name, because it is dereferenced without a check. Crypt passes only when its
// paired parameters are a dictionary whose Name is Identity; with no parameters it fails.
bool is_permitted_filter(const pdf::ReadingContext& reader, const PdfObject& name,
                         const PdfObject* decode_parms) {
  static constexpr std::array<std::string_view, 8> PERMITTED = {
      "JPXDecode",     "DCTDecode",      "JBIG2Decode",    "FlateDecode",
      "ASCII85Decode", "CCITTFaxDecode", "ASCIIHexDecode", "RunLengthDecode"};
  const std::string& bytes = name.name()->bytes;
  if (std::find(PERMITTED.begin(), PERMITTED.end(), bytes) != PERMITTED.end()) return true;
  if (bytes != "Crypt" || decode_parms == nullptr) return false;
  const pdf::PdfDictionary* parameters = decode_parms->dictionary();
  return parameters != nullptr && reader.name(*parameters, "Name") == "Identity";
}

// Finds the raw location of a reader stream by its content, each location given out
// once. Candidates of one content form a class whose cursor only moves forward, so many
// streams with the same data cost one comparison each instead of one per candidate.
class ContentMatcher {
 public:
  // Holds references only. `used` belongs to StreamInspection, so insertions made after
  // construction are seen by later take calls.
  ContentMatcher(const RawStreamIndex& index, std::string_view bytes,
                 const std::set<std::size_t>& used)
      : index_(index), bytes_(bytes), used_(used) {}

  // take does not mark the location it returns as used. The caller must record its data_start
  // before the next call, otherwise the same location comes back.
  const RawStreamLocation* take(std::string_view content) {
    const std::uint64_t hash = content_hash(content);
    const auto candidates = index_.by_content_hash.find(hash);
    if (candidates == index_.by_content_hash.end()) return nullptr;
    const std::vector<std::size_t>& list = candidates->second;
    // Each hash may map to several classes when different contents collide. A class is recognised
    // by comparing the content with the one candidate at its `first` position.
    std::vector<ContentClass>& classes = classes_[hash];
    auto found = std::find_if(classes.begin(), classes.end(), [&](const ContentClass& known) {
      return holds(list[known.first], content);
    });
    // The first request for this content scans the list once for a holder. A pure hash collision
    // finds none and returns null.
    if (found == classes.end()) {
      const auto first = std::find_if(list.begin(), list.end(), [&](std::size_t candidate) {
        return holds(candidate, content);
      });
      if (first == list.end()) return nullptr;
      const auto position = static_cast<std::size_t>(first - list.begin());
      classes.push_back({position, position});
      found = classes.end() - 1;
    }
    // The cursor keeps its value across calls. Worked case: list [a,b,c], where a and c hold X and
    // b holds Y. The first take(X) returns a. After a is marked used, the second take(X) skips a
    // and b and returns c, leaving the cursor at 2.
    for (; found->cursor < list.size(); ++found->cursor) {
      const std::size_t candidate = list[found->cursor];
      if (!used_.contains(index_.locations[candidate].data_start) && holds(candidate, content)) {
        return &index_.locations[candidate];
      }
    }
    return nullptr;
  }

 private:
  struct ContentClass {
    std::size_t first = 0;   // position in the candidate list of the first holder
    std::size_t cursor = 0;  // candidates before it are used or hold other content
  };

  // A missing or out-of-bounds range counts as not holding the content instead of reading outside
  // the buffer.
  bool holds(std::size_t candidate, std::string_view content) const {
    const std::optional<ByteRange>& range = index_.ranges[candidate];
    return range && range->end <= bytes_.size() && range->start <= range->end &&
           bytes_.substr(range->start, range->end - range->start) == content;
  }

  const RawStreamIndex& index_;
  std::string_view bytes_;
  const std::set<std::size_t>& used_;
  std::map<std::uint64_t, std::vector<ContentClass>> classes_;
};

class StreamInspection {
 public:
  // matcher_ binds to used_, which is constructed first because it is declared earlier among the
  // members.
  StreamInspection(const pdf::ParsedDocument& document, const RawScanIndex& raw_scan,
                   const SyntaxSummary& syntax, std::string_view bytes,
                   const core::SafetyLimits& limits)
      : document_(document),
        raw_scan_(raw_scan),
        syntax_(syntax),
        bytes_(bytes),
        reader_(document, limits),
        matcher_(raw_scan.streams, bytes, used_) {}

  // Callable only on an rvalue, because summary_ is moved out at the end; stream_safety::inspect
  // calls it on a temporary.
  StreamSafetySummary run() && {
    // Only plain dictionaries are checked as signatures. Stream dictionaries go to inspect_stream.
    for (const pdf::TableEntry& entry : document_.objects.entries()) {
      if (const pdf::PdfDictionary* dictionary = entry.object.dictionary()) {
        inspect_signature(entry.id, *dictionary);
      } else if (const pdf::PdfStream* stream = entry.object.stream()) {
        inspect_stream(entry.id, *stream);
      }
    }
    // Streams the reader does not hold (or holds as something else) are still measured
    // where the raw scan found them.
    for (const auto& [id, location] : syntax_.raw_stream_locations) {
      // Ids the reader holds as streams were measured in the first loop, so each id is measured at
      // most once here.
      const PdfObject* object = document_.objects.object(id);
      if (object == nullptr || object->stream() == nullptr) {
        inspect_raw_stream_measurements(id, location.data_start, location.declared_length, bytes_,
                                        location.endstream, summary_);
      }
    }
    // These syntax-pass flags are copied unchanged so the stream rules read a single summary.
    summary_.has_xref_stream = document_.xref_is_stream;
    summary_.has_odd_hex_string = syntax_.has_odd_hex_string;
    summary_.has_non_hex_character = syntax_.has_non_hex_character;
    summary_.has_invalid_xref_subsection_spacing = syntax_.has_invalid_xref_subsection_spacing;
    summary_.has_invalid_xref_eol = syntax_.has_invalid_xref_eol;
    summary_.has_invalid_indirect_object_syntax = syntax_.has_invalid_indirect_object_syntax;
    return std::move(summary_);
  }

 private:
  void inspect_signature(PdfObjectId id, const pdf::PdfDictionary& dictionary) {
    if (reader_.name(dictionary, "Type") != "Sig") return;
    // ByteRange is judged against the whole input length, so a range that stops short of the end
    // fails.
    if (!byte_range_is_valid(reader_.entry(dictionary, "ByteRange"), bytes_.size())) {
      summary_.invalid_signature_byte_ranges.push_back(id);
    }
    const PdfObject* contents = reader_.entry(dictionary, "Contents");
    // A Contents value that is not a string is skipped without a finding.
    if (contents != nullptr && contents->string() != nullptr) {
      inspect_pkcs7(contents->string()->bytes, id, summary_);
    }
  }

  void inspect_stream(PdfObjectId id, const pdf::PdfStream& stream) {
    const pdf::PdfDictionary& dictionary = stream.dictionary();
    if (reader_.name(dictionary, "Type") == "XRef") {
      summary_.xref_streams.push_back(id);
    }
    // A stream with no raw location gets no EOL or length measurement at all, only the key and
    // filter checks.
    if (const RawStreamLocation* location = raw_location(id, stream)) {
      // Marking the data start keeps the content matcher from giving this location to another
      // stream.
      used_.insert(location->data_start);
      std::optional<std::size_t> declared = location->declared_length;
      // The raw scan's declared length wins. The reader's Length is the fallback, and it is
      // nullopt when that Length is absent, negative or not an integer.
      if (!declared) declared = reader_length(dictionary);
      inspect_raw_stream_measurements(id, location->data_start, declared, bytes_,
                                      location->endstream, summary_);
    }

    StreamFailure external{{}, id};
    // Keys are gathered in this fixed order, and an explicit null value counts as absent.
    for (const char* key : {"F", "FFilter", "FDecodeParms"}) {
      const PdfObject* value = dictionary.get(key);
      if (value != nullptr && !value->is_null()) external.keys.emplace_back(key);
    }
    if (!external.keys.empty()) summary_.external_stream_entries.push_back(std::move(external));

    const PdfObject* filter = dictionary.get("Filter");
    // Without a Filter there is nothing to check for LZW or unpermitted filters.
    if (filter == nullptr || filter->is_null()) return;
    if (filter_contains_lzw_decode(reader_, *filter)) {
      summary_.lzw_filters.push_back(id);
    }
    // DecodeParms is passed unresolved; filter_contains_unpermitted_filter resolves it.
    if (filter_contains_unpermitted_filter(reader_, *filter, dictionary.get("DecodeParms"))) {
      summary_.invalid_filters.push_back(id);
    }
  }

  // By id from the syntax pass, then by the data start the reader recorded, then by
  // content; the content hash is only ever the last resort.
  const RawStreamLocation* raw_location(PdfObjectId id, const pdf::PdfStream& stream) {
    const auto by_id = syntax_.raw_stream_locations.find(id);
    if (by_id != syntax_.raw_stream_locations.end()) return &by_id->second;
    if (const RawStreamLocation* by_start =
            raw_scan_.streams.location_at(document_.input_offsets.original(stream.data_offset()))) {
      return by_start;
    }
    // Content matching is tried last because it compares bytes and can only guess between
    // identical streams.
    return matcher_.take(stream.raw_data());
  }

  std::optional<std::size_t> reader_length(const pdf::PdfDictionary& dictionary) const {
    const PdfObject* length = reader_.entry(dictionary, "Length");
    const std::int64_t* value = length == nullptr ? nullptr : length->integer();
    if (value == nullptr || *value < 0) return std::nullopt;
    return static_cast<std::size_t>(*value);
  }

  const pdf::ParsedDocument& document_;
  const RawScanIndex& raw_scan_;
  const SyntaxSummary& syntax_;
  std::string_view bytes_;
  const pdf::ReadingContext reader_;
  std::set<std::size_t> used_;  // data starts already given to a stream
  ContentMatcher matcher_;
  StreamSafetySummary summary_;
};

}  // namespace

namespace stream_safety {

StreamSafetySummary inspect(const pdf::ParsedDocument& document, const RawScanIndex& raw_scan,
                            const SyntaxSummary& syntax, std::string_view bytes,
                            const core::SafetyLimits& limits) {
  return StreamInspection(document, raw_scan, syntax, bytes, limits).run();
}

}  // namespace stream_safety

bool filter_contains_lzw_decode(const pdf::ReadingContext& reader, const PdfObject& filter) {
  // Arrays may nest and, through references, contain themselves: each array is searched
  // once, from an explicit stack.
  std::set<const pdf::PdfArray*> searched;
  // Arrays still to scan; `searched` keys them by address, so a self-containing array is queued
  // once.
  std::vector<const pdf::PdfArray*> pending;
  const auto visit = [&](const PdfObject& object) {
    const PdfObject* value = reader.resolved(object);
    if (value == nullptr) return false;
    if (value->is_name("LZWDecode")) return true;
    if (const pdf::PdfArray* array = value->array();
        array != nullptr && searched.insert(array).second) {
      pending.push_back(array);
    }
    return false;
  };
  if (visit(filter)) return true;
  while (!pending.empty()) {
    const pdf::PdfArray* array = pending.back();
    pending.pop_back();
    for (const PdfObject& element : *array) {
      if (visit(element)) return true;
    }
  }
  return false;
}

// A single filter name is checked on its own, and an array is checked element by element. Any
// other kind of value, or an unresolvable one, returns false.
bool filter_contains_unpermitted_filter(const pdf::ReadingContext& reader, const PdfObject& filter,
                                        const PdfObject* decode_parms) {
  const PdfObject* filters = reader.resolved(filter);
  if (filters == nullptr) return false;
  const PdfObject* parameters = decode_parms == nullptr ? nullptr : reader.resolved(*decode_parms);
  if (filters->name() != nullptr) {
    return !is_permitted_filter(reader, *filters, parameters);
  }
  const pdf::PdfArray* array = filters->array();
  if (array == nullptr) return false;
  // A DecodeParms array pairs by index, while any other value pairs with every filter. Worked
  // case: Filter [/FlateDecode /Crypt] with DecodeParms [null <</Name /Identity>>] pairs Crypt
  // with the dictionary, so the result is false.
  const pdf::PdfArray* parameter_array = parameters == nullptr ? nullptr : parameters->array();
  for (std::size_t index = 0; index < array->size(); ++index) {
    const PdfObject* name = reader.resolved((*array)[index]);
    // Elements that are not names are skipped rather than counted as unpermitted.
    if (name == nullptr || name->name() == nullptr) continue;
    const PdfObject* paired = parameters;
    if (parameter_array != nullptr) {
      paired =
          index < parameter_array->size() ? reader.resolved((*parameter_array)[index]) : nullptr;
    }
    if (!is_permitted_filter(reader, *name, paired)) return true;
  }
  return false;
}

// The EOL after "stream" must be CR LF or LF, since a lone CR fails preceded_by. The EOL before
// "endstream" must lie after data_start, and the declared length must reach it. Each failing case
// appends the id, and some paths return early.
void inspect_raw_stream_measurements(PdfObjectId id, std::size_t data_start,
                                     std::optional<std::size_t> declared_length,
                                     std::string_view bytes, std::optional<std::size_t> endstream,
                                     StreamSafetySummary& summary) {
  const bool keyword_eol =
      preceded_by(bytes, data_start, "stream\r\n") || preceded_by(bytes, data_start, "stream\n");
  const std::size_t data_end =
      declared_length ? core::saturating_add(data_start, *declared_length) : data_start;
  // data_end > data_start keeps bytes[data_end - 1] from reading the byte before the data. Worked
  // case: "stream\nABCendstream" with Length 3 puts data_end at 'e' with 'C' before it, so only
  // the EOL finding is recorded.
  if (declared_length && endstream_stands_at(bytes, data_end) && data_end > data_start &&
      !is_end_of_line(bytes[data_end - 1])) {
    // The data runs straight into "endstream": the length is right, the EOL is missing.
    summary.invalid_eol_markers.push_back(id);
    return;
  }
  // Without a usable endstream position nothing can be measured. The length is also reported, but
  // only when one was declared.
  if (!endstream || *endstream < data_start || *endstream > bytes.size()) {
    summary.invalid_eol_markers.push_back(id);
    if (declared_length) summary.invalid_lengths.push_back(id);
    return;
  }
  // The EOL before "endstream" must follow the data, not be the one after "stream".
  const std::size_t end = *endstream;
  std::optional<std::size_t> eol;
  // CR LF is preferred over a single EOL byte. Both must lie at or after data_start, so empty data
  // as in "stream\nendstream" has no EOL here.
  if (end >= data_start + 2 && bytes[end - 2] == '\r' && bytes[end - 1] == '\n') {
    eol = end - 2;
  } else if (end >= data_start + 1 && is_end_of_line(bytes[end - 1])) {
    eol = end - 1;
  }
  if (!eol) {
    summary.invalid_eol_markers.push_back(id);
    return;
  }
  // A bad EOL after "stream" is recorded, but the length check still runs.
  if (!keyword_eol) summary.invalid_eol_markers.push_back(id);
  // Data whose last byte is CR, followed by the LF before "endstream": CR LF looks like
  // the EOL, but the declared length ends right before an EOL that leads to the keyword.
  if (declared_length && data_end < end) {
    const std::size_t marker = eol_length_at(bytes, data_end);
    // Worked case: data "AB\r" with Length 3, then "\nendstream". end is data_start+4 and measured
    // is 2, but data_end+1 equals end, so no length finding is recorded.
    if (marker > 0 && data_end + marker == end) return;
  }
  const std::size_t measured = *eol - data_start;
  // With no declared length, only the EOL findings can apply.
  if (!declared_length || *declared_length == measured) return;
  // UTF-16LE text ending in CR LF: its final CR belongs to the data, only LF is the EOL.
  const bool utf16_line_end = *declared_length == measured + 1 && *eol == end - 2 &&
                              *eol > data_start && bytes[*eol - 1] == '\0';
  if (!utf16_line_end) summary.invalid_lengths.push_back(id);
}

std::optional<DerElement> der_tlv(std::string_view bytes, std::size_t position) {
  // A tag byte and a first length byte are both required.
  if (position >= bytes.size() || bytes.size() - position < 2) return std::nullopt;
  const auto tag = static_cast<std::uint8_t>(bytes[position]);
  const auto first = static_cast<std::uint8_t>(bytes[position + 1]);
  std::size_t cursor = position + 2;
  std::size_t length = first;
  // Worked case: 30 82 01 00 has count 2, so the length is 0x0100 = 256 and the content starts at
  // position+4. A single tag byte is taken as it is; multi-byte tag numbers are not read.
  if (first & 0x80U) {
    // 0x80 alone is the indefinite form, which DER forbids; more than four length bytes
    // describe nothing a signature could hold.
    const std::size_t count = first & 0x7FU;
    if (count == 0 || count > 4 || bytes.size() - cursor < count) return std::nullopt;
    length = 0;
    for (std::size_t index = 0; index < count; ++index) {
      length = (length << 8U) | static_cast<std::uint8_t>(bytes[cursor + index]);
    }
    cursor += count;
  }
  // Comparing by subtraction avoids overflowing cursor + length with a large length.
  if (bytes.size() - cursor < length) return std::nullopt;
  return DerElement{tag, cursor, length};
}

std::vector<DerElement> der_children(std::string_view bytes, const DerElement& parent) {
  std::vector<DerElement> children;
  // An empty result means either no content or a parent that runs past the buffer.
  if (parent.end() > bytes.size()) return children;
  // The view is cut at the parent's end, so no child can extend past its parent.
  const std::string_view content = bytes.substr(0, parent.end());
  std::size_t position = parent.content_start;
  while (position < content.size()) {
    const auto child = der_tlv(content, position);
    if (!child) break;
    children.push_back(*child);
    // Each child takes at least two header bytes, so the position always advances and the loop
    // ends.
    position = child->end();
  }
  return children;
}

}  // namespace corvane::syntax
