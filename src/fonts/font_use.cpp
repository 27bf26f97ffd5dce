/*
 * Records, for each font key, the distinct text showings the content interpreter reports, and
 * builds the ShownFont records that take() hands out. page_begun stores the current page.
 * text_shown finds or creates the font's entry, builds a RunKey and looks it up in that font's
 * RunIndex; it appends a TextRun and its bytes only when no equal record exists. For a simple font
 * the key carries no bytes: each showing's bytes are collected into a ByteSet per run instead.
 * take() writes each set out in ascending byte order and clears the per-document indexes, so it
 * must be called after all content has run.
 */
#include "fonts/font_use.hpp"

#include <cstdint>
#include <tuple>
#include <utility>

namespace corvane::fonts {

// The bits are gathered in four words held in registers and merged once: set one by one
// in memory, each byte's bit would wait for the store of the one before it.
void FontUseProcessor::ByteSet::add(std::string_view bytes) {
  // Each of the four words covers 64 byte values, indexed by the byte's top two bits.
  std::uint64_t gathered[4] = {0, 0, 0, 0};
  for (const char c : bytes) {
    const auto byte = static_cast<std::uint8_t>(c);
    // For byte 200, word is 200 >> 6 = 3 and the bit is 200 & 63 = 8, so bit 8 of gathered[3] is
    // set.
    const std::uint64_t bit = std::uint64_t{1} << (byte & 63);
    const unsigned word = byte >> 6;
    // Each word takes the bit only when the byte falls in it and ORs in zero otherwise, so no
    // branch depends on the byte.
    gathered[0] |= word == 0 ? bit : 0;
    gathered[1] |= word == 1 ? bit : 0;
    gathered[2] |= word == 2 ? bit : 0;
    gathered[3] |= word == 3 ? bit : 0;
  }
  // The four words are merged into the set once, after the whole string has been scanned.
  for (std::size_t word = 0; word < words.size(); ++word) words[word] |= gathered[word];
}

void FontUseProcessor::page_begun(std::uint32_t /*number*/, std::optional<core::PdfObjectId> page) {
  // Every later showing is keyed by this page until the next page begins; a null page gives a key
  // without a page.
  page_ = page;
}

bool FontUseProcessor::simple_font(const pdf::PdfObject& font) const {
  const pdf::PdfDictionary* dictionary = context_.resolved<pdf::PdfDictionary>(font);
  // A font whose dictionary does not resolve counts as simple, so its bytes are collected into
  // byte sets.
  return dictionary == nullptr || context_.name(*dictionary, "Subtype") != "Type0";
}

void FontUseProcessor::text_shown(std::string_view shown, const content::ContentSite& site) {
  const content::SelectedFont* font = site.state.font.get();
  // Empty showings and showings with no selected font add nothing and leave the cached font and
  // run as they were.
  if (shown.empty() || font == nullptr) return;
  // A different SelectedFont object with the same key fails this test but still reaches the same
  // entry through the map.
  if (font != last_font_.get()) {
    // try_emplace proposes the next free index. When the key already exists, position points at
    // the existing index and nothing is added.
    auto [position, inserted] = font_indices_.try_emplace(font->key, fonts_.size());
    if (inserted) {
      ShownFont use;
      use.key = font->key;
      use.object = font->object;
      use.description = font->description;
      use.rendering_mode = site.state.rendering_mode;
      fonts_.push_back(std::move(use));
      // The RunOrder holds the fonts_ vector and this font's index, not a ShownFont address, so
      // the vector can grow without breaking the index.
      records_.push_back(FontRecords{
          RunIndex(RunOrder(fonts_, fonts_.size() - 1)), simple_font(font->object), {}});
    }
    last_font_ = site.state.font;
    last_font_index_ = position->second;
    // The cached run belonged to the previous font's records, so it is dropped before any lookup.
    last_run_.reset();
  }
  ShownFont& use = fonts_[last_font_index_];
  FontRecords& records = records_[last_font_index_];
  // Rendering mode 3 is invisible; any other mode counts as visible.
  const bool visible = site.state.rendering_mode != 3;
  use.visible = use.visible || visible;
  const std::optional<std::int64_t> mcid = site.marked.innermost_mcid();
  // The page of a simple font's record only matters beside a marked-content id, and its
  // bytes are gathered into the record rather than told apart by it.
  const RunKey key{mcid, records.simple && !mcid ? std::nullopt : page_,
                   site.marked.any_actual_text(), visible,
                   records.simple ? std::string_view() : shown};
  // If the key equals the last run's key, that run is reused without a tree search. Otherwise the
  // set is searched by RunKey through RunOrder's transparent overloads.
  if (!last_run_ || !RunOrder::same(records.runs.key_comp().at(*last_run_), key)) {
    const auto found = records.runs.find(key);
    // find on this set gives an iterator to a run's position in text_runs, which becomes the
    // cached run.
    last_run_ = found == records.runs.end() ? std::nullopt : std::optional<std::size_t>(*found);
  }
  // The new run's offset is the current end of the visible or hidden string. For a simple font
  // key.shown is empty, so its length is 0 and nothing is appended until take().
  if (!last_run_) {
    std::string& bytes = visible ? use.shown_bytes : use.hidden_bytes;
    use.text_runs.push_back(TextRun{key.marked_content_id, key.page_object_id,
                                    key.actual_text_present, visible, bytes.size(),
                                    key.shown.size()});
    bytes += key.shown;
    last_run_ = use.text_runs.size() - 1;
    // Inserted only after the run and its bytes exist, because RunOrder::at reads both while
    // placing the new index.
    records.runs.insert(*last_run_);
    // Keeps shown_sets aligned index for index with text_runs for simple fonts.
    if (records.simple) records.shown_sets.emplace_back();
  }
  if (!records.simple) return;
  // Every showing of a simple font ORs its bytes into the run's set, the showing that created the
  // run included.
  records.shown_sets[*last_run_].add(shown);
}

std::vector<ShownFont> FontUseProcessor::take() {
  // For simple fonts every run still has length 0. Here each run gets its set written out as
  // distinct ascending bytes: showings "cab" and "b" in one run become "abc".
  for (std::size_t index = 0; index < fonts_.size(); ++index) {
    if (!records_[index].simple) continue;
    ShownFont& use = fonts_[index];
    for (std::size_t run_index = 0; run_index < use.text_runs.size(); ++run_index) {
      TextRun& run = use.text_runs[run_index];
      const ByteSet& set = records_[index].shown_sets[run_index];
      std::string& bytes = run.visible ? use.shown_bytes : use.hidden_bytes;
      // Offsets are reassigned in run order as each run is written, so each run's bytes are
      // contiguous.
      run.offset = bytes.size();
      for (unsigned byte = 0; byte < 256; ++byte) {
        if (set.contains(static_cast<std::uint8_t>(byte))) bytes.push_back(static_cast<char>(byte));
      }
      run.length = bytes.size() - run.offset;
    }
  }
  // The comparators in records_ point into fonts_, so they are cleared before fonts_ is moved out.
  records_.clear();
  font_indices_.clear();
  last_font_.reset();
  last_run_.reset();
  // After the move, fonts_ is left valid but unspecified, in the usual state of a moved-from
  // vector.
  return std::move(fonts_);
}

FontUseProcessor::RunKey FontUseProcessor::RunOrder::at(std::size_t index) const {
  // The view it returns points into the font's shown or hidden string; it is only compared inside
  // one lookup, before any further append.
  const ShownFont& font = (*fonts_)[font_];
  const TextRun& run = font.text_runs[index];
  return {run.marked_content_id, run.page_object_id, run.actual_text_present, run.visible,
          font.bytes(run)};
}

bool FontUseProcessor::RunOrder::same(const RunKey& left, const RunKey& right) {
  // Field-by-field equality, with shown compared by string contents.
  return std::tie(left.marked_content_id, left.page_object_id, left.actual_text_present,
                  left.visible,
                  left.shown) == std::tie(right.marked_content_id, right.page_object_id,
                                          right.actual_text_present, right.visible, right.shown);
}

bool FontUseProcessor::RunOrder::less(const RunKey& left, const RunKey& right) {
  // Lexicographic over the same fields in the same order as same(), so two keys are equivalent
  // under less exactly when same() holds. An empty optional orders before any value.
  return std::tie(left.marked_content_id, left.page_object_id, left.actual_text_present,
                  left.visible,
                  left.shown) < std::tie(right.marked_content_id, right.page_object_id,
                                         right.actual_text_present, right.visible, right.shown);
}

}  // namespace corvane::fonts
