/*
 * Tests the content executor. Each test builds a small PDF in memory with PdfWriter, loads it,
 * collects its pages, and runs execute_content with processors attached, then checks the records
 * those processors hand back. The document and two_pages helpers give objects fixed numbers, so a
 * test can name page and stream ids directly. run wires in the marked-content, colour, graphics
 * and font processors and gathers their take() results into an Executed value. error_of turns a
 * thrown PDF error into a value that tests match by alternative. Several tests lower SafetyLimits
 * to show which limit ends a run and exactly where its boundary lies.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "colour/api.hpp"
#include "content/api.hpp"
#include "core/error.hpp"
#include "fonts/api.hpp"
#include "graphics/api.hpp"
#include "model/page_tree.hpp"
#include "model_test_support.hpp"
#include "pdf_writer.hpp"
#include "structure/api.hpp"

namespace corvane::content {
namespace {

using testing::PdfWriter;

using Objects = std::function<void(PdfWriter&)>;

// Catalog 1, page tree 2, pages 3, 5, 7, ... each with its content stream after it; more
// objects from 100 on.
std::string document(const std::vector<std::string>& contents, std::string_view resources = "<< >>",
                     const Objects& objects = {}, std::string_view page_entries = "") {
  PdfWriter writer;
  writer.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  std::string kids;
  // Page i is object 3 + 2i, so two contents give Kids "3 0 R 5 0 R ". The trailing space is
  // harmless inside the array.
  for (std::size_t i = 0; i < contents.size(); ++i) kids += std::to_string(3 + 2 * i) + " 0 R ";
  writer.object(
      2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(contents.size()) + " >>");
  for (std::size_t i = 0; i < contents.size(); ++i) {
    // Each page's content stream is the next number, page + 1. With three contents the pages are
    // 3, 5 and 7 and their streams are 4, 6 and 8. Tests rely on these ids, such as {4, 0} for the
    // first stream and {5, 0} for the second page.
    const auto page = static_cast<std::uint32_t>(3 + 2 * i);
    // Every page gets the same resources and page_entries. Multi-page tests therefore share one
    // resource dictionary, and page_entries is how a test adds keys such as /Annots.
    writer.object(page, "<< /Type /Page /Parent 2 0 R /Resources " + std::string(resources) +
                            " /Contents " + std::to_string(page + 1) + " 0 R " +
                            std::string(page_entries) + " >>");
    // The empty second argument adds no stream dictionary entries, so the content is stored as
    // written, with no filter.
    writer.stream(page + 1, "", contents[i]);
  }
  // Extra objects are written after the pages and before the cross-reference table, so they are
  // indexed like every other object.
  if (objects) objects(writer);
  writer.xref("/Root 1 0 R");
  return writer.bytes();
}

// Catalog 1, page tree 2 and pages 3 and 4 with the given Contents, which name `streams`.
std::string two_pages(std::string_view first, std::string_view second,
                      const std::map<std::uint32_t, std::string>& streams) {
  PdfWriter writer;
  writer.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  writer.object(2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>");
  // Contents is inserted raw, so a test can give a single reference or an array, and both pages
  // may name the same stream. These pages carry no /Resources.
  writer.object(3, "<< /Type /Page /Parent 2 0 R /Contents " + std::string(first) + " >>");
  writer.object(4, "<< /Type /Page /Parent 2 0 R /Contents " + std::string(second) + " >>");
  // Streams are written in key order. A number named by both pages is still written once, which is
  // how the sharing tests get a single decoded stream.
  for (const auto& [number, content] : streams) writer.stream(number, "", content);
  writer.xref("/Root 1 0 R");
  return writer.bytes();
}

// The interpreter's summary with the records of the processors run beside it.
struct Executed : ContentExecutionSummary {
  structure::MarkedContentRecords marked;
  colour::ColourUse colour;
  graphics::GraphicsUse graphics;
  std::vector<corvane::fonts::ShownFont> fonts;
};

Executed run(const std::string& bytes, core::SafetyLimits limits = {},
             const TaggedTextLanguage& tagged = {}, bool pdfua_content = true) {
  // The same limits are used to load, to resolve the catalog and pages, and to execute, so a
  // lowered limit applies to every stage.
  const pdf::ParsedDocument parsed = testing::loaded(bytes, limits);
  const auto catalog = model::resolve_catalog(parsed, limits);
  const auto pages = model::collect_pages(parsed, *catalog->dictionary, limits);
  // A fresh cache for each run, so nothing decoded in one run is reused by another.
  DecodedStreamCache cache;
  // The third argument is pdfua_content. When it is false, findings that only PDF/UA needs
  // (untagged content and text language) are not recorded, as PdfuaOnlyFindingsLeftOutOnRequest
  // checks.
  structure::MarkedContentProcessor marked(parsed, limits, pdfua_content);
  colour::ColourUseProcessor colour;
  graphics::GraphicsUseProcessor graphics;
  corvane::fonts::FontUseProcessor fonts(parsed, limits);
  // All four processors are handed to one execute_content call and receive its events together.
  ContentProcessor* const processors[] = {&marked, &colour, &graphics, &fonts};
  // The summary fills the base part; the four records start empty. take() is called only after
  // execute_content has returned, so each record covers every page.
  Executed executed{
      execute_content(parsed, pages, cache, tagged, limits, processors), {}, {}, {}, {}};
  executed.marked = marked.take();
  executed.colour = colour.take();
  executed.graphics = graphics.take();
  executed.fonts = fonts.take();
  return executed;
}

// The tests call .value() on the result, which assumes the run raised a PDF error; a run that
// succeeds makes that access fail the test.
core::PdfError error_of(const std::string& bytes, core::SafetyLimits limits = {}) {
  return testing::pdf_error_of([&] { run(bytes, limits); });
}

// Keeps the findings' descriptions in order, so one vector comparison checks both text and order.
std::vector<std::string> descriptions(const std::vector<RuleFailure>& findings) {
  std::vector<std::string> texts;
  for (const RuleFailure& finding : findings) texts.push_back(finding.description);
  return texts;
}

// Returns an empty string when times is zero.
std::string repeated(std::string_view text, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += text;
  return out;
}

// FONT maps /F1 to object 100, and FONT_OBJECT writes object 100 as a standard Type1 font. Tests
// pass the two together so /F1 resolves.
const char* const FONT = "<< /Font << /F1 100 0 R >> >>";
const Objects FONT_OBJECT = [](PdfWriter& w) {
  w.object(100, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
};

TEST(ContentExecutor, GraphicsStateNesting) {
  // 28 saves from an empty stack stay within the allowed depth. The 29th save draws the first
  // finding, and the 30th draws a second one.
  EXPECT_TRUE(
      run(document({repeated("q ", 28)})).graphics.excessive_graphics_state_nesting.empty());
  const auto deep = run(document({repeated("q ", 29)})).graphics.excessive_graphics_state_nesting;
  EXPECT_EQ(deep.size(), 1u);
  EXPECT_EQ(deep.first().description, "page 1 reaches graphics-state nesting depth 29");
  const auto deeper = run(document({repeated("q ", 30)})).graphics.excessive_graphics_state_nesting;
  EXPECT_EQ(deeper.size(), 2u);
  EXPECT_EQ(deeper.first().description, "page 1 reaches graphics-state nesting depth 29");
  // The two findings are not all alike, so uniform() is false.
  EXPECT_FALSE(deeper.uniform());
  // Q pops, a Q too many does nothing, and q with operands is no q.
  EXPECT_TRUE(
      run(document({repeated("q Q ", 40) + "Q Q " + repeated("1 q ", 40) + "q 1 0 0 1 0 0 cm Q"}))
          .graphics.excessive_graphics_state_nesting.empty());
  // The reference-depth limit also bounds graphics-state saves: with a limit of 5, five saves pass
  // and a sixth throws ReferenceDepth.
  core::SafetyLimits limits;
  limits.max_reference_depth = 5;
  EXPECT_NO_THROW(run(document({repeated("q ", 5)}), limits));
  EXPECT_TRUE(std::holds_alternative<core::pdf_errors::ReferenceDepth>(
      error_of(document({repeated("q ", 6)}), limits).value()));
}

TEST(ContentExecutor, ArtifactsAndTaggedContentNesting) {
  // A tagged sequence opened inside an /Artifact sequence is reported once.
  const auto tagged_in_artifact = run(document({"/Artifact BMC /P << /MCID 0 >> BDC EMC EMC"}));
  const auto& inside_artifacts = tagged_in_artifact.marked.tagged_content_inside_artifacts;
  ASSERT_EQ(inside_artifacts.size(), 1u);
  EXPECT_EQ(inside_artifacts.first().description,
            "page 1 contains tagged content inside /Artifact marked content");
  // The finding names the page's content stream, 4 0, not the page object 3 0.
  EXPECT_EQ(inside_artifacts.first().object_id, (PdfObjectId{4, 0}));
  const auto artifact_in_tagged = run(document({"/P << /MCID 0 >> BDC /Artifact BMC EMC EMC"}));
  const auto& inside_tagged = artifact_in_tagged.marked.artifacts_inside_tagged_content;
  ASSERT_EQ(inside_tagged.size(), 1u);
  EXPECT_EQ(inside_tagged.first().description,
            "page 1 contains /Artifact marked content inside tagged content");
  // Sequences that follow one another, rather than nest, draw nothing.
  EXPECT_TRUE(run(document({"/P << /MCID 0 >> BDC EMC /Artifact BMC EMC"}))
                  .marked.artifacts_inside_tagged_content.empty());
}

TEST(ContentExecutor, UntaggedContentOnPagesOnly) {
  // The text and the fill are each reported, so the page draws two untagged findings with
  // different descriptions.
  const auto page = run(document({"BT /F1 1 Tf (a) Tj ET 0 0 1 1 re f"}, FONT, FONT_OBJECT));
  EXPECT_EQ(page.marked.untagged_content.size(), 2u);
  EXPECT_EQ(page.marked.untagged_content.first().description,
            "page 1 contains text that is neither /Artifact nor tagged real content");
  EXPECT_FALSE(page.marked.untagged_content.uniform());
  // Content wrapped in /Artifact or in a sequence with an MCID counts as covered.
  EXPECT_TRUE(run(document({"/Artifact BMC 0 0 1 1 re f EMC /P <</MCID 1>> BDC (a) Tj EMC"}))
                  .marked.untagged_content.empty());
  // The same text in an annotation appearance or a tiling pattern is not judged.
  const auto elsewhere = run(document(
      {"/Pattern cs /P1 scn 0 0 1 1 re f"},
      "<< /Font << /F1 100 0 R >> /Pattern << /P1 101 0 R >> >>",
      [](PdfWriter& w) {
        FONT_OBJECT(w);
        // The tiling pattern shows "p" with /F1. The page itself reaches the pattern only through
        // scn.
        w.stream(101, "/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 1 1] /XStep 1 /YStep 1",
                 "BT /F1 1 Tf (p) Tj ET");
        w.stream(102, "/Type /XObject /Subtype /Form /BBox [0 0 1 1]", "BT /F1 1 Tf (a) Tj ET");
        // The annotation's normal appearance is form 102, which shows "a"; the page adds this
        // annotation through page_entries.
        w.object(103, "<< /Type /Annot /Subtype /Square /Rect [0 0 1 1] /AP << /N 102 0 R >> >>");
      },
      "/Annots [103 0 R]"));
  EXPECT_EQ(elsewhere.marked.untagged_content.size(), 1u);  // the page's own fill
  EXPECT_EQ(elsewhere.fonts.size(), 1u);                    // yet both showed text with the font
  // Both texts are recorded under font 100: "a" from the appearance and "p" from the pattern.
  EXPECT_EQ(elsewhere.fonts[0].shown_bytes, "ap");
}

TEST(ContentExecutor, PdfuaOnlyFindingsLeftOutOnRequest) {
  // The page shows text, fills a path and paints a one-pixel gray image. None of them is marked,
  // and no /Lang is given anywhere.
  const std::string bytes =
      document({"BT /F1 1 Tf (a) Tj ET 0 0 1 1 re f /Im1 Do"},
               "<< /Font << /F1 100 0 R >> /XObject << /Im1 101 0 R >> >>", [](PdfWriter& w) {
                 FONT_OBJECT(w);
                 w.stream(101,
                          "/Type /XObject /Subtype /Image /Width 1 /Height 1 "
                          "/ColorSpace /DeviceGray /BitsPerComponent 8",
                          std::string(1, '\0'));
               });
  const auto judged = run(bytes);
  const auto quiet = run(bytes, {}, {}, false);
  // One untagged finding for each of the text, the fill and the image, plus one finding for the
  // text without a language.
  EXPECT_EQ(judged.marked.untagged_content.size(), 3u);
  EXPECT_EQ(judged.marked.text_language_failures.size(), 1u);
  EXPECT_TRUE(quiet.marked.untagged_content.empty());
  EXPECT_TRUE(quiet.marked.text_language_failures.empty());
  // Everything else is recorded as before.
  ASSERT_EQ(quiet.fonts.size(), 1u);
  // Turning off the PDF/UA findings leaves font runs and colour records unchanged.
  EXPECT_EQ(quiet.fonts[0].text_runs.size(), judged.fonts[0].text_runs.size());
  EXPECT_EQ(quiet.fonts[0].shown_bytes, "a");
  EXPECT_EQ(quiet.colour.uses_default_gray, judged.colour.uses_default_gray);
  EXPECT_EQ(quiet.colour.selected_color_spaces.size(), judged.colour.selected_color_spaces.size());
}

TEST(ContentExecutor, SpanAndTextLanguage) {
  const std::string span = "/Span << /ActualText (x) /Alt (y) /E (z) >> BDC EMC";
  // With no /Lang anywhere, each of /ActualText, /Alt and /E on the Span draws its own finding.
  const auto uncovered = run(document({span}));
  ASSERT_EQ(uncovered.marked.span_actual_text_language_failures.size(), 1u);
  EXPECT_EQ(uncovered.marked.span_actual_text_language_failures.first().description,
            "page 1 Span marked content /ActualText has no local, inherited, or catalog /Lang");
  EXPECT_EQ(uncovered.marked.span_alt_text_language_failures.size(), 1u);
  EXPECT_EQ(uncovered.marked.span_expansion_text_language_failures.size(), 1u);
  // A /Lang on the Span itself, or on an enclosing sequence, covers its /ActualText.
  for (const std::string& covered : {std::string("/Span << /ActualText (x) /Lang (en) >> BDC EMC"),
                                     "/P << /Lang (en) >> BDC " + span + " EMC"}) {
    EXPECT_TRUE(run(document({covered})).marked.span_actual_text_language_failures.empty())
        << covered;
  }
  // Language from the structure tree: an enclosing sequence's MCID, or the Span's own.
  const TaggedTextLanguage tagged{{{3, 0}, 7}};
  EXPECT_TRUE(run(document({"/P << /MCID 7 >> BDC " + span + " EMC"}), {}, tagged)
                  .marked.span_actual_text_language_failures.empty());
  EXPECT_TRUE(run(document({"/Span << /MCID 7 /ActualText (x) >> BDC EMC"}), {}, tagged)
                  .marked.span_actual_text_language_failures.empty());

  // Only "(a)", shown outside the MCID 7 sequence, lacks a language, so exactly one text finding
  // is expected.
  const auto text = run(document({"(a) Tj /P << /MCID 7 >> BDC (b) Tj EMC"}), {}, tagged);
  EXPECT_EQ(text.marked.text_language_failures.size(), 1u);
  EXPECT_EQ(text.marked.text_language_failures.first().description,
            "page 1 text has no local, inherited, or catalog /Lang");
}

TEST(ContentExecutor, PropertyListLanguageTags) {
  // One language tag is given inline on a BDC. The other comes from a named property list through
  // DP, and its /Lang is empty.
  const auto summary = run(document({"/P << /Lang (de-1996) >> BDC EMC /Span /Props DP"},
                                    "<< /Properties << /Props << /Lang () >> >> >>"));
  // Language findings are recorded once and filtered by profile through under(). PDF/A-1a and
  // PDF/UA-1 each see one finding here; PDF/A-2a and PDF/A-3a see none.
  const auto under = [&](core::ValidationProfile profile) {
    return summary.marked.language_failures.under(profile);
  };
  ASSERT_EQ(under(core::ValidationProfile::PdfA1a).size(), 1u);
  EXPECT_EQ(under(core::ValidationProfile::PdfA1a).first().description,
            "page 1 marked-content property list /Lang is not an RFC 1766 language identifier");
  EXPECT_TRUE(under(core::ValidationProfile::PdfA2a).empty());
  EXPECT_TRUE(under(core::ValidationProfile::PdfA3a).empty());
  EXPECT_EQ(under(core::ValidationProfile::PdfUa1).size(), 1u);  // the empty tag
}

TEST(ContentExecutor, FormsSharedAndRecursive) {
  const Objects form = [](PdfWriter& w) {
    // Form 100 shows an MCID sequence and then invokes itself through its own /Me resource.
    w.stream(
        100,
        "/Type /XObject /Subtype /Form /BBox [0 0 1 1] /Resources << /XObject << /Me 100 0 R >> >>",
        "/P << /MCID 0 >> BDC EMC /Me Do");
  };
  const std::string resources = "<< /XObject << /Fm 100 0 R >> >>";
  // Three pages each invoke the form once. Each entry also meets the self-invocation, which is
  // counted but not entered, giving 3 + 3 = 6 references.
  const auto summary = run(document({"/Fm Do", "/Fm Do", "/Fm Do"}, resources, form));
  const structure::FormMarkedContent& use = summary.marked.forms.at(PdfObjectId{100, 0});
  // Each page's invocation counts; the form naming itself is not entered again but counts.
  EXPECT_EQ(use.references, 6u);
  EXPECT_TRUE(use.contains_mcid);
  core::ValidationFailures failures;
  // A form whose marked content has MCIDs and which is referenced more than once draws
  // PDFUA1-FORM-STRUCTURE-001.
  structure::validate_content_tagging(summary.marked, failures);
  ASSERT_EQ(failures.entries.size(), 1u);
  EXPECT_EQ(failures.entries[0].rule_id, "PDFUA1-FORM-STRUCTURE-001");
  EXPECT_EQ(failures.entries[0].message,
            "Form XObject 100 0 contains marked content with MCIDs and is referenced 6 times; its "
            "semantic parent is not unique");

  // A form used more often than the document allows ends the run.
  core::SafetyLimits limits;
  // The boundary sits at the limit: 51 invocations on one page throw FormInvocationLimit, and 50
  // do not.
  limits.max_form_invocations = 50;
  EXPECT_TRUE(std::holds_alternative<core::pdf_errors::FormInvocationLimit>(
      error_of(document({repeated("/Fm Do ", 51)}, resources, form), limits).value()));
  EXPECT_NO_THROW(run(document({repeated("/Fm Do ", 50)}, resources, form), limits));
}

// A processor that counts what it is told.
struct EventCounts final : ContentProcessor {
  std::size_t texts = 0;
  std::size_t marked = 0;
  std::map<PdfObjectId, std::size_t> references;
  // Declares the three events this processor wants from the executor.
  ContentEvents events() const override {
    return {ContentEvent::TextShown, ContentEvent::MarkedContent, ContentEvent::FormReferenced};
  }
  void text_shown(std::string_view, const ContentSite&) override { ++texts; }
  void marked_content(const MarkedContentOperation&, const ContentSite&) override { ++marked; }
  // The count is added rather than incremented, so one call may report several references to the
  // form.
  void form_referenced(PdfObjectId form, std::size_t count) override { references[form] += count; }
};

TEST(ContentExecutor, PatternRunSkippedByTheMemoStillReferencesItsForms) {
  // The second selection of the pattern meets the same state and is not run again; the
  // form it paints is referenced once per selection all the same.
  const std::string bytes = document(
      {"/Pattern cs /P1 scn /P1 scn"}, "<< /Pattern << /P1 101 0 R >> >>", [](PdfWriter& w) {
        // Form 100 shows one tagged text. The tiling pattern 101 paints this form through /Fm.
        w.stream(100, "/Type /XObject /Subtype /Form /BBox [0 0 1 1] /Resources << >>",
                 "/P << /MCID 0 >> BDC (a) Tj EMC");
        w.stream(101,
                 "/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 1 1] /XStep 1 /YStep 1 "
                 "/Resources << /XObject << /Fm 100 0 R >> >>",
                 "/Fm Do");
      });
  const core::SafetyLimits limits;
  const pdf::ParsedDocument parsed = testing::loaded(bytes, limits);
  // The run is built by hand so that EventCounts can sit beside the marked-content processor
  // without the others.
  const auto pages =
      model::collect_pages(parsed, *model::resolve_catalog(parsed, limits)->dictionary, limits);
  DecodedStreamCache cache;
  EventCounts counts;
  structure::MarkedContentProcessor marked(parsed, limits, true);
  ContentProcessor* const processors[] = {&counts, &marked};
  execute_content(parsed, pages, cache, {}, limits, processors);
  // The pattern runs once, so its text and marked content are seen once. Yet form 100 is
  // referenced twice, once per scn, and that is enough to draw the form-structure finding.
  EXPECT_EQ(counts.texts, 1u);
  EXPECT_EQ(counts.marked, 1u);
  EXPECT_EQ(counts.references, (std::map<PdfObjectId, std::size_t>{{{100, 0}, 2}}));
  core::ValidationFailures failures;
  // records() reads the processor's records in place; run() uses take() instead.
  structure::validate_content_tagging(marked.records(), failures);
  ASSERT_EQ(failures.entries.size(), 1u);
  EXPECT_EQ(failures.entries[0].rule_id, "PDFUA1-FORM-STRUCTURE-001");
}

TEST(ContentExecutor, InheritedResources) {
  // The form has no /Resources, so /F1 and /CS0 used inside it come from the page.
  const auto summary = run(document(
      {"/Fm Do /CS0 cs"},
      "<< /Font << /F1 100 0 R >> /XObject << /Fm 101 0 R >> /ColorSpace << /CS0 /DeviceRGB >> >>",
      [](PdfWriter& w) {
        FONT_OBJECT(w);
        w.stream(101, "/Type /XObject /Subtype /Form /BBox [0 0 1 1]",
                 "BT /F1 1 Tf (a) Tj ET /CS0 cs");
      }));
  // The form finds /F1 only in its page; a name for a device space does not count.
  EXPECT_EQ(descriptions(summary.graphics.inherited_resources),
            std::vector<std::string>{
                "page 1/XObject /Fm refers to resources inherited from its page: /F1"});
  // The finding belongs to the form, object 101, not to the page.
  EXPECT_EQ(summary.graphics.inherited_resources[0].object_id, (PdfObjectId{101, 0}));
}

TEST(ContentExecutor, IccCmykOverprint) {
  // OP1 enables both kinds of overprint with mode 1. OP0 uses mode 0. OPS gives /OP alone with
  // mode 1.
  const std::string resources =
      "<< /ColorSpace << /Icc 101 0 R >> /ExtGState << /OP1 << /OP true /op true /OPM 1 >> "
      "/OP0 << /OP true /OPM 0 >> /OPS << /OP true /OPM 1 >> >> >>";
  const Objects icc = [](PdfWriter& w) {
    w.object(101, "[/ICCBased 102 0 R]");
    // /N 4 makes the ICC profile four-component, which is what marks the space as ICC CMYK.
    w.stream(102, "/N 4", "profile");
  };
  // Stroking ICC CMYK with overprint mode 1 and overprinting enabled draws one finding.
  const auto found = run(document({"/Icc CS /OP1 gs 0 0 1 1 re S"}, resources, icc));
  EXPECT_EQ(descriptions(found.graphics.icc_cmyk_overprint),
            std::vector<std::string>{
                "page 1 paints ICCBased CMYK with overprint mode 1 and enabled overprinting"});
  EXPECT_TRUE(
      run(document({"/Icc CS /OP0 gs S"}, resources, icc)).graphics.icc_cmyk_overprint.empty());
  // A device colour selected afterwards is no longer ICC CMYK.
  EXPECT_TRUE(
      run(document({"/Icc CS 0 G /OP1 gs S"}, resources, icc)).graphics.icc_cmyk_overprint.empty());
  // OP without op sets fill overprinting too.
  EXPECT_EQ(run(document({"/Icc cs /OPS gs f"}, resources, icc)).graphics.icc_cmyk_overprint.size(),
            1u);
}

TEST(ContentExecutor, FontsAndTextRuns) {
  const std::string resources =
      "<< /Font << /F1 100 0 R /D1 << /Type /Font /Subtype /Type1 >> "
      "/D2 << /Type /Font /Subtype /TrueType >> >> >>";
  // /F1 shows "hidden" in mode 3 and then "x" 1000 times in mode 0. /D1 and /D2 are direct fonts.
  // /Missing is not in the resources, so only three fonts are recorded.
  const auto summary =
      run(document({"BT /F1 1 Tf 3 Tr (hidden) Tj 0 Tr " + repeated("(x) Tj ", 1000) +
                    "/D1 1 Tf (a) Tj /D2 1 Tf (b) Tj /Missing 1 Tf (c) Tj ET"},
                   resources, FONT_OBJECT));
  ASSERT_EQ(summary.fonts.size(), 3u);
  const corvane::fonts::ShownFont& font = summary.fonts[0];
  EXPECT_EQ(font.description, "font object 100 0");
  // The record keeps mode 3, the one set when the font was first shown, while visible is true
  // because the later "x" runs were visible.
  EXPECT_EQ(font.rendering_mode, 3);
  EXPECT_EQ(font.shown_bytes, "x");  // invisible text shows nothing; repeats once
  EXPECT_TRUE(font.visible);
  // The invisible "hidden" run and the visible "x" run are separate runs.
  ASSERT_EQ(font.text_runs.size(), 2u);
  EXPECT_FALSE(font.text_runs[0].visible);
  // A simple font's record keeps the distinct bytes shown in its place, in order.
  EXPECT_EQ(font.bytes(font.text_runs[0]), "dehin");
  EXPECT_EQ(font.bytes(font.text_runs[1]), "x");
  // Two direct fonts in one stream are two fonts.
  EXPECT_EQ(summary.fonts[1].description, "direct font /D1 in page 1");
  EXPECT_EQ(summary.fonts[2].description, "direct font /D2 in page 1");
  // Each direct font gets its own key, even within one stream.
  EXPECT_NE(summary.fonts[1].key, summary.fonts[2].key);
  // Invisible text in the default colour paints nothing.
  EXPECT_FALSE(run(document({"BT /F1 1 Tf 3 Tr (a) Tj 7 Tr (b) Tj ET"}, FONT, FONT_OBJECT))
                   .colour.uses_default_gray);
  EXPECT_TRUE(run(document({"BT /F1 1 Tf (a) Tj ET"}, FONT, FONT_OBJECT)).colour.uses_default_gray);
  EXPECT_FALSE(
      run(document({"0 g BT /F1 1 Tf (a) Tj ET"}, FONT, FONT_OBJECT)).colour.uses_default_gray);
}

TEST(ContentExecutor, Type3GlyphProcedures) {
  const Objects type3 = [](PdfWriter& w) {
    // Codes 97 and 98 ("a" and "b") map to the glyph procedures /a and /b.
    w.object(100,
             "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1 1] /FontMatrix [1 0 0 1 0 0] "
             "/CharProcs << /a 101 0 R /b 102 0 R >> /Encoding << /Differences [97 /a /b] >> "
             "/FirstChar 97 /LastChar 98 /Widths [1 1] >>");
    // Glyph /a starts with d1, which makes it uncoloured, so its cs is not recorded. Glyph /b uses
    // d0, so its cs is.
    w.stream(101, "", "1 0 0 0 1 1 d1 /DeviceRGB cs 0 0 1 1 re f");
    w.stream(102, "", "1 0 d0 /DeviceRGB cs 0 0 1 1 re f");
  };
  // "abab" runs each glyph twice, yet only /b's selection appears, and it appears as a single
  // record.
  const auto summary = run(document({"BT /F1 1 Tf (abab) Tj ET"}, FONT, type3));
  // The uncoloured glyph's colour operators are ignored; the coloured one's are not.
  ASSERT_EQ(summary.colour.selected_color_spaces.size(), 1u);
  EXPECT_EQ(summary.colour.selected_color_spaces[0].context, "page 1/CharProc /b/cs");
  EXPECT_TRUE(summary.graphics.undefined_operators.empty());  // d0 and d1 are read as no-ops
  // The check reads d1 with six operands, accepting a leading space, "+0" and "1.5".
  EXPECT_TRUE(is_uncolored_type3_glyph(" 1 0 +0 0 1.5 1 d1 f"));
  EXPECT_FALSE(is_uncolored_type3_glyph("1 0 d0"));
}

TEST(ContentExecutor, PatternsAndDefaultSpaces) {
  const Objects pattern = [](PdfWriter& w) {
    // The tiling pattern selects DeviceCMYK itself, so running it adds a second selection.
    w.stream(101, "/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 1 1] /XStep 1 /YStep 1",
             "/DeviceCMYK cs 0 0 1 1 re f");
  };
  const std::string resources = "<< /Pattern << /P1 101 0 R >> >>";
  // The family name alone selects patterns, so the tiling pattern runs.
  const auto summary = run(document({"/Pattern cs /P1 scn 0 0 1 1 re f"}, resources, pattern));
  ASSERT_EQ(summary.colour.selected_color_spaces.size(), 2u);
  EXPECT_TRUE(summary.colour.selected_color_spaces[0].value.is_name("Pattern"));
  EXPECT_EQ(summary.colour.selected_color_spaces[1].context, "page 1/Pattern /P1/cs");

  // A Default space naming its own device space is taken once, not chased.
  const auto defaults =
      run(document({"0 0 1 rg /DeviceRGB CS"}, "<< /ColorSpace << /DefaultRGB /DeviceRGB >> >>"));
  ASSERT_EQ(defaults.colour.selected_color_spaces.size(), 1u);
  EXPECT_TRUE(defaults.colour.selected_color_spaces[0].value.is_name("DeviceRGB"));
  EXPECT_EQ(defaults.colour.selected_color_spaces[0].context, "page 1/DefaultRGB");
  EXPECT_EQ(defaults.colour.selected_color_spaces[0].occurrences, 2u);
}

TEST(ContentExecutor, NestedExecutionIsBounded) {
  // Patterns each painting the next: a chain deeper than the limit ends the run...
  const auto chain = [](std::size_t length, std::size_t uses) {
    // Builds patterns 101 to 101 + length - 1. Each names the next as /N and paints it `uses`
    // times; the last has no resources and paints nothing further.
    return [=](PdfWriter& w) {
      for (std::size_t i = 0; i < length; ++i) {
        const std::string next = std::to_string(101 + i);
        // Only patterns that have a successor get a /Pattern resource.
        const std::string resources = i + 1 < length ? "/Resources << /Pattern << /N " +
                                                           std::to_string(102 + i) + " 0 R >> >>"
                                                     : "";
        w.stream(static_cast<std::uint32_t>(101 + i),
                 "/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 1 1] /XStep 1 /YStep 1 " +
                     resources,
                 repeated("/Pattern cs /N scn 0 0 1 1 re f ", uses));
      }
    };
  };
  const std::string resources = "<< /Pattern << /P 101 0 R >> >>";
  core::SafetyLimits limits;
  // A chain of 20 patterns under a reference-depth limit of 10 throws ReferenceDepth.
  limits.max_reference_depth = 10;
  EXPECT_TRUE(std::holds_alternative<core::pdf_errors::ReferenceDepth>(
      error_of(document({"/Pattern cs /P scn f"}, resources, chain(20, 1)), limits).value()));
  // ...and one within it whose every pattern paints the next many times costs linear work.
  const auto summary = run(document({"/Pattern cs /P scn f"}, resources, chain(30, 8)));
  EXPECT_FALSE(summary.colour.selected_color_spaces.empty());
}

// A simple font keeps one record per place, its page only where a marked-content id is
// given; a Type 0 font keeps each distinct showing whole, as its CMap reads the bytes.
TEST(ContentExecutor, TextRecordsPerPlace) {
  // /T0 is a direct Type 0 font. Its records are kept separately for each page, while /F1 is one
  // font object.
  const std::string resources =
      "<< /Font << /F1 100 0 R /T0 << /Type /Font /Subtype /Type0 >> >> >>";
  const std::string text =
      "BT /F1 1 Tf (ba) Tj (ab) Tj /P << /MCID 4 >> BDC (c) Tj EMC "
      "/T0 1 Tf (ba) Tj (ab) Tj (ba) Tj ET";
  // Both pages show the same text, so the records show what is merged across pages and what is
  // kept apart.
  const auto summary = run(document({text, text}, resources, FONT_OBJECT));
  // A direct font is one font per page.
  ASSERT_EQ(summary.fonts.size(), 3u);
  const corvane::fonts::ShownFont& simple = summary.fonts[0];
  ASSERT_EQ(simple.text_runs.size(), 3u);
  EXPECT_EQ(simple.shown_bytes, "abcc");
  // "(ba)" and "(ab)" without an MCID fall into one run for both pages, with distinct bytes "ab"
  // and no page.
  EXPECT_EQ(simple.bytes(simple.text_runs[0]), "ab");
  EXPECT_EQ(simple.text_runs[0].page_object_id, std::nullopt);
  // Each MCID 4 sequence gets its own run with its page: 3 0 on the first page and 5 0 on the
  // second.
  EXPECT_EQ(simple.text_runs[1].marked_content_id, 4);
  EXPECT_EQ(simple.text_runs[1].page_object_id, (PdfObjectId{3, 0}));
  EXPECT_EQ(simple.text_runs[2].page_object_id, (PdfObjectId{5, 0}));
  const corvane::fonts::ShownFont& composite = summary.fonts[1];
  // The Type 0 font on page 1 keeps "ba" and "ab" whole; the repeated "ba" adds nothing.
  ASSERT_EQ(composite.text_runs.size(), 2u);
  EXPECT_EQ(composite.shown_bytes, "baab");
  EXPECT_EQ(composite.text_runs[1].page_object_id, (PdfObjectId{3, 0}));
}

TEST(ContentExecutor, ContentsArraysAndBrokenContent) {
  PdfWriter writer;
  writer.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  writer.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  // The page's /Contents is an array, and the streams are read joined: "[(a)" ends stream 10 and
  // "(b)] TJ" begins stream 11.
  writer.object(3,
                "<< /Type /Page /Parent 2 0 R /Resources << /Font << /F1 100 0 R >> >> "
                "/Contents [10 0 R 11 0 R 12 0 R] >>");
  writer.stream(10, "", "BT /F1 1 Tf [(a)");
  writer.stream(11, "", "(b)] TJ ET");
  writer.stream(12, "/Filter /FlateDecode", "not flate");  // undecodable: read as stored
  FONT_OBJECT(writer);
  writer.xref("/Root 1 0 R");
  const auto joined = run(writer.bytes());
  ASSERT_EQ(joined.fonts.size(), 1u);
  EXPECT_EQ(joined.fonts[0].shown_bytes, "ab");
  // The stored bytes of stream 12 are read as content, so "not" shows up as an undefined operator.
  EXPECT_EQ(joined.graphics.undefined_operators.count("not"), 1u);

  // Unbalanced or unreadable content is not run; its inline images still count.
  const auto broken = run(
      document({"BI /F /LZW ID x EI [ (a) Tj", "{ (a) Tj }", "BT /F1 1 Tf (a) Tj [ (b) Tj ] ET"},
               FONT, FONT_OBJECT));
  EXPECT_TRUE(broken.fonts.empty());
  EXPECT_EQ(broken.graphics.inline_image_lzw_context, "page 1/inline image");

  // Content that balances has its findings whether it runs or not; content that does not
  // has none.
  const auto findings = run(document({"1e-39 Tc [", "1e-40 Tc { }", "1e-41 Tc <4G> Tj", "<4G1"}));
  const auto& underflows = findings.limits.underflow_reals_pdfa_2;
  ASSERT_EQ(underflows.size(), 2u);
  // The value is written out in decimal, not in exponent form.
  EXPECT_EQ(underflows.first().description,
            "page 2 contains nonzero real value 0.0000000000000000000000000000000000000001 below "
            "the PDF/A-2/3 minimum");
  EXPECT_TRUE(findings.limits.has_non_hex_character);
  EXPECT_FALSE(findings.limits.has_odd_hex_string);
}

TEST(ContentExecutor, LongContentRunsLikeShortContent) {
  // Content long or short is read through before it runs: content broken at its very end
  // runs nothing.
  const std::string resources = "<< /ExtGState << /G1 << /CA 0.5 >> >> /Font << /F1 100 0 R >> >>";
  // 1000 and 200000 repetitions must behave alike: every gs counted, and nothing run when the
  // content ends with braces.
  for (const std::size_t count : {std::size_t{1000}, std::size_t{200000}}) {
    const std::string content = repeated("/G1 gs ", count);
    const auto summary = run(document({content + "BT /F1 1 Tf (a) Tj ET"}, resources, FONT_OBJECT));
    ASSERT_EQ(summary.graphics.extgstates.size(), 1u) << count;
    EXPECT_EQ(summary.graphics.extgstates[0].occurrences, count);
    ASSERT_EQ(summary.fonts.size(), 1u) << count;
    // The "{" at the end means none of the gs operators before it is recorded.
    EXPECT_TRUE(
        run(document({content + "{ (a) Tj }"}, resources, FONT_OBJECT)).graphics.extgstates.empty())
        << count;
  }
}

TEST(ContentExecutor, AnnotationAppearanceStates) {
  // The page content is empty. The widget's /On and /Off appearances are both run, and its
  // JavaScript action marks the page as having actions.
  const auto summary = run(document(
      {""}, "<< >>",
      [](PdfWriter& w) {
        w.stream(100, "/Type /XObject /Subtype /Form /BBox [0 0 1 1]", "0 g");
        w.stream(101, "/Type /XObject /Subtype /Form /BBox [0 0 1 1]", "0 0 0 1 k");
        w.object(102,
                 "<< /Type /Annot /Subtype /Widget /Rect [0 0 1 1] /A << /S /JavaScript >> "
                 "/AP << /N << /On 100 0 R /Off 101 0 R >> >> >>");
      },
      "/Annots [102 0 R]"));
  EXPECT_TRUE(summary.has_annotations);
  EXPECT_TRUE(summary.has_widget_annotations);
  EXPECT_TRUE(summary.has_page_or_annotation_actions);
  ASSERT_EQ(summary.colour.selected_color_spaces.size(), 2u);
  // "0 g" in the /On state selects through DefaultGray, and "k" in the /Off state through
  // DefaultCMYK. Each context names annotation 0 and its state.
  EXPECT_EQ(summary.colour.selected_color_spaces[0].context,
            "page 1/annotation 0/appearance /N/On/DefaultGray");
  EXPECT_EQ(summary.colour.selected_color_spaces[1].context,
            "page 1/annotation 0/appearance /N/Off/DefaultCMYK");
  // The form's record notes that it was reached as an appearance.
  EXPECT_TRUE(summary.graphics.xobjects.at(ResourceKey::indirect({100, 0})).appearance);
}

TEST(ContentExecutor, RecordsAreDeduplicated) {
  const std::string resources = "<< /ExtGState << /G1 << /CA 0.5 >> >> >>";
  // Page 1 repeats gs and cs 500 times, and page 2 uses gs once.
  const auto summary = run(document({repeated("/G1 gs /DeviceRGB cs ", 500), "/G1 gs"}, resources));
  // /G1 is a direct dictionary, so each page gets its own record.
  ASSERT_EQ(summary.graphics.extgstates.size(),
            2u);  // one per page: direct resources are per place
  EXPECT_EQ(summary.graphics.extgstates[0].occurrences, 500u);
  ASSERT_EQ(summary.colour.selected_color_spaces.size(), 1u);
  EXPECT_EQ(summary.colour.selected_color_spaces[0].occurrences, 500u);
  // Both pages set /CA 0.5, so both are listed as using transparency.
  EXPECT_EQ(summary.graphics.pages_with_transparency, (std::vector<std::uint32_t>{1, 2}));
}

// Colour operators repeated in a stream are resolved once but each still counts. A name
// is counted under the first place it was selected from, on whatever page; other values
// under each place their operator names: "g" and "G" both select the Default space's.
TEST(ContentExecutor, RepeatedColourSelectionsCountEachOperator) {
  const std::string resources =
      "<< /ColorSpace << /CS0 /DeviceCMYK /CS1 [/Indexed /DeviceRGB 0 <000000>] >> >>";
  // Each repetition selects gray twice, CMYK twice through /CS0, and the Indexed array twice
  // through /CS1. The pages give 600 repetitions in all.
  const std::string content = repeated("0 g 1 G /CS0 cs /CS0 CS /CS1 cs /CS1 CS ", 300);
  const auto summary = run(document({content, content}, resources));
  const auto& selected = summary.colour.selected_color_spaces;
  ASSERT_EQ(selected.size(), 6u);
  EXPECT_TRUE(selected[0].value.is_name("DeviceGray"));
  EXPECT_EQ(selected[0].context, "page 1/DefaultGray");
  // "g" and "G" on both pages: 2 × 300 × 2 = 1200, all under the first place, "page
  // 1/DefaultGray".
  EXPECT_EQ(selected[0].occurrences, 1200u);
  EXPECT_TRUE(selected[1].value.is_name("DeviceCMYK"));
  EXPECT_EQ(selected[1].context, "page 1/cs");
  // /CS0 names DeviceCMYK; its 1200 selections are kept under "page 1/cs", the first place it was
  // selected.
  EXPECT_EQ(selected[1].occurrences, 1200u);
  // The Indexed array is recorded for each operator and page: cs and CS on page 1, then on page 2,
  // each 300 times.
  for (const std::size_t index : {2u, 3u, 4u, 5u}) {
    EXPECT_NE(selected[index].value.array(), nullptr);
    EXPECT_EQ(selected[index].occurrences, 300u);
  }
  EXPECT_TRUE(selected[2].context.ends_with("/cs"));
  EXPECT_TRUE(selected[3].context.ends_with("/CS"));
  EXPECT_TRUE(selected[5].context.starts_with("page 2/"));
}

// An image or shading painted again in a run is painted from what the run kept of it:
// every painting still counts, and is told where it happens.
TEST(ContentExecutor, RepeatedImagesAndShadingsCountEachPainting) {
  const std::string resources =
      "<< /XObject << /Im0 100 0 R /Mask0 101 0 R >> /Shading << /Sh0 << /ShadingType 2 "
      "/ColorSpace /DeviceCMYK /Coords [0 0 1 1] /Function 102 0 R >> >> >>";
  const auto summary = run(
      document({repeated("/Im0 Do /Sh0 sh /Mask0 Do ", 300) + "/Artifact BMC /Im0 Do EMC"},
               resources, [](PdfWriter& w) {
                 w.stream(100,
                          "/Type /XObject /Subtype /Image /Width 1 /Height 1 /BitsPerComponent 8 "
                          "/ColorSpace /DeviceRGB /SMask 101 0 R",
                          "abc");
                 w.stream(101,
                          "/Type /XObject /Subtype /Image /Width 1 /Height 1 /BitsPerComponent 1 "
                          "/ImageMask true /ColorSpace /DeviceGray",
                          "a");
                 w.object(102, "<< /FunctionType 2 /Domain [0 1] /N 1 >>");
               }));
  const auto& image = summary.graphics.xobjects.at(ResourceKey::indirect({100, 0}));
  // 300 paintings plus the one inside the /Artifact sequence.
  EXPECT_EQ(image.occurrences, 301u);
  EXPECT_TRUE(image.painted);
  // The mask is reached once as the image's soft mask and 300 times painted on its own.
  const auto& mask = summary.graphics.xobjects.at(ResourceKey::indirect({101, 0}));
  EXPECT_EQ(mask.occurrences, 301u);
  EXPECT_TRUE(mask.painted && mask.soft_mask);
  const auto& selected = summary.colour.selected_color_spaces;
  ASSERT_EQ(selected.size(), 2u);
  EXPECT_TRUE(selected[0].value.is_name("DeviceRGB"));
  EXPECT_EQ(selected[0].context, "page 1/XObject /Im0");
  // The image's colour space counts every painting, including the artifact one: 301.
  EXPECT_EQ(selected[0].occurrences, 301u);
  EXPECT_TRUE(selected[1].value.is_name("DeviceCMYK"));
  EXPECT_EQ(selected[1].context, "page 1/Shading /Sh0");
  EXPECT_EQ(selected[1].occurrences, 300u);
  // Page 1 is listed as using transparency.
  EXPECT_EQ(summary.graphics.pages_with_transparency, (std::vector<std::uint32_t>{1}));
  // Untagged: every painting but the last, which is an artifact.
  EXPECT_EQ(summary.marked.untagged_content.size(), 900u);
}

// A long operand list shows all its strings and reports every out-of-range value, as a
// short one does.
TEST(ContentExecutor, LongOperandListsRunInFull) {
  // A Type 0 font keeps its bytes as shown.
  const std::string resources = "<< /Font << /F1 << /Type /Font /Subtype /Type0 >> >> >>";
  // Tj gets 2 × groups + 1 operands: "(ab)" and 99999.5 alternate, and "(c)" comes last.
  const auto shown_with = [&](std::size_t groups) {
    return run(
        document({"BT /F1 1 Tf " + repeated("(ab) 99999.5 ", groups) + "(c) Tj ET"}, resources));
  };
  const auto short_list = shown_with(2);
  const auto long_list = shown_with(200);
  ASSERT_EQ(long_list.fonts.size(), 1u);
  // All 200 "(ab)" strings and the final "(c)" are shown, kept whole because the font is Type 0.
  EXPECT_EQ(long_list.fonts[0].shown_bytes, repeated("ab", 200) + "c");
  const auto& reals = long_list.limits.out_of_range_reals;
  // With 2 groups against 200, the long list's real findings are exactly 100 times as many.
  EXPECT_EQ(reals.size(), 100 * short_list.limits.out_of_range_reals.size());
  EXPECT_EQ(reals.first().description, short_list.limits.out_of_range_reals.first().description);
  EXPECT_TRUE(reals.uniform());
}

TEST(ContentExecutor, DecodeLimitsAndCache) {
  const std::string content = repeated("0 0 1 1 re f ", 100);
  core::SafetyLimits limits;
  // One byte under the content's length throws ContentDecodeLimit.
  limits.max_decoded_stream_size = content.size() - 1;
  EXPECT_TRUE(std::holds_alternative<core::pdf_errors::ContentDecodeLimit>(
      error_of(document({content}), limits).value()));
  limits = {};
  // Two pages of the same length, one byte over the total, throw TotalContentDecodeLimit.
  limits.max_total_decoded_content_size = 2 * content.size() - 1;
  EXPECT_TRUE(std::holds_alternative<core::pdf_errors::TotalContentDecodeLimit>(
      error_of(document({content, content}), limits).value()));
  // A stream shared by two pages is decoded once.
  const std::string shared = two_pages("5 0 R", "[5 0 R]", {{5, content}});
  // Each run of it counts against the total, so a stream shared by many pages cannot
  // buy more work than the total allows.
  limits.max_total_decoded_content_size = 2 * content.size();
  // Both runs of the shared stream are charged: twice its length passes, and one byte less throws.
  EXPECT_NO_THROW(run(shared, limits));
  limits.max_total_decoded_content_size = 2 * content.size() - 1;
  EXPECT_TRUE(std::holds_alternative<core::pdf_errors::TotalContentDecodeLimit>(
      error_of(shared, limits).value()));

  const pdf::ParsedDocument parsed = testing::loaded(shared);
  const auto pages =
      model::collect_pages(parsed, *model::resolve_catalog(parsed, {})->dictionary, {});
  // The total here is 2 × length - 1, which the run above exceeds, yet check_content_limits
  // passes. It does not charge the shared stream's second use. The per-stream limit of 10 does
  // throw.
  EXPECT_NO_THROW(check_content_limits(parsed, pages, limits));
  limits.max_decoded_stream_size = 10;
  EXPECT_TRUE(std::holds_alternative<core::pdf_errors::ContentDecodeLimit>(
      testing::pdf_error_of([&] { check_content_limits(parsed, pages, limits); }).value()));
}

TEST(ContentExecutor, RepeatedRunsCountAndReportLikeTheFirst) {
  // Path construction alone, shared by both pages and named twice on the first: every run
  // counts as executed, the three of it and the one of "q".
  const std::string path = repeated("0 0 m 1 1 l ", 50);
  // Page 3 runs stream 10 three times and "q" once; page 4 runs stream 10 again.
  const std::string paths = two_pages("[10 0 R 11 0 R 10 0 R]", "10 0 R", {{10, path}, {11, "q"}});
  core::SafetyLimits limits;
  // The total is charged for every run: one byte over the total passes, and exactly the total
  // throws.
  limits.max_total_decoded_content_size = 3 * path.size() + 1;
  EXPECT_NO_THROW(run(paths, limits));
  limits.max_total_decoded_content_size = 3 * path.size();
  EXPECT_TRUE(std::holds_alternative<core::pdf_errors::TotalContentDecodeLimit>(
      error_of(paths, limits).value()));
  // Saves that reach depth 28 from an empty stack draw no finding; run again one save
  // deeper they reach 29 and do.
  const std::string saves = repeated("q ", 28) + "0 0 m " + repeated("Q ", 28);
  const auto nesting = run(two_pages("[10 0 R 11 0 R 10 0 R]", "10 0 R", {{10, saves}, {11, "q"}}))
                           .graphics.excessive_graphics_state_nesting;
  ASSERT_EQ(nesting.size(), 1u);
  EXPECT_EQ(nesting.first().description, "page 1 reaches graphics-state nesting depth 29");
}

TEST(ContentExecutor, RendersIntentsAndOperators) {
  // Page 1 sets /Foo with ri, sets /Bar on an inline image, and uses the unknown operator xyz;
  // page 2 sets /Foo again.
  const auto summary = run(document({"/Foo ri BI /Intent /Bar ID x EI xyz", "/Foo ri"}));
  // Each name keeps the first place it was seen, so /Foo stays at "page 1".
  EXPECT_EQ(
      summary.graphics.invalid_rendering_intents,
      (std::map<std::string, std::string>{{"Bar", "page 1/inline image"}, {"Foo", "page 1"}}));
  EXPECT_EQ(summary.graphics.undefined_operators,
            (std::map<std::string, std::string, std::less<>>{{"xyz", "page 1"}}));
  core::ValidationFailures failures;
  // Under PDF/A-1b only one failure results, for the undefined operator xyz.
  graphics::validate_graphics(core::ValidationProfile::PdfA1b, {}, summary.graphics, std::nullopt,
                              failures);
  ASSERT_EQ(failures.entries.size(), 1u);
  EXPECT_EQ(failures.entries[0].message,
            "content uses operators not defined by PDF 1.4: page 1: xyz");
}

}  // namespace
}  // namespace corvane::content
