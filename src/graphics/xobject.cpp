/*
 * Inspects each XObject that the graphics processor recorded and fills one `XObjectSummary` with
 * dictionary-level findings. `run` visits the recorded XObjects, and `inspect_xobject` dispatches
 * by `/Subtype` and by the roles in `XObjectUse` to the image, form or PostScript checks. For
 * ordinary JPX images, `inspect_jpeg2000` gets the code-stream bytes, raw or pre-decoded through
 * `decode_before_jpx`, and checks what `parse_jpeg2000` reports. `run` moves the summary out, so
 * each inspector serves one run. Exceeding the decode bound throws `ContentDecodeLimit`, and other
 * decode errors only skip the image.
 */
#include "graphics/xobject.hpp"

#include <optional>
#include <string>
#include <string_view>

#include "core/error.hpp"
#include "graphics/jpeg2000.hpp"
#include "pdf/error.hpp"
#include "pdf/filters.hpp"
#include "pdf/reading_context.hpp"
#include "pdf/resolution.hpp"

namespace corvane::graphics {
namespace {

using core::PdfObjectId;
using pdf::PdfDictionary;
using pdf::PdfObject;

// `/Filter` may be a single name or an array; any array element equal to JPXDecode counts,
// whatever its position.
bool is_jpx(const PdfObject& filter) {
  if (filter.is_name("JPXDecode")) return true;
  if (const pdf::PdfArray* list = filter.array()) {
    for (const PdfObject& element : *list) {
      if (element.is_name("JPXDecode")) return true;
    }
  }
  return false;
}

class XObjectInspector {
 public:
  XObjectInspector(const pdf::ParsedDocument& document, const core::SafetyLimits& limits)
      : document_(document), limits_(limits), reader_(document, limits) {}

  XObjectSummary run(const GraphicsUse& graphics_use) {
    for (const auto& [key, use] : graphics_use.xobjects) {
      const PdfDictionary* dictionary = pdf::dictionary_based(use.object);
      // Objects that are not dictionary-based have no entries to check and are skipped.
      if (dictionary == nullptr) continue;
      inspect_xobject(use, *dictionary, key.object_id());
    }
    return std::move(summary_);
  }

 private:
  void inspect_xobject(const XObjectUse& use, const PdfDictionary& dictionary,
                       std::optional<PdfObjectId> id) {
    const std::optional<std::string> subtype = reader_.name(dictionary, "Subtype");
    // "Ordinary" roles paint the image in some way; a use only as an explicit mask is invoked but
    // not ordinary. Such a use still gets the mask bit-depth check, but no JPEG 2000 or image
    // bit-depth checks.
    const bool ordinary = use.painted || use.alternate || use.soft_mask;
    const bool invoked = ordinary || use.explicit_mask;
    if (subtype == "Image" && invoked) inspect_image(use, dictionary, ordinary, id);
    // Appearance use sends the object to the form checks whatever its subtype and whether or not
    // content invoked it.
    if ((subtype == "Form" && invoked) || use.appearance) inspect_form(dictionary, id);
    if (subtype == "PS" && invoked)
      summary_.postscript_xobject.push_back({"XObject has /Subtype /PS", id});
  }

  void inspect_image(const XObjectUse& use, const PdfDictionary& image, bool ordinary,
                     std::optional<PdfObjectId> id) {
    const PdfObject* filter = image.get("Filter");
    // Only ordinary uses have their data read; a pure explicit mask never triggers decoding.
    if (ordinary && filter != nullptr && is_jpx(*filter)) inspect_jpeg2000(use.object, *filter, id);
    if (pdf::contains_key(image, "OPI")) {
      summary_.image_opi.push_back({"image dictionary contains /OPI", id});
    }
    if (pdf::contains_key(image, "Alternates")) {
      summary_.image_alternates.push_back({"image dictionary contains /Alternates", id});
    }
    // `boolean` gives nullopt for a non-boolean value, so only an explicit true is reported.
    if (pdf::contains_key(image, "Interpolate") && reader_.boolean(image, "Interpolate") == true) {
      summary_.image_interpolate.push_back({"image dictionary /Interpolate is not false", id});
    }
    const std::optional<std::int64_t> bits = reader_.integer(image, "BitsPerComponent");
    const PdfObject* image_mask = image.get("ImageMask");
    // The image counts as a stencil mask only when `/ImageMask` is a boolean true.
    const bool mask =
        image_mask != nullptr && image_mask->boolean() != nullptr && *image_mask->boolean();
    // Without an integer `/BitsPerComponent`, neither bit-depth check runs.
    if (!bits) return;
    const std::string text = "/BitsPerComponent " + std::to_string(*bits);
    // An explicit mask must be 1 bit deep: e.g. 8 gives "image mask dictionary has
    // /BitsPerComponent 8".
    if (use.explicit_mask && *bits != 1) {
      summary_.mask_bits_per_component.push_back({"image mask dictionary has " + text, id});
    }
    // Stencil masks and non-ordinary uses are exempt from the image bit-depth rule.
    if (!ordinary || mask) return;
    if (*bits == 1 || *bits == 2 || *bits == 4 || *bits == 8) return;
    // Example: 16 bits is added under PDF/A-1 only, while 12 bits is added under every PDF/A
    // profile.
    summary_.image_bits_per_component.add(*bits == 16 ? core::PDFA_1 : core::PDFA,
                                          {"image dictionary has " + text, id});
  }

  void inspect_form(const PdfDictionary& form, std::optional<PdfObjectId> id) {
    if (pdf::contains_key(form, "OPI")) {
      summary_.form_opi.push_back({"Form dictionary contains /OPI", id});
    }
    const PdfObject* postscript = form.get("PS");
    // A `/PS` entry counts only when it resolves to a stream; a `/Subtype2` of PS counts on its
    // own.
    const PdfObject* resolved = postscript == nullptr ? nullptr : reader_.resolved(*postscript);
    if (reader_.name(form, "Subtype2") == "PS" ||
        (resolved != nullptr && resolved->stream() != nullptr)) {
      summary_.form_postscript.push_back({"Form dictionary contains /PS or /Subtype2 /PS", id});
    }
    if (pdf::contains_key(form, "Ref")) {
      summary_.form_reference.push_back({"Form dictionary contains /Ref", id});
    }
  }

  void inspect_jpeg2000(const PdfObject& object, const PdfObject& filter,
                        std::optional<PdfObjectId> id) {
    // Only a stream has code-stream bytes; any other object ends the check.
    const pdf::PdfStream* stream = object.stream();
    if (stream == nullptr) return;
    std::string decoded;
    std::string_view bytes = stream->raw_data();
    const std::uint64_t limit = limits_.max_decoded_stream_size;
    // When JPXDecode is the whole filter, the raw data is the code stream and only its size is
    // bounded. With a filter array, the data comes through the filters before JPXDecode.
    if (filter.is_name("JPXDecode")) {
      if (bytes.size() > limit) throw core::PdfError(core::pdf_errors::ContentDecodeLimit{limit});
    } else {
      std::optional<std::string> before = decode_before_jpx(*stream);
      if (!before) return;
      decoded = std::move(*before);
      // `bytes` now views `decoded`, which lives until the function returns, so the view stays
      // valid for `parse_jpeg2000`.
      bytes = decoded;
    }
    const Jpeg2000Facts facts = parse_jpeg2000(bytes);
    auto& lists = summary_.jpeg2000_failures;
    const auto record = [&](Jpeg2000Check check, std::string text) {
      // The enum value is the list index, matching the five-element array in the summary.
      lists[static_cast<std::size_t>(check)].push_back({std::move(text), id});
    };
    // A missing channel count records nothing; a count of 1, 3 or 4 passes and any other count
    // fails.
    if (facts.channels && *facts.channels != 1 && *facts.channels != 3 && *facts.channels != 4) {
      record(Jpeg2000Check::Channels,
             "has " + std::to_string(*facts.channels) + " colour channels");
    }
    // Several colour specifications are allowed only when exactly one of them has APPROX=1.
    if (facts.color_methods.size() > 1 && facts.approx_one != 1) {
      record(Jpeg2000Check::ColorSpecCount,
             "has an invalid number of APPROX=1 colour specifications");
    }
    // One finding per image at most: the loop stops at the first method outside 1 to 3.
    for (const std::uint8_t method : facts.color_methods) {
      if (method < 1 || method > 3) {
        record(Jpeg2000Check::ColorMethod, "has an invalid JPEG2000 colour method");
        break;
      }
    }
    if (facts.enumerated_color_space == 19) {
      record(Jpeg2000Check::ColorSpace, "uses enumerated colour space 19 (CIEJab)");
    }
    // Every depth must lie in 1 to 38 and equal the first one: {8, 8, 16} fails as inconsistent.
    // An empty list passes.
    bool depths_valid = true;
    for (const std::uint8_t depth : facts.depths) {
      if (depth < 1 || depth > 38 || depth != facts.depths.front()) depths_valid = false;
    }
    if (!depths_valid) record(Jpeg2000Check::BitDepth, "has an invalid or inconsistent bit depth");
  }

  // The data as the JPXDecode filter receives it from the filters before it. Only the
  // decode bound ends the run; data those filters cannot decode teaches nothing.
  std::optional<std::string> decode_before_jpx(const pdf::PdfStream& stream) {
    const std::uint64_t limit = limits_.max_decoded_stream_size;
    try {
      return document_.decode_until(stream, "JPXDecode", limit);
    } catch (const pdf::Error& error) {
      // Only the decode bound is promoted to `ContentDecodeLimit`; every other `pdf::Error` turns
      // into nullopt and the image goes unchecked.
      if (error.kind() == pdf::ErrorKind::DecodeLimit) {
        throw core::PdfError(core::pdf_errors::ContentDecodeLimit{limit});
      }
      return std::nullopt;
    }
  }

  // The document and limits are held by reference, so both must outlive the inspector.
  const pdf::ParsedDocument& document_;
  const core::SafetyLimits& limits_;
  const pdf::ReadingContext reader_;
  // Filled across all XObjects and moved out by `run`.
  XObjectSummary summary_;
};

}  // namespace

XObjectSummary inspect(const pdf::ParsedDocument& document, const GraphicsUse& graphics_use,
                       const core::SafetyLimits& limits, bool should_run) {
  // Returns before any document access, so a skipped run reads nothing.
  if (!should_run) return {};
  // A temporary inspector per call; its summary is moved into the result.
  return XObjectInspector(document, limits).run(graphics_use);
}

}  // namespace corvane::graphics
