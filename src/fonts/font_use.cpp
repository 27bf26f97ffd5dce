#include "fonts/font_use.hpp"

#include <tuple>
#include <utility>

#include "core/failures.hpp"

namespace corvane::fonts {

void FontUseProcessor::page_begun(std::uint32_t /*number*/, std::optional<core::PdfObjectId> page) {
  page_ = page;
}

void FontUseProcessor::text_shown(std::string_view shown, const content::ContentSite& site) {
  const content::SelectedFont* font = site.state.font.get();
  if (shown.empty() || font == nullptr) return;
  if (font != last_font_.get()) {
    auto [position, inserted] = font_indices_.try_emplace(font->key, fonts_.size());
    if (inserted) {
      ShownFont use;
      use.key = font->key;
      use.object = font->object;
      use.description = font->description;
      use.rendering_mode = site.state.rendering_mode;
      fonts_.push_back(std::move(use));
      font_runs_.emplace_back(RunOrder(fonts_, fonts_.size() - 1));
    }
    last_font_ = site.state.font;
    last_font_index_ = position->second;
    last_run_.reset();
  }
  ShownFont& use = fonts_[last_font_index_];
  const bool visible = site.state.rendering_mode != 3;
  // Identical showings are one record, so repeated text costs no memory.
  const RunKey key{site.marked.innermost_mcid(), page_, site.marked.any_actual_text(), visible,
                   shown};
  RunIndex& runs = font_runs_[last_font_index_];
  if (!last_run_ || !RunOrder::same(runs.key_comp().at(*last_run_), key)) {
    const auto found = runs.find(key);
    last_run_ = found == runs.end() ? std::nullopt : std::optional<std::size_t>(*found);
  }
  if (last_run_) {
    TextRun& existing = use.text_runs[*last_run_];
    existing.occurrences = core::saturating_add(existing.occurrences, 1);
    return;
  }
  std::string& bytes = visible ? use.shown_bytes : use.hidden_bytes;
  use.visible = use.visible || visible;
  use.text_runs.push_back(TextRun{key.marked_content_id, key.page_object_id,
                                  key.actual_text_present, visible, 1, bytes.size(), shown.size()});
  bytes += shown;
  last_run_ = use.text_runs.size() - 1;
  runs.insert(*last_run_);
}

FontUseProcessor::RunKey FontUseProcessor::RunOrder::at(std::size_t index) const {
  const ShownFont& font = (*fonts_)[font_];
  const TextRun& run = font.text_runs[index];
  return {run.marked_content_id, run.page_object_id, run.actual_text_present, run.visible,
          font.bytes(run)};
}

bool FontUseProcessor::RunOrder::same(const RunKey& left, const RunKey& right) {
  return std::tie(left.marked_content_id, left.page_object_id, left.actual_text_present,
                  left.visible,
                  left.shown) == std::tie(right.marked_content_id, right.page_object_id,
                                          right.actual_text_present, right.visible, right.shown);
}

bool FontUseProcessor::RunOrder::less(const RunKey& left, const RunKey& right) {
  return std::tie(left.marked_content_id, left.page_object_id, left.actual_text_present,
                  left.visible,
                  left.shown) < std::tie(right.marked_content_id, right.page_object_id,
                                         right.actual_text_present, right.visible, right.shown);
}

}  // namespace corvane::fonts
