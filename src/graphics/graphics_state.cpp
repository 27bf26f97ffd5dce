/*
 * Turns the graphics processor's record of what content used into rule findings about graphics
 * states, transparency, rendering intents and halftones. inspect builds a GraphicsInspector for
 * each call and runs it once. run then works in a fixed order: first the intents that content
 * named, then each distinct used ExtGState, each reached XObject and each page's group, and last a
 * pass over every object of the document table for halftones and /HTP entries. Names and entries
 * are read through a ReadingContext bounded by the caller's limits. Each finding carries the
 * object id it came from when there is one.
 */
#include "graphics/graphics_state.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "core/text.hpp"
#include "model/resource_key.hpp"
#include "pdf/reading_context.hpp"
#include "pdf/resolution.hpp"

namespace corvane::graphics {
namespace {

using core::PdfObjectId;
using pdf::PdfDictionary;
using pdf::PdfObject;

// The four intents that content and image dictionaries may name; any other name becomes a
// rendering-intent finding.
constexpr std::array<std::string_view, 4> STANDARD_RENDERING_INTENTS = {
    "Perceptual", "Saturation", "RelativeColorimetric", "AbsoluteColorimetric"};

// The sixteen standard blend modes, which together with Compatible form the set accepted for
// PDF/A-2 and PDF/A-3 findings.
constexpr std::array<std::string_view, 16> STANDARD_BLEND_MODES = {
    "Normal",     "Multiply",   "Screen",    "Overlay",   "Darken",     "Lighten",
    "ColorDodge", "ColorBurn",  "HardLight", "SoftLight", "Difference", "Exclusion",
    "Hue",        "Saturation", "Color",     "Luminosity"};

// Colorant names whose type 5 component halftones must not carry their own /TransferFunction; see
// inspect_halftone_transfer_function.
constexpr std::array<std::string_view, 4> PROCESS_COLORANTS = {"Cyan", "Magenta", "Yellow",
                                                               "Black"};

// A linear scan with exact byte comparison, so case matters: /normal does not match Normal.
template <std::size_t N>
bool one_of(const std::array<std::string_view, N>& names, std::string_view name) {
  for (const std::string_view candidate : names) {
    if (candidate == name) return true;
  }
  return false;
}

// PDF/A-1 accepts only these two names; Multiply, for example, fails here but passes
// pdfa2_blend_mode.
bool pdfa1_blend_mode(std::string_view name) { return name == "Normal" || name == "Compatible"; }

bool pdfa2_blend_mode(std::string_view name) {
  return name == "Compatible" || one_of(STANDARD_BLEND_MODES, name);
}

// An alpha value as written: integers as integers, reals in their shortest round-trip
// decimal form without an exponent.
std::string alpha_text(const PdfObject& value) {
  // Callers pass only integers or reals, because the real branch dereferences without a check;
  // inspect_alpha returns before calling for any other type.
  if (const std::int64_t* integer = value.integer()) return std::to_string(*integer);
  std::array<char, 64> buffer{};
  // With fixed format and no precision, to_chars gives the shortest digits that read back to the
  // same float, so 0.5 prints as 0.5 rather than 0.500000.
  const auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(),
                                          *value.real(), std::chars_format::fixed);
  // A failed conversion falls back to to_string, which prints six decimals.
  if (error != std::errc()) return std::to_string(*value.real());
  return std::string(buffer.data(), end);
}

// Keeps a reference to the parsed document, so an inspector must not outlive the document it
// reads.
class GraphicsInspector {
 public:
  GraphicsInspector(const pdf::ParsedDocument& document, const core::SafetyLimits& limits)
      : document_(document), reader_(document, limits) {}

  GraphicsSummary run(const GraphicsUse& graphics_use, const std::vector<model::PageEntry>& pages) {
    // Intents named in content come first and carry no object id, because the processor recorded
    // only a place text for them.
    for (const auto& [name, context] : graphics_use.invalid_rendering_intents) {
      summary_.rendering_intents.push_back(
          {"content in " + context + " uses rendering intent /" + core::utf8_lossy(name),
           std::nullopt});
    }
    // Keys already inspected are skipped, so each ExtGState is reported once however often it was
    // selected.
    std::set<model::ResourceKey> seen;
    for (const ExtGStateUse& use : graphics_use.extgstates) {
      if (!seen.insert(use.key).second) continue;
      inspect_extgstate(use.dictionary, use.key.object_id());
    }
    // Every reached XObject is passed on; inspect_xobject decides from the recorded roles which
    // checks apply.
    for (const auto& [key, use] : graphics_use.xobjects) inspect_xobject(use);
    inspect_pages(pages, graphics_use.pages_with_transparency);
    // This pass covers all objects, used or not, so an /HTP or halftone type found in a used
    // ExtGState above may be recorded again here when that dictionary is an object of the table.
    inspect_all_halftones_and_extgstates();
    // The summary is moved out, so each inspector yields one summary.
    return std::move(summary_);
  }

 private:
  void inspect_extgstate(const PdfDictionary& extgstate, std::optional<PdfObjectId> id) {
    if (pdf::contains_key(extgstate, "HTP")) {
      summary_.extgstate_htp.push_back({"a used ExtGState dictionary contains /HTP", id});
    }
    // /TR is reported whatever its value, /Default included.
    if (pdf::contains_key(extgstate, "TR")) {
      summary_.transfer_functions.push_back({"used ExtGState dictionary contains /TR", id});
    }
    // /TR2 /Default is the only value allowed; a value that yields no name, such as a function,
    // differs from Default and is reported.
    if (pdf::contains_key(extgstate, "TR2") && name_of(extgstate, "TR2") != "Default") {
      summary_.transfer_functions_2.push_back(
          {"used ExtGState dictionary has /TR2 other than /Default", id});
    }
    // /SMask /None is allowed; a soft-mask dictionary yields no name and so is reported.
    if (pdf::contains_key(extgstate, "SMask") && name_of(extgstate, "SMask") != "None") {
      summary_.extgstate_soft_masks.push_back(
          {"used ExtGState dictionary has /SMask other than /None", id});
    }
    inspect_blend_mode(extgstate, id);
    inspect_alpha(extgstate, "CA", "stroke", summary_.stroke_alpha, id);
    inspect_alpha(extgstate, "ca", "fill", summary_.fill_alpha, id);
    inspect_rendering_intent(extgstate, "used ExtGState", id);
    // Only a halftone that is a dictionary or a stream is inspected further; a name value is
    // passed over.
    if (const PdfObject* halftone = reader_.entry(extgstate, "HT")) {
      if (const PdfDictionary* dictionary = pdf::dictionary_based(*halftone)) {
        inspect_halftone_dictionary(*dictionary, id);
      }
    }
  }

  // A single blend mode, or each name of a list of them: a list is tried in order by a
  // reader until one is known, so every name in it may be the one painted with. Each
  // list records at most one finding per ExtGState.
  void inspect_blend_mode(const PdfDictionary& extgstate, std::optional<PdfObjectId> id) {
    if (!pdf::contains_key(extgstate, "BM")) return;
    const PdfObject* value = reader_.entry(extgstate, "BM");
    if (value == nullptr) return;
    std::vector<std::string> names;
    if (const pdf::PdfName* name = value->name()) {
      names.push_back(name->bytes);
    } else if (const pdf::PdfArray* list = value->array()) {
      // Array elements that do not resolve to names are dropped rather than reported.
      for (const PdfObject& element : *list) {
        const PdfObject* resolved = reader_.resolved(element);
        if (resolved != nullptr && resolved->name() != nullptr)
          names.push_back(resolved->name()->bytes);
      }
    }
    // Example: /BM [/Multiply /Foo] gives a PDF/A-1 finding for Multiply, the first name outside
    // Normal and Compatible, and a PDF/A-2/3 finding for Foo.
    for (const std::string& name : names) {
      if (pdfa1_blend_mode(name)) continue;
      summary_.blend_modes.add(core::PDFA_1,
                               {"used ExtGState dictionary has /BM /" + core::utf8_lossy(name) +
                                    " outside PDF/A-1's allowed set",
                                id});
      break;
    }
    for (const std::string& name : names) {
      if (pdfa2_blend_mode(name)) continue;
      summary_.blend_modes.add(
          core::PDFA_2_3,
          {"used ExtGState dictionary has unsupported blend mode /" + core::utf8_lossy(name), id});
      break;
    }
  }

  void inspect_alpha(const PdfDictionary& extgstate, std::string_view key, const char* kind,
                     std::vector<RuleFailure>& findings, std::optional<PdfObjectId> id) {
    const PdfObject* value = reader_.entry(extgstate, key);
    // A missing value gives no finding, and neither does a value that is not a number.
    if (value == nullptr) return;
    double number = 0;
    if (const std::int64_t* integer = value->integer()) {
      number = static_cast<double>(*integer);
    } else if (const float* real = value->real()) {
      number = static_cast<double>(*real);
    } else {
      return;
    }
    // Values within 0.000001 of 1 pass, so a real stored as 0.9999995 is accepted while 0.99 is
    // reported as alpha 0.99.
    if (std::fabs(number - 1.0) < 0.000001) return;
    findings.push_back({std::string("used ExtGState dictionary has ") + kind + " alpha " +
                            alpha_text(*value) + " instead of 1",
                        id});
  }

  void inspect_rendering_intent(const PdfDictionary& dictionary, const std::string& context,
                                std::optional<PdfObjectId> id) {
    // The ExtGState key RI is used when present; otherwise the image dictionary key Intent is
    // read. A value that yields no name is not reported.
    const char* key = dictionary.get("RI") != nullptr ? "RI" : "Intent";
    const std::optional<std::string> name = name_of(dictionary, key);
    if (!name || one_of(STANDARD_RENDERING_INTENTS, *name)) return;
    summary_.rendering_intents.push_back(
        {context + " uses rendering intent /" + core::utf8_lossy(*name), id});
  }

  void inspect_halftone_type(const PdfDictionary& halftone, std::optional<PdfObjectId> id) {
    const PdfObject* type = halftone.get("HalftoneType");
    const std::int64_t* number = type == nullptr ? nullptr : type->integer();
    // Only an integer type is judged: a missing or non-integer /HalftoneType passes, as do types 1
    // and 5.
    if (number != nullptr && *number != 1 && *number != 5) {
      summary_.halftone_types.push_back({"a halftone dictionary has /HalftoneType " +
                                             std::to_string(*number) + " instead of 1 or 5",
                                         id});
    }
  }

  void inspect_halftone_dictionary(const PdfDictionary& halftone, std::optional<PdfObjectId> id) {
    inspect_halftone_type(halftone, id);
    if (pdf::contains_key(halftone, "HalftoneName")) {
      summary_.halftone_names.push_back({"a halftone dictionary contains /HalftoneName", id});
    }
    // The root halftone is checked with no colorant, so any non-null /TransferFunction on it is
    // reported.
    inspect_halftone_transfer_function(halftone, std::nullopt, id);
    const PdfObject* type = halftone.get("HalftoneType");
    // Only a type 5 halftone holds per-colorant halftones, so only its entries are read as
    // components.
    if (type == nullptr || type->integer() == nullptr || *type->integer() != 5) return;
    // Every entry whose value resolves to a dictionary or stream counts as a component named by
    // its key; integer and name entries such as /HalftoneType are skipped.
    for (const pdf::DictionaryEntry& component : halftone.entries()) {
      const PdfObject* value = reader_.resolved(component.value);
      const PdfDictionary* dictionary = value == nullptr ? nullptr : pdf::dictionary_based(*value);
      if (dictionary != nullptr)
        inspect_halftone_transfer_function(*dictionary, std::string(component.key), id);
    }
  }

  // Process colorants take the device's own transfer; spot colorants must bring theirs.
  void inspect_halftone_transfer_function(const PdfDictionary& halftone,
                                          const std::optional<std::string>& colorant,
                                          std::optional<PdfObjectId> id) {
    // Present means the entry exists and is not null, read within the reader's depth bound.
    const bool present =
        pdf::has_non_null_entry(document_, halftone, "TransferFunction", reader_.max_depth());
    bool fails = false;
    // Example: a /Cyan component with a /TransferFunction fails, a /Spot1 component without one
    // fails, and a /Default component passes either way.
    if (!colorant) {
      fails = present;
    } else if (one_of(PROCESS_COLORANTS, *colorant)) {
      fails = present;
    } else if (*colorant != "Default") {
      fails = !present;
    }
    if (!fails) return;
    summary_.halftone_transfer_functions.push_back(
        {colorant ? "a /" + core::utf8_lossy(*colorant) +
                        " halftone has an invalid /TransferFunction entry"
                  : std::string("a root halftone has an invalid /TransferFunction entry"),
         id});
  }

  void inspect_group(const PdfDictionary& owner, const std::string& context,
                     std::optional<PdfObjectId> id) {
    const PdfObject* group = reader_.entry(owner, "Group");
    // Only a /Group that is a dictionary is looked at, and its /S must name Transparency to count.
    const PdfDictionary* dictionary = group == nullptr ? nullptr : group->dictionary();
    if (dictionary != nullptr && name_of(*dictionary, "S") == "Transparency") {
      // Tallied under the owner's id, with the context and the fixed suffix as the message parts.
      summary_.transparency_groups.add(id, {context, " contains a transparency group"});
    }
  }

  void inspect_xobject(const XObjectUse& use) {
    const PdfDictionary* dictionary = pdf::dictionary_based(use.object);
    if (dictionary == nullptr) return;
    const std::optional<PdfObjectId> id = use.key.object_id();
    // /SMask is reported for every reached XObject, in any role and whatever its value.
    if (pdf::contains_key(*dictionary, "SMask")) {
      summary_.xobject_soft_masks.push_back({"invoked XObject dictionary contains /SMask", id});
    }
    const std::optional<std::string> subtype = name_of(*dictionary, "Subtype");
    // Appearance is left out of invoked because an appearance use has its group checked whatever
    // the subtype.
    const bool invoked = use.painted || use.alternate || use.soft_mask || use.explicit_mask;
    if ((subtype == "Form" && invoked) || use.appearance) {
      inspect_group(*dictionary, "invoked Form", id);
    }
    // An image reached only as an explicit mask or as an appearance does not have its intent
    // checked.
    if (subtype == "Image" && (use.painted || use.alternate || use.soft_mask)) {
      inspect_rendering_intent(*dictionary, "invoked image", id);
    }
  }

  void inspect_pages(const std::vector<model::PageEntry>& pages,
                     const std::vector<std::uint32_t>& pages_with_transparency) {
    std::uint32_t number = 0;
    for (const model::PageEntry& page : pages) {
      // Numbers count from 1 to match the processor's page numbers and stop at UINT32_MAX instead
      // of wrapping. A page that does not resolve still takes its number, so later pages stay
      // aligned.
      if (number < UINT32_MAX) ++number;
      const PdfDictionary* dictionary = page.resolve(document_);
      if (dictionary == nullptr) continue;
      const std::optional<PdfObjectId> id = page.object_id();
      inspect_group(*dictionary, "page", id);
      // binary_search needs pages_with_transparency to be ascending, which transparency_used
      // keeps.
      if (std::binary_search(pages_with_transparency.begin(), pages_with_transparency.end(),
                             number) &&
          !has_group_color_space(*dictionary)) {
        summary_.pages_with_transparency_missing_cs.add(
            {"page contains transparency without a /Group /CS blending colour space", id});
      }
    }
  }

  bool has_group_color_space(const PdfDictionary& page) {
    const PdfObject* group = reader_.entry(page, "Group");
    const PdfDictionary* dictionary = group == nullptr ? nullptr : group->dictionary();
    // A group with /CS but an /S other than Transparency does not count.
    return dictionary != nullptr && name_of(*dictionary, "S") == "Transparency" &&
           pdf::contains_key(*dictionary, "CS");
  }

  // Halftones count wherever they are stored, used or not, and so do HTP entries. The
  // screen-based halftone types other than 1 and 5 are streams, so stream dictionaries
  // are read for their halftone entries as well.
  void inspect_all_halftones_and_extgstates() {
    for (const pdf::TableEntry& entry : document_.objects.entries()) {
      const PdfDictionary* dictionary = pdf::dictionary_based(entry.object);
      if (dictionary == nullptr) continue;
      // /HTP is looked for only in plain dictionaries. The halftone checks below also read the
      // dictionaries of streams.
      if (entry.object.dictionary() != nullptr && pdf::contains_key(*dictionary, "HTP")) {
        summary_.extgstate_htp.push_back({"an ExtGState dictionary contains /HTP", entry.id});
      }
      const PdfObject* type = dictionary->get("HalftoneType");
      // An object counts as a halftone only with an integer /HalftoneType; this pass checks type
      // and name but not transfer functions.
      if (type == nullptr || type->integer() == nullptr) continue;
      inspect_halftone_type(*dictionary, entry.id);
      if (pdf::contains_key(*dictionary, "HalftoneName")) {
        summary_.halftone_names.push_back(
            {"a halftone dictionary contains /HalftoneName", entry.id});
      }
    }
  }

  std::optional<std::string> name_of(const PdfDictionary& dictionary, std::string_view key) const {
    // Every name read in this class goes through here, within the reader's depth bound.
    return pdf::resolved_name(document_, dictionary, key, reader_.max_depth());
  }

  const pdf::ParsedDocument& document_;
  // Carries the depth bound that name_of and the transfer-function check pass on.
  const pdf::ReadingContext reader_;
  GraphicsSummary summary_;
};

}  // namespace

// A fresh inspector per call, so no findings carry over from one document to the next.
GraphicsSummary inspect(const pdf::ParsedDocument& document, const GraphicsUse& graphics_use,
                        const std::vector<model::PageEntry>& pages,
                        const core::SafetyLimits& limits) {
  return GraphicsInspector(document, limits).run(graphics_use, pages);
}

}  // namespace corvane::graphics
