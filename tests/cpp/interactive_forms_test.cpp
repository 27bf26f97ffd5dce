/*
 * Tests the form inspection against small generated PDFs: catalog /NeedAppearances, dynamic XFA
 * detection and its decode limits, the field-tree walk and its bounds, tooltip language, widget
 * findings, and how summary lists map to rule ids. Each test builds a Pages description and loads
 * it with load. It then runs inspect_forms, for_each_form_field or inspect_annotations and
 * compares finding descriptions, object ids or the thrown PdfError variant. with_form places a
 * given AcroForm value into the catalog, and walk records the context, id and depth of each field
 * in the order the walk meets them.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/error.hpp"
#include "interactive/annotations.hpp"
#include "interactive/forms.hpp"
#include "interactive/xfa.hpp"
#include "interactive_test_support.hpp"

namespace corvane::interactive {
namespace {

using testing::load;
using testing::Pages;
using testing::pdf_error_of;

// The same limits govern both loading and inspecting, so a limit a test lowers can trip in either
// step.
FormSummary inspect(const Pages& pages, const core::SafetyLimits& limits = {}) {
  const testing::Inspected loaded = load(pages, limits);
  return inspect_forms(loaded.document, loaded.pages, limits, true);
}

// A document whose catalog holds `acro_form` and the further objects.
Pages with_form(const std::string& acro_form,
                std::vector<std::pair<std::uint32_t, std::string>> objects = {}) {
  // The page lists no annotations. The given objects are written beside the catalog, page tree and
  // page, so numbers 1 to 3 are already taken.
  return Pages{"", std::move(objects), "/AcroForm " + acro_form};
}

// Keeps only the texts, in the order the findings were recorded, so comparisons ignore object ids.
std::vector<std::string> descriptions(const std::vector<core::RuleFailure>& findings) {
  std::vector<std::string> texts;
  for (const core::RuleFailure& finding : findings) texts.push_back(finding.description);
  return texts;
}

// Builds an uncompressed stream whose /Length is the byte count of data; "abc" gives /Length 3.
std::string stream(const std::string& data) {
  return "<< /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

// A template whose config marks dynamicRender as required, which the XFA cases expect to be
// reported as dynamic.
const std::string DYNAMIC =
    "<template xmlns=\"http://www.xfa.org/schema/xfa-template/3.3/\"><config><acrobat>"
    "<dynamicRender>required</dynamicRender></acrobat></config></template>";
// The same element set to forbidden, which the cases expect to read as static.
const std::string STATIC = "<config><dynamicRender>forbidden</dynamicRender></config>";

TEST(Forms, NeedAppearances) {
  // One description covers both failing values, true and the non-boolean 1; false and null pass.
  const std::string text = "the catalog AcroForm has /NeedAppearances true or a non-boolean value";
  for (const auto& [value, fails] : std::vector<std::pair<std::string, bool>>{
           {"false", false}, {"null", false}, {"true", true}, {"1", true}}) {
    const FormSummary direct = inspect(with_form("<< /NeedAppearances " + value + " >>"));
    EXPECT_EQ(descriptions(direct.invalid_need_appearances),
              fails ? std::vector<std::string>{text} : std::vector<std::string>{})
        << value;
    if (fails) {
      // A direct dictionary in the catalog has no object of its own, so the finding carries no id.
      EXPECT_FALSE(direct.invalid_need_appearances[0].object_id);
    }
  }
  // When /AcroForm is a reference, the finding points at the referenced object, 40 generation 0.
  const FormSummary indirect = inspect(with_form("40 0 R", {{40, "<< /NeedAppearances true >>"}}));
  ASSERT_EQ(indirect.invalid_need_appearances.size(), 1u);
  EXPECT_EQ(indirect.invalid_need_appearances[0].object_id, (core::PdfObjectId{40, 0}));
}

TEST(Forms, DynamicXfa) {
  struct Case {
    const char* name;
    std::string xfa;
    bool dynamic;
  };
  // /XFA is either one stream or an array of name and stream pairs. When config packets are
  // present, they alone decide, and the last one wins. Without config, any dynamic packet
  // suffices. A reference to the missing object 99 still fills its slot, so 41 is read as the
  // packet of the next pair.
  const std::vector<Case> cases = {
      {"one dynamic stream", "41 0 R", true},
      {"one static stream", "42 0 R", false},
      {"the config packet decides alone", "[(preamble) 41 0 R (config) 42 0 R (template) 41 0 R]",
       false},
      {"the last config packet counts", "[(config) 42 0 R (config) 41 0 R]", true},
      {"any dynamic packet without config", "[(preamble) 42 0 R (template) 41 0 R]", true},
      {"a missing element keeps positions", "[99 0 R 41 0 R]", true},
      {"spaces around required", "43 0 R", false},
      {"a document type declaration", "44 0 R", false},
      {"not XML", "45 0 R", false},
      {"a name", "/XFA", false},
  };
  // Objects 43 to 45 pad the value with spaces, add a document type declaration, or leave the root
  // unclosed. The table expects none of them to count as dynamic.
  const std::vector<std::pair<std::uint32_t, std::string>> streams = {
      {41, stream(DYNAMIC)},
      {42, stream(STATIC)},
      {43, stream("<a><dynamicRender> required </dynamicRender></a>")},
      {44, stream("<!DOCTYPE a><a><dynamicRender>required</dynamicRender></a>")},
      {45, stream("<a><dynamicRender>required</dynamicRender>")},
  };
  for (const Case& c : cases) {
    const FormSummary summary = inspect(with_form("<< /XFA " + c.xfa + " >>", streams));
    EXPECT_EQ(descriptions(summary.dynamic_xfa_forms),
              c.dynamic ? std::vector<std::string>{"the catalog AcroForm contains dynamic XFA"}
                        : std::vector<std::string>{})
        << c.name;
  }
}

TEST(Forms, XfaDecodingIsBounded) {
  const std::string packet = stream(STATIC);
  core::SafetyLimits limits;
  // One byte below the decoded size of the packet, so decoding object 41 must throw
  // XfaDecodeLimit.
  limits.max_decoded_stream_size = STATIC.size() - 1;
  const core::PdfError too_large = pdf_error_of([&] {
    inspect(with_form("<< /XFA [(a) 41 0 R] >>", {{41, packet}}), limits);
  });
  EXPECT_TRUE(std::holds_alternative<core::pdf_errors::XfaDecodeLimit>(too_large.value()));

  // A stream listed a thousand times is decoded and counted once; distinct streams add up.
  limits = {};
  // Room for two packets. A thousand references to object 41 fit because each stream is counted
  // once, while three distinct objects need three times the size and throw
  // TotalDecodedStreamLimit.
  limits.max_total_decoded_content_size = 2 * STATIC.size();
  std::string same = "[";
  for (int i = 0; i < 1000; ++i) same += "(p) 41 0 R ";
  EXPECT_TRUE(inspect(with_form("<< /XFA " + same + "] >>", {{41, packet}}), limits)
                  .dynamic_xfa_forms.empty());
  const core::PdfError total = pdf_error_of([&] {
    inspect(with_form("<< /XFA [(a) 41 0 R (b) 42 0 R (c) 43 0 R] >>",
                      {{41, packet}, {42, packet}, {43, packet}}),
            limits);
  });
  EXPECT_TRUE(std::holds_alternative<core::pdf_errors::TotalDecodedStreamLimit>(total.value()));
}

TEST(Forms, LargeDynamicTemplateIsStillDynamic) {
  // More nodes than the bounded tree parser keeps.
  std::string xfa = "<template>";
  // 60000 empty fields come before the deciding element, so detection must reach the end of the
  // text.
  for (int i = 0; i < 60000; ++i) xfa += "<field/>";
  xfa += "<dynamicRender>required</dynamicRender></template>";
  EXPECT_TRUE(xfa_text_is_dynamic(xfa));
  // Cutting the last 11 characters removes the closing </template> tag. The resulting unclosed XML
  // must not read as dynamic.
  EXPECT_FALSE(xfa_text_is_dynamic(xfa.substr(0, xfa.size() - 11)));
}

// The fields' contexts and ids as the walk meets them.
std::vector<std::string> walk(const std::string& fields,
                              const std::vector<std::pair<std::uint32_t, std::string>>& objects,
                              const core::SafetyLimits& limits = {}) {
  // AcroForm is object 40, so its dictionary can be fetched by id after loading; its /Fields array
  // is the given text.
  const testing::Inspected loaded =
      load(with_form("40 0 R",
                     [&] {
                       auto all = objects;
                       all.emplace_back(40, "<< /Fields " + fields + " >>");
                       return all;
                     }()),
           limits);
  const pdf::PdfDictionary& acro_form = *loaded.document.objects.object({40, 0})->dictionary();
  std::vector<std::string> met;
  for_each_form_field(loaded.document, acro_form, limits,
                      [&](const pdf::PdfDictionary&, const LazyContext& context,
                          std::optional<core::PdfObjectId> id, std::uint64_t depth) {
                        // Each entry is the context text, then # and the object number when the
                        // field is indirect, then @ and the depth. For example, "AcroForm field 0
                        // child 1 #51 @1".
                        met.push_back(context() + (id ? " #" + std::to_string(id->number) : "") +
                                      " @" + std::to_string(depth));
                      });
  return met;
}

TEST(Forms, FieldWalk) {
  // Object 50 appears twice in /Fields and also lists itself among its own kids. Object 52 is
  // reachable both through 51 and through a direct kid of 50.
  const std::vector<std::string> met =
      walk("[50 0 R << /Kids [] >> 50 0 R]",
           {{50, "<< /T (a) /Kids [<< /T (b) >> 51 0 R << /Kids [52 0 R] >> 50 0 R] >>"},
            {51, "<< /T (c) /Kids [52 0 R] >>"},
            {52, "<< /T (d) >>"}});
  // The expected list fixes the visit order. It reports 50 and 52 once each, although both are
  // reachable several times. Depth is 0 for /Fields entries, and indices are positions in the
  // parent array, so the direct entry with empty /Kids is field 1.
  EXPECT_EQ(met, (std::vector<std::string>{"AcroForm field 0 #50 @0", "AcroForm field 0 child 0 @1",
                                           "AcroForm field 0 child 1 #51 @1",
                                           "AcroForm field 0 child 1 child 0 #52 @2",
                                           "AcroForm field 1 @0"}));
}

TEST(Forms, FieldWalkIsBoundedThroughSharedDirectKids) {
  // Thirty levels of arrays whose two direct fields both list the next level: a walk
  // without a visit count would take 2^30 steps.
  std::vector<std::pair<std::uint32_t, std::string>> shared;
  // Object 50+level is an array of two direct fields whose /Kids both reference object 51+level.
  // Level 29 points at object 80, an empty array.
  for (std::uint32_t level = 0; level < 30; ++level) {
    const std::string next = std::to_string(51 + level) + " 0 R";
    shared.emplace_back(50 + level,
                        "[<< /T (a) /Kids " + next + " >> << /T (b) /Kids " + next + " >>]");
  }
  shared.emplace_back(80, "[]");
  core::SafetyLimits limits;
  // A cap of 1000 objects is far below 2^30 steps, so the walk must stop with TooManyObjects.
  limits.max_object_count = 1000;
  const core::PdfError error = pdf_error_of([&] { walk("50 0 R", shared, limits); });
  EXPECT_TRUE(std::holds_alternative<core::pdf_errors::TooManyObjects>(error.value()));

  limits = {};
  // Five nested direct fields exceed a reference depth of 3. The walk must report ReferenceDepth
  // even though every kid is direct.
  limits.max_reference_depth = 3;
  const core::PdfError deep = pdf_error_of([&] {
    walk(
        "[<< /T (a) /Kids [<< /T (b) /Kids [<< /T (c) /Kids [<< /T (d) /Kids [<< /T (e) >>] >>] "
        ">>] >>] >>]",
        {}, limits);
  });
  EXPECT_TRUE(std::holds_alternative<core::pdf_errors::ReferenceDepth>(deep.value()));
}

TEST(Forms, TooltipLanguage) {
  const std::string field = "[50 0 R]";
  const std::vector<std::pair<std::uint32_t, std::string>> objects = {
      {50, "<< /T (a) /TU (Name) >>"}};
  // Field 50 has /TU, but the catalog has neither /Lang nor a structure tree. One failure naming
  // field 0 and object 50 is expected.
  const FormSummary without = inspect(with_form("<< /Fields " + field + " >>", objects));
  ASSERT_EQ(without.tu_language_failures.size(), 1u);
  EXPECT_EQ(without.tu_language_failures.first().description,
            "AcroForm field 0 has /TU without an associated structure or catalog /Lang");
  EXPECT_EQ(without.tu_language_failures.first().object_id, (core::PdfObjectId{50, 0}));

  Pages with_lang = with_form("<< /Fields " + field + " >>", objects);
  // A catalog /Lang alone clears the failure.
  with_lang.catalog_entries += " /Lang (en)";
  EXPECT_TRUE(inspect(with_lang).tu_language_failures.empty());
}

TEST(Forms, TooltipLanguageInheritedFromAncestorElements) {
  // Field 50's element 60 sits under element 61 in the structure tree rooted at 30.
  const auto tagged_field = [](const std::string& ancestor) {
    // The parent tree maps StructParent 0 of field 50 to element 60, whose parent 61 is the
    // varying ancestor.
    return Pages{"",
                 {{50, "<< /T (a) /TU (Name) /StructParent 0 >>"},
                  {30, "<< /Type /StructTreeRoot /ParentTree << /Nums [0 60 0 R] >> >>"},
                  {60, "<< /Type /StructElem /S /Form /P 61 0 R >>"},
                  {61, ancestor}},
                 "/AcroForm << /Fields [50 0 R] >> /StructTreeRoot 30 0 R"};
  };
  // Only an ancestor carrying /Lang clears the failure. An ancestor without /Lang, or one whose /P
  // points back at element 60 and so forms a loop, still fails.
  const std::pair<std::string, bool> cases[] = {
      {"<< /Type /StructElem /S /Document /Lang (en) /P 30 0 R >>", false},
      {"<< /Type /StructElem /S /Document /P 30 0 R >>", true},
      {"<< /Type /StructElem /S /Document /P 60 0 R >>", true},
  };
  for (const auto& [ancestor, fails] : cases) {
    EXPECT_EQ(inspect(tagged_field(ancestor)).tu_language_failures.size(), fails ? 1u : 0u)
        << ancestor;
  }
}

// One Widget, object 10, with `entries`, and its parent field 11 with `field`.
FormSummary inspect_widget(const std::string& entries, const std::string& field = "<< /T (f) >>") {
  // Page 3 lists only Widget 10. Object 20 is an empty stream that /AP entries can point at.
  return inspect(Pages{"10 0 R",
                       {{10, "<< /Subtype /Widget /Parent 11 0 R " + entries + " >>"},
                        {11, field},
                        {20, stream("")}}});
}

// Collapses the three widget lists into names, so a case states which rules fired regardless of
// how many entries each holds.
std::set<std::string> widget_findings(const FormSummary& summary) {
  std::set<std::string> names;
  if (!summary.widgets_without_appearances.empty()) names.insert("appearance");
  if (!summary.widgets_missing_tu_or_alt.empty()) names.insert("tooltip");
  if (!summary.widgets_not_nested_in_form.empty()) names.insert("form tag");
  return names;
}

TEST(Forms, WidgetFacts) {
  struct Case {
    const char* name;
    std::string entries;
    std::string field;
    std::set<std::string> expected;
  };
  const std::string rect = "/Rect [10 10 20 20] ";
  const std::string ap = "/AP << /N 20 0 R >> ";
  const std::string tooltip_field = "<< /T (f) /FT /Tx /TU (Name) >>";
  // /F 2 sets the Hidden flag, yet a hidden widget without /AP still lacks an appearance. A
  // zero-size rectangle without /AP raises no appearance finding. /AP as null, or as a bare stream
  // instead of a dictionary, both count as missing. An empty /TU on the field overrides the
  // widget's own /TU, while the widget's own /TU counts when no /FT is above it. A rectangle
  // outside the crop box draws no finding at all.
  const std::vector<Case> cases = {
      {"hidden without AP", "/F 2 " + rect, "<< /T (f) >>", {"appearance"}},
      {"zero size without AP", "/Rect [10 10 10 10] /TU (x)", "<< /T (f) >>", {"form tag"}},
      {"null AP", "/AP null /F 2 " + rect, "<< /T (f) >>", {"appearance"}},
      {"stream AP", "/AP 20 0 R /F 2 " + rect, "<< /T (f) >>", {"appearance"}},
      {"field tooltip", rect + ap, tooltip_field, {"form tag"}},
      {"the field's empty tooltip wins",
       rect + ap + "/TU (mine)",
       "<< /T (f) /FT /Tx /TU () >>",
       {"tooltip", "form tag"}},
      {"own tooltip without a field type above",
       rect + ap + "/TU (mine)",
       "<< /T (f) >>",
       {"form tag"}},
      {"outside the crop box", "/Rect [-5 10 20 20] " + ap, "<< /T (f) >>", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(widget_findings(inspect_widget(c.entries, c.field)), c.expected) << c.name;
  }
  // The description numbers the widget by its position in the /Annots of page 1, and the id is the
  // widget object itself.
  const FormSummary hidden = inspect_widget("/F 2 " + rect);
  EXPECT_EQ(descriptions(hidden.widgets_without_appearances),
            std::vector<std::string>{"Widget annotation 0 on page 1 has no appearance dictionary"});
  EXPECT_EQ(hidden.widgets_without_appearances[0].object_id, (core::PdfObjectId{10, 0}));
}

TEST(Forms, WidgetAppearanceAgreesWithTheAnnotationRule) {
  // The same /AP and /Rect facts decide both appearance rules alike.
  for (const std::string& entries :
       {std::string("/Rect [10 10 10.0000001 10]"), std::string("/Rect [10 10 20 20]"),
        std::string("/Rect [10 10 20 20] /AP null"), std::string("/Rect [10 10 20 20] /AP 99 0 R"),
        std::string("/Rect [10 10 20 20] /AP 20 0 R"),
        std::string("/Rect [10 10 20 20] /AP << /N 20 0 R >>")}) {
    // /F 4 is the Print flag. Each widget carries /FT itself and has no parent, so it is both the
    // field and the annotation.
    const Pages pages{
        "10 0 R", {{10, "<< /Subtype /Widget /F 4 /FT /Tx " + entries + " >>"}, {20, stream("")}}};
    const testing::Inspected loaded = load(pages);
    const core::SafetyLimits limits;
    const bool widget_fails = !inspect_forms(loaded.document, loaded.pages, limits, true)
                                   .widgets_without_appearances.empty();
    const bool annotation_fails =
        !inspect_annotations(loaded.document, loaded.pages, false, limits, true)
             .missing_appearances.empty();
    // Whatever the verdict for an entry, both rules must give the same one. For example, the
    // rectangle from 10 to 10.0000001 must fall on the same side of the zero-size test in both.
    EXPECT_EQ(widget_fails, annotation_fails) << entries;
  }
}

TEST(Forms, Rules) {
  // Filled by hand with one entry in each of four lists; the tooltip list stays empty.
  FormSummary summary;
  summary.widgets_without_appearances.push_back({"w", core::PdfObjectId{10, 0}});
  summary.invalid_need_appearances.push_back({"n", std::nullopt});
  summary.widgets_not_nested_in_form.push_back({"f", std::nullopt});
  summary.dynamic_xfa_forms.push_back({"x", std::nullopt});
  const auto ids = [](const core::ValidationFailures& failures) {
    std::vector<std::string> out;
    for (const auto& entry : failures.entries) out.push_back(entry.rule_id);
    return out;
  };
  core::ValidationFailures pdfa;
  validate_forms(summary, pdfa);
  // The PDF/A check uses only the NeedAppearances and widget appearance lists, and reports
  // NeedAppearances first even though it was added second.
  EXPECT_EQ(ids(pdfa), (std::vector<std::string>{"PDFA1B-ACROFORM-NEED-APPEARANCES-001",
                                                 "PDFA1B-WIDGET-APPEARANCE-001"}));
  core::ValidationFailures ua;
  validate_dynamic_xfa(summary, ua);
  // The second argument supplies a /Ref finding directly, with object 7 as its id.
  validate_forms_pdfua(summary, {{"Form dictionary contains /Ref", core::PdfObjectId{7, 0}}}, ua);
  // The dynamic XFA rule from its own call comes first, then the widget form tag, then the /Ref
  // finding. Widget appearance produces no PDF/UA rule.
  EXPECT_EQ(ids(ua),
            (std::vector<std::string>{"PDFUA1-DYNAMIC-XFA-001", "PDFUA1-WIDGET-FORM-TAG-001",
                                      "PDFUA1-FORM-REFERENCE-001"}));
}

}  // namespace
}  // namespace corvane::interactive
