/*
 * Tests how graphics and XObject use is gathered from built PDF bytes and judged under PDF/A-1b
 * and PDF/A-2b. Each test builds a document with `PdfWriter` through `document` or one of its
 * wrappers, then `inspect_document` collects the pages, runs their content through a
 * `GraphicsUseProcessor` and hands the gathered use to the XObject and graphics `inspect`
 * overloads. `reported` then runs the XObject rules before the graphics rules and flattens the
 * failures into ordered (rule id, message) pairs, so every expectation also fixes the order. The
 * JPEG 2000 helpers near the end assemble boxes and code streams byte by byte to probe
 * `parse_jpeg2000`, `parse_j2k_siz` and `parse_jp2_boxes` directly and through image XObjects.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "content/api.hpp"
#include "core/error.hpp"
#include "graphics/api.hpp"
#include "model/page_tree.hpp"
#include "model_test_support.hpp"
#include "pdf_writer.hpp"

namespace corvane::graphics {
namespace {

using core::ValidationProfile;
using testing::PdfWriter;

using Objects = std::function<void(PdfWriter&)>;

// Catalog 1, page tree 2, then `pages` pages (3, 5, ...) each followed by its content
// stream, all sharing `resources`; further objects from 10 on.
std::string document(std::string_view resources, std::string_view content,
                     const Objects& objects = {}, std::string_view page_entries = "",
                     std::size_t pages = 1) {
  // Page i is object 3 + 2i and its content stream is the next number, so three pages use objects
  // 3 to 8. A fourth page's content stream would be object 10 and collide with the objects that
  // callers add from 10 on.
  PdfWriter writer;
  writer.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  std::string kids;
  // Each reference keeps a trailing space, so the joined kids read "3 0 R 5 0 R " with no
  // separator logic needed.
  for (std::size_t i = 0; i < pages; ++i) kids += std::to_string(3 + 2 * i) + " 0 R ";
  writer.object(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>");
  for (std::size_t i = 0; i < pages; ++i) {
    const auto page = static_cast<std::uint32_t>(3 + 2 * i);
    // `page_entries` is spliced inside the page dictionary, which lets tests add keys such as
    // /Group to every page.
    writer.object(page, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] /Resources " +
                            std::string(resources) + " /Contents " + std::to_string(page + 1) +
                            " 0 R " + std::string(page_entries) + " >>");
    // The content stream gets no extra dictionary entries; `content` is its data.
    writer.stream(page + 1, "", content);
  }
  // The caller's objects are written after the pages but before the xref, so the cross-reference
  // table covers them.
  if (objects) objects(writer);
  writer.xref("/Root 1 0 R");
  return writer.bytes();
}

// Holds the three stages of one inspection so that tests can check any stage and still pass the
// whole to `reported`.
struct Inspected {
  GraphicsUse use;
  XObjectSummary xobjects;
  GraphicsSummary graphics;
};

// `limits` goes to loading, to page collection, to content execution and to both inspections, so a
// single bound such as the decoded stream size applies to every step.
Inspected inspect_document(const std::string& bytes, const core::SafetyLimits& limits = {}) {
  const pdf::ParsedDocument parsed = testing::loaded(bytes, limits);
  const auto pages =
      model::collect_pages(parsed, *model::resolve_catalog(parsed, limits)->dictionary, limits);
  content::DecodedStreamCache cache;
  Inspected result;
  GraphicsUseProcessor use;
  // The only processor run over the content is the graphics use collector.
  content::ContentProcessor* const processors[] = {&use};
  content::execute_content(parsed, pages, cache, {}, limits, processors);
  // The gathered use is taken out before either `inspect` call, because both read `result.use`.
  result.use = use.take();
  result.xobjects = inspect(parsed, result.use, limits, true);
  result.graphics = inspect(parsed, result.use, pages, limits);
  return result;
}

using Reported = std::vector<std::pair<std::string, std::string>>;

// The XObject rules, then the graphics rules: (rule id, message) in evaluation order.
Reported reported(const Inspected& inspected, ValidationProfile profile,
                  const std::optional<std::string>& output_color_space = std::nullopt,
                  core::ValidationFailures* out = nullptr) {
  // XObject rules are validated before graphics rules, and tests compare the full ordered list, so
  // swapping these two calls changes every multi-rule expectation.
  core::ValidationFailures failures;
  validate_xobjects(profile, inspected.xobjects, failures);
  validate_graphics(profile, inspected.graphics, inspected.use, output_color_space, failures);
  Reported result;
  for (const auto& entry : failures.entries) result.emplace_back(entry.rule_id, entry.message);
  // The whole failure set is copied out for tests that check counters or object ids that the pairs
  // drop.
  if (out != nullptr) *out = failures;
  return result;
}

// Uses the default limits and no output colour space, so under PDF/A-2 any transparency without a
// page group colour space is reported.
Reported reported(const std::string& bytes, ValidationProfile profile) {
  return reported(inspect_document(bytes), profile);
}

std::string flate(const std::string& data) {
  // `compressBound` gives the worst-case size, `compress` lowers `size` to the bytes it wrote, and
  // the resize trims the buffer to that length.
  uLongf size = compressBound(static_cast<uLong>(data.size()));
  std::string out(size, '\0');
  compress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
           static_cast<uLong>(data.size()));
  out.resize(size);
  return out;
}

// A page that selects ExtGState 10 with `gs`.
std::string with_extgstate(const std::string& extgstate, const Objects& more = {}) {
  // The content selects /GS0, which is object 10, and then fills a 1 by 1 rectangle; `more` runs
  // after object 10 is written so that it can add objects from 11 on.
  return document("<< /ExtGState << /GS0 10 0 R >> >>", "/GS0 gs 0 0 1 1 re f",
                  [&](PdfWriter& writer) {
                    writer.object(10, extgstate);
                    if (more) more(writer);
                  });
}

// Short names for the two profiles that every test checks.
constexpr auto A1 = ValidationProfile::PdfA1b;
constexpr auto A2 = ValidationProfile::PdfA2b;

TEST(GraphicsState, ExtGStateEntriesPerProfileFamily) {
  // The suffix shared by every PDF/A-1 blend mode message.
  const std::string outside = " outside PDF/A-1's allowed set";
  struct Case {
    std::string extgstate;
    Reported pdfa1;
    Reported pdfa2;
  };
  // Each case gives the ExtGState body and the exact findings expected under each profile. An
  // empty list means the state passes that profile.
  const std::vector<Case> cases = {
      {"<< /BM /Multiply >>",
       {{"PDFA1B-EXTGSTATE-BLEND-MODE-001",
         "used ExtGState dictionary has /BM /Multiply" + outside}},
       {}},
      {"<< /BM /Foo >>",
       {{"PDFA1B-EXTGSTATE-BLEND-MODE-001", "used ExtGState dictionary has /BM /Foo" + outside}},
       {{"PDFA1B-EXTGSTATE-BLEND-MODE-001",
         "used ExtGState dictionary has unsupported blend mode /Foo"}}},
      // A list of blend modes is judged by every name in it.
      {"<< /BM [/Normal /Multiply] >>",
       {{"PDFA1B-EXTGSTATE-BLEND-MODE-001",
         "used ExtGState dictionary has /BM /Multiply" + outside}},
       {}},
      {"<< /BM [/Compatible /Foo] >>",
       {{"PDFA1B-EXTGSTATE-BLEND-MODE-001", "used ExtGState dictionary has /BM /Foo" + outside}},
       {{"PDFA1B-EXTGSTATE-BLEND-MODE-001",
         "used ExtGState dictionary has unsupported blend mode /Foo"}}},
      {"<< /BM /Compatible /CA 0.9999995 /ca 1 /TR2 /Default /SMask /None /RI /Perceptual >>",
       {},
       {}},
      {"<< /CA 0.5 /ca 0 >>",
       {{"PDFA1B-EXTGSTATE-STROKE-ALPHA-001",
         "used ExtGState dictionary has stroke alpha 0.5 instead of 1"},
        {"PDFA1B-EXTGSTATE-FILL-ALPHA-001",
         "used ExtGState dictionary has fill alpha 0 instead of 1"}},
       {}},
      {"<< /TR /Identity /TR2 << /FunctionType 2 /Domain [0 1] /N 1 >> >>",
       {{"PDFA1B-EXTGSTATE-TR-001", "used ExtGState dictionary contains /TR"},
        {"PDFA1B-EXTGSTATE-TR2-001", "used ExtGState dictionary has /TR2 other than /Default"}},
       {{"PDFA1B-EXTGSTATE-TR-001", "used ExtGState dictionary contains /TR"},
        {"PDFA1B-EXTGSTATE-TR2-001", "used ExtGState dictionary has /TR2 other than /Default"}}},
      {"<< /SMask << /S /Luminosity /G 11 0 R >> /RI /Foo >>",
       {{"PDFA1B-RENDERING-INTENT-001", "used ExtGState uses rendering intent /Foo"},
        {"PDFA1B-EXTGSTATE-SMASK-001", "used ExtGState dictionary has /SMask other than /None"}},
       {{"PDFA1B-RENDERING-INTENT-001", "used ExtGState uses rendering intent /Foo"}}},
      // Found both as a used state and by the walk over every object.
      {"<< /HTP [1 2] >>",
       {},
       {{"PDFA1B-EXTGSTATE-HTP-001", "a used ExtGState dictionary contains /HTP"}}},
  };
  // PDF/A-2 with an output intent, whose colour space serves for blending.
  for (const Case& c : cases) {
    // The same inspection is judged under both profiles, so any difference comes from the profile
    // alone.
    const Inspected inspected = inspect_document(with_extgstate(c.extgstate));
    EXPECT_EQ(reported(inspected, A1), c.pdfa1) << c.extgstate;
    // An output colour space is supplied, so none of these cases draws the
    // missing-group-colour-space finding under PDF/A-2.
    EXPECT_EQ(reported(inspected, A2, "RGB "), c.pdfa2) << c.extgstate;
  }
  // Without one, a page that uses transparency needs a blending space in its group.
  const Inspected soft_mask = inspect_document(with_extgstate("<< /SMask << /S /Alpha >> >>"));
  // Only the transparency finding remains under PDF/A-2 for a soft mask, and no SMask rule fires.
  EXPECT_EQ(reported(soft_mask, A2),
            (Reported{{"PDFA1B-TRANSPARENCY-GROUP-CS-001",
                       "page contains transparency without a /Group /CS blending colour space"}}));
  // That finding is filed under the page object 3, not under the ExtGState object 10.
  EXPECT_EQ(soft_mask.graphics.pages_with_transparency_missing_cs.first().object_id,
            (core::PdfObjectId{3, 0}));
}

TEST(GraphicsState, EachExtGStateIsExaminedOnceWithItsObject) {
  // Three pages share resources in which two names point at the same object 10, and each page
  // selects it three times, yet the state must yield a single finding.
  const Inspected inspected = inspect_document(document(
      "<< /ExtGState << /A 10 0 R /B 10 0 R >> >>", "/A gs /B gs /A gs",
      [](PdfWriter& writer) { writer.object(10, "<< /TR /Identity /HTP [1] >>"); }, "", 3));
  ASSERT_EQ(inspected.graphics.transfer_functions.size(), 1u);
  // The transfer function finding carries the ExtGState object, not a page.
  EXPECT_EQ(inspected.graphics.transfer_functions[0].object_id, (core::PdfObjectId{10, 0}));
  core::ValidationFailures failures;
  reported(inspected, A2, std::nullopt, &failures);
  // TR once; HTP once as used and once from the document walk.
  EXPECT_EQ(failures.failed_checks, 3u);
  // The HTP failure at index 1 is expected to carry no object id.
  EXPECT_FALSE(failures.entries[1].object_id) << "two HTP texts for one object";
}

TEST(GraphicsState, Halftones) {
  // Wraps the halftone in object 11, which ExtGState 10 names with /HT; `more` adds objects from
  // 12 on. Only the graphics summary is returned.
  const auto halftone_findings = [](const std::string& halftone, const Objects& more = {}) {
    const Inspected inspected =
        inspect_document(with_extgstate("<< /HT 11 0 R >>", [&](PdfWriter& w) {
          w.object(11, halftone);
          if (more) more(w);
        }));
    return inspected.graphics;
  };
  // Of the four components, the test expects /Cyan to be flagged for having a transfer function
  // and /Spot1 (object 12) for lacking one. /Magenta and /Default pass.
  const GraphicsSummary type5 = halftone_findings(
      "<< /Type /Halftone /HalftoneType 5 /Default << /HalftoneType 1 >> "
      "/Cyan << /HalftoneType 1 /TransferFunction /Identity >> "
      "/Magenta << /HalftoneType 1 >> /Spot1 12 0 R >>",
      [](PdfWriter& w) { w.object(12, "<< /HalftoneType 1 >>"); });
  std::vector<std::string> texts;
  for (const auto& finding : type5.halftone_transfer_functions) {
    texts.push_back(finding.description);
    // Component findings are filed under the ExtGState object 10, not under halftone 11 or
    // component 12.
    EXPECT_EQ(finding.object_id, (core::PdfObjectId{10, 0}));
  }
  EXPECT_EQ(texts,
            (std::vector<std::string>{"a /Cyan halftone has an invalid /TransferFunction entry",
                                      "a /Spot1 halftone has an invalid /TransferFunction entry"}));
  // Type 5 itself is an allowed halftone type.
  EXPECT_TRUE(type5.halftone_types.empty());

  // Type 6 with a name and a root transfer function: the used state and the walk both
  // see the type, each under its own object.
  const GraphicsSummary type6 =
      halftone_findings("<< /HalftoneType 6 /HalftoneName (screen) /TransferFunction /Identity >>");
  ASSERT_EQ(type6.halftone_types.size(), 2u);
  EXPECT_EQ(type6.halftone_types[0].description,
            "a halftone dictionary has /HalftoneType 6 instead of 1 or 5");
  EXPECT_EQ(type6.halftone_types[0].object_id, (core::PdfObjectId{10, 0}));
  EXPECT_EQ(type6.halftone_types[1].object_id, (core::PdfObjectId{11, 0}));
  // The name is found twice, like the type: once through the used state and once in the object
  // walk.
  EXPECT_EQ(type6.halftone_names.size(), 2u);
  ASSERT_EQ(type6.halftone_transfer_functions.size(), 1u);
  EXPECT_EQ(type6.halftone_transfer_functions[0].description,
            "a root halftone has an invalid /TransferFunction entry");

  // Threshold halftones are streams; one stored anywhere is found, used or not.
  const Inspected unused = inspect_document(document("<< >>", "", [](PdfWriter& w) {
    w.stream(10, "/Type /Halftone /HalftoneType 16 /Width 1 /Height 1", "x");
  }));
  ASSERT_EQ(unused.graphics.halftone_types.size(), 1u);
  EXPECT_EQ(unused.graphics.halftone_types[0].object_id, (core::PdfObjectId{10, 0}));
  // The type finding appears under PDF/A-2 and not under PDF/A-1, as the next check confirms.
  EXPECT_EQ(reported(unused, A2),
            (Reported{{"PDFA1B-HALFTONE-TYPE-001",
                       "a halftone dictionary has /HalftoneType 16 instead of 1 or 5"}}));
  EXPECT_TRUE(reported(unused, A1).empty());
}

// An image XObject 10 painted on the page, with more objects from 11 on.
std::string with_image(const std::string& entries, const std::string& data = "x",
                       const Objects& more = {}) {
  // The image is object 10 with a fixed 1 by 1 size. Callers give the remaining entries, the data
  // (default "x") and any objects from 11 on.
  return document("<< /XObject << /Im0 10 0 R >> >>", "/Im0 Do", [&](PdfWriter& writer) {
    writer.stream(10, "/Type /XObject /Subtype /Image /Width 1 /Height 1 " + entries, data);
    if (more) more(writer);
  });
}

TEST(XObjects, ImageAndFormDictionariesPerProfileFamily) {
  const std::string cs = "/ColorSpace /DeviceGray ";
  const std::string form_data = "0 0 m";
  struct Case {
    std::string bytes;
    Reported pdfa1;
    Reported pdfa2;
  };
  // Builds a page that paints form object 10 through /Fm0, with the given extra dictionary
  // entries.
  const auto form = [&](const std::string& entries) {
    return document("<< /XObject << /Fm0 10 0 R >> >>", "/Fm0 Do", [&](PdfWriter& w) {
      w.stream(10, "/Type /XObject /Subtype /Form /BBox [0 0 1 1] " + entries, form_data);
    });
  };
  // Each case gives the expected findings under both profiles. Bit depth 16 is flagged only under
  // PDF/A-1, while depth 3 is flagged under both.
  const std::vector<Case> cases = {
      {with_image(cs + "/BitsPerComponent 16"),
       {{"PDFA1B-IMAGE-BPC-001", "image dictionary has /BitsPerComponent 16"}},
       {}},
      {with_image(cs + "/BitsPerComponent 3"),
       {{"PDFA1B-IMAGE-BPC-001", "image dictionary has /BitsPerComponent 3"}},
       {{"PDFA1B-IMAGE-BPC-001", "image dictionary has /BitsPerComponent 3"}}},
      // A painted stencil mask is not judged by its depth; the same image as a mask is.
      {with_image("/ImageMask true /BitsPerComponent 2"), {}, {}},
      {with_image(cs + "/BitsPerComponent 8 /Mask 11 0 R", "x",
                  [](PdfWriter& w) {
                    // Object 11 is the stencil mask that image 10 names with /Mask; it is judged
                    // under the mask rule, not the image rule.
                    w.stream(11,
                             "/Type /XObject /Subtype /Image /Width 1 /Height 1 /ImageMask true "
                             "/BitsPerComponent 2",
                             "x");
                  }),
       {{"PDFA1B-IMAGE-MASK-BPC-001", "image mask dictionary has /BitsPerComponent 2"}},
       {{"PDFA1B-IMAGE-MASK-BPC-001", "image mask dictionary has /BitsPerComponent 2"}}},
      {with_image(cs + "/BitsPerComponent 8 /Interpolate true /Alternates [] /OPI << >> "
                       "/Intent /Bogus"),
       {{"PDFA1B-IMAGE-ALTERNATES-001", "image dictionary contains /Alternates"},
        {"PDFA1B-XOBJECT-OPI-001", "image dictionary contains /OPI"},
        {"PDFA1B-IMAGE-INTERPOLATE-001", "image dictionary /Interpolate is not false"},
        {"PDFA1B-RENDERING-INTENT-001", "invoked image uses rendering intent /Bogus"}},
       {{"PDFA1B-IMAGE-ALTERNATES-001", "image dictionary contains /Alternates"},
        {"PDFA1B-XOBJECT-OPI-001", "image dictionary contains /OPI"},
        {"PDFA1B-IMAGE-INTERPOLATE-001", "image dictionary /Interpolate is not false"},
        {"PDFA1B-RENDERING-INTENT-001", "invoked image uses rendering intent /Bogus"}}},
      {with_image(cs + "/BitsPerComponent 8 /SMask 11 0 R", "x",
                  [](PdfWriter& w) {
                    // Object 11 is a plain grey image used as a soft mask. Under PDF/A-1 the
                    // /SMask entry is forbidden, and under PDF/A-2 it counts as transparency on
                    // the page.
                    w.stream(11,
                             "/Type /XObject /Subtype /Image /Width 1 /Height 1 "
                             "/ColorSpace /DeviceGray /BitsPerComponent 8",
                             "x");
                  }),
       {{"PDFA1B-XOBJECT-SMASK-001", "invoked XObject dictionary contains /SMask"}},
       {{"PDFA1B-TRANSPARENCY-GROUP-CS-001",
         "page contains transparency without a /Group /CS blending colour space"}}},
      // OPI on a form has its own rule under PDF/A-1 and joins the PostScript rule later.
      {form("/OPI << >> /Ref << /F (a.pdf) /Page 0 >>"),
       {{"PDFA1B-XOBJECT-OPI-001", "Form dictionary contains /OPI"},
        {"PDFA1B-FORM-REFERENCE-001", "Form dictionary contains /Ref"}},
       {{"PDFA1B-FORM-POSTSCRIPT-001", "Form dictionary contains /OPI"},
        {"PDFA1B-FORM-REFERENCE-001", "Form dictionary contains /Ref"}}},
      {form("/Subtype2 /PS /Group << /S /Transparency >>"),
       {{"PDFA1B-FORM-POSTSCRIPT-001", "Form dictionary contains /PS or /Subtype2 /PS"},
        {"PDFA1B-TRANSPARENCY-GROUP-001", "invoked Form contains a transparency group"}},
       {{"PDFA1B-FORM-POSTSCRIPT-001", "Form dictionary contains /PS or /Subtype2 /PS"},
        {"PDFA1B-TRANSPARENCY-GROUP-CS-001",
         "page contains transparency without a /Group /CS blending colour space"}}},
      {document("<< /XObject << /P0 10 0 R >> >>", "/P0 Do",
                [](PdfWriter& w) { w.stream(10, "/Type /XObject /Subtype /PS", "showpage"); }),
       {{"PDFA1B-XOBJECT-POSTSCRIPT-001", "XObject has /Subtype /PS"}},
       {{"PDFA1B-XOBJECT-POSTSCRIPT-001", "XObject has /Subtype /PS"}}},
  };
  // Both profiles are run without an output colour space, which is why PDF/A-2 cases that use
  // transparency report the missing group colour space.
  for (const Case& c : cases) {
    const Inspected inspected = inspect_document(c.bytes);
    EXPECT_EQ(reported(inspected, A1), c.pdfa1) << c.bytes;
    EXPECT_EQ(reported(inspected, A2), c.pdfa2) << c.bytes;
  }
}

TEST(XObjects, TransparencyGroupsOfPagesAndAppearances) {
  // A page using transparency passes with a blending space in its group.
  const std::string grouped = document("<< /ExtGState << /GS0 << /ca 0.5 >> >> >>", "/GS0 gs", {},
                                       "/Group << /S /Transparency /CS /DeviceRGB >>");
  // Under PDF/A-1 both the page group and the fill alpha are reported, while PDF/A-2 accepts the
  // page because its group names /DeviceRGB.
  EXPECT_EQ(reported(grouped, A1),
            (Reported{{"PDFA1B-TRANSPARENCY-GROUP-001", "page contains a transparency group"},
                      {"PDFA1B-EXTGSTATE-FILL-ALPHA-001",
                       "used ExtGState dictionary has fill alpha 0.5 instead of 1"}}));
  EXPECT_TRUE(reported(grouped, A2).empty());

  // A form that is only an annotation's appearance is still an invoked form.
  PdfWriter writer;
  writer.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  writer.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  writer.object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 1 1] /Annots [4 0 R] >>");
  writer.object(4, "<< /Type /Annot /Subtype /Square /Rect [0 0 1 1] /F 4 /AP << /N 5 0 R >> >>");
  writer.stream(5, "/Type /XObject /Subtype /Form /BBox [0 0 1 1] /Group << /S /Transparency >>",
                "");
  writer.xref("/Root 1 0 R");
  const Inspected appearance = inspect_document(writer.bytes());
  // Exactly one transparency group is found, and it is filed under the form object 5.
  ASSERT_EQ(appearance.graphics.transparency_groups.size(), 1u);
  EXPECT_EQ(appearance.graphics.transparency_groups.first().description,
            "invoked Form contains a transparency group");
  EXPECT_EQ(appearance.graphics.transparency_groups.first().object_id, (core::PdfObjectId{5, 0}));
}

TEST(XObjects, FormsThatInvokeThemselvesAreInspectedOnce) {
  // Form 10 lists itself as /Fm0 in its own resources and invokes it, so following forms without a
  // visited check would never end. Its /Ref is expected to be counted once.
  const Inspected inspected =
      inspect_document(document("<< /XObject << /Fm0 10 0 R >> >>", "/Fm0 Do", [](PdfWriter& w) {
        w.stream(10,
                 "/Type /XObject /Subtype /Form /BBox [0 0 1 1] /Ref << >> "
                 "/Resources << /XObject << /Fm0 10 0 R >> >>",
                 "/Fm0 Do");
      }));
  EXPECT_EQ(inspected.xobjects.form_reference.size(), 1u);
}

TEST(XObjects, MaskChainsAndCyclesAreBounded) {
  // Sixty images, each masking with the next twice over: a chain with 2^60 paths.
  const Inspected chain =
      inspect_document(document("<< /XObject << /Im0 10 0 R >> >>", "/Im0 Do", [](PdfWriter& w) {
        for (std::uint32_t i = 0; i < 60; ++i) {
          const std::string next = std::to_string(11 + i) + " 0 R";
          w.stream(10 + i,
                   "/Subtype /Image /Width 1 /Height 1 /BitsPerComponent 3 /ColorSpace /DeviceGray "
                   "/Mask " +
                       next + " /SMask " + next,
                   "x");
        }
        w.stream(70, "/Subtype /Image /Width 1 /Height 1 /BitsPerComponent 8", "x");
      }));
  // The 60 chain images have depth 3 and are flagged once each; the final image, with depth 8, is
  // not flagged.
  EXPECT_EQ(chain.xobjects.image_bits_per_component.under(core::ValidationProfile::PdfA1b).size(),
            60u);
  EXPECT_EQ(chain.graphics.xobject_soft_masks.size(), 60u);
  // An image that is its own soft mask, with a size no allocation could hold.
  const std::string cycle =
      document("<< /XObject << /Im0 10 0 R >> >>", "/Im0 Do", [](PdfWriter& w) {
        // Each dimension is 2^31, and the image names itself as its soft mask. The inspection must
        // finish without reserving storage for the declared size and must yield one soft mask
        // finding.
        w.stream(10,
                 "/Subtype /Image /Width 2147483648 /Height 2147483648 /BitsPerComponent 8 /SMask "
                 "10 0 R",
                 "x");
      });
  EXPECT_EQ(inspect_document(cycle).graphics.xobject_soft_masks.size(), 1u);
}

// -- JPEG 2000 ---------------------------------------------------------------------------

std::string u16(unsigned value) {
  // Writes the low 16 bits big-endian. Higher bits are dropped by the char conversion:
  // u16(0x12345) gives the bytes 0x23 and 0x45.
  return {static_cast<char>(value >> 8), static_cast<char>(value & 0xFF)};
}

std::string u32(std::uint32_t value) { return u16(value >> 16) + u16(value & 0xFFFF); }

std::string box(std::string_view type, const std::string& payload) {
  // A box is a 4-byte length that counts its own 8-byte header, then the 4-character type and the
  // payload. A 3-byte payload gives a length of 11.
  return u32(static_cast<std::uint32_t>(8 + payload.size())) + std::string(type) + payload;
}

std::string ihdr(unsigned channels, unsigned bpc) {
  // Height and width are both 1, then the channel count and a single bit depth byte, then three
  // zero bytes. The test reads a stored 7 back as depth 8.
  return box("ihdr", u32(1) + u32(1) + u16(channels) + std::string(1, static_cast<char>(bpc)) +
                         std::string(3, '\0'));
}

std::string colr(unsigned method, unsigned approx, std::uint32_t space = 16) {
  // The method byte, a zero byte and the APPROX byte come first; only method 1 appends the 4-byte
  // enumerated colour space.
  return box("colr", std::string{static_cast<char>(method), 0, static_cast<char>(approx)} +
                         (method == 1 ? u32(space) : std::string()));
}

// A code stream whose SIZ segment lists `depths` (stored values, depth - 1), declaring
// `channels` components.
std::string code_stream(unsigned channels, const std::vector<unsigned>& depths) {
  // The SIZ body is a zero capability field, 32 zero bytes of sizes and offsets, then the
  // component count. Each listed depth adds three bytes: the stored depth and two sampling factors
  // of 1.
  std::string body = u16(0) + std::string(32, '\0') + u16(channels);
  for (const unsigned depth : depths) body += std::string{static_cast<char>(depth), 1, 1};
  // The segment length counts its own two bytes. For code_stream(1, {7}) the body is 39 bytes, the
  // length field holds 41, and the whole stream is 45 bytes.
  return "\xFF\x4F\xFF\x51" + u16(static_cast<unsigned>(body.size() + 2)) + body + "\xFF\xD9";
}

std::string jp2(const std::string& header_boxes,
                const std::string& code = code_stream(3, {7, 7, 7})) {
  // Writes the signature box, a file type box, the header box holding `header_boxes` and the code
  // stream box, in that order.
  return box("jP  ", "\r\n\x87\n") + box("ftyp", "jp2 " + u32(0) + "jp2 ") +
         box("jp2h", header_boxes) + box("jp2c", code);
}

TEST(Jpeg2000, CodeStreamSiz) {
  // Each stored depth of 7 is read as depth 8.
  const Jpeg2000Facts rgb = parse_jpeg2000(code_stream(3, {7, 7, 7}));
  EXPECT_EQ(rgb.channels, 3);
  EXPECT_EQ(rgb.depths, (std::vector<std::uint8_t>{8, 8, 8}));
  // Components beyond the segment are not read; signedness is not part of the depth.
  const Jpeg2000Facts short_table = parse_j2k_siz(code_stream(4, {0x87, 38}));
  EXPECT_EQ(short_table.channels, 4);
  EXPECT_EQ(short_table.depths, (std::vector<std::uint8_t>{8, 39}));
  // 16,384 declared components in a segment that holds three.
  EXPECT_EQ(parse_j2k_siz(code_stream(16384, {7, 7, 7})).depths.size(), 3u);

  const std::string valid = code_stream(1, {7});
  // The inputs are: a 20-byte prefix of a valid stream, a SIZ length of 16 with no body, a start
  // marker alone, and a SIZ segment with no start marker before it. Each must give empty facts.
  for (const std::string& broken : {valid.substr(0, 20), std::string("\xFF\x4F\xFF\x51\x00\x10"),
                                    std::string("\xFF\x4F"), std::string("\xFF\x51\x00")}) {
    EXPECT_EQ(parse_j2k_siz(broken), Jpeg2000Facts{}) << broken.size();
  }
}

TEST(Jpeg2000, Jp2Boxes) {
  // The single depth comes from ihdr, and both colour methods are kept in box order. No box has
  // APPROX 1, so that count is 0, and the enumerated space comes from the one method 1 box.
  const Jpeg2000Facts facts = parse_jpeg2000(jp2(ihdr(3, 7) + colr(1, 0, 19) + colr(2, 0)));
  EXPECT_EQ(facts.channels, 3);
  EXPECT_EQ(facts.depths, (std::vector<std::uint8_t>{8}));
  EXPECT_EQ(facts.color_methods, (std::vector<std::uint8_t>{1, 2}));
  EXPECT_EQ(facts.approx_one, 0u);
  EXPECT_EQ(facts.enumerated_color_space, 19u);

  // Lengths that lie end the walk with what was learned before them.
  const std::string start = box("jP  ", "\r\n\x87\n") + box("jp2h", ihdr(1, 7));
  // Each tail is a colr header that declares length 0, length 1 with an extended length of all
  // ones, a length far past the end, or a header cut off after six bytes. The colr(4, 1) behind it
  // must never be read, while the channel count from ihdr survives.
  for (const std::string& tail :
       {u32(0) + "colr" + std::string(8, '\0'), u32(1) + "colr" + std::string(16, '\xFF'),
        u32(0xFFFFFFFF) + "colr" + std::string(8, '\0'), std::string("\0\0\0\x0Bco", 6)}) {
    const Jpeg2000Facts cut = parse_jp2_boxes(start + tail + colr(4, 1));
    EXPECT_EQ(cut.channels, 1);
    EXPECT_TRUE(cut.color_methods.empty());
  }

  // Only a top-level header box is entered, and a code stream box never is.
  EXPECT_EQ(parse_jp2_boxes(box("jp2h", box("jp2h", ihdr(2, 7)))), Jpeg2000Facts{});
  EXPECT_EQ(parse_jp2_boxes(box("jp2c", colr(4, 0))), Jpeg2000Facts{});
  // Half a million nested header boxes are a single pass over the data.
  std::string nested(4 << 20, '\0');
  for (std::size_t at = 0; at + 8 <= nested.size(); at += 8) {
    const auto length = static_cast<std::uint32_t>(nested.size() - at);
    // Stores the length big-endian in the first four bytes of the header.
    for (std::size_t i = 0; i < 4; ++i) nested[at + i] = static_cast<char>(length >> (24 - 8 * i));
    nested.replace(at + 4, 4, "jp2h");
  }
  EXPECT_EQ(parse_jp2_boxes(nested), Jpeg2000Facts{});
}

TEST(Jpeg2000, ImageChecksPerProfileFamily) {
  // The image dictionary declares RGB at 8 bits and marks the data as JPEG 2000.
  const std::string jpx = "/ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /JPXDecode";
  struct Case {
    std::string data;
    Reported pdfa2;
  };
  // Only PDF/A-2 is expected to judge the JPEG 2000 data. Two listed specifications with neither
  // at APPROX 1 are flagged, one at APPROX 1 beside another passes, and a lone specification with
  // APPROX 0 passes.
  const std::vector<Case> cases = {
      {code_stream(2, {7, 7}), {{"PDFA1B-JPEG2000-CHANNELS-001", "has 2 colour channels"}}},
      {code_stream(3, {7, 38, 7}),
       {{"PDFA1B-JPEG2000-BIT-DEPTH-001", "has an invalid or inconsistent bit depth"}}},
      {code_stream(3, {7, 8, 7}),
       {{"PDFA1B-JPEG2000-BIT-DEPTH-001", "has an invalid or inconsistent bit depth"}}},
      {jp2(ihdr(3, 7) + colr(1, 0) + colr(1, 0)),
       {{"PDFA1B-JPEG2000-COLOR-SPECS-001",
         "has an invalid number of APPROX=1 colour specifications"}}},
      {jp2(ihdr(3, 7) + colr(1, 1) + colr(2, 0)), {}},
      {jp2(ihdr(3, 7) + colr(5, 0)),
       {{"PDFA1B-JPEG2000-COLOR-METHOD-001", "has an invalid JPEG2000 colour method"}}},
      {jp2(ihdr(3, 7) + colr(1, 0, 19)),
       {{"PDFA1B-JPEG2000-COLOR-SPACE-001", "uses enumerated colour space 19 (CIEJab)"}}},
      {jp2(ihdr(3, 7) + colr(1, 0, 16)), {}},
  };
  for (const Case& c : cases) {
    const Inspected inspected = inspect_document(with_image(jpx, c.data));
    EXPECT_EQ(reported(inspected, A2), c.pdfa2);
    EXPECT_TRUE(reported(inspected, A1).empty());
    // Every JPEG 2000 finding is filed under the image object 10.
    for (const auto& list : inspected.xobjects.jpeg2000_failures) {
      for (const auto& finding : list) EXPECT_EQ(finding.object_id, (core::PdfObjectId{10, 0}));
    }
  }
}

TEST(Jpeg2000, FiltersBeforeJpxAndTheDecodeBound) {
  // This stream is 50 bytes, so a limit of 50 passes and a limit of 49 throws.
  const std::string data = code_stream(2, {7, 7});
  const Reported channels = {{"PDFA1B-JPEG2000-CHANNELS-001", "has 2 colour channels"}};
  // The filters before JPXDecode are applied, and JPXDecode itself is not.
  EXPECT_EQ(reported(with_image("/Filter [/FlateDecode /JPXDecode]", flate(data)), A2), channels);
  EXPECT_EQ(reported(with_image("/Filter [/JPXDecode]", data), A2), channels);
  // Data those filters cannot decode teaches nothing and ends nothing.
  EXPECT_TRUE(reported(with_image("/Filter [/FlateDecode /JPXDecode]", "not flate"), A2).empty());

  core::SafetyLimits limits;
  limits.max_decoded_stream_size = data.size();
  EXPECT_NO_THROW(inspect_document(with_image("/Filter /JPXDecode", data), limits));
  limits.max_decoded_stream_size = data.size() - 1;
  // The bound holds whether JPXDecode is given as a name or as a one-element array.
  for (const char* filter : {"/Filter /JPXDecode", "/Filter [/JPXDecode]"}) {
    const core::PdfError error =
        testing::pdf_error_of([&] { inspect_document(with_image(filter, data), limits); });
    EXPECT_TRUE(std::holds_alternative<core::pdf_errors::ContentDecodeLimit>(error.value()));
  }
  const core::PdfError flated = testing::pdf_error_of([&] {
    // The limit is set inside the lambda, before the inspection; the 50 bytes that FlateDecode
    // restores exceed 10.
    limits.max_decoded_stream_size = 10;
    inspect_document(with_image("/Filter [/FlateDecode /JPXDecode]", flate(data)), limits);
  });
  EXPECT_TRUE(std::holds_alternative<core::pdf_errors::ContentDecodeLimit>(flated.value()));
  // An image used only as an explicit mask is not read.
  EXPECT_TRUE(reported(with_image("/ImageMask true /Mask 11 0 R", "x",
                                  [&](PdfWriter& w) {
                                    w.stream(11,
                                             "/Subtype /Image /ImageMask true /Filter /JPXDecode",
                                             data);
                                  }),
                       A2)
                  .empty());
}

TEST(GraphicsRules, ContentFindingsJoinTheGraphicsRules) {
  GraphicsUse use;
  // Each entry is a message with no object id.
  use.icc_cmyk_overprint.push_back({"page 1 paints ICCBased CMYK", std::nullopt});
  use.inline_image_lzw_context = "page 1/inline image";
  use.inline_image_interpolate_context = "page 2/inline image";
  use.inherited_resources.push_back({"page 1 inherits", std::nullopt});
  use.undefined_operators = {{"xyz", "page 1"}, {"abc", "page 2"}};
  const auto rule_ids = [&](ValidationProfile profile) {
    core::ValidationFailures failures;
    // An empty graphics summary is passed, so every finding comes from `use` alone.
    validate_graphics(profile, {}, use, std::nullopt, failures);
    std::vector<std::string> out;
    for (const auto& entry : failures.entries) out.push_back(entry.rule_id + " " + entry.message);
    return out;
  };
  // The undefined operators appear sorted by operator name, abc before xyz, not in the order they
  // were added.
  const std::vector<std::string> common = {
      "PDFA1B-CONTENT-OPERATOR-001 content uses operators not defined by PDF 1.4: page 2: abc; "
      "page 1: xyz",
      "PDFA1B-INLINE-IMAGE-LZW-001 page 1/inline image declares the forbidden LZW inline-image "
      "filter",
      "PDFA1B-IMAGE-INTERPOLATE-001 page 2/inline image sets the forbidden true inline-image "
      "interpolation flag"};
  EXPECT_EQ(rule_ids(A1), common);
  // Under PDF/A-2 the ICC CMYK overprint and inherited resource findings come before the three
  // findings that both profiles share.
  std::vector<std::string> pdfa2 = {
      "PDFA1B-ICCBased-CMYK-OVERPRINT-001 page 1 paints ICCBased CMYK",
      "PDFA1B-CONTENT-RESOURCES-001 page 1 inherits"};
  pdfa2.insert(pdfa2.end(), common.begin(), common.end());
  EXPECT_EQ(rule_ids(A2), pdfa2);
}

}  // namespace
}  // namespace corvane::graphics
