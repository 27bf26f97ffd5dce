/*
 * Follows each colour space that content selected, recording where each device colour space is
 * first used, and checks every ICCBased profile it reaches for header conformance and agreement
 * with /N. `inspect` drives one `Inspector`: it records the default gray first, then walks each
 * selected space twice (once for device spaces, once for ICC profiles), then merges the findings
 * with the whole-document DeviceN walk and the Separation comparison in `finish`. Findings are
 * kept in maps keyed by `ResourceKey`, so the first finding for a profile stays. `finish` moves
 * the state out, so it is called once, last.
 */
#include "colour/icc_based.hpp"

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

#include "colour/devicen.hpp"
#include "colour/separation.hpp"
#include "core/error.hpp"
#include "core/recursion.hpp"
#include "core/text.hpp"
#include "model/icc_header.hpp"
#include "model/resource_key.hpp"
#include "pdf/error.hpp"
#include "pdf/reading_context.hpp"
#include "pdf/resolution.hpp"

namespace corvane::colour {
namespace {

using model::ResourceKey;

// Accepts both the full names and the abbreviated forms, so either spelling records the same
// device kind.
std::optional<DeviceColorSpace> device_color_space(std::string_view name) {
  if (name == "DeviceGray" || name == "G") return DeviceColorSpace::Gray;
  if (name == "DeviceRGB" || name == "RGB") return DeviceColorSpace::Rgb;
  if (name == "DeviceCMYK" || name == "CMYK") return DeviceColorSpace::Cmyk;
  return std::nullopt;
}

// ICC colour space signatures are four bytes, hence the trailing spaces in "RGB " and "Lab ". Lab
// counts as three components, so /N 3 with "Lab " agrees, while /N 3 with "CMYK" does not.
bool agrees_with_components(std::int64_t n, const std::string& color_space) {
  return (n == 1 && color_space == "GRAY") ||
         (n == 3 && (color_space == "RGB " || color_space == "Lab ")) ||
         (n == 4 && color_space == "CMYK");
}

// Moves each finding out in key order, leaving the map's values moved-from.
std::vector<RuleFailure> values_of(std::map<ResourceKey, RuleFailure>& findings) {
  std::vector<RuleFailure> values;
  values.reserve(findings.size());
  for (auto& [key, finding] : findings) values.push_back(std::move(finding));
  return values;
}

class Inspector {
 public:
  Inspector(const pdf::ParsedDocument& document, const core::SafetyLimits& limits)
      : document_(document), limits_(limits), reader_(document, limits) {}

  void set_default_gray() {
    record_device_color(DeviceColorSpace::Gray, "content default DeviceGray");
  }

  // For example, a DeviceN space at context "X" whose alternate is DeviceCMYK records CMYK as
  // first used at "X/alternate or base". The alternate of DeviceN and Separation sits at index 2,
  // and the base of Indexed at index 1.
  void inspect_device_color_space_at_depth(const pdf::PdfObject& object, const std::string& context,
                                           std::uint64_t depth) {
    check_depth(depth);
    const pdf::PdfObject* resolved = resolve(object);
    if (resolved == nullptr) return;
    if (const pdf::PdfName* name = resolved->name()) {
      if (const auto kind = device_color_space(name->bytes)) record_device_color(*kind, context);
      return;
    }
    const pdf::PdfArray* array = resolved->array();
    // A bare name that is not a device space, or a malformed array, contributes nothing.
    if (array == nullptr || array->empty() || array->front().name() == nullptr) return;
    const std::string nested = context + "/alternate or base";
    const pdf::PdfObject& family = array->front();
    if (family.is_name("DeviceN")) {
      check_devicen(*array, context);
      if (array->size() >= 3) inspect_device_color_space_at_depth((*array)[2], nested, depth + 1);
    } else if (family.is_name("Separation") && array->size() >= 3) {
      inspect_device_color_space_at_depth((*array)[2], nested, depth + 1);
    } else if (family.is_name("Indexed") && array->size() >= 2) {
      inspect_device_color_space_at_depth((*array)[1], nested, depth + 1);
    }
  }

  // Names are not followed here, since only an ICCBased array can carry a profile.
  void inspect_icc_color_space_at_depth(const pdf::PdfObject& object, const std::string& context,
                                        std::uint64_t depth) {
    check_depth(depth);
    const pdf::PdfObject* resolved = resolve(object);
    const pdf::PdfArray* array = resolved == nullptr ? nullptr : resolved->array();
    if (array == nullptr || array->empty() || array->front().name() == nullptr) return;
    const pdf::PdfObject& family = array->front();
    if ((family.is_name("Separation") || family.is_name("DeviceN")) && array->size() >= 3) {
      inspect_icc_color_space_at_depth((*array)[2], context + "/alternate", depth + 1);
    } else if (family.is_name("Indexed") && array->size() >= 2) {
      inspect_icc_color_space_at_depth((*array)[1], context + "/Indexed base", depth + 1);
    } else if (family.is_name("ICCBased") && array->size() >= 2) {
      check_profile((*array)[1], context);
    }
  }

  // DeviceN findings from selected spaces carry a context and no object, while the walk's carry
  // the owning object. Both are merged and then sorted and deduplicated, so a space reported by
  // both paths with equal findings appears once.
  IccBasedSummary finish(DeviceNFindings walked, SeparationFindings separations) {
    IccBasedSummary summary;
    for (auto& [key, entry] : failures_) {
      summary.failures.add(entry.profiles, std::move(entry.finding));
    }
    summary.component_failures = values_of(component_failures_);
    summary.device_gray_context = std::move(gray_);
    summary.device_rgb_context = std::move(rgb_);
    summary.device_cmyk_context = std::move(cmyk_);
    summary.invalid_devicen_components = std::move(devicen_.too_many_components);
    for (const core::ProfileFindings::Entry& entry : walked.too_many_components.entries()) {
      summary.invalid_devicen_components.add(entry.profiles, entry.finding);
    }
    summary.invalid_devicen_components.sort_and_deduplicate();
    summary.invalid_devicen_colorants = std::move(devicen_.missing_colorants);
    summary.invalid_devicen_colorants.insert(
        summary.invalid_devicen_colorants.end(),
        std::make_move_iterator(walked.missing_colorants.begin()),
        std::make_move_iterator(walked.missing_colorants.end()));
    core::sort_and_deduplicate(summary.invalid_devicen_colorants);
    summary.inconsistent_separations = std::move(separations.findings);
    summary.inconsistent_separation_checks = separations.checks;
    return summary;
  }

 private:
  // Colour spaces nest by recursion here, so the walk stops at the recursion bound.
  void check_depth(std::uint64_t depth) const {
    // Throwing aborts the whole inspection rather than returning partial findings.
    const std::uint64_t bound = core::recursion_depth_bound(limits_);
    if (depth > bound) throw core::PdfError(core::pdf_errors::ReferenceDepth{bound});
  }

  const pdf::PdfObject* resolve(const pdf::PdfObject& object) const {
    return reader_.resolved(object);
  }

  // Only the first context is kept, so a default gray recorded before the loop wins over any later
  // DeviceGray selection.
  void record_device_color(DeviceColorSpace kind, const std::string& context) {
    std::optional<std::string>& slot = kind == DeviceColorSpace::Gray  ? gray_
                                       : kind == DeviceColorSpace::Rgb ? rgb_
                                                                       : cmyk_;
    if (!slot) slot = context;
  }

  void check_devicen(const pdf::PdfArray& items, const std::string& context) {
    const std::size_t count = devicen_component_count(document_, items, limits_);
    // Spaces of up to 8 components give an empty profile set and are skipped. 10 components fail
    // PDF/A-1 only, and 40 fail every PDF/A profile.
    if (count > 8) {
      devicen_.too_many_components.add(
          devicen_component_profiles(count),
          {context + " uses a DeviceN colour space with " + std::to_string(count) + " components",
           std::nullopt});
    }
    if (!devicen_colorants_present(document_, items, limits_)) {
      devicen_.missing_colorants.push_back(
          {context + " uses a spot colour without a matching DeviceN /Colorants entry",
           std::nullopt});
    }
  }

  void check_profile(const pdf::PdfObject& profile, const std::string& context) {
    // An indirect profile is keyed by its object, so it is checked once however many spaces share
    // it. A direct profile is keyed by its context, so the same direct stream reached from two
    // contexts is checked twice.
    const ResourceKey key = profile.reference() ? ResourceKey::indirect(*profile.reference())
                                                : ResourceKey::direct(context);
    // Claimed before reading, so a profile that cannot be read is reported once.
    if (!inspected_profiles_.insert(key).second) return;
    const pdf::PdfObject* resolved = resolve(profile);
    const pdf::PdfStream* stream = resolved == nullptr ? nullptr : resolved->stream();
    if (stream == nullptr) return;
    // `try_emplace` keeps the first finding for a key.
    const auto record = [&](std::map<ResourceKey, RuleFailure>& findings, std::string text) {
      findings.try_emplace(key, RuleFailure{std::move(text), key.object_id()});
    };
    const auto record_profile = [&](core::ProfileSet profiles, std::string text) {
      // An empty set means the header conforms for every profile, so nothing is recorded.
      if (profiles.empty()) return;
      failures_.try_emplace(key, core::ProfileFindings::Entry{
                                     RuleFailure{std::move(text), key.object_id()}, profiles});
    };

    // An output intent's profile is often a colour space's as well: decoded once for both.
    std::shared_ptr<const std::string> data;
    try {
      data = document_.decode_once(key.object_id(), *stream, limits_.max_decoded_stream_size);
    } catch (const pdf::Error& error) {
      // Reaching the decode limit ends validation with an error. Any other decode failure is
      // recorded as a PDF/A-1 finding and as a component failure.
      if (error.kind() == pdf::ErrorKind::DecodeLimit) {
        throw core::PdfError(
            core::pdf_errors::IccDecodeLimit{"ICCBased profile: " + error.message()});
      }
      record_profile(core::PDFA_1, "could not decode ICCBased profile stream: " + error.message());
      record(component_failures_, "could not decode the ICCBased profile colour space");
      return;
    }
    const std::optional<model::IccHeader> header = model::IccHeader::parse(*data);
    // `parse` gives nothing when the data is shorter than the header prefix it reads.
    if (!header) {
      record_profile(
          core::PDFA_1,
          "ICCBased profile is shorter than the 20-byte header prefix required by this check");
      record(component_failures_,
             "ICCBased profile is too short to determine its data colour space");
      return;
    }
    // Each part of the set is added only for a failed conformance check. A header conforming for
    // PDF/A-2 but not for PDF/A-1 yields PDFA_1 alone.
    record_profile(
        (header->conforms_to_pdfa_1_input_profile() ? core::ProfileSet{} : core::PDFA_1) |
            (header->conforms_to_pdfa_2_input_profile() ? core::ProfileSet{} : core::PDFA_2_3),
        icc_header_description("ICCBased profile", *header));
    // /N may sit in an object of its own like any other value.
    const pdf::PdfObject* n_entry = stream->dictionary().get("N");
    const pdf::PdfObject* n_value = n_entry == nullptr ? nullptr : resolve(*n_entry);
    const std::int64_t* n = n_value == nullptr ? nullptr : n_value->integer();
    // A missing or non-integer /N is shown as "None". For example, /N 4 with data space "RGB " is
    // reported as "Some(4)" with "RGB " quoted.
    if (n == nullptr || !agrees_with_components(*n, header->color_space)) {
      const std::string shown = n == nullptr ? "None" : "Some(" + std::to_string(*n) + ")";
      record(component_failures_, "ICCBased profile has /N " + shown + " and data colour space " +
                                      core::quoted(header->color_space));
    }
  }

  const pdf::ParsedDocument& document_;
  const core::SafetyLimits& limits_;
  const pdf::ReadingContext reader_;
  // Holds each profile key once it is claimed, whether or not the profile could be read.
  std::set<ResourceKey> inspected_profiles_;
  // The first finding for a profile key stays.
  std::map<ResourceKey, core::ProfileFindings::Entry> failures_;
  std::map<ResourceKey, RuleFailure> component_failures_;
  // The first context of each device colour space, or none if it was never used.
  std::optional<std::string> gray_;
  std::optional<std::string> rgb_;
  std::optional<std::string> cmyk_;
  DeviceNFindings devicen_;
};

}  // namespace

std::string icc_header_description(const char* what, const model::IccHeader& header) {
  return std::string(what) + " has class " + core::quoted(header.device_class) + ", colour space " +
         core::quoted(header.color_space) + ", and version " +
         std::to_string(header.version_major) + "." + std::to_string(header.version_minor);
}

// The order of calls matters: the default gray is recorded before any selected space, so it wins
// the gray slot.
IccBasedSummary inspect(const pdf::ParsedDocument& document, const ColourUse& execution,
                        const core::SafetyLimits& limits) {
  Inspector inspector(document, limits);
  if (execution.uses_default_gray) inspector.set_default_gray();
  for (const content::SelectedColorSpace& space : execution.selected_color_spaces) {
    inspector.inspect_device_color_space_at_depth(space.value, space.context, 0);
    inspector.inspect_icc_color_space_at_depth(space.value, space.context, 0);
  }
  // Finds DeviceN arrays anywhere in the document, including ones that no content selected.
  DeviceNFindings walked = inspect_all_devicen_components(document, limits);
  SeparationFindings separations =
      inspect_separation_consistency(document, execution.selected_color_spaces, limits);
  return inspector.finish(std::move(walked), std::move(separations));
}

}  // namespace corvane::colour
