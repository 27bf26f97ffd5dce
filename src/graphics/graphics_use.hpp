#pragma once

// What the content paints with, recorded from the interpreter's events for the graphics
// inspections: the graphics states it selects and how deep it nests them, the XObjects
// it reaches and in which roles, the pages that use transparency, the rendering intents
// it names, its inline images, its overprinting of ICCBased CMYK, the operators it uses
// that PDF 1.4 does not define and the resources it inherits from its page.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "content/events.hpp"
#include "core/aggregation.hpp"
#include "core/failures.hpp"
#include "model/resource_key.hpp"
#include "pdf/object.hpp"

namespace corvane::graphics {

using model::ResourceKey;

// One per distinct XObject, with every role it was reached in.
struct XObjectUse {
  ResourceKey key;
  pdf::PdfObject object;
  bool painted = false;
  bool alternate = false;
  bool explicit_mask = false;
  bool soft_mask = false;
  bool appearance = false;
  std::size_t occurrences = 0;
};

// One per distinct graphics-state resource, in order of first use.
struct ExtGStateUse {
  ResourceKey key;
  pdf::PdfDictionary dictionary;
  // How many "gs" operations selected it.
  std::size_t occurrences = 1;
};

struct GraphicsUse {
  std::vector<ExtGStateUse> extgstates;
  // Each "q" that nests the graphics state deeper than PDF/A allows.
  core::FindingTally excessive_graphics_state_nesting;
  std::map<ResourceKey, XObjectUse> xobjects;
  // Page numbers from 1, ascending.
  std::vector<std::uint32_t> pages_with_transparency;
  // Each intent outside the standard four with the first place that named it.
  std::map<std::string, std::string> invalid_rendering_intents;
  std::vector<core::RuleFailure> icc_cmyk_overprint;
  // The first inline image with an LZW filter, and with /Interpolate true.
  std::optional<std::string> inline_image_lzw_context;
  std::optional<std::string> inline_image_interpolate_context;
  // Each undefined operator with the first place that used it.
  std::map<std::string, std::string, std::less<>> undefined_operators;
  // Each run of a stream that used resources of its page's.
  std::vector<core::RuleFailure> inherited_resources;
};

class GraphicsUseProcessor final : public content::ContentProcessor {
 public:
  content::ContentEvents events() const override {
    using enum content::ContentEvent;
    return {PageBegun,          UndefinedOperator, ResourcesInherited,
            GraphicsStateSaved, Painted,           ExtGStateApplied,
            XObjectReached,     TransparencyUsed,  RenderingIntentNamed,
            InlineImageDrawn};
  }
  void page_begun(std::uint32_t number, std::optional<core::PdfObjectId> object) override;
  void undefined_operator(std::string_view name, const std::string& place) override;
  void resources_inherited(const std::set<std::string>& names, const std::string& place,
                           std::optional<core::PdfObjectId> stream) override;
  void graphics_state_saved(std::size_t depth, const std::string& place) override;
  void painted(const content::Painting& painting, const content::ContentSite& site) override;
  void extgstate_applied(const ResourceKey& key, const pdf::PdfDictionary& dictionary,
                         std::size_t count) override;
  void xobject_reached(const ResourceKey& key, const pdf::PdfObject& resolved,
                       content::XObjectUseKind kind, std::size_t count) override;
  void transparency_used() override;
  void rendering_intent_named(std::string_view intent, const std::string& place) override;
  void inline_image_drawn(const content::InlineImage& image, const std::string& place) override;

  GraphicsUse take() { return std::move(use_); }

 private:
  GraphicsUse use_;
  std::uint32_t page_ = 0;
  // Positions in use_.extgstates by key.
  std::map<ResourceKey, std::size_t> extgstate_indices_;
};

}  // namespace corvane::graphics
