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
  ShownFont& use = fonts_[position->second];
  const bool visible = site.state.rendering_mode != 3;
  // Identical showings are one record, so repeated text costs no memory.
  const RunKey key{site.marked.innermost_mcid(), page_, site.marked.any_actual_text(), visible,
                   shown};
  RunIndex& runs = font_runs_[position->second];
  if (const auto found = runs.find(key); found != runs.end()) {
    TextRun& existing = use.text_runs[*found];
    existing.occurrences = core::saturating_add(existing.occurrences, 1);
    return;
  }
  std::string& bytes = visible ? use.shown_bytes : use.hidden_bytes;
  use.visible = use.visible || visible;
  use.text_runs.push_back(TextRun{key.marked_content_id, key.page_object_id,
                                  key.actual_text_present, visible, 1, bytes.size(), shown.size()});
  bytes += shown;
  runs.insert(use.text_runs.size() - 1);
}

FontUseProcessor::RunKey FontUseProcessor::RunOrder::at(std::size_t index) const {
  const ShownFont& font = (*fonts_)[font_];
  const TextRun& run = font.text_runs[index];
  return {run.marked_content_id, run.page_object_id, run.actual_text_present, run.visible,
          font.bytes(run)};
}

bool FontUseProcessor::RunOrder::less(const RunKey& left, const RunKey& right) {
  return std::tie(left.marked_content_id, left.page_object_id, left.actual_text_present,
                  left.visible,
                  left.shown) < std::tie(right.marked_content_id, right.page_object_id,
                                         right.actual_text_present, right.visible, right.shown);
}

}  // namespace corvane::fonts
