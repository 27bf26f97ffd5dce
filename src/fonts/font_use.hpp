#pragma once

// The fonts content shows text with and the bytes it shows, recorded from the
// interpreter's events for the font inspection. Each distinct showing is one record whose
// bytes are held once, in its font's text; the inspection reads them in place.
//
// A simple font's codes are single bytes, and every check of its text asks only which
// bytes a record showed, never in what order or how often: its records keep one place
// each (with the page only where a marked-content id makes it matter) and the set of
// bytes shown there, so the text of a long document costs a few records, not its bytes.
// A Type 0 font's CMap splits its bytes into codes as they run on, so its showings are
// kept whole.
#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "content/events.hpp"
#include "core/object_id.hpp"
#include "model/resource_key.hpp"
#include "pdf/object.hpp"
#include "pdf/reading_context.hpp"

namespace corvane::fonts {

// Text-showing operations of one font that agree in every field and show the same bytes
// are one record; for a simple font, those that agree in every field are.
struct TextRun {
  std::optional<std::int64_t> marked_content_id;
  std::optional<core::PdfObjectId> page_object_id;
  bool actual_text_present = false;
  // Shown with a rendering mode other than 3 (invisible).
  bool visible = true;
  // Where its bytes lie in its font's shown_bytes when visible, hidden_bytes otherwise.
  std::size_t offset = 0;
  std::size_t length = 0;
};

// One per distinct font key, in order of first use.
struct ShownFont {
  model::ResourceKey key;
  // The font resource as found in the resource dictionary, unresolved.
  pdf::PdfObject object;
  std::string description;
  // The mode at the font's first use.
  std::int64_t rendering_mode = 0;
  // Some use had a rendering mode other than 3.
  bool visible = false;
  // The bytes of the visible records back to back, in order of first use: what the font
  // rendered, each distinct showing once (for a simple font, each record's distinct bytes
  // in ascending order).
  std::string shown_bytes;
  // The bytes of the invisible records, likewise.
  std::string hidden_bytes;
  std::vector<TextRun> text_runs;

  std::string_view bytes(const TextRun& run) const {
    return std::string_view(run.visible ? shown_bytes : hidden_bytes)
        .substr(run.offset, run.length);
  }
};

class FontUseProcessor final : public content::ContentProcessor {
 public:
  // Each font's dictionary is looked up in `document` when it first shows text.
  FontUseProcessor(const pdf::ParsedDocument& document, const core::SafetyLimits& limits)
      : context_(document, limits) {}

  content::ContentEvents events() const override {
    using enum content::ContentEvent;
    return {PageBegun, TextShown};
  }
  void page_begun(std::uint32_t number, std::optional<core::PdfObjectId> page) override;

  // Throws PdfError(ReferenceDepth) when a font's dictionary or its /Subtype lies at the
  // end of a reference cycle.
  void text_shown(std::string_view shown, const content::ContentSite& site) override;

  std::vector<ShownFont> take();

 private:
  // What makes two showings of one font the same record.
  struct RunKey {
    std::optional<std::int64_t> marked_content_id;
    std::optional<core::PdfObjectId> page_object_id;
    bool actual_text_present = false;
    bool visible = true;
    std::string_view shown;
  };

  // The positions of one font's records in its text_runs, ordered by their RunKey; the
  // bytes compared are the font's own, never a copy.
  class RunOrder {
   public:
    using is_transparent = void;
    RunOrder(const std::vector<ShownFont>& fonts, std::size_t font) : fonts_(&fonts), font_(font) {}
    bool operator()(std::size_t left, std::size_t right) const { return less(at(left), at(right)); }
    bool operator()(std::size_t left, const RunKey& right) const { return less(at(left), right); }
    bool operator()(const RunKey& left, std::size_t right) const { return less(left, at(right)); }
    RunKey at(std::size_t index) const;
    static bool same(const RunKey& left, const RunKey& right);

   private:
    static bool less(const RunKey& left, const RunKey& right);
    const std::vector<ShownFont>* fonts_;
    std::size_t font_;
  };
  using RunIndex = std::set<std::size_t, RunOrder>;

  // The distinct bytes a record of a simple font showed, one bit each.
  struct ByteSet {
    std::array<std::uint64_t, 4> words{};
    void add(std::string_view bytes);
    bool contains(std::uint8_t byte) const { return (words[byte >> 6] >> (byte & 63)) & 1; }
  };

  // What is kept of one font while content runs, beside its ShownFont.
  struct FontRecords {
    RunIndex runs;
    // Every font but a Type 0 one; its records gather their bytes in `shown_sets`, one set
    // per record, until take() writes them out.
    bool simple = true;
    std::vector<ByteSet> shown_sets;
  };

  // Whether the font's dictionary names it something other than a Type 0 font.
  bool simple_font(const pdf::PdfObject& font) const;

  pdf::ReadingContext context_;
  std::vector<ShownFont> fonts_;
  std::map<model::ResourceKey, std::size_t> font_indices_;
  std::vector<FontRecords> records_;
  // The font and record the last showing went to, looked at before the indexes: dense
  // text shows the same bytes in the same font again and again. The font is held so its
  // address stays its own.
  std::shared_ptr<const content::SelectedFont> last_font_;
  std::size_t last_font_index_ = 0;
  std::optional<std::size_t> last_run_;
  std::optional<core::PdfObjectId> page_;
};

}  // namespace corvane::fonts
