/*
 * Checks that Separation colour spaces sharing a colorant name have equivalent alternate spaces
 * and tint transforms. SeparationCollector walks each selected colour space through arrays,
 * dictionaries, stream dictionaries and references. It registers the first alternate and transform
 * seen for each name and hands every later pair to ObjectEquivalence. ObjectEquivalence compares
 * objects structurally and remembers the result for each pair of referenced ids, and it keeps
 * decoded stream data within a byte budget. Both walks throw ReferenceDepth when they pass the
 * recursion bound or meet an object they are still inside.
 */
#include "colour/separation.hpp"

#include <string_view>

#include "core/error.hpp"
#include "core/recursion.hpp"
#include "model/display_text.hpp"
#include "pdf/error.hpp"
#include "pdf/resolution.hpp"

namespace corvane::colour {
namespace {

// Used both when the depth bound is passed and when a reference cycle is found, so both cases
// raise the same error.
[[noreturn]] void depth_exceeded(const core::SafetyLimits& limits) {
  throw core::PdfError(core::pdf_errors::ReferenceDepth{core::recursion_depth_bound(limits)});
}

// The walks here recurse, so they stop at the recursion bound.
void check_depth(std::uint64_t depth, const core::SafetyLimits& limits) {
  // A depth equal to the bound is still allowed; one more throws.
  if (depth > core::recursion_depth_bound(limits)) depth_exceeded(limits);
}

// Entries that describe how the data is stored rather than what it is.
bool is_storage_entry(std::string_view key) {
  // These keys are left out of stream comparison, so the same data stored with different
  // compression still compares equal.
  return key == "Filter" || key == "DecodeParms" || key == "Length" || key == "DL";
}

// Counts the entries that are not storage entries, so {Filter, Length, FunctionType, Domain} gives
// 2.
std::size_t content_entry_count(const pdf::PdfDictionary& dictionary) {
  std::size_t count = 0;
  for (const pdf::DictionaryEntry& entry : dictionary.entries()) {
    if (!is_storage_entry(entry.key)) ++count;
  }
  return count;
}

}  // namespace

// Results are remembered only when both sides are references. A direct object on either side goes
// straight to the resolved comparison, and two references to the same id are equal without looking
// further.
bool ObjectEquivalence::equivalent_pdf_objects(const pdf::PdfObject& left,
                                               const pdf::PdfObject& right, std::uint64_t depth) {
  check_depth(depth, limits_);
  const core::PdfObjectId* left_id = left.reference();
  const core::PdfObjectId* right_id = right.reference();
  if (left_id == nullptr || right_id == nullptr) return equivalent_resolved(left, right, depth);
  if (*left_id == *right_id) return true;
  const Pair pair{*left_id, *right_id};
  // The remembered results are keyed by the ordered pair, so (a, b) and (b, a) are stored
  // separately.
  if (const auto found = compared_.find(pair); found != compared_.end()) return found->second;
  // Meeting a pair again while it is still being compared means the graph loops.
  if (!comparing_.insert(pair).second) depth_exceeded(limits_);
  const bool result = equivalent_resolved(left, right, depth);
  // The pair leaves the in-progress set before its result is stored, so any later meeting of it is
  // answered from the stored results.
  comparing_.erase(pair);
  compared_.emplace(pair, result);
  return result;
}

bool ObjectEquivalence::equivalent_resolved(const pdf::PdfObject& left_object,
                                            const pdf::PdfObject& right_object,
                                            std::uint64_t depth) {
  const pdf::PdfObject* left = reader_.resolved(left_object);
  const pdf::PdfObject* right = reader_.resolved(right_object);
  // When resolving gives nothing, the object is compared as it was given.
  if (left == nullptr) left = &left_object;
  if (right == nullptr) right = &right_object;

  if (const pdf::PdfArray* left_array = left->array()) {
    const pdf::PdfArray* right_array = right->array();
    // Arrays must have the same length and equivalent elements at each position.
    if (right_array == nullptr || right_array->size() != left_array->size()) return false;
    for (std::size_t i = 0; i < left_array->size(); ++i) {
      if (!equivalent_pdf_objects((*left_array)[i], (*right_array)[i], depth + 1)) return false;
    }
    return true;
  }
  if (const pdf::PdfDictionary* left_dictionary = left->dictionary()) {
    const pdf::PdfDictionary* right_dictionary = right->dictionary();
    // Dictionaries must have the same size, and each left key must be present on the right with an
    // equivalent value.
    if (right_dictionary == nullptr || right_dictionary->size() != left_dictionary->size()) {
      return false;
    }
    for (const pdf::DictionaryEntry& entry : left_dictionary->entries()) {
      const pdf::PdfObject* other = right_dictionary->get(entry.key);
      if (other == nullptr || !equivalent_pdf_objects(entry.value, *other, depth + 1)) return false;
    }
    return true;
  }
  if (const pdf::PdfStream* left_stream = left->stream()) {
    const pdf::PdfStream* right_stream = right->stream();
    // The stream ids come from the references as originally given, so decoded data is cached per
    // indirect object.
    return right_stream != nullptr &&
           equivalent_streams(*left_stream, left_object.reference(), *right_stream,
                              right_object.reference(), depth);
  }
  return *left == *right;
}

bool ObjectEquivalence::equivalent_streams(const pdf::PdfStream& left,
                                           const core::PdfObjectId* left_id,
                                           const pdf::PdfStream& right,
                                           const core::PdfObjectId* right_id, std::uint64_t depth) {
  const pdf::PdfDictionary& left_dictionary = left.dictionary();
  const pdf::PdfDictionary& right_dictionary = right.dictionary();
  // The counts of content entries are compared first, so the right side cannot hold extra entries
  // the loop below never visits.
  if (content_entry_count(left_dictionary) != content_entry_count(right_dictionary)) return false;
  for (const pdf::DictionaryEntry& entry : left_dictionary.entries()) {
    if (is_storage_entry(entry.key)) continue;
    const pdf::PdfObject* other = right_dictionary.get(entry.key);
    if (other == nullptr || !equivalent_pdf_objects(entry.value, *other, depth + 1)) return false;
  }
  const std::optional<std::string> left_data = decoded(left, left_id);
  // An undecodable left stream makes the two differ, and the right stream is then never decoded.
  if (!left_data) return false;
  const std::optional<std::string> right_data = decoded(right, right_id);
  return right_data && *left_data == *right_data;
}

std::optional<std::string> ObjectEquivalence::decoded(const pdf::PdfStream& stream,
                                                      const core::PdfObjectId* id) {
  // A stream reached directly has no id, so it is never cached and is decoded each time.
  if (id != nullptr) {
    if (const auto found = decoded_.find(*id); found != decoded_.end()) return found->second;
  }
  std::optional<std::string> data;
  try {
    data = document_.decode(stream, limits_.max_decoded_stream_size);
  } catch (const pdf::Error& error) {
    // Only the decode size limit escapes, rethrown as a parse error. Any other reader error leaves
    // the data empty, which makes the stream differ from every other.
    if (error.kind() == pdf::ErrorKind::DecodeLimit) {
      throw core::PdfError::parse(error.to_reader_error());
    }
  }
  // Several spaces usually compare against the one registered first, so its data is
  // worth keeping; the budget stops a file full of large transforms from piling up.
  const std::size_t size = data ? data->size() : 0;
  // The cache holds at most max_decoded_stream_size bytes in total. With a limit of 100 and 70
  // bytes kept, a 30-byte result is kept but a 40-byte one is not. Undecodable results count as 0
  // bytes and are always kept.
  if (id != nullptr && size <= limits_.max_decoded_stream_size - decoded_bytes_kept_) {
    decoded_bytes_kept_ += size;
    decoded_.emplace(*id, data);
  }
  return data;
}

namespace {

// Walks colour space values and checks each Separation it finds against the registry; one
// collector serves all spaces, so a name registered by one space binds every later space.
class SeparationCollector {
 public:
  SeparationCollector(const pdf::ParsedDocument& document, const core::SafetyLimits& limits)
      : document_(document), limits_(limits), equivalence_(document, limits) {}

  void collect_separations(const pdf::PdfObject& object, std::uint64_t depth) {
    check_depth(depth, limits_);
    if (const pdf::PdfArray* array = object.array()) {
      // A Separation needs at least four elements with a name second. After the comparison, every
      // item is still walked, so Separations nested inside it are found too.
      if (array->size() >= 4 && array->front().is_name("Separation") && (*array)[1].name()) {
        compare_with_registry((*array)[1].name()->bytes, (*array)[2], (*array)[3], depth + 1);
      }
      for (const pdf::PdfObject& item : *array) collect_separations(item, depth + 1);
      return;
    }
    const pdf::PdfDictionary* dictionary = object.dictionary();
    // A stream is walked through its dictionary only; its data is not read.
    if (const pdf::PdfStream* stream = object.stream()) dictionary = &stream->dictionary();
    if (dictionary != nullptr) {
      for (const pdf::DictionaryEntry& entry : dictionary->entries()) {
        collect_separations(entry.value, depth + 1);
      }
      return;
    }
    // Beyond arrays and dictionaries only references lead further; any other value ends the walk.
    if (const core::PdfObjectId* id = object.reference()) collect_reference(object, *id, depth);
  }

  SeparationFindings take() { return std::move(result_); }

 private:
  // An object met again yields what its first walk found: every colorant name inside it
  // is registered by then and registrations never change, so walking it again could
  // only repeat the same comparisons.
  void collect_reference(const pdf::PdfObject& reference, core::PdfObjectId id,
                         std::uint64_t depth) {
    if (const auto found = walked_.find(id); found != walked_.end()) {
      // Adds the first walk's count again, saturating instead of overflowing.
      result_.checks = core::saturating_add(result_.checks, found->second);
      return;
    }
    // Meeting an id that is still being walked means the graph loops.
    if (!walking_.insert(id).second) depth_exceeded(limits_);
    const std::size_t before = result_.checks;
    if (const pdf::PdfObject* resolved =
            pdf::ReadingContext(document_, limits_).resolved(reference)) {
      collect_separations(*resolved, depth + 1);
    }
    walking_.erase(id);
    // The difference in checks is the number of inconsistencies found beneath this object, nested
    // reuses included.
    walked_.emplace(id, result_.checks - before);
  }

  void compare_with_registry(const std::string& name, const pdf::PdfObject& alternate,
                             const pdf::PdfObject& tint_transform, std::uint64_t depth) {
    const auto found = registry_.find(name);
    if (found == registry_.end()) {
      // The first alternate and transform seen win; later ones are only compared against them.
      registry_.emplace(name, std::make_pair(alternate, tint_transform));
      return;
    }
    const bool same_alternate =
        equivalence_.equivalent_pdf_objects(found->second.first, alternate, depth);
    const bool same_transform =
        equivalence_.equivalent_pdf_objects(found->second.second, tint_transform, depth);
    if (same_alternate && same_transform) return;
    // The colorant name is decoded for display, and the finding carries no object id.
    result_.findings.push_back({"Separation /" + model::decode_display_text_string(name) +
                                    " has inconsistent alternate space or tint transform",
                                std::nullopt});
    result_.checks = core::saturating_add(result_.checks, 1);
  }

  const pdf::ParsedDocument& document_;
  const core::SafetyLimits& limits_;
  ObjectEquivalence equivalence_;
  // Colorant name bytes to the alternate space and tint transform first seen with it.
  std::map<std::string, std::pair<pdf::PdfObject, pdf::PdfObject>> registry_;
  // Each walked object's id maps to the number of inconsistencies its first walk found.
  std::map<core::PdfObjectId, std::size_t> walked_;
  // Ids of objects whose walk is in progress, used to detect cycles.
  std::set<core::PdfObjectId> walking_;
  SeparationFindings result_;
};

}  // namespace

// Each selected space starts at depth 0; the spaces share one collector, so their order decides
// which definition of each name comes first.
SeparationFindings inspect_separation_consistency(
    const pdf::ParsedDocument& document,
    const std::vector<content::SelectedColorSpace>& selected_color_spaces,
    const core::SafetyLimits& limits) {
  SeparationCollector collector(document, limits);
  for (const content::SelectedColorSpace& space : selected_color_spaces) {
    collector.collect_separations(space.value, 0);
  }
  return collector.take();
}

}  // namespace corvane::colour
