#include "content/executor.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "content/graphics_state.hpp"
#include "content/marked_content.hpp"
#include "content/reader.hpp"
#include "content/tokenizer.hpp"
#include "core/error.hpp"
#include "core/recursion.hpp"
#include "core/text.hpp"
#include "pdf/error.hpp"
#include "pdf/resolution.hpp"

namespace corvane::content {
namespace {

using pdf::PdfDictionary;
using pdf::PdfObject;

struct ResourceContext {
  const PdfDictionary* resources = nullptr;
  const PdfDictionary* page_resources = nullptr;
  bool resources_are_inherited = false;
  // ContentSite::page_content of what runs here.
  bool page_content = false;
  bool uncolored_type3_glyph = false;
};

struct ColorSpaceSelection {
  bool is_pattern = false;
  bool is_icc_cmyk = false;
};

const PdfDictionary* as_dictionary(const PdfObject* object) {
  return object == nullptr ? nullptr : pdf::dictionary_based(*object);
}

std::string name_text(const pdf::PdfName& name) { return core::utf8_lossy(name.bytes); }

const char* device_space_for(std::string_view name) {
  if (name == "G" || name == "DeviceGray") return "DeviceGray";
  if (name == "RGB" || name == "DeviceRGB") return "DeviceRGB";
  if (name == "CMYK" || name == "DeviceCMYK") return "DeviceCMYK";
  return nullptr;
}

const char* default_space_for(std::string_view device) {
  if (device == "DeviceGray") return "DefaultGray";
  if (device == "DeviceRGB") return "DefaultRGB";
  return "DefaultCMYK";
}

ResourceKey resource_key(const PdfObject& object, std::string direct_text) {
  if (const PdfObjectId* id = object.reference()) return ResourceKey::indirect(*id);
  return ResourceKey::direct(std::move(direct_text));
}

class ContentExecutor {
 public:
  ContentExecutor(const pdf::ParsedDocument& document, const core::SafetyLimits& limits,
                  DecodedStreamCache& cache, const TaggedTextLanguage& tagged_text_language,
                  std::span<ContentProcessor* const> processors)
      : document_(document),
        reader_(document, limits),
        limits_(limits),
        cache_(cache),
        tagged_text_language_(tagged_text_language) {
    for (ContentProcessor* processor : processors) {
      const ContentEvents events = processor->events();
      for (std::size_t event = 0; event < listeners_.size(); ++event) {
        if (events.contains(static_cast<ContentEvent>(event)))
          listeners_[event].push_back(processor);
      }
    }
  }

  ContentExecutionSummary run(const std::vector<model::PageEntry>& pages) {
    std::uint32_t number = 0;
    for (const model::PageEntry& page : pages) {
      if (number < UINT32_MAX) ++number;
      execute_page(page, number);
    }
    for (const PdfObjectId& id : previous_page_content_ids_) release_decoded(cache_, id);
    return std::move(summary_);
  }

 private:
  const std::vector<ContentProcessor*>& told(ContentEvent event) const {
    return listeners_[static_cast<std::size_t>(event)];
  }

  // -- Resolution ---------------------------------------------------------------------

  // Streams run inside one another (forms, patterns, glyph procedures, content arrays,
  // colour spaces) by recursion.
  void check_depth(std::uint64_t depth) const {
    const std::uint64_t bound = core::recursion_depth_bound(limits_);
    if (bound < depth) throw core::PdfError(core::pdf_errors::ReferenceDepth{bound});
  }

  const PdfObject* resource_once(const PdfDictionary* resources, std::string_view category,
                                 std::string_view name) const {
    if (resources == nullptr) return nullptr;
    const PdfDictionary* entries = as_dictionary(reader_.entry(*resources, category));
    return entries == nullptr ? nullptr : entries->get(name);
  }

  const PdfObject* resource(const ResourceContext& context, std::string_view category,
                            const pdf::PdfName& name, std::set<std::string>* inherited) const {
    if (const PdfObject* found = resource_once(context.resources, category, name.bytes)) {
      if (context.resources_are_inherited && inherited != nullptr)
        inherited->insert(name_text(name));
      return found;
    }
    if (const PdfObject* found = resource_once(context.page_resources, category, name.bytes)) {
      if (inherited != nullptr) inherited->insert(name_text(name));
      return found;
    }
    return nullptr;
  }

  const PdfDictionary* inherited_page_resources(const PdfDictionary& page) const {
    return content::inherited_page_resources(reader_, page);
  }

  // -- Colour spaces ------------------------------------------------------------------

  bool resolves_to_device_color_space(const PdfObject& object) const {
    const PdfObject* resolved = reader_.resolved(object);
    return resolved != nullptr && resolved->name() != nullptr &&
           device_space_for(resolved->name()->bytes) != nullptr;
  }

  bool is_icc_cmyk(const PdfObject& space) const {
    const pdf::PdfArray* array = space.array();
    if (array == nullptr || array->size() < 2) return false;
    const PdfObject* family = reader_.resolved((*array)[0]);
    if (family == nullptr || !family->is_name("ICCBased")) return false;
    const PdfObject* profile = reader_.resolved((*array)[1]);
    if (profile == nullptr || profile->stream() == nullptr) return false;
    const std::int64_t* components =
        reader_.entry<std::int64_t>(profile->stream()->dictionary(), "N");
    return components != nullptr && *components == 4;
  }

  // `defaults_applied`: the value already came from a Default colour space, which is
  // not remapped again (a DefaultRGB of /DeviceRGB names the device space itself).
  std::optional<PdfObject> resolve_color_space(const PdfObject& object,
                                               const ResourceContext& context,
                                               std::set<std::string>* inherited,
                                               std::uint64_t depth, bool defaults_applied) const {
    check_depth(depth);
    const PdfObject* resolved = reader_.resolved(object);
    if (resolved == nullptr) return std::nullopt;
    if (const pdf::PdfName* name = resolved->name()) {
      if (const char* device = device_space_for(name->bytes)) {
        if (!defaults_applied) {
          const char* default_name = default_space_for(device);
          const PdfObject* found = resource_once(context.resources, "ColorSpace", default_name);
          if (found == nullptr)
            found = resource_once(context.page_resources, "ColorSpace", default_name);
          if (found != nullptr)
            return resolve_color_space(*found, context, inherited, depth + 1, true);
        }
        return PdfObject(pdf::PdfName{device});
      }
      // The family name needs no resource.
      if (name->bytes == "Pattern") return PdfObject(pdf::PdfName{"Pattern"});
      const PdfObject* found = resource(context, "ColorSpace", *name, inherited);
      if (found == nullptr) return std::nullopt;
      if (inherited != nullptr && resolves_to_device_color_space(*found)) {
        inherited->erase(name_text(*name));
      }
      return resolve_color_space(*found, context, inherited, depth + 1, defaults_applied);
    }
    if (const pdf::PdfArray* array = resolved->array(); array != nullptr && !array->empty()) {
      const PdfObject* family = reader_.resolved(array->front());
      std::size_t nested = 0;
      if (family != nullptr && family->is_name("Indexed")) nested = 1;
      if (family != nullptr && (family->is_name("Separation") || family->is_name("DeviceN")))
        nested = 2;
      if (nested != 0 && nested < array->size()) {
        pdf::PdfArray copy = *array;
        if (auto base = resolve_color_space(copy[nested], context, inherited, depth + 1,
                                            defaults_applied)) {
          copy[nested] = std::move(*base);
        }
        return PdfObject(std::move(copy));
      }
    }
    return *resolved;
  }

  // What "gs" applies under one name: the dictionary with the parts of it the state keeps.
  // Uses of a remembered choice within its run: the processors are told the first at
  // once, so their records keep content order, and the repeats in one count when the run
  // ends (tell_repeats). Dense content repeats one choice on nearly every operation.
  struct Uses {
    bool told = false;
    std::size_t untold = 0;
    // True when this use is the first, to be told now.
    bool first() {
      if (told) {
        untold = core::saturating_add(untold, 1);
        return false;
      }
      told = true;
      return true;
    }
  };

  struct ExtGStateChoice {
    ResourceKey key;
    const PdfDictionary* dictionary = nullptr;
    bool transparency = false;
    std::optional<bool> stroking_overprint;
    std::optional<bool> nonstroking_overprint;
    std::optional<std::int64_t> overprint_mode;
    Uses uses = {};
  };

  // A colour space selected at a place: the value the processors are told of (none when
  // it names nothing) and what the graphics state keeps of it.
  struct ColourChoice {
    std::optional<PdfObject> value;
    ColorSpaceSelection selection;
    std::string place;
    Uses uses = {};
  };

  ColourChoice choose_color_space(const PdfObject& object, const ResourceContext& context,
                                  std::string place, std::set<std::string>* inherited,
                                  bool defaults_applied = false) const {
    ColourChoice choice{
        resolve_color_space(object, context, inherited, 0, defaults_applied), {}, std::move(place)};
    if (!choice.value) return choice;
    const PdfObject& value = *choice.value;
    const pdf::PdfArray* array = value.array();
    choice.selection.is_pattern =
        value.is_name("Pattern") ||
        (array != nullptr && !array->empty() && array->front().is_name("Pattern"));
    choice.selection.is_icc_cmyk = is_icc_cmyk(value);
    return choice;
  }

  // What a sequence's property list says of it.
  struct PropertyFacts {
    std::optional<std::int64_t> mcid;
    bool lang = false;
    bool actual_text = false;
    bool language_covered = false;
  };

  // A property list named in the resources, found once per run, and what it says once a
  // sequence it begins has asked.
  struct PropertiesChoice {
    const PdfDictionary* properties = nullptr;
    std::optional<PropertyFacts> facts;
  };

  // What "sh" paints with a name: none when the name finds no shading dictionary.
  struct ShadingChoice {
    bool found = false;
    std::optional<ColourChoice> space;
  };

  // An image "Do" painted; painting it again in the run repeats its events but follows
  // none of its masks and alternates, which the first painting on the page followed.
  struct ImageChoice {
    ResourceKey key;
    const PdfObject* resolved = nullptr;
    std::string place;
    bool soft_mask = false;
    std::optional<ColourChoice> space;
    Uses uses = {.told = true};
  };

  ColorSpaceSelection announce(const ColourChoice& choice) {
    if (choice.value) {
      for (ContentProcessor* processor : told(ContentEvent::ColorSpaceSelected))
        processor->color_space_selected(*choice.value, choice.place, 1);
    }
    return choice.selection;
  }

  ColorSpaceSelection announce_remembered(ColourChoice& choice) {
    if (choice.uses.first()) return announce(choice);
    return choice.selection;
  }

  ColorSpaceSelection record_color_space(const PdfObject& object, const ResourceContext& context,
                                         const std::string& place, std::set<std::string>* inherited,
                                         bool defaults_applied = false) {
    return announce(choose_color_space(object, context, place, inherited, defaults_applied));
  }

  // What "g", "rg" and "k" select: the page's or the stream's Default space for their
  // device space when there is one, else the device space itself.
  ColourChoice choose_default_color_space(const char* default_name, const char* device,
                                          const ResourceContext& context,
                                          const std::string& stream_context) const {
    const PdfObject* found = resource_once(context.resources, "ColorSpace", default_name);
    if (found == nullptr) found = resource_once(context.page_resources, "ColorSpace", default_name);
    std::set<std::string> throw_away;
    std::string place = stream_context + "/" + default_name;
    if (found != nullptr)
      return choose_color_space(*found, context, std::move(place), &throw_away, true);
    return choose_color_space(PdfObject(pdf::PdfName{device}), context, std::move(place),
                              &throw_away);
  }

  void record_group_color_space(const PdfDictionary& dictionary, const ResourceContext& context,
                                const std::string& place) {
    const PdfDictionary* group = as_dictionary(reader_.entry(dictionary, "Group"));
    if (group == nullptr) return;
    const PdfObject* type = reader_.entry(*group, "S");
    if (type != nullptr && type->is_name("Transparency")) tell_transparency_used();
    if (const PdfObject* space = group->get("CS"))
      record_color_space(*space, context, place, nullptr);
  }

  bool transparency_group_present(const PdfDictionary& dictionary) const {
    const PdfDictionary* group = as_dictionary(reader_.entry(dictionary, "Group"));
    if (group == nullptr) return false;
    const PdfObject* type = reader_.entry(*group, "S");
    return type != nullptr && type->is_name("Transparency");
  }

  bool extgstate_has_transparency(const PdfDictionary& dictionary) const {
    for (const char* key : {"CA", "ca"}) {
      const PdfObject* alpha = reader_.entry(dictionary, key);
      const std::optional<double> value =
          alpha == nullptr ? std::nullopt : pdf::object_number(*alpha);
      if (value && *value < 1.0) return true;
    }
    const PdfObject* mask = reader_.entry(dictionary, "SMask");
    if (mask != nullptr && !mask->is_null() && !mask->is_name("None")) return true;
    const PdfObject* blend = reader_.entry(dictionary, "BM");
    return blend != nullptr && blend->name() != nullptr && !blend->is_name("Normal") &&
           !blend->is_name("Compatible");
  }

  // -- Pages and appearances ----------------------------------------------------------

  void execute_page(const model::PageEntry& entry, std::uint32_t number) {
    expanded_images_.clear();
    current_page_object_id_ = entry.object_id();
    for (ContentProcessor* processor : told(ContentEvent::PageBegun))
      processor->page_begun(number, current_page_object_id_);
    active_.clear();
    memo_.clear();
    leaf_forms_.clear();
    const PdfDictionary* page = entry.resolve(document_);
    if (page == nullptr) {
      throw core::PdfError(core::pdf_errors::UnexpectedObject{"page is not a dictionary"});
    }
    const PdfDictionary* resources = inherited_page_resources(*page);
    const bool inherited = !page->contains("Resources");
    if (pdf::has_non_null_entry(document_, *page, "AA", reader_.max_depth())) {
      summary_.has_page_or_annotation_actions = true;
    }
    const std::string context = "page " + std::to_string(number);
    const ResourceContext page_context{resources, resources, inherited, true, false};
    record_group_color_space(*page, page_context, context + "/Group");
    if (const PdfObject* contents = page->get("Contents")) {
      GraphicsState state;
      std::vector<GraphicsState> stack;
      MarkedContentStack marked;
      execute_page_contents(*contents, page_context, state, stack, marked, context);
      // A page's own content is read by that page alone as a rule, or by the pages next to
      // it: its bytes go once the next page with content has not named it again, and a
      // page further on that shares it decodes it again.
      for (const PdfObjectId& id : previous_page_content_ids_) {
        if (std::find(page_content_ids_.begin(), page_content_ids_.end(), id) ==
            page_content_ids_.end())
          release_decoded(cache_, id);
      }
      previous_page_content_ids_ = std::move(page_content_ids_);
      page_content_ids_.clear();
    }
    execute_annotation_appearances(*page, resources, number);
  }

  // A page's Contents array is one content stream cut into pieces, and an operator or an
  // array may run across a cut: when a piece is unbalanced on its own, the pieces are
  // run as one.
  void execute_page_contents(const PdfObject& contents, const ResourceContext& context,
                             GraphicsState& state, std::vector<GraphicsState>& stack,
                             MarkedContentStack& marked, const std::string& place) {
    const PdfObject* resolved = reader_.resolved(contents);
    const pdf::PdfArray* array = resolved == nullptr ? nullptr : resolved->array();
    if (array == nullptr || array->size() < 2) {
      execute_contents(contents, context, state, stack, marked, place, 0);
      return;
    }
    std::vector<std::pair<DecodedContent, std::optional<PdfObjectId>>> pieces;
    bool all_balanced = true;
    // A stream the array names again is as balanced as the first time.
    std::set<PdfObjectId> checked;
    for (const PdfObject& element : *array) {
      const PdfObject* piece = reader_.resolved(element);
      if (piece == nullptr || piece->stream() == nullptr) continue;
      std::optional<PdfObjectId> id;
      if (const PdfObjectId* reference = element.reference()) id = *reference;
      DecodedContent bytes =
          decode_content_stream_cached(document_, *piece->stream(), id, cache_, limits_);
      if (id) page_content_ids_.push_back(*id);
      if (all_balanced && (!id || checked.insert(*id).second) && !balanced_on_its_own(*bytes, id))
        all_balanced = false;
      pieces.emplace_back(std::move(bytes), id);
    }
    if (all_balanced) {
      for (const PdfObject& element : *array) {
        execute_contents(element, context, state, stack, marked, place, 1);
      }
      return;
    }
    std::string joined;
    for (const auto& [bytes, id] : pieces) {
      // The pieces run as one are counted when they run, and must fit what is left.
      if (bytes->size() >= limits_.max_total_decoded_content_size - executed_bytes_ - joined.size())
        throw core::PdfError(
            core::pdf_errors::TotalContentDecodeLimit{limits_.max_total_decoded_content_size});
      joined.append(*bytes);
      joined.push_back('\n');
    }
    execute_bytes(joined, std::nullopt, context, state, stack, marked, place, 0);
  }

  void execute_annotation_appearances(const PdfDictionary& page, const PdfDictionary* resources,
                                      std::uint32_t number) {
    const PdfObject* annots = reader_.entry(page, "Annots");
    const pdf::PdfArray* array = annots == nullptr ? nullptr : annots->array();
    if (array == nullptr) return;
    if (!array->empty()) summary_.has_annotations = true;
    for (std::size_t index = 0; index < array->size(); ++index) {
      const PdfDictionary* annotation = as_dictionary(reader_.resolved((*array)[index]));
      if (annotation == nullptr) continue;
      const PdfObject* subtype = reader_.entry(*annotation, "Subtype");
      if (subtype != nullptr && subtype->is_name("Widget")) summary_.has_widget_annotations = true;
      if (pdf::has_non_null_entry(document_, *annotation, "A", reader_.max_depth()) ||
          pdf::has_non_null_entry(document_, *annotation, "AA", reader_.max_depth())) {
        summary_.has_page_or_annotation_actions = true;
      }
      const PdfDictionary* appearance = as_dictionary(reader_.entry(*annotation, "AP"));
      if (appearance == nullptr) continue;
      for (const char* key : {"N", "R", "D"}) {
        const PdfObject* entry = appearance->get(key);
        if (entry == nullptr) continue;
        execute_appearance_entry(*entry, resources,
                                 "page " + std::to_string(number) + "/annotation " +
                                     std::to_string(index) + "/appearance /" + key,
                                 0);
      }
    }
  }

  void execute_appearance_entry(const PdfObject& entry, const PdfDictionary* resources,
                                const std::string& place, std::uint64_t depth) {
    check_depth(depth);
    const PdfObject* resolved = reader_.resolved(entry);
    if (resolved == nullptr) return;
    if (resolved->stream() != nullptr) {
      const ResourceContext context{resources, resources, false, false, false};
      GraphicsState state;
      MarkedContentStack marked;
      execute_xobject(entry, XObjectUseKind::Appearance, context, state, marked, place, depth + 1);
    } else if (const PdfDictionary* states = resolved->dictionary();
               states != nullptr && depth == 0) {
      for (const pdf::DictionaryEntry& state : states->entries()) {
        execute_appearance_entry(state.value, resources, place + "/" + core::utf8_lossy(state.key),
                                 1);
      }
    }
  }

  // Whether a piece of a page's contents balances on its own. The scan that answers is
  // the one the piece would have when it runs, so a piece it finds readable and without a
  // finding is not scanned again.
  bool balanced_on_its_own(std::string_view bytes, std::optional<PdfObjectId> id) {
    if (id && clean_streams_.contains(*id)) return true;
    const ContentSyntax syntax =
        inspect_content_syntax(tokenize_inline_images(bytes).ordinary_content);
    if (id && syntax.readable && syntax.clean) clean_streams_.insert(*id);
    return syntax.balanced;
  }

  // -- Streams ------------------------------------------------------------------------

  void execute_contents(const PdfObject& contents, const ResourceContext& context,
                        GraphicsState& state, std::vector<GraphicsState>& stack,
                        MarkedContentStack& marked, const std::string& place, std::uint64_t depth) {
    check_depth(depth);
    const PdfObject* resolved = reader_.resolved(contents);
    if (resolved == nullptr) return;
    if (const pdf::PdfArray* array = resolved->array()) {
      for (const PdfObject& element : *array) {
        execute_contents(element, context, state, stack, marked, place, depth + 1);
      }
      return;
    }
    const pdf::PdfStream* stream = resolved->stream();
    if (stream == nullptr) return;
    std::optional<PdfObjectId> id;
    if (const PdfObjectId* reference = contents.reference()) id = *reference;
    const DecodedContent bytes =
        decode_content_stream_cached(document_, *stream, id, cache_, limits_);
    if (id) page_content_ids_.push_back(*id);
    execute_bytes(*bytes, id, context, state, stack, marked, place, depth);
  }

  void execute_bytes(std::string_view bytes, std::optional<PdfObjectId> id,
                     const ResourceContext& context, GraphicsState& state,
                     std::vector<GraphicsState>& stack, MarkedContentStack& marked,
                     const std::string& place, std::uint64_t depth) {
    reserve_execution(bytes.size());
    std::set<std::string> inherited;
    const InlineImageTokenization tokenized = tokenize_inline_images(bytes);
    for (const InlineImage& image : tokenized.images) {
      record_inline_image(image, context, place, inherited);
    }
    const std::string_view content = tokenized.ordinary_content;
    // A stream run again has the same syntax: once it was found readable and without a
    // finding, scanning it again would find nothing more.
    if (!id || !clean_streams_.contains(*id)) {
      // Content the decoder cannot read is not run at all; the scan reads it through
      // before anything runs, and only content with a finding is scanned again to record
      // it.
      const ContentSyntax syntax = inspect_content_syntax(content);
      if (!syntax.balanced) return;
      if (!syntax.clean) inspect_content_syntax_limits(content, id, place, summary_.limits);
      if (!syntax.readable) return;
      if (id && syntax.clean) clean_streams_.insert(*id);
    }
    StreamRun run{id, context, state, stack, marked, place, inherited, depth};
    if (!id || !traceless_streams_.contains(*id)) run_operations(content, run);
    if (!inherited.empty()) {
      for (ContentProcessor* processor : told(ContentEvent::ResourcesInherited))
        processor->resources_inherited(inherited, place, id);
    }
  }

  void record_inline_image(const InlineImage& image, const ResourceContext& context,
                           const std::string& place, std::set<std::string>& inherited) {
    const std::string image_place = place + "/inline image";
    if (image.color_space && !context.uncolored_type3_glyph) {
      record_color_space(PdfObject(pdf::PdfName{*image.color_space}), context, image_place,
                         &inherited);
    }
    if (image.has_invalid_pdfa2_filter && !summary_.limits.inline_image_invalid_filter_context)
      summary_.limits.inline_image_invalid_filter_context = image_place;
    for (ContentProcessor* processor : told(ContentEvent::InlineImageDrawn))
      processor->inline_image_drawn(image, image_place);
  }

  template <class Choice>
  struct RememberedChoices {
    std::unordered_map<std::string, Choice> choices;
    Choice spare;
  };

  struct StreamRun {
    std::optional<PdfObjectId> id;
    const ResourceContext& context;
    GraphicsState& state;
    std::vector<GraphicsState>& stack;
    MarkedContentStack& marked;
    const std::string& place;
    std::set<std::string>& inherited;
    std::uint64_t depth = 0;
    RememberedChoices<ColourChoice> colour_choices = {};
    // What "g"/"G", "rg"/"RG" and "k"/"K" select, once asked.
    std::array<std::optional<ColourChoice>, 3> device_colour_choices = {};
    RememberedChoices<std::optional<ExtGStateChoice>> extgstate_choices = {};
    RememberedChoices<std::shared_ptr<const SelectedFont>> font_choices = {};
    RememberedChoices<ShadingChoice> shading_choices = {};
    RememberedChoices<PropertiesChoice> properties_choices = {};
    // Names "Do" painted an image with; none for a name that found something else.
    std::unordered_map<std::string, std::optional<ImageChoice>> image_choices = {};
    // The bytes the text operation being run shows, kept to spare an allocation each.
    std::string shown = {};
  };

  // What a colour operator selects, "gs" applies or "Tf" chooses depends on nothing but
  // the operator, its name operand and the run's resources, so each distinct one is
  // resolved once per run (the device colour operators' in `device_colour_choices`) and
  // used again on every repeat, the processors told of every use (Uses). Dense operators
  // would otherwise resolve resources and build places once per operator. The memo is
  // bounded; past it, choices are resolved each time, into `spare`, and told at once.
  static constexpr std::size_t MAX_REMEMBERED_CHOICES = 1024;

  template <class Choice, class Choose>
  static Choice& remembered(RememberedChoices<Choice>& memo, std::string key,
                            const Choose& choose) {
    if (const auto found = memo.choices.find(key); found != memo.choices.end())
      return found->second;
    if (memo.choices.size() >= MAX_REMEMBERED_CHOICES) return memo.spare = choose();
    return memo.choices.emplace(std::move(key), choose()).first->second;
  }

  ColorSpaceSelection select_colour(StreamRun& run, ContentOperator known, std::string_view name,
                                    const auto& choose) {
    std::string key(1, static_cast<char>(known));
    key.append(name);
    return announce_remembered(remembered(run.colour_choices, std::move(key), choose));
  }

  // A run whose every operation is one the interpreter follows nothing of (path
  // construction, text positioning and the like), with operands within every limit, leaves
  // no trace: not in the summary, not with a processor, not in the state. Run again, it
  // leaves none again, so it is not run again; its bytes still count as executed.
  void run_operations(std::string_view content, StreamRun& run) {
    bool traceless = run.id.has_value();
    ContentReader reader(content);
    while (const ReadOperation* operation = reader.next())
      traceless = execute_operation(*operation, run) && traceless;
    tell_repeats(run);
    if (traceless) traceless_streams_.insert(*run.id);
  }

  // The uses of remembered choices not yet told. A run that throws ends the validation,
  // so its untold uses count for nothing.
  void tell_repeats(StreamRun& run) {
    const auto tell_colour = [&](ColourChoice& choice) {
      if (choice.uses.untold == 0 || !choice.value) return;
      for (ContentProcessor* processor : told(ContentEvent::ColorSpaceSelected))
        processor->color_space_selected(*choice.value, choice.place, choice.uses.untold);
      choice.uses.untold = 0;
    };
    for (auto& [key, choice] : run.colour_choices.choices) tell_colour(choice);
    for (std::optional<ColourChoice>& choice : run.device_colour_choices) {
      if (choice) tell_colour(*choice);
    }
    for (auto& [key, choice] : run.shading_choices.choices) {
      if (choice.space) tell_colour(*choice.space);
    }
    for (auto& [key, choice] : run.extgstate_choices.choices) {
      if (!choice || choice->uses.untold == 0) continue;
      for (ContentProcessor* processor : told(ContentEvent::ExtGStateApplied))
        processor->extgstate_applied(choice->key, *choice->dictionary, choice->uses.untold);
      choice->uses.untold = 0;
    }
    for (auto& [key, choice] : run.image_choices) {
      if (!choice) continue;
      if (choice->space) tell_colour(*choice->space);
      if (choice->uses.untold == 0) continue;
      for (ContentProcessor* processor : told(ContentEvent::XObjectReached)) {
        processor->xobject_reached(choice->key, *choice->resolved, XObjectUseKind::Painted,
                                   choice->uses.untold);
      }
      choice->uses.untold = 0;
    }
  }

  // -- Operators ----------------------------------------------------------------------

  // Most operands are within every limit; only an operation with one that is not has its
  // place put together and its findings recorded.
  static bool operands_need_limit_check(std::span<const PdfObject> operands) {
    bool found = false;
    for (const PdfObject& operand : operands) {
      for_each_operand_limit_finding(operand, [&](const OperandLimitFinding&) { found = true; });
      if (found) return true;
    }
    return false;
  }

  // True when the operation changed nothing and told the processors nothing.
  bool execute_operation(const ReadOperation& operation, StreamRun& run) {
    const bool check_operands =
        !operation.displaced_findings.empty() || operands_need_limit_check(operation.operands);
    if (check_operands) {
      const std::string place = run.place + "/" + std::string(operation.operator_name);
      // In operand order: the displaced operands stood between the last two kept ones.
      const std::size_t before_displaced =
          operation.displaced ? operation.operands.size() - 1 : operation.operands.size();
      for (const PdfObject& operand : operation.operands.first(before_displaced))
        collect_content_object_limit_findings(operand, run.id, place, summary_.limits);
      for (const OperandLimitFinding& finding : operation.displaced_findings)
        record_operand_limit_finding(finding, run.id, place, summary_.limits);
      if (operation.displaced) {
        collect_content_object_limit_findings(operation.operands.back(), run.id, place,
                                              summary_.limits);
      }
    }
    if (!operation.known) {
      for (ContentProcessor* processor : told(ContentEvent::UndefinedOperator))
        processor->undefined_operator(operation.operator_name, run.place);
      return false;
    }
    execute_known_operation(*operation.known, operation, run);
    return !check_operands && *operation.known == ContentOperator::Other;
  }

  // Graphics-state nesting is bounded by the reference-depth limit and reports reaching it
  // as that limit's error: settings and stored reports already name it for deep q nesting.
  std::uint64_t max_graphics_state_nesting() const { return reader_.max_depth(); }

  void execute_known_operation(ContentOperator known, const ReadOperation& operation,
                               StreamRun& run) {
    using enum ContentOperator;
    // Read through the reference: a copy of the span is one 16-byte load of two fields the
    // reader has just stored apart, which stalls on every operation.
    const std::span<const PdfObject>& operands = operation.operands;
    GraphicsState& state = run.state;
    const ResourceContext& context = run.context;
    // An uncoloured glyph takes its colour from the text that shows it.
    const bool colour = !context.uncolored_type3_glyph;
    const pdf::PdfName* first_name = operands.empty() ? nullptr : operands.front().name();
    switch (known) {
      case SaveState: {
        if (!operands.empty()) return;
        if (run.stack.size() >= max_graphics_state_nesting()) {
          throw core::PdfError(core::pdf_errors::ReferenceDepth{max_graphics_state_nesting()});
        }
        run.stack.push_back(state);
        for (ContentProcessor* processor : told(ContentEvent::GraphicsStateSaved))
          processor->graphics_state_saved(run.stack.size(), run.place);
        return;
      }
      case RestoreState:
        if (!operands.empty() || run.stack.empty()) return;
        state = std::move(run.stack.back());
        run.stack.pop_back();
        return;
      case BeginMarkedContent:
        execute_marked_content(true, false, operands, run);
        return;
      case BeginMarkedContentWithProperties:
        execute_marked_content(true, true, operands, run);
        return;
      case MarkedContentPoint:
        execute_marked_content(false, true, operands, run);
        return;
      case EndMarkedContent:
        run.marked.pop();
        return;
      case StrokeColorSpace:
      case FillColorSpace: {
        if (!colour || operands.size() != 1 || first_name == nullptr) return;
        const ColorSpaceSelection selection = select_colour(run, known, first_name->bytes, [&] {
          return choose_color_space(operands.front(), context,
                                    run.place + "/" + std::string(operation.operator_name),
                                    &run.inherited);
        });
        if (known == StrokeColorSpace) {
          state.stroking_pattern = selection.is_pattern;
          state.stroking_icc_cmyk = selection.is_icc_cmyk;
          state.stroking_color_space_selected = true;
        } else {
          state.nonstroking_pattern = selection.is_pattern;
          state.nonstroking_icc_cmyk = selection.is_icc_cmyk;
          state.nonstroking_color_space_selected = true;
        }
        return;
      }
      case StrokeGray:
      case FillGray:
      case StrokeRgb:
      case FillRgb:
      case StrokeCmyk:
      case FillCmyk: {
        if (!colour) return;
        const std::size_t family = known == StrokeGray || known == FillGray ? 0
                                   : known == StrokeRgb || known == FillRgb ? 1
                                                                            : 2;
        // Both operators of a pair select the same space at the same place.
        std::optional<ColourChoice>& choice = run.device_colour_choices[family];
        if (!choice) {
          static constexpr std::array<const char*, 3> DEVICES = {"DeviceGray", "DeviceRGB",
                                                                 "DeviceCMYK"};
          const char* device = DEVICES[family];
          choice =
              choose_default_color_space(default_space_for(device), device, context, run.place);
        }
        const ColorSpaceSelection selection = announce_remembered(*choice);
        // The flags follow the space these operators select, a Default space included.
        if (known == StrokeGray || known == StrokeRgb || known == StrokeCmyk) {
          state.stroking_pattern = false;
          state.stroking_icc_cmyk = selection.is_icc_cmyk;
          state.stroking_color_space_selected = true;
        } else {
          state.nonstroking_pattern = false;
          state.nonstroking_icc_cmyk = selection.is_icc_cmyk;
          state.nonstroking_color_space_selected = true;
        }
        return;
      }
      case StrokeColor:
      case FillColor: {
        if (!colour) return;
        const bool pattern =
            known == StrokeColor ? state.stroking_pattern : state.nonstroking_pattern;
        if (operands.empty() || !pattern || operands.back().name() == nullptr) return;
        const pdf::PdfName& name = *operands.back().name();
        if (const PdfObject* found = resource(context, "Pattern", name, &run.inherited)) {
          execute_pattern(*found, run, run.place + "/Pattern /" + name_text(name));
        }
        return;
      }
      case RenderingIntent: {
        if (operands.size() != 1 || first_name == nullptr) return;
        const std::string intent = name_text(*first_name);
        for (ContentProcessor* processor : told(ContentEvent::RenderingIntentNamed))
          processor->rendering_intent_named(intent, run.place);
        return;
      }
      case ExtGState:
        if (operands.size() != 1 || first_name == nullptr) return;
        execute_extgstate(*first_name, run);
        return;
      case Font:
        if (operands.size() != 2) return;
        state.font.reset();
        if (first_name == nullptr) return;
        select_font(*first_name, run);
        return;
      case RenderingMode:
        if (operands.size() == 1 && operands.front().integer() != nullptr)
          state.rendering_mode = *operands.front().integer();
        return;
      case ShowText:
        execute_text(operation, run);
        return;
      case PaintXObject:
        if (operands.size() != 1 || first_name == nullptr) return;
        paint_xobject(*first_name, run);
        return;
      case PaintShading: {
        if (!colour || operands.size() != 1 || first_name == nullptr) return;
        ShadingChoice& choice = remembered(run.shading_choices, first_name->bytes,
                                           [&] { return choose_shading(*first_name, run); });
        if (!choice.found) return;
        tell_painted({PaintKind::Shading}, run);
        if (choice.space) announce_remembered(*choice.space);
        return;
      }
      case InlineImage:
        if (operands.empty()) tell_painted({PaintKind::InlineImage}, run);
        return;
      case Fill:
        execute_painting(false, true, operands, run);
        return;
      case Stroke:
        execute_painting(true, false, operands, run);
        return;
      case FillAndStroke:
        execute_painting(true, true, operands, run);
        return;
      case Other:
        return;
    }
  }

  // None when the name finds no font.
  std::shared_ptr<const SelectedFont> choose_font(const pdf::PdfName& resource_name,
                                                  StreamRun& run) const {
    const PdfObject* found = resource(run.context, "Font", resource_name, &run.inherited);
    if (found == nullptr) return nullptr;
    const std::string name = name_text(resource_name);
    auto font = std::make_shared<SelectedFont>();
    font->key = resource_key(*found, run.place + "/Font /" + name);
    font->object = *found;
    if (const PdfObjectId* id = found->reference()) {
      font->description =
          "font object " + std::to_string(id->number) + " " + std::to_string(id->generation);
    } else {
      font->description = "direct font /" + name + " in " + run.place;
    }
    return font;
  }

  void select_font(const pdf::PdfName& resource_name, StreamRun& run) {
    run.state.font = remembered(run.font_choices, resource_name.bytes,
                                [&] { return choose_font(resource_name, run); });
  }

  ShadingChoice choose_shading(const pdf::PdfName& name, StreamRun& run) const {
    const PdfObject* found = resource(run.context, "Shading", name, &run.inherited);
    const PdfDictionary* shading =
        found == nullptr ? nullptr : reader_.resolved_dictionary_based(*found);
    if (shading == nullptr) return {};
    ShadingChoice choice{true, std::nullopt};
    if (const PdfObject* space = shading->get("ColorSpace")) {
      choice.space = choose_color_space(*space, run.context,
                                        run.place + "/Shading /" + name_text(name), &run.inherited);
    }
    return choice;
  }

  // An image painted before in the run is painted again from what was kept of it: dense
  // "Do" operations would otherwise resolve it and build its place every time.
  void paint_xobject(const pdf::PdfName& name, StreamRun& run) {
    const auto known = run.image_choices.find(name.bytes);
    if (known != run.image_choices.end() && known->second) {
      ImageChoice& image = *known->second;
      image.uses.first();
      const ContentSite site{image.place, std::nullopt, run.marked, run.state,
                             run.context.page_content};
      for (ContentProcessor* processor : told(ContentEvent::Painted))
        processor->painted({PaintKind::ImageXObject}, site);
      if (image.soft_mask) tell_transparency_used();
      if (image.space) announce_remembered(*image.space);
      return;
    }
    const PdfObject* found = resource(run.context, "XObject", name, &run.inherited);
    if (found == nullptr) return;
    std::string place = run.place + "/XObject /" + name_text(name);
    execute_xobject(*found, XObjectUseKind::Painted, run.context, run.state, run.marked, place,
                    run.depth + 1);
    if (known == run.image_choices.end() && run.image_choices.size() < MAX_REMEMBERED_CHOICES)
      run.image_choices.emplace(name.bytes, painted_image(*found, std::move(place), run));
  }

  // What painting this XObject again repeats, when it is an image.
  std::optional<ImageChoice> painted_image(const PdfObject& object, std::string place,
                                           const StreamRun& run) const {
    const PdfObject* resolved = reader_.resolved(object);
    const PdfDictionary* image = resolved == nullptr ? nullptr : pdf::dictionary_based(*resolved);
    if (image == nullptr) return std::nullopt;
    const PdfObject* subtype = reader_.entry(*image, "Subtype");
    if (subtype == nullptr || !subtype->is_name("Image")) return std::nullopt;
    ImageChoice choice{
        .key = resource_key(object, place),
        .resolved = resolved,
        .place = place,
        .soft_mask = pdf::has_non_null_entry(document_, *image, "SMask", reader_.max_depth()),
        .space = std::nullopt,
    };
    if (pdf::resolved_bool(document_, *image, "ImageMask", reader_.max_depth()) != true) {
      if (const PdfObject* space = image->get("ColorSpace")) {
        choice.space = choose_color_space(*space, run.context, choice.place, nullptr);
        choice.space->uses.told = true;
      }
    }
    return choice;
  }

  void execute_painting(bool stroke, bool fill, std::span<const PdfObject> operands,
                        StreamRun& run) {
    if (!operands.empty()) return;
    tell_painted({PaintKind::PathPainting, stroke, fill}, run);
  }

  // None when the name finds no dictionary.
  std::optional<ExtGStateChoice> choose_extgstate(const pdf::PdfName& name, StreamRun& run) const {
    const PdfObject* found = resource(run.context, "ExtGState", name, &run.inherited);
    if (found == nullptr) return std::nullopt;
    const PdfDictionary* dictionary = as_dictionary(reader_.resolved(*found));
    if (dictionary == nullptr) return std::nullopt;
    const std::uint64_t depth = reader_.max_depth();
    const std::int64_t* mode = reader_.entry<std::int64_t>(*dictionary, "OPM");
    return ExtGStateChoice{resource_key(*found, run.place + "/ExtGState /" + name_text(name)),
                           dictionary,
                           extgstate_has_transparency(*dictionary),
                           pdf::resolved_bool(document_, *dictionary, "OP", depth),
                           pdf::resolved_bool(document_, *dictionary, "op", depth),
                           mode == nullptr ? std::nullopt : std::optional<std::int64_t>(*mode)};
  }

  void execute_extgstate(const pdf::PdfName& name, StreamRun& run) {
    std::optional<ExtGStateChoice>& choice =
        remembered(run.extgstate_choices, name.bytes, [&] { return choose_extgstate(name, run); });
    if (!choice) return;
    if (choice->uses.first()) {
      for (ContentProcessor* processor : told(ContentEvent::ExtGStateApplied))
        processor->extgstate_applied(choice->key, *choice->dictionary, 1);
    }
    if (choice->transparency) tell_transparency_used();
    GraphicsState& state = run.state;
    if (choice->stroking_overprint) state.stroking_overprint = *choice->stroking_overprint;
    // Without its own entry, fill overprinting follows OP.
    if (choice->nonstroking_overprint) {
      state.nonstroking_overprint = *choice->nonstroking_overprint;
    } else if (choice->stroking_overprint) {
      state.nonstroking_overprint = *choice->stroking_overprint;
    }
    if (choice->overprint_mode) state.overprint_mode = *choice->overprint_mode;
  }

  // -- Marked content -----------------------------------------------------------------

  bool language_covered(std::optional<std::int64_t> mcid) const {
    return mcid && current_page_object_id_ &&
           tagged_text_language_.contains({*current_page_object_id_, *mcid});
  }

  static ContentSite site_of(const StreamRun& run) {
    return {run.place, run.id, run.marked, run.state, run.context.page_content};
  }

  // BMC (`properties_operand` false), BDC and DP.
  PropertyFacts property_facts(const PdfDictionary& properties) const {
    PropertyFacts facts;
    if (const PdfObject* value = properties.get("MCID");
        value != nullptr && value->integer() != nullptr)
      facts.mcid = *value->integer();
    facts.lang = pdf::has_non_null_entry(document_, properties, "Lang", reader_.max_depth());
    const PdfObject* text = properties.get("ActualText");
    facts.actual_text = text != nullptr && text->string() != nullptr;
    facts.language_covered = language_covered(facts.mcid);
    return facts;
  }

  void execute_marked_content(bool begins, bool properties_operand,
                              std::span<const PdfObject> operands, StreamRun& run) {
    MarkedContentOperation operation;
    operation.begins = begins;
    operation.tag = operands.empty() ? nullptr : operands.front().name();
    PropertiesChoice direct;
    PropertiesChoice* list = &direct;
    if (properties_operand && !operands.empty()) {
      if (const pdf::PdfName* name = operands.back().name()) {
        list = &remembered(run.properties_choices, name->bytes, [&] {
          const PdfObject* found = resource(run.context, "Properties", *name, &run.inherited);
          return PropertiesChoice{
              found == nullptr ? nullptr : as_dictionary(reader_.resolved(*found)), std::nullopt};
        });
      } else {
        direct.properties = as_dictionary(reader_.resolved(operands.back()));
      }
    }
    operation.properties = list->properties;
    bool actual_text = false;
    if (begins && operation.properties != nullptr) {
      if (!list->facts) list->facts = property_facts(*operation.properties);
      const PropertyFacts& facts = *list->facts;
      operation.mcid = facts.mcid;
      operation.lang = facts.lang;
      actual_text = facts.actual_text;
      operation.language_covered = facts.language_covered;
    }
    const ContentSite site = site_of(run);
    for (ContentProcessor* processor : told(ContentEvent::MarkedContent))
      processor->marked_content(operation, site);
    if (!begins) return;
    const bool artifact = operation.tag != nullptr && operation.tag->bytes == "Artifact";
    MarkedContent entry;
    entry.mcid = entry.innermost_mcid = operation.mcid;
    entry.actual_text_present = entry.any_actual_text = actual_text;
    entry.lang_present = entry.any_lang = operation.lang;
    entry.is_artifact = entry.any_artifact = artifact;
    entry.is_tagged_content = entry.any_tagged = operation.mcid.has_value();
    entry.any_language_covered = operation.language_covered;
    run.marked.push(entry);
  }

  void tell_transparency_used() {
    for (ContentProcessor* processor : told(ContentEvent::TransparencyUsed))
      processor->transparency_used();
  }

  void tell_painted(const Painting& painting, const StreamRun& run) {
    const ContentSite site = site_of(run);
    for (ContentProcessor* processor : told(ContentEvent::Painted))
      processor->painted(painting, site);
  }

  // -- Text ---------------------------------------------------------------------------

  void execute_text(const ReadOperation& operation, StreamRun& run) {
    const GraphicsState& state = run.state;
    std::string& shown = run.shown;
    shown.clear();
    const std::span<const PdfObject> operands = operation.operands;
    if (operation.displaced) {
      for (const PdfObject& operand : operands.first(operands.size() - 1))
        append_shown_bytes(operand, shown);
      shown += operation.displaced_shown;
      append_shown_bytes(operands.back(), shown);
    } else {
      for (const PdfObject& operand : operands) append_shown_bytes(operand, shown);
    }
    const ContentSite site = site_of(run);
    for (ContentProcessor* processor : told(ContentEvent::TextShown))
      processor->text_shown(shown, site);
    if (shown.empty() || state.font == nullptr) return;
    if (!state.font->type3) state.font->type3 = type3_font_dictionary(*state.font);
    if (*state.font->type3 == nullptr) return;
    // The glyphs run with states of their own; the font stays alive for them.
    const std::shared_ptr<const SelectedFont> font = state.font;
    execute_type3_glyphs(**font->type3, shown, run);
  }

  const PdfDictionary* type3_font_dictionary(const SelectedFont& font) const {
    const PdfDictionary* dictionary = as_dictionary(reader_.resolved(font.object));
    if (dictionary == nullptr) return nullptr;
    const PdfObject* subtype = reader_.entry(*dictionary, "Subtype");
    if (subtype == nullptr || !subtype->is_name("Type3")) return nullptr;
    if (as_dictionary(reader_.entry(*dictionary, "CharProcs")) == nullptr) return nullptr;
    return dictionary;
  }

  // The glyph names a simple font's Differences give the shown codes.
  std::set<std::string> type3_glyph_names(const PdfDictionary& font,
                                          const std::string& shown) const {
    std::map<unsigned char, std::string> names;
    const PdfDictionary* encoding = as_dictionary(reader_.entry(font, "Encoding"));
    const PdfObject* differences =
        encoding == nullptr ? nullptr : reader_.entry(*encoding, "Differences");
    if (differences != nullptr && differences->array() != nullptr) {
      std::int64_t code = -1;
      for (const PdfObject& element : *differences->array()) {
        const PdfObject* value = reader_.resolved(element);
        if (value == nullptr) continue;
        if (value->integer() != nullptr) {
          code = *value->integer();
        } else if (value->name() != nullptr && code >= 0) {
          if (code <= 255) names[static_cast<unsigned char>(code)] = value->name()->bytes;
          ++code;
        }
      }
    }
    std::set<std::string> used;
    for (const char byte : shown) {
      const auto found = names.find(static_cast<unsigned char>(byte));
      if (found != names.end()) used.insert(found->second);
    }
    return used;
  }

  void execute_type3_glyphs(const PdfDictionary& font, const std::string& shown, StreamRun& run) {
    const PdfDictionary* procedures = as_dictionary(reader_.entry(font, "CharProcs"));
    if (procedures == nullptr) return;
    const PdfDictionary* resources = as_dictionary(reader_.entry(font, "Resources"));
    for (const std::string& name : type3_glyph_names(font, shown)) {
      const PdfObject* procedure = procedures->get(name);
      if (procedure == nullptr) continue;
      const ResourceContext context{resources, run.context.page_resources, false, false,
                                    run.context.uncolored_type3_glyph};
      nested_execution(
          *procedure, context, resources, run, [&](const ResourceContext& nested_context) {
            execute_standalone_stream(*procedure, nested_context, run,
                                      run.place + "/CharProc /" + core::utf8_lossy(name),
                                      run.depth + 1);
          });
    }
  }

  void execute_standalone_stream(const PdfObject& object, const ResourceContext& invoker,
                                 StreamRun& run, const std::string& place, std::uint64_t depth) {
    check_depth(depth);
    const PdfObject* resolved = reader_.resolved(object);
    if (resolved == nullptr || resolved->stream() == nullptr) return;
    const pdf::PdfStream& stream = *resolved->stream();
    ResourceContext context = invoker;
    if (const PdfDictionary* own = as_dictionary(reader_.entry(stream.dictionary(), "Resources")))
      context.resources = own;
    std::optional<PdfObjectId> id;
    if (const PdfObjectId* reference = object.reference()) id = *reference;
    const DecodedContent bytes =
        decode_content_stream_cached(document_, stream, id, cache_, limits_);
    context.uncolored_type3_glyph =
        context.uncolored_type3_glyph || is_uncolored_type3_glyph(*bytes);
    GraphicsState state = run.state;
    std::vector<GraphicsState> stack;
    execute_nested_bytes(*bytes, id, context, state, stack, run.marked, place, depth);
  }

  void execute_nested_bytes(std::string_view bytes, std::optional<PdfObjectId> id,
                            const ResourceContext& context, GraphicsState& state,
                            std::vector<GraphicsState>& stack, MarkedContentStack& marked,
                            const std::string& place, std::uint64_t depth) {
    const MarkedContentStack::Nested nested(marked);
    execute_bytes(bytes, id, context, state, stack, marked, place, depth);
  }

  // Patterns and glyph procedures run once per page for each state they can observe:
  // running one again with the same state records nothing new, and without this a chain
  // of patterns or glyphs each using the next many times would cost exponential work.
  // The key names the resources by the objects they come from: `own_resources` those of
  // the pattern or font, and the invoker's page resources.
  template <class Run>
  void nested_execution(const PdfObject& object, const ResourceContext& context,
                        const PdfDictionary* own_resources, StreamRun& run, Run execute) {
    const PdfObjectId* id = object.reference();
    if (id != nullptr) {
      if (active_.contains(*id)) return;
      const MemoKey key{*id,
                        own_resources,
                        run.context.page_resources,
                        context.uncolored_type3_glyph,
                        run.state.flags(),
                        run.marked.signature(),
                        form_stack_.empty() ? std::nullopt : std::optional(form_stack_.back())};
      const auto [memo, inserted] = memo_.try_emplace(key);
      if (!inserted) {
        // The run skipped would have referenced its forms again.
        for (const auto& [form, count] : memo->second) add_form_references(form, count);
        return;
      }
      active_.insert(*id);
      form_reference_records_.emplace_back();
      execute(context);
      memo->second = std::move(form_reference_records_.back());
      form_reference_records_.pop_back();
      active_.erase(*id);
      return;
    }
    execute(context);
  }

  // Tells `count` more references of a form, and counts them in every memoised run under
  // way.
  void add_form_references(const PdfObjectId& form, std::size_t count) {
    for (ContentProcessor* processor : told(ContentEvent::FormReferenced))
      processor->form_referenced(form, count);
    for (std::map<PdfObjectId, std::size_t>& record : form_reference_records_) {
      record[form] = core::saturating_add(record[form], count);
    }
  }

  // -- XObjects and patterns ----------------------------------------------------------

  void execute_xobject(const PdfObject& object, XObjectUseKind kind, const ResourceContext& invoker,
                       const GraphicsState& state, MarkedContentStack& marked,
                       const std::string& place, std::uint64_t depth) {
    check_depth(depth);
    ResourceKey key = resource_key(object, place);
    const PdfObject* resolved = reader_.resolved(object);
    if (resolved == nullptr) return;
    for (ContentProcessor* processor : told(ContentEvent::XObjectReached))
      processor->xobject_reached(key, *resolved, kind, 1);
    const PdfDictionary* dictionary = pdf::dictionary_based(*resolved);
    if (dictionary == nullptr) return;
    const PdfObject* subtype = reader_.entry(*dictionary, "Subtype");
    const bool form =
        kind == XObjectUseKind::Appearance || (subtype != nullptr && subtype->is_name("Form"));
    if (form) {
      execute_form(object, *resolved, *dictionary, invoker, state, marked, place, depth);
    } else if (subtype != nullptr && subtype->is_name("Image")) {
      const bool first_on_page = expanded_images_.insert(key).second;
      execute_image(*dictionary, kind, invoker, state, marked, place, depth, first_on_page);
    }
  }

  // An image's masks and alternates are the same objects however the image is reached,
  // so they are followed once per page: images that mask each other in a lattice would
  // otherwise be walked along every one of exponentially many paths.
  void execute_image(const PdfDictionary& image, XObjectUseKind kind,
                     const ResourceContext& invoker, const GraphicsState& state,
                     MarkedContentStack& marked, const std::string& place, std::uint64_t depth,
                     bool follow_dependents) {
    if (kind == XObjectUseKind::Painted) {
      const ContentSite site{place, std::nullopt, marked, state, invoker.page_content};
      for (ContentProcessor* processor : told(ContentEvent::Painted))
        processor->painted({PaintKind::ImageXObject}, site);
    }
    if (pdf::has_non_null_entry(document_, image, "SMask", reader_.max_depth()))
      tell_transparency_used();
    if (kind == XObjectUseKind::Painted || kind == XObjectUseKind::Alternate) {
      const std::optional<bool> mask =
          pdf::resolved_bool(document_, image, "ImageMask", reader_.max_depth());
      if (mask != true) {
        if (const PdfObject* space = image.get("ColorSpace"))
          record_color_space(*space, invoker, place, nullptr);
      }
    }
    if (!follow_dependents) return;
    if (const PdfObject* mask = image.get("Mask")) {
      execute_xobject(*mask, XObjectUseKind::ExplicitMask, invoker, state, marked, place + "/Mask",
                      depth + 1);
    }
    if (const PdfObject* soft = image.get("SMask")) {
      execute_xobject(*soft, XObjectUseKind::SoftMask, invoker, state, marked, place + "/SMask",
                      depth + 1);
    }
    const PdfObject* alternates = reader_.entry(image, "Alternates");
    if (alternates == nullptr || alternates->array() == nullptr) return;
    const pdf::PdfArray& list = *alternates->array();
    for (std::size_t index = 0; index < list.size(); ++index) {
      const PdfDictionary* alternate = as_dictionary(reader_.resolved(list[index]));
      const PdfObject* inner = alternate == nullptr ? nullptr : alternate->get("Image");
      if (inner == nullptr) continue;
      execute_xobject(*inner, XObjectUseKind::Alternate, invoker, state, marked,
                      place + "/Alternate " + std::to_string(index), depth + 1);
    }
  }

  // Decoded content is run from the cache as often as pages, forms, patterns and glyphs
  // name it, so what is run counts against the total as well as what is decoded: a small
  // file can buy no more than the total's worth of running content.
  void reserve_execution(std::uint64_t bytes) {
    const std::uint64_t limit = limits_.max_total_decoded_content_size;
    if (bytes > limit - executed_bytes_)
      throw core::PdfError(core::pdf_errors::TotalContentDecodeLimit{limit});
    executed_bytes_ += bytes;
  }

  // The invocation limit is there for forms that invoke forms, whose invocations can
  // multiply without end. A form that invoked none when it last ran on the page costs its
  // content again and a fixed share of work, both counted as executed bytes, so a page
  // may paint a small form very often without reaching the limit.
  void reserve_form_invocation(const PdfObjectId* id) {
    if (id != nullptr && leaf_forms_.contains(*id)) {
      reserve_execution(LEAF_FORM_RUN_COST);
      return;
    }
    if (form_invocations_ >= limits_.max_form_invocations) {
      throw core::PdfError(core::pdf_errors::FormInvocationLimit{limits_.max_form_invocations});
    }
    ++form_invocations_;
  }

  // What a run of a form costs beyond its content, in executed bytes.
  static constexpr std::uint64_t LEAF_FORM_RUN_COST = 1024;

  void execute_form(const PdfObject& object, const PdfObject& resolved,
                    const PdfDictionary& dictionary, const ResourceContext& invoker,
                    const GraphicsState& state, MarkedContentStack& marked,
                    const std::string& place, std::uint64_t depth) {
    ++form_calls_;
    const PdfObjectId* id = object.reference();
    const bool active = id != nullptr && active_.contains(*id);
    if (!active) reserve_form_invocation(id);
    if (id != nullptr) add_form_references(*id, 1);
    if (transparency_group_present(dictionary)) tell_transparency_used();
    if (active) return;
    const PdfDictionary* resources = as_dictionary(reader_.entry(dictionary, "Resources"));
    const ResourceContext context{resources, invoker.page_resources, false, invoker.page_content,
                                  invoker.uncolored_type3_glyph};
    record_group_color_space(dictionary, context, place + "/Group");
    const pdf::PdfStream* stream = resolved.stream();
    if (stream == nullptr) return;
    if (id != nullptr) {
      active_.insert(*id);
      form_stack_.push_back(*id);
      for (ContentProcessor* processor : told(ContentEvent::FormEntered))
        processor->form_entered(*id);
    }
    std::optional<PdfObjectId> stream_id;
    if (id != nullptr) stream_id = *id;
    const DecodedContent bytes =
        decode_content_stream_cached(document_, *stream, stream_id, cache_, limits_);
    GraphicsState copy = state;
    std::vector<GraphicsState> stack;
    const std::uint64_t calls_before = form_calls_;
    execute_nested_bytes(*bytes, stream_id, context, copy, stack, marked, place, depth);
    if (id != nullptr) {
      if (form_calls_ == calls_before) {
        leaf_forms_.insert(*id);
      } else {
        leaf_forms_.erase(*id);
      }
      form_stack_.pop_back();
      for (ContentProcessor* processor : told(ContentEvent::FormLeft)) processor->form_left(*id);
      active_.erase(*id);
    }
  }

  void execute_pattern(const PdfObject& object, StreamRun& run, const std::string& place) {
    const std::uint64_t depth = run.depth + 1;
    check_depth(depth);
    const PdfObject* resolved = reader_.resolved(object);
    const PdfDictionary* pattern = resolved == nullptr ? nullptr : pdf::dictionary_based(*resolved);
    if (pattern == nullptr) return;
    // A pattern's colours are its own: the page's named colour spaces do not reach it.
    PdfDictionary reduced;
    const PdfDictionary* page_resources = run.context.page_resources;
    if (page_resources != nullptr && page_resources->contains("ColorSpace")) {
      reduced = *page_resources;
      reduced.erase("ColorSpace");
      page_resources = &reduced;
    }
    const std::int64_t* pattern_type = reader_.entry<std::int64_t>(*pattern, "PatternType");
    const std::int64_t type = pattern_type == nullptr ? 0 : *pattern_type;
    if (type == 2) {
      const PdfDictionary* shading = as_dictionary(reader_.entry(*pattern, "Shading"));
      if (shading == nullptr) return;
      if (const PdfObject* space = shading->get("ColorSpace")) {
        const ResourceContext context{run.context.resources, page_resources, false, false, false};
        record_color_space(*space, context, place + "/Shading", &run.inherited);
      }
      return;
    }
    if (type != 1 || resolved->stream() == nullptr) return;
    const PdfDictionary* resources = as_dictionary(reader_.entry(*pattern, "Resources"));
    const ResourceContext context{resources, page_resources, false, false,
                                  run.context.uncolored_type3_glyph};
    nested_execution(object, context, resources, run, [&](const ResourceContext& nested_context) {
      std::optional<PdfObjectId> id;
      if (const PdfObjectId* reference = object.reference()) id = *reference;
      const DecodedContent bytes =
          decode_content_stream_cached(document_, *resolved->stream(), id, cache_, limits_);
      GraphicsState state = run.state;
      std::vector<GraphicsState> stack;
      execute_nested_bytes(*bytes, id, nested_context, state, stack, run.marked, place, depth);
    });
  }

  using MemoKey =
      std::tuple<PdfObjectId, const PdfDictionary*, const PdfDictionary*, bool,
                 decltype(GraphicsState{}.flags()), decltype(MarkedContentStack{}.signature()),
                 std::optional<PdfObjectId>>;

  const pdf::ParsedDocument& document_;
  const pdf::ReadingContext reader_;
  const core::SafetyLimits& limits_;
  DecodedStreamCache& cache_;
  const TaggedTextLanguage& tagged_text_language_;
  // The processors told of each event, in the order given.
  std::array<std::vector<ContentProcessor*>, static_cast<std::size_t>(ContentEvent::Count)>
      listeners_;
  ContentExecutionSummary summary_;
  std::vector<PdfObjectId> form_stack_;
  std::uint64_t form_invocations_ = 0;
  // Forms met in content, invocations of a form in progress included.
  std::uint64_t form_calls_ = 0;
  // Forms of the current page that invoked no form when they last ran.
  std::set<PdfObjectId> leaf_forms_;
  std::uint64_t executed_bytes_ = 0;
  // Streams run before whose syntax was found readable and within every limit.
  std::set<PdfObjectId> clean_streams_;
  // Streams whose run left no trace (run_operations).
  std::set<PdfObjectId> traceless_streams_;
  std::vector<PdfObjectId> page_content_ids_;           // decoded for the current page's Contents
  std::vector<PdfObjectId> previous_page_content_ids_;  // and for the last page's before
  std::optional<PdfObjectId> current_page_object_id_;
  std::set<PdfObjectId> active_;
  // Each memoised run with the form references it made, which a skipped run repeats.
  std::map<MemoKey, std::map<PdfObjectId, std::size_t>> memo_;
  // The form references of the memoised runs under way, innermost last.
  std::vector<std::map<PdfObjectId, std::size_t>> form_reference_records_;
  // Images of the current page whose masks and alternates have been followed.
  std::set<ResourceKey> expanded_images_;
};

}  // namespace

const PdfDictionary* inherited_page_resources(const pdf::ReadingContext& reader,
                                              const PdfDictionary& page) {
  const PdfObject* resources = reader.inheritable(page, "Resources");
  return resources == nullptr ? nullptr : reader.resolved_dictionary_based(*resources);
}

bool is_uncolored_type3_glyph(std::string_view bytes) {
  std::size_t at = 0;
  for (int index = 0; index < 7; ++index) {
    const auto token = next_content_token(bytes, at);
    if (!token || token->kind != ContentTokenKind::Bare) return false;
    at = token->end;
    if (index == 6) return token->bytes == "d1";
    const std::string& text = token->bytes;
    double value = 0;
    const char* begin = text.data() + (text.starts_with('+') ? 1 : 0);
    const auto [end, error] = std::from_chars(begin, text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return false;
  }
  return false;
}

ContentExecutionSummary execute_content(const pdf::ParsedDocument& document,
                                        const std::vector<model::PageEntry>& pages,
                                        DecodedStreamCache& cache,
                                        const TaggedTextLanguage& tagged_text_language,
                                        const core::SafetyLimits& limits,
                                        std::span<ContentProcessor* const> processors) {
  return ContentExecutor(document, limits, cache, tagged_text_language, processors).run(pages);
}

}  // namespace corvane::content
