/*
 * Tests how fonts that content shows are inspected for embedding and dictionary faults, and how
 * those findings become validation failures. Each test builds a small document from numbered
 * objects and describes the font uses with ShownFont values. It then either runs the whole
 * inspection or drives a Scanner by hand: record_font for each use, then the rendered-CID, stream,
 * program and ToUnicode readers. findings_of flattens a summary into "list: description" strings
 * in a fixed list order, which is the order the expected findings are written in. Several tests
 * read the document's decode budget to show a stream is decoded and charged once however many
 * readers need it, and the last test feeds hand-built summaries to the PDF/A and PDF/UA rule
 * functions.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "content/summary.hpp"
#include "core/error.hpp"
#include "fonts/font_embedding.hpp"
#include "fonts/font_rules.hpp"
#include "fonts_test_support.hpp"
#include "model_test_support.hpp"
#include "pdf_writer.hpp"

namespace corvane::fonts {
namespace {

using testing::document_with;
using testing::Objects;
using testing::stream;
using Findings = std::vector<std::string>;

// A Type 1 program with a header, a font name and eexec followed by bytes, which the embedding
// verdict accepts.
const std::string TYPE1_PROGRAM =
    "%!PS-AdobeFont-1.0: Test 001\n/FontName /Test def\neexec\x01\x02";
// An embedded Type 1 program behind descriptor 20.
const Objects TYPE1_DESCRIPTOR = {{20, "<< /Type /FontDescriptor /FontFile 21 0 R >>"}};

// Builds one use of font object number 0 as an indirect resource. Rendering mode 3 makes it
// invisible and sends the string to hidden_bytes instead of shown_bytes. The use gets one text run
// carrying the visibility flag, 0 and the byte count.
ShownFont used(std::uint32_t number, std::int64_t mode = 0, std::string shown = "A") {
  ShownFont use;
  use.key = model::ResourceKey::indirect({number, 0});
  use.object = core::PdfObjectId{number, 0};
  use.description = "font object " + std::to_string(number) + " 0";
  use.rendering_mode = mode;
  // Content records invisible text apart from the bytes the font renders.
  use.visible = mode != 3;
  use.text_runs = {{std::nullopt, std::nullopt, false, use.visible, 0, shown.size()}};
  (use.visible ? use.shown_bytes : use.hidden_bytes) = std::move(shown);
  return use;
}

// The last argument says whether any font was used, so an empty list passes false, as the no-font
// test does by hand.
FontEmbeddingSummary inspect_uses(const pdf::ParsedDocument& document,
                                  const std::vector<ShownFont>& uses,
                                  const core::SafetyLimits& limits = {}) {
  return inspect(document, uses, limits, !uses.empty());
}

// Every finding of the lists these checks fill, as "list: description"; a list whose
// findings differ by family shows as its PDF/A-1 view and its PDF/A-2 view ("_pdfa2").
Findings findings_of(const FontEmbeddingSummary& summary) {
  using List = std::vector<core::RuleFailure> FontEmbeddingSummary::*;
  using Tagged = core::ProfileFindings FontEmbeddingSummary::*;
  // Each list is either a plain vector of failures or profile-tagged findings, held as a pointer
  // to member. This order fixes the order of every expected Findings list below.
  const std::pair<const char*, std::variant<List, Tagged>> lists[] = {
      {"failures", &FontEmbeddingSummary::failures},
      {"invalid_types", &FontEmbeddingSummary::invalid_types},
      {"invalid_subtypes", &FontEmbeddingSummary::invalid_subtypes},
      {"invalid_base_fonts", &FontEmbeddingSummary::invalid_base_fonts},
      {"invalid_first_chars", &FontEmbeddingSummary::invalid_first_chars},
      {"invalid_last_chars", &FontEmbeddingSummary::invalid_last_chars},
      {"invalid_widths", &FontEmbeddingSummary::invalid_widths},
      {"invalid_font_file_subtypes", &FontEmbeddingSummary::invalid_font_file_subtypes},
      {"incompatible_type0_system_info", &FontEmbeddingSummary::incompatible_type0_system_info},
      {"invalid_cid_to_gid_maps", &FontEmbeddingSummary::invalid_cid_to_gid_maps},
      {"unembedded_cmaps", &FontEmbeddingSummary::unembedded_cmaps},
      {"unembedded_predefined_cmaps", &FontEmbeddingSummary::unembedded_predefined_cmaps},
      {"invalid_cmap_wmodes", &FontEmbeddingSummary::invalid_cmap_wmodes},
      {"invalid_cmap_cids", &FontEmbeddingSummary::invalid_cmap_cids},
      {"invalid_cmap_references", &FontEmbeddingSummary::invalid_cmap_references},
      {"oversized_cmap_cids", &FontEmbeddingSummary::oversized_cmap_cids},
      {"missing_cid_subset_cidsets", &FontEmbeddingSummary::missing_cid_subset_cidsets},
  };
  Findings found;
  const auto add = [&](const std::string& name, const std::vector<core::RuleFailure>& list) {
    for (const core::RuleFailure& finding : list)
      found.push_back(name + ": " + finding.description);
  };
  for (const auto& [name, list] : lists) {
    // A plain list is copied as it stands. A tagged list always adds its PdfA1b view and then its
    // PdfA2b view under the suffixed name, so a finding that holds for both families appears
    // twice.
    if (const List* plain = std::get_if<List>(&list)) {
      add(name, summary.**plain);
      continue;
    }
    const core::ProfileFindings& tagged = summary.*std::get<Tagged>(list);
    add(name, tagged.under(core::ValidationProfile::PdfA1b));
    add(std::string(name) + "_pdfa2", tagged.under(core::ValidationProfile::PdfA2b));
  }
  return found;
}

struct FontCase {
  const char* name;
  Objects objects;  // the font is object 10
  Findings expected;
};

// A direct array of count widths, each 500; FirstChar 32 to LastChar 126 needs 126 - 32 + 1 = 95
// of them.
std::string widths_array(int count) {
  std::string widths = "[";
  for (int i = 0; i < count; ++i) widths += "500 ";
  return widths + "]";
}

Objects with(Objects objects, const Objects& more) {
  objects.insert(objects.end(), more.begin(), more.end());
  return objects;
}

TEST(FontDictionaries, ChecksOfSimpleFonts) {
  const Objects program = with(TYPE1_DESCRIPTOR, {{21, stream(TYPE1_PROGRAM)}});
  // The standard-14 name needs no widths, but the same name with a subset prefix is checked like
  // any other font. Ninety-four widths for 95 codes fail only the size check, while the inline
  // array of 95 passes. A FirstChar of -1 with LastChar at the largest 64-bit value puts LastChar
  // - FirstChar + 1 outside 64 bits, and the case expects only the widths finding.
  const FontCase cases[] = {
      {"standard 14 without widths",
       with(program, {{10,
                       "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica "
                       "/FontDescriptor 20 0 R >>"}}),
       {}},
      {"subset of a standard name needs widths",
       with(program, {{10,
                       "<< /Type /Font /Subtype /Type1 /BaseFont /ABCDEF+Helvetica "
                       "/FontDescriptor 20 0 R >>"}}),
       {"invalid_first_chars: font object 10 0 has a missing or invalid /FirstChar",
        "invalid_last_chars: font object 10 0 has a missing or invalid /LastChar",
        "invalid_widths: font object 10 0 has a missing /Widths array or a size different from "
        "/LastChar - /FirstChar + 1"}},
      {"widths one short",
       with(program, {{10,
                       "<< /Type /Font /Subtype /TrueType /BaseFont /F /FirstChar 32 "
                       "/LastChar 126 /Widths 11 0 R /FontDescriptor 20 0 R >>"},
                      {11, widths_array(94)}}),
       {"invalid_widths: font object 10 0 has a missing /Widths array or a size different from "
        "/LastChar - /FirstChar + 1"}},
      {"widths of the right size",
       with(program, {{10,
                       "<< /Type /Font /Subtype /TrueType /BaseFont /F /FirstChar 32 "
                       "/LastChar 126 /Widths " +
                           widths_array(95) + " /FontDescriptor 20 0 R >>"}}),
       {}},
      {"missing type, base font and font descriptor",
       {{10, "<< /Subtype /Type1 /FirstChar 0 /LastChar 0 /Widths [500] >>"}},
       {"failures: font object 10 0",
        "invalid_types: font object 10 0 has a missing or invalid /Type instead of /Font",
        "invalid_base_fonts: font object 10 0 has a missing or invalid /BaseFont"}},
      {"Type 3 needs no base font and is never embedded",
       {{10, "<< /Type /Font /Subtype /Type3 /FirstChar 65 /LastChar 65 /Widths [1] >>"}},
       {}},
      {"overflowing character range",
       with(program, {{10,
                       "<< /Type /Font /Subtype /Type1 /BaseFont /F /FirstChar -1 "
                       "/LastChar 9223372036854775807 /Widths [] /FontDescriptor 20 0 R >>"}}),
       {"invalid_widths: font object 10 0 has a missing /Widths array or a size different from "
        "/LastChar - /FirstChar + 1"}},
      {"OpenType program file",
       {{10, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FontDescriptor 20 0 R >>"},
        {20, "<< /FontFile3 21 0 R >>"},
        {21, stream("not a font", "/Subtype /OpenType")}},
       {"failures: font object 10 0",
        "invalid_font_file_subtypes: font object 10 0 uses unsupported embedded font subtype "
        "/OpenType"}},
      {"unknown program file subtype",
       {{10, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FontDescriptor 20 0 R >>"},
        {20, "<< /FontFile 22 0 R /FontFile3 21 0 R >>"},
        {21, stream("x", "/Subtype /Foo#ff")},
        {22, stream(TYPE1_PROGRAM)}},
       {"invalid_font_file_subtypes: font object 10 0 uses unsupported embedded font subtype "
        "/Foo\xEF\xBF\xBD",
        "invalid_font_file_subtypes_pdfa2: font object 10 0 uses unsupported embedded font "
        "subtype /Foo\xEF\xBF\xBD"}},
      {"unknown font subtype",
       {{10, "<< /Type /Font /Subtype /Type2 >>"}},
       {"invalid_subtypes: font object 10 0 has a missing or invalid /Subtype"}},
      {"misspelt font subtype",
       {{10,
         "<< /Type /Font /Subtype /TrueTyp /BaseFont /Arial /FirstChar 65 /LastChar 65 "
         "/Widths [500] >>"}},
       {"invalid_subtypes: font object 10 0 has a missing or invalid /Subtype"}},
      {"missing font subtype",
       {{10, "<< /Type /Font /BaseFont /Arial >>"}},
       {"invalid_subtypes: font object 10 0 has a missing or invalid /Subtype"}},
      {"not a dictionary", {{10, "[/Font]"}}, {}},
  };
  // Missing /Type, /BaseFont and descriptor give an embedding failure plus the type and base
  // checks. An OpenType program in FontFile3 is reported only under PDF/A-1. An unknown subtype
  // beside a valid FontFile is reported for both families but leaves no embedding failure, and its
  // escaped #ff byte, not valid UTF-8, shows as a replacement character. A wrong, misspelt or
  // missing /Subtype gives only the subtype finding, and an array in place of a dictionary gives
  // nothing.
  for (const FontCase& c : cases) {
    const pdf::ParsedDocument document = document_with(c.objects);
    EXPECT_EQ(findings_of(inspect_uses(document, {used(10)})), c.expected) << c.name;
  }
}

// One font file: the descriptor key naming stream 21, the stream data, extra stream dictionary
// entries, and whether the file should count as embedded.
struct ProgramCase {
  const char* name;
  std::string key;
  std::string data;
  std::string entries;
  bool embedded;
};

// Type 1 data is accepted only with eexec, a PFB only with a binary segment, and TrueType only
// when complete. FontFile3 is accepted only when its /Subtype matches the data, and data that its
// declared filter cannot decode counts as not embedded.
TEST(FontEmbedding, ProgramsTheReaderAccepts) {
  const std::string font = testing::tiny_truetype_font();
  const ProgramCase cases[] = {
      {"Type 1 cleartext", "FontFile", TYPE1_PROGRAM, "", true},
      {"Type 1 with the FontType1 header", "FontFile", "%!FontType1-1.0: Test\neexec\x01", "",
       true},
      {"Type 1 without eexec", "FontFile", "%!PS-AdobeFont-1.0: Test 001\n", "", false},
      {"PFB segments", "FontFile", std::string("\x80\x01\x04\x00\x00\x00%!PS\x80\x02", 12), "",
       true},
      {"PFB without a binary segment", "FontFile", std::string("\x80\x01\x04\x00", 4), "", false},
      {"TrueType", "FontFile2", font, "", true},
      {"truncated TrueType", "FontFile2", font.substr(0, font.size() / 2), "", false},
      {"OpenType in FontFile3", "FontFile3", font, "/Subtype /OpenType", true},
      {"TrueType data declared as CFF", "FontFile3", font, "/Subtype /Type1C", false},
      {"garbage CFF", "FontFile3", "garbage CFF data", "/Subtype /CIDFontType0C", false},
      {"undecodable filter", "FontFile2", font, "/Filter /FlateDecode", false},
  };
  for (const ProgramCase& c : cases) {
    const pdf::ParsedDocument document =
        document_with({{10,
                        "<< /Type /Font /Subtype /TrueType /BaseFont /F /FirstChar 65 /LastChar 65 "
                        "/Widths [500] /FontDescriptor 20 0 R >>"},
                       {20, "<< /" + c.key + " 21 0 R >>"},
                       {21, stream(c.data, c.entries)}});
    const FontEmbeddingSummary summary = inspect_uses(document, {used(10)});
    // The font dictionary itself is sound in every case, so an empty failures list means the
    // program was accepted.
    EXPECT_EQ(summary.failures.empty(), c.embedded) << c.name;
  }
}

// Neither font has a descriptor, so both are unembedded. Only the one that later shows visible
// text is reported, and its failure carries its object id.
TEST(FontEmbedding, VisibleWhenAnyUseShowsText) {
  const pdf::ParsedDocument document =
      document_with({{10, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"},
                     {11, "<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>"}});
  // Font 10 is only ever invisible; font 11 starts invisible and later shows bytes.
  ShownFont later = used(11, 3);
  later.shown_bytes = "B";
  later.text_runs.push_back({std::nullopt, std::nullopt, false, true, 0, 1});
  later.visible = true;
  const FontEmbeddingSummary summary = inspect_uses(document, {used(10, 3), later});
  ASSERT_EQ(summary.failures.size(), 1U);
  EXPECT_EQ(summary.failures[0].description, "font object 11 0");
  EXPECT_EQ(summary.failures[0].object_id, (core::PdfObjectId{11, 0}));
}

// Three fonts share descriptor 20 and stream 21. The verdict map holds one entry keyed by the
// stream, while each font is still recorded as its own use.
TEST(FontEmbedding, ProgramVerdictIsKeptPerStream) {
  const pdf::ParsedDocument document = document_with(
      {{10, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FontDescriptor 20 0 R >>"},
       {11, "<< /Type /Font /Subtype /Type1 /BaseFont /Courier /FontDescriptor 20 0 R >>"},
       {12, "<< /Type /Font /Subtype /Type1 /BaseFont /Symbol /FontDescriptor 20 0 R >>"},
       {20, "<< /FontFile 21 0 R >>"},
       {21, stream(TYPE1_PROGRAM)}});
  const core::SafetyLimits limits;
  const std::vector<ShownFont> uses = {used(10), used(11), used(12)};
  Scanner scanner(document, limits);
  for (const ShownFont& use : uses)
    scanner.record_font({use.key, use.object, use.description}, true, &use);
  EXPECT_EQ(scanner.valid_programs, (std::map<core::PdfObjectId, bool>{{{21, 0}, true}}));
  EXPECT_EQ(scanner.uses.size(), 3U);
}

// The program is longer than 8 bytes, so decoding it for the verdict throws FontDecodeLimit with
// that limit rather than reporting the font as unembedded.
TEST(FontEmbedding, OversizedProgramStopsTheInspection) {
  const pdf::ParsedDocument document =
      document_with({{10, "<< /Type /Font /Subtype /Type1 /BaseFont /F /FontDescriptor 20 0 R >>"},
                     {20, "<< /FontFile 21 0 R >>"},
                     {21, stream(TYPE1_PROGRAM)}});
  core::SafetyLimits limits;
  limits.max_decoded_stream_size = 8;
  const core::PdfError error =
      testing::pdf_error_of([&] { inspect_uses(document, {used(10)}, limits); });
  const auto* font_limit = std::get_if<core::pdf_errors::FontDecodeLimit>(&error.value());
  ASSERT_NE(font_limit, nullptr);
  EXPECT_EQ(font_limit->limit, 8U);
}

// A Type 0 font (10) whose descendant (11) is an embedded Type 2 CIDFont, with `encoding`
// and the extra objects given.
Objects type0_font(const std::string& encoding, const std::string& descendant_extra = "",
                   const Objects& more = {}) {
  // The descendant has an Identity CIDToGIDMap, Japan1 system info with supplement 2 and an
  // embedded TrueType program. Any finding a case expects therefore comes from the encoding or the
  // extra objects.
  return with({{10, "<< /Type /Font /Subtype /Type0 /BaseFont /F /Encoding " + encoding +
                        " /DescendantFonts [11 0 R] >>"},
               {11,
                "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /F /FontDescriptor 20 0 R "
                "/CIDToGIDMap /Identity /CIDSystemInfo << /Registry (Adobe) /Ordering (Japan1) "
                "/Supplement 2 >> " +
                    descendant_extra + " >>"},
               {20, "<< /FontFile2 21 0 R >>"},
               {21, stream(testing::tiny_truetype_font())}},
              more);
}

TEST(CompositeFonts, EncodingsAndCmaps) {
  const std::string cmap_info =
      "/CIDSystemInfo << /Registry (Adobe) /Ordering (Japan1) /Supplement 3 >>";
  // Identity needs nothing. A predefined name, and an unknown or dangling one, land in different
  // unembedded lists. A program setting WMode 1 against a dictionary with no /WMode is a mismatch
  // with 0. A cidchar value of 70000 is reported both for the font and for stream 30 itself, and
  // the foreign usecmap base adds a reference finding, as a /UseCMap naming a CMap outside the set
  // does.
  const FontCase cases[] = {
      {"identity", type0_font("/Identity-H"), {}},
      {"predefined name: system info compared with the built-in text",
       type0_font("/UniJIS-UCS2-H"),
       {"unembedded_predefined_cmaps: font object 10 0 uses a non-Identity CMap that is not "
        "embedded"}},
      {"unknown name",
       type0_font("/Foo-H"),
       {"unembedded_cmaps: font object 10 0 uses a non-Identity CMap that is not embedded"}},
      {"dangling",
       type0_font("99 0 R"),
       {"unembedded_cmaps: font object 10 0 uses a non-Identity CMap that is not embedded"}},
      {"embedded CMap with its own WMode",
       type0_font("30 0 R", "", {{30, stream("/WMode 1 def", "/CMapName /X " + cmap_info)}}),
       {"invalid_cmap_wmodes: font object 10 0 has embedded CMap WMode 1 but dictionary /WMode 0"}},
      {"embedded CMap with a foreign base and a large CID",
       type0_font("30 0 R", "",
                  {{30, stream("/Foo usecmap 1 begincidchar <01> 70000 endcidchar",
                               "/CMapName /X /WMode 0 " + cmap_info)}}),
       {"invalid_cmap_cids: font object 10 0 uses an embedded CMap with a CID greater than 65,535",
        "invalid_cmap_references: font object 10 0 references a CMap outside the ISO "
        "32000-1:2008 Table 118 predefined CMap set",
        "oversized_cmap_cids: embedded CMap stream 30 0 contains a CID greater than 65,535"}},
      {"UseCMap naming a CMap outside the set",
       type0_font("30 0 R", "", {{30, stream("", "/CMapName /X /UseCMap /GBT-H " + cmap_info)}}),
       {"invalid_cmap_references: font object 10 0 references a CMap outside the ISO "
        "32000-1:2008 Table 118 predefined CMap set"}},
      {"CMap system info without a supplement",
       type0_font("30 0 R", "",
                  {{30, stream("",
                               "/CMapName /X /CIDSystemInfo << /Registry (Adobe) "
                               "/Ordering (Japan1) >>")}}),
       {"incompatible_type0_system_info_pdfa2: font object 10 0 has incompatible CIDSystemInfo "
        "Registry, Ordering, or Supplement values in its CIDFont and CMap"}},
      {"CMap of another collection",
       type0_font("30 0 R", "",
                  {{30, stream("",
                               "/CMapName /X /CIDSystemInfo << /Registry (Adobe) "
                               "/Ordering (GB1) /Supplement 5 >>")}}),
       {"incompatible_type0_system_info: font object 10 0 has incompatible CIDSystemInfo Registry "
        "or Ordering values in its CIDFont and CMap",
        "incompatible_type0_system_info_pdfa2: font object 10 0 has incompatible CIDSystemInfo "
        "Registry, Ordering, or Supplement values in its CIDFont and CMap"}},
      {"subset without CIDSet and without CIDToGIDMap",
       with({{10,
              "<< /Type /Font /Subtype /Type0 /BaseFont /F /Encoding /Identity-H "
              "/DescendantFonts [11 0 R] >>"},
             {11,
              "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /ABCDEF+F /FontDescriptor 20 "
              "0 R >>"}},
            {{20, "<< /FontFile2 21 0 R >>"}, {21, stream(testing::tiny_truetype_font())}}),
       {"invalid_cid_to_gid_maps: font object 10 0 has a used Type 2 CIDFont descendant without a "
        "valid /CIDToGIDMap",
        "invalid_cid_to_gid_maps_pdfa2: font object 10 0 has a used Type 2 CIDFont descendant "
        "without a valid /CIDToGIDMap",
        "missing_cid_subset_cidsets: font object 10 0 has a CIDFont subset without a descriptor "
        "/CIDSet stream"}},
      {"unembedded descendant",
       {{10,
         "<< /Type /Font /Subtype /Type0 /BaseFont /F /Encoding /Identity-H "
         "/DescendantFonts [11 0 R] >>"},
        {11, "<< /Type /Font /Subtype /CIDFontType0 /BaseFont /F >>"}},
       {"failures: descendant font object 11 0"}},
      {"direct descendant",
       {{10,
         "<< /Type /Font /Subtype /Type0 /BaseFont /F /Encoding /Identity-H "
         "/DescendantFonts [<< /Type /Font /Subtype /CIDFontType0 /BaseFont /F >>] >>"}},
       {"failures: direct descendant font of font object 10 0"}},
  };
  // The CMap's supplement 3 against the CIDFont's 2 raises nothing, a missing supplement matters
  // only under PDF/A-2, and another ordering fails both families. A subset prefix with neither
  // CIDSet nor CIDToGIDMap gives both map views and the CIDSet finding. An unembedded descendant
  // is named in the failure by its own number, a direct one through its parent.
  for (const FontCase& c : cases) {
    const pdf::ParsedDocument document = document_with(c.objects);
    EXPECT_EQ(findings_of(inspect_uses(document, {used(10)})), c.expected) << c.name;
  }
}

// The mismatch is reported once per font sharing the stream, not once per stream.
TEST(CompositeFonts, FontsSharingACmapStreamEachGetItsFindings) {
  Objects objects = {{30, stream("/WMode 1 def", "/CMapName /X")}};
  for (const std::uint32_t number : {10U, 12U, 13U}) {
    objects.push_back({number, "<< /Type /Font /Subtype /Type0 /BaseFont /F /Encoding 30 0 R >>"});
  }
  const pdf::ParsedDocument document = document_with(objects);
  const FontEmbeddingSummary summary = inspect_uses(document, {used(10), used(12), used(13)});
  EXPECT_EQ(findings_of(summary),
            (Findings{"invalid_cmap_wmodes: font object 10 0 has embedded CMap WMode 1 but "
                      "dictionary /WMode 0",
                      "invalid_cmap_wmodes: font object 12 0 has embedded CMap WMode 1 but "
                      "dictionary /WMode 0",
                      "invalid_cmap_wmodes: font object 13 0 has embedded CMap WMode 1 but "
                      "dictionary /WMode 0"}));
}

// A /CIDToGIDMap name other than Identity is invalid, but the only use is invisible, mode 3, so
// only the PDF/A-2 view reports it.
TEST(CompositeFonts, InvisibleTextExcusesTheCidToGidMapOnlyForPdfA1) {
  const pdf::ParsedDocument document =
      document_with({{10,
                      "<< /Type /Font /Subtype /Type0 /BaseFont /F /Encoding /Identity-H "
                      "/DescendantFonts [11 0 R] >>"},
                     {11,
                      "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /F /FontDescriptor 20 0 R "
                      "/CIDToGIDMap /Other >>"},
                     {20, "<< /FontFile2 21 0 R >>"},
                     {21, stream(testing::tiny_truetype_font())}});
  const FontEmbeddingSummary summary = inspect_uses(document, {used(10, 3)});
  EXPECT_TRUE(summary.invalid_cid_to_gid_maps.under(core::ValidationProfile::PdfA1b).empty());
  EXPECT_EQ(summary.invalid_cid_to_gid_maps.under(core::ValidationProfile::PdfA2b).size(), 1U);
}

// Fonts 12 to 59 each name the next, ending at object 60, which the document lacks.
TEST(CompositeFonts, DescendantChainsAreNotFollowed) {
  // 10 names itself; 12 starts a long chain of Type 0 fonts naming the next one.
  Objects objects = {{10,
                      "<< /Type /Font /Subtype /Type0 /BaseFont /F /Encoding /Identity-H "
                      "/DescendantFonts [10 0 R] >>"}};
  for (std::uint32_t n = 12; n < 60; ++n) {
    objects.push_back({n,
                       "<< /Type /Font /Subtype /Type0 /BaseFont /F /Encoding /Identity-H "
                       "/DescendantFonts [" +
                           std::to_string(n + 1) + " 0 R] >>"});
  }
  const pdf::ParsedDocument document = document_with(objects);
  const core::SafetyLimits limits;
  const std::vector<ShownFont> uses = {used(10), used(12)};
  Scanner scanner(document, limits);
  for (const ShownFont& use : uses)
    scanner.record_font({use.key, use.object, use.description}, true, &use);
  // Only the two uses given are recorded, so neither the self-reference nor the chain adds
  // entries.
  EXPECT_EQ(scanner.uses.size(), 2U);
}

// The range maps 41 to 5A from CID 100, so 'A' gives 100, 'B' 101 and 'Z' 100 + 0x19 = 125.
TEST(CompositeFonts, RenderedCidsThroughTheCmap) {
  const std::string cmap =
      "1 begincodespacerange <00> <FF> endcodespacerange 1 begincidrange <41> <5A> 100 "
      "endcidrange";
  const pdf::ParsedDocument document = document_with(
      type0_font("30 0 R", "",
                 {{30, stream(cmap,
                              "/CMapName /X /CIDSystemInfo << /Registry (Adobe) /Ordering (Japan1) "
                              "/Supplement 3 >>")}}));
  const core::SafetyLimits limits;
  Scanner scanner(document, limits);
  ShownFont use = used(10, 0, "ABA");
  use.shown_bytes += "Z";
  // 'Z' joins the shown bytes with a second visible run, 3 and 1, so the decoded list covers all
  // four bytes.
  use.text_runs.push_back({std::nullopt, std::nullopt, false, true, 3, 1});
  scanner.record_font({use.key, use.object, use.description}, true, &use);
  // Met again as a descendant, the font keeps the text content showed with it.
  scanner.record_font({use.key, use.object, use.description}, false, nullptr);
  // Decodes each use's shown bytes through its CMap, keeping the CID list, the set of distinct
  // CIDs and the state Decoded.
  scanner.cache_rendered_cids();
  const FontUse& recorded = scanner.uses.at(use.key);
  EXPECT_EQ(recorded.rendered_cids_state, RenderedCids::Decoded);
  EXPECT_EQ(recorded.rendered_cids, (std::vector<std::uint16_t>{100, 101, 100, 125}));
  EXPECT_EQ(recorded.unique_rendered_cids, (std::set<std::uint16_t>{100, 101, 125}));
  EXPECT_EQ(recorded.text_runs().size(), 2U);
  EXPECT_TRUE(recorded.visible);
  EXPECT_EQ(scanner.cmap_decoders.size(), 1U);
  // The font dictionary's checks, the decoder and the document's CMap scan read one
  // decode of the CMap, as the embedding verdict does of the font file.
  scanner.inspect_all_embedded_cmap_cids();
  // The total charged is the CMap text plus the TrueType program, each counted once, although
  // several readers used the CMap.
  EXPECT_EQ(document.decode_budget->used(), cmap.size() + testing::tiny_truetype_font().size());
}

// With no uses and the flag false, unembedded font 10 is not reported. The CMap stream is still
// scanned, and its range from CID 65535 ends at 65535 + 1 = 65536.
TEST(FontInspection, WithoutFontsOnlyTheCmapScanRuns) {
  const pdf::ParsedDocument document =
      document_with({{10, "<< /Type /Font /Subtype /Type1 >>"},
                     {30, stream("1 begincidrange <00> <01> 65535 endcidrange", "/CMapName /X")}});
  const FontEmbeddingSummary summary = inspect(document, {}, {}, false);
  EXPECT_EQ(findings_of(summary),
            Findings{"oversized_cmap_cids: embedded CMap stream 30 0 contains a CID greater than "
                     "65,535"});
}

// The second request returns the same cached map with no new charge, and a name such as /Identity
// gives no map.
TEST(FontInspection, ToUnicodeMapsAreCachedAndCounted) {
  const std::string to_unicode = "1 beginbfchar <01> <0041> endbfchar";
  const pdf::ParsedDocument document = document_with({{40, stream(to_unicode)}});
  core::SafetyLimits limits;
  Scanner scanner(document, limits);
  const auto first = scanner.cached_unicode_cmap(testing::ref(40));
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(scanner.cached_unicode_cmap(testing::ref(40)), first);
  EXPECT_EQ(document.decode_budget->used(), to_unicode.size());
  EXPECT_EQ(scanner.cached_unicode_cmap(pdf::PdfName{"Identity"}), nullptr);

  // What the document decoded before counts: the map no longer fits what is left.
  document.decode_budget->charge(limits.max_total_decoded_content_size - 2 * to_unicode.size() + 1);
  Scanner full(document, limits);
  EXPECT_TRUE(std::holds_alternative<core::pdf_errors::TotalDecodedStreamLimit>(
      testing::pdf_error_of([&] { full.cached_unicode_cmap(testing::ref(40)); }).value()));
}

// The embedding verdict and the program reader read one decode of a font file, so a
// program is charged to the document's total once, and its bytes go once both have read.
TEST(FontInspection, AFontFileIsDecodedOnceForItsVerdictAndItsReaders) {
  const std::string program = "%!PS-AdobeFont-1.0: X\n/FontName /X def\neexec\n";
  const pdf::ParsedDocument document =
      document_with({{10, "<< /Type /Font /Subtype /Type1 /FontDescriptor 20 0 R >>"},
                     {20, "<< /Type /FontDescriptor /FontFile 30 0 R >>"},
                     {30, stream(program)},
                     {31, stream("not flate", "/Filter /FlateDecode")}});
  core::SafetyLimits limits;
  Scanner scanner(document, limits);
  const pdf::PdfObject* font = document.dereference(testing::ref(10));
  ASSERT_NE(font, nullptr);
  // The verdict decodes stream 30 and keeps the bytes, so the stream reader then gets them with no
  // second charge.
  EXPECT_TRUE(scanner.font_is_embedded(*font->dictionary()));
  const pdf::PdfObject* file = document.dereference(testing::ref(30));
  EXPECT_EQ(*scanner.cached_font_stream(testing::ref(30), *file->stream()), program);
  EXPECT_EQ(document.decode_budget->used(), program.size());

  // Once its program is read as well, the decode goes; the verdict and the program stay,
  // so a second font naming the file costs nothing more.
  const auto opened = scanner.cached_font_program(testing::ref(30), FontProgramKind::Type1);
  EXPECT_FALSE(scanner.font_streams.contains(core::PdfObjectId{30, 0}));
  EXPECT_EQ(scanner.cached_font_program(testing::ref(30), FontProgramKind::Type1), opened);
  EXPECT_TRUE(scanner.font_is_embedded(*font->dictionary()));
  EXPECT_EQ(document.decode_budget->used(), program.size());
  // A reader that still comes for the bytes, as one of a file naming the stream in two
  // roles would, decodes them again and is charged again.
  EXPECT_EQ(*scanner.cached_font_stream(testing::ref(30), *file->stream()), program);
  EXPECT_EQ(document.decode_budget->used(), 2 * program.size());

  // Filters that fail: no valid program, and the readers get the data as stored.
  const pdf::PdfObject* broken = document.dereference(testing::ref(31));
  const auto broken_bytes = scanner.cached_font_stream(testing::ref(31), *broken->stream());
  EXPECT_EQ(*broken_bytes, "not flate");
  const pdf::PdfDictionary descriptor =
      pdf::PdfDictionary::from_entries({{"FontFile", testing::ref(31)}});
  const pdf::PdfDictionary broken_font =
      pdf::PdfDictionary::from_entries({{"FontDescriptor", pdf::PdfObject(descriptor)}});
  EXPECT_FALSE(scanner.font_is_embedded(broken_font));
}

// -- Rules ------------------------------------------------------------------------------

std::vector<std::string> rule_ids(const core::ValidationFailures& failures) {
  std::vector<std::string> ids;
  for (const auto& failure : failures.entries)
    ids.push_back(failure.rule_id + ": " + failure.message);
  return ids;
}

// The dictionary, by-family and embedding validators run in this order, which fixes the order of
// the ids returned.
std::vector<std::string> pdfa_rules(core::ValidationProfile profile,
                                    const FontEmbeddingSummary& summary) {
  core::ValidationFailures failures;
  validate_font_dictionaries(profile, summary, failures);
  validate_font_findings_by_family(profile, summary, failures);
  validate_font_embedding(summary.failures, failures);
  return rule_ids(failures);
}

// Under PDF/A-1 both CMap lists raise CMAP-EMBEDDING-001, while PDF/A-2 excuses a predefined CMap
// but not another. The rule ids keep the PDFA1B prefix under every profile.
TEST(FontRules, ProfilesReadTheirLists) {
  using enum core::ValidationProfile;
  FontEmbeddingSummary predefined;
  predefined.unembedded_predefined_cmaps = {
      {"font object 10 0 uses a non-Identity CMap that is not embedded", core::PdfObjectId{10, 0}}};
  FontEmbeddingSummary other;
  other.unembedded_cmaps = predefined.unembedded_predefined_cmaps;
  const std::vector<std::string> cmap = {
      "PDFA1B-CMAP-EMBEDDING-001: font object 10 0 uses a non-Identity CMap that is not embedded"};
  EXPECT_EQ(pdfa_rules(PdfA1b, predefined), cmap);
  EXPECT_EQ(pdfa_rules(PdfA1b, other), cmap);  // not predefined is no excuse under PDF/A-1
  EXPECT_EQ(pdfa_rules(PdfA2b, predefined), std::vector<std::string>{});
  EXPECT_EQ(pdfa_rules(PdfA3u, other), cmap);

  // Under PDF/A-2 only the embedding failure remains, because the subtype finding was added for
  // PDF/A-1 only and the missing CIDSet is not reported.
  FontEmbeddingSummary mixed;
  mixed.failures = {{"font object 10 0", core::PdfObjectId{10, 0}}};
  mixed.missing_cid_subset_cidsets = {
      {"font object 11 0 has a CIDFont subset without a descriptor /CIDSet stream",
       core::PdfObjectId{11, 0}}};
  mixed.invalid_font_file_subtypes.add(
      core::PDFA_1,
      {"font object 12 0 uses unsupported embedded font subtype /OpenType", std::nullopt});
  EXPECT_EQ(pdfa_rules(PdfA1a, mixed),
            (std::vector<std::string>{
                "PDFA1B-FONT-FILE-SUBTYPE-001: font object 12 0 uses unsupported embedded font "
                "subtype /OpenType",
                "PDFA1B-CID-SUBSET-CIDSET-001: font object 11 0 has a CIDFont subset without a "
                "descriptor /CIDSet stream",
                "PDFA1B-FONT-EMBEDDING-001: font program is not embedded for font object 10 0"}));
  EXPECT_EQ(pdfa_rules(PdfA2u, mixed),
            (std::vector<std::string>{
                "PDFA1B-FONT-EMBEDDING-001: font program is not embedded for font object 10 0"}));

  // PDF/UA turns the two embedding failures into one entry whose message names only the first
  // font. failed_checks still counts three: both fonts and the CMap finding.
  core::ValidationFailures ua;
  other.failures = mixed.failures;
  other.failures.push_back({"font object 13 0", core::PdfObjectId{13, 0}});
  validate_pdfua_fonts(other, ua);
  EXPECT_EQ(rule_ids(ua),
            (std::vector<std::string>{"PDFUA1-FONT-EMBEDDING-001: font object 10 0",
                                      "PDFUA1-CMAP-EMBEDDING-001: font object 10 0 uses a "
                                      "non-Identity CMap that is not embedded"}));
  EXPECT_EQ(ua.failed_checks, 3U);
  EXPECT_EQ(ua.entries[0].object_id, std::nullopt);  // two fonts: no single object
}

}  // namespace
}  // namespace corvane::fonts
