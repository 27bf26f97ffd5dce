#pragma once

// What the interpreter tells the processors while it runs content. The interpreter owns
// the graphics state, the resources, the open marked content and the nesting into forms,
// patterns, glyph procedures and appearances; a processor receives the events its area
// needs, in content order, and keeps its own records. A run the interpreter skips because
// it ran once already with the same state sends no events again, except the form
// references it would have made.
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "content/graphics_state.hpp"
#include "content/marked_content.hpp"
#include "content/tokenizer.hpp"
#include "core/object_id.hpp"
#include "model/resource_key.hpp"
#include "pdf/object.hpp"

namespace corvane::content {

using core::PdfObjectId;

// Where an event happens.
struct ContentSite {
  // "page 1/XObject /Fm0/...": the chain of invocations that led here.
  const std::string& place;
  // The content stream being run, when it is an indirect object.
  std::optional<PdfObjectId> stream;
  // The sequences open around the event.
  const MarkedContentStack& marked;
  // The graphics state the operation runs in.
  const GraphicsState& state;
  // The page's own content, directly or through the forms it paints; annotation
  // appearances, patterns and glyph procedures are not.
  bool page_content = false;
};

// A BMC, BDC or DP operation, told before the sequence it begins is open.
struct MarkedContentOperation {
  // The tag; none when the first operand is not a name.
  const pdf::PdfName* tag = nullptr;
  // The property list, resolved; none for BMC and when it is not a dictionary.
  const pdf::PdfDictionary* properties = nullptr;
  // BMC and BDC begin a sequence, DP does not.
  bool begins = false;
  std::optional<std::int64_t> mcid;
  // The property list has a /Lang.
  bool lang = false;
  // The structure element the MCID belongs to on this page has a language.
  bool language_covered = false;
};

enum class PaintKind : std::uint8_t { PathPainting, Shading, InlineImage, ImageXObject };

struct Painting {
  PaintKind kind = PaintKind::PathPainting;
  // A path painting strokes, fills or both; nothing else does either.
  bool stroke = false;
  bool fill = false;
};

// The role an XObject is reached in.
enum class XObjectUseKind : std::uint8_t {
  Painted = 0,
  Appearance = 1,
  Alternate = 2,
  ExplicitMask = 3,
  SoftMask = 4,
};

// A colour space as selected, resolved, with the place it was selected from.
struct SelectedColorSpace {
  pdf::PdfObject value;
  std::string context;
  // How many times this value was selected in this place.
  std::size_t occurrences = 1;
};

// One per handler of ContentProcessor, in the same order.
enum class ContentEvent : std::uint8_t {
  PageBegun,
  MarkedContent,
  TextShown,
  UndefinedOperator,
  ResourcesInherited,
  GraphicsStateSaved,
  Painted,
  ColorSpaceSelected,
  ExtGStateApplied,
  XObjectReached,
  TransparencyUsed,
  RenderingIntentNamed,
  InlineImageDrawn,
  FormEntered,
  FormLeft,
  FormReferenced,
  Count,
};

class ContentEvents {
 public:
  ContentEvents(std::initializer_list<ContentEvent> events) {
    for (const ContentEvent event : events) bits_.set(static_cast<std::size_t>(event));
  }
  bool contains(ContentEvent event) const { return bits_.test(static_cast<std::size_t>(event)); }

 private:
  std::bitset<static_cast<std::size_t>(ContentEvent::Count)> bits_;
};

class ContentProcessor {
 public:
  ContentProcessor() = default;
  ContentProcessor(const ContentProcessor&) = delete;
  ContentProcessor& operator=(const ContentProcessor&) = delete;
  virtual ~ContentProcessor() = default;

  // The events whose handlers this processor overrides; it is told no others. Dense
  // content raises some event on nearly every operation, and most processors keep no
  // facts of most events.
  virtual ContentEvents events() const = 0;

  // A page starts: its number from 1 and its object, when it has one.
  virtual void page_begun(std::uint32_t /*number*/, std::optional<PdfObjectId> /*page*/) {}
  virtual void marked_content(const MarkedContentOperation& /*operation*/,
                              const ContentSite& /*site*/) {}
  // A text-showing operation ran; `shown` holds the bytes of its strings, possibly none.
  virtual void text_shown(std::string_view /*shown*/, const ContentSite& /*site*/) {}
  // An operator that PDF 1.4 does not define ran at `place`.
  virtual void undefined_operator(std::string_view /*name*/, const std::string& /*place*/) {}
  // The stream that ran at `place` took the resources `names` from its page rather than
  // from resources of its own; told when it has run.
  virtual void resources_inherited(const std::set<std::string>& /*names*/,
                                   const std::string& /*place*/,
                                   std::optional<PdfObjectId> /*stream*/) {}
  // A "q" operation saved the graphics state at `place`, nesting it `depth` deep.
  virtual void graphics_state_saved(std::size_t /*depth*/, const std::string& /*place*/) {}
  // Something other than text put paint on the page.
  virtual void painted(const Painting& /*painting*/, const ContentSite& /*site*/) {}
  // A colour space was selected at `place`, `count` times: by an operator, by a Default
  // space standing for a device one, or for an image, shading or group. `value` is
  // resolved, with the bases of Indexed, Separation and DeviceN spaces resolved in turn.
  // The first selection of a value at a place is told alone and in content order; the
  // repeats a run makes of it may come later, together.
  virtual void color_space_selected(const pdf::PdfObject& /*value*/, const std::string& /*place*/,
                                    std::size_t /*count*/) {}
  // "gs" operations selected this graphics-state resource, resolved, `count` times; the
  // repeats come as color_space_selected's do.
  virtual void extgstate_applied(const model::ResourceKey& /*key*/,
                                 const pdf::PdfDictionary& /*dictionary*/, std::size_t /*count*/) {}
  // An XObject was reached in `kind`, `count` times: painted, as an appearance, or as an
  // image's mask or alternate. `resolved` is the object the key stands for. The repeats of
  // an image painted again in one run come as color_space_selected's do.
  virtual void xobject_reached(const model::ResourceKey& /*key*/,
                               const pdf::PdfObject& /*resolved*/, XObjectUseKind /*kind*/,
                               std::size_t /*count*/) {}
  // The current page uses transparency: a transparency group, a soft mask or an alpha
  // other than 1.
  virtual void transparency_used() {}
  // A rendering intent was named, by "ri" or by an inline image, at `place`.
  virtual void rendering_intent_named(std::string_view /*intent*/, const std::string& /*place*/) {}
  // A stream holds an inline image; `place` names it. A stream's images are told before
  // its operations run, and also when the stream is too broken to run.
  virtual void inline_image_drawn(const InlineImage& /*image*/, const std::string& /*place*/) {}
  // A form runs, or stops running; forms without an object number are not told.
  virtual void form_entered(PdfObjectId /*form*/) {}
  virtual void form_left(PdfObjectId /*form*/) {}
  // The form was painted `count` more times, by content that ran or by a run skipped for
  // having run before.
  virtual void form_referenced(PdfObjectId /*form*/, std::size_t /*count*/) {}
};

}  // namespace corvane::content
