/*
 * Unit tests for the font inspection code. They cover the font program readers, /W and CIDToGIDMap
 * parsing, glyph-name encodings, glyph and width checks, Unicode mapping checks and the UTF-8
 * check on names. Most tests build a small PDF with document_with(), describe one use of font 10
 * with used(), run inspect() through inspect_use() and compare the finding descriptions exactly.
 * Tests that read real DejaVu or Nimbus font files skip themselves when those files are absent.
 * Profile-dependent findings are split with under(), and the validate_* functions turn a summary
 * into rule failures.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "content/summary.hpp"
#include "core/failures.hpp"
#include "fonts/font_embedding.hpp"
#include "fonts/font_rules.hpp"
#include "fonts/unicode_names.hpp"
#include "fonts_test_support.hpp"
#include "model_test_support.hpp"
#include "pdf_writer.hpp"

namespace corvane::fonts {
namespace {

using testing::document_with;
using testing::Objects;
using testing::stream;
using testing::TestCmap;
// Short aliases for the validation profiles. under() takes one of these to pick the findings a
// profile reports.
constexpr core::ValidationProfile A1 = core::ValidationProfile::PdfA1b;
constexpr core::ValidationProfile A2 = core::ValidationProfile::PdfA2b;
constexpr core::ValidationProfile UA = core::ValidationProfile::PdfUa1;

// Free fonts that Debian's fonts-dejavu-core and fonts-urw-base35 install.
const char* const DEJAVU_SANS = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
// The same Nimbus Sans face stored as a Type 1 program. The OpenType path below holds the face
// with a CFF table, so the two readers can be compared glyph by glyph.
const char* const NIMBUS_TYPE1 = "/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.t1";
const char* const NIMBUS_OPENTYPE = "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf";

// Reads a whole file into a shared string, or returns null when the file cannot be opened. Tests
// use the null result to skip when the fonts are not installed.
std::shared_ptr<const std::string> file_bytes(const char* path) {
  // Binary mode keeps the font bytes unchanged on platforms that translate line endings.
  std::ifstream in(path, std::ios::binary);
  if (!in) return nullptr;
  std::ostringstream out;
  out << in.rdbuf();
  return std::make_shared<const std::string>(out.str());
}

// Reads a big-endian unsigned 32-bit value at byte offset `at`. It does no bounds check, so the
// caller must know four bytes are there. For example, bytes 00 00 01 02 give 258.
std::uint32_t be32(std::string_view data, std::size_t at) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i)
    value = (value << 8) | static_cast<unsigned char>(data[at + i]);
  return value;
}

// The bare CFF program inside an OpenType font.
std::shared_ptr<const std::string> cff_table(const std::string& font) {
  // numTables is the big-endian 16-bit value at bytes 4 and 5 of the sfnt header.
  const std::size_t tables =
      (static_cast<unsigned char>(font[4]) << 8) | static_cast<unsigned char>(font[5]);
  for (std::size_t i = 0; i < tables; ++i) {
    // Table records start after the 12-byte sfnt header and are 16 bytes each: tag, checksum,
    // offset at +8 and length at +12.
    const std::size_t record = 12 + 16 * i;
    if (font.compare(record, 4, "CFF ") == 0)
      return std::make_shared<const std::string>(
          font.substr(be32(font, record + 8), be32(font, record + 12)));
  }
  // Returns null when no "CFF " record exists, for example in a TrueType-flavoured font.
  return nullptr;
}

// Font 10 showing `shown` once, visibly unless `mode` is 3.
ShownFont used(std::string shown, std::int64_t mode = 0, bool actual_text = false) {
  // Fills in every field the inspector reads for font 10, so each test only varies the shown
  // bytes, the rendering mode and the /ActualText flag.
  ShownFont use;
  use.key = model::ResourceKey::indirect({10, 0});
  use.object = core::PdfObjectId{10, 0};
  use.description = "font object 10 0";
  use.rendering_mode = mode;
  // Text rendering mode 3 draws nothing, so such text counts as hidden.
  use.visible = mode != 3;
  // One text run covers the whole shown string.
  use.text_runs = {{std::nullopt, std::nullopt, actual_text, use.visible, 0, shown.size()}};
  (use.visible ? use.shown_bytes : use.hidden_bytes) = std::move(shown);
  return use;
}

// Runs the full inspection on a single font use with default safety limits.
FontEmbeddingSummary inspect_use(const pdf::ParsedDocument& document, const ShownFont& use) {
  return inspect(document, {use}, core::SafetyLimits{}, true);
}

// Keeps only the description text, in finding order, so a test can compare the complete, ordered
// list of messages.
std::vector<std::string> descriptions(const std::vector<core::RuleFailure>& findings) {
  std::vector<std::string> out;
  for (const auto& finding : findings) out.push_back(finding.description);
  return out;
}

// -- Program readers --------------------------------------------------------------------

TEST(FontPrograms, RealProgramsOfEachKind) {
  // All three real programs are needed, because the CFF names are compared with the Type 1 names.
  const auto dejavu = file_bytes(DEJAVU_SANS);
  const auto nimbus = file_bytes(NIMBUS_TYPE1);
  const auto opentype = file_bytes(NIMBUS_OPENTYPE);
  if (!dejavu || !nimbus || !opentype) GTEST_SKIP() << "scripts/setup.sh installs the fonts";
  const FontTableReader reader;

  const auto sfnt = reader.open(dejavu, FontProgramKind::Sfnt);
  ASSERT_NE(sfnt, nullptr);
  ASSERT_TRUE(sfnt->true_type());
  const RawTrueType& facts = *sfnt->true_type();
  // DejaVu Sans uses 2048 units per em. glyph_width() scales the advance to 1000 units per em, so
  // 1401 becomes about 684.08.
  EXPECT_EQ(facts.units_per_em, 2048);
  EXPECT_EQ(facts.glyph_count, 6253u);
  ASSERT_TRUE(facts.cmap);
  EXPECT_EQ(facts.cmap->size(), 5u);
  const auto a = sfnt->unicode_glyph_index(U'A');
  ASSERT_TRUE(a);
  EXPECT_EQ(facts.glyph_hor_advance(*a), 1401);
  EXPECT_NEAR(*sfnt->glyph_width(*a), 1401 * 1000.0 / 2048, 0.01);
  // The Macintosh subtable is read with Mac Roman codes: 0x8E is eacute there.
  EXPECT_EQ(sfnt->cmap_glyph_index({1, 0}, 0x8E), sfnt->unicode_glyph_index(U'\u00E9'));

  // The same FontTableReader opens each kind; the FontProgramKind argument chooses the parser.
  const auto type1 = reader.open(nimbus, FontProgramKind::Type1);
  ASSERT_NE(type1, nullptr);
  EXPECT_TRUE(type1->glyph_by_name("Aacute"));
  EXPECT_TRUE(type1->standard_encoding());
  EXPECT_EQ(type1->glyph_width(*type1->glyph_by_name("A")), 667.0);

  // The bare CFF program is cut out of the OpenType file, because the BareCff kind reads no sfnt
  // wrapper.
  const auto cff = reader.open(cff_table(*opentype), FontProgramKind::BareCff);
  ASSERT_NE(cff, nullptr);
  EXPECT_FALSE(cff->cid_keyed());
  EXPECT_EQ(cff->glyph_width(*cff->glyph_by_name("A")), 667.0);
  // Only names are compared, not glyph indices, because each format numbers its glyphs
  // independently.
  const auto same_name = [](const auto& left, const auto& right) {
    return left.first == right.first;
  };
  // std::equal with both ranges also fails when the lengths differ, so both programs must list the
  // same names in the same order.
  EXPECT_TRUE(std::equal(cff->named_glyphs().begin(), cff->named_glyphs().end(),
                         type1->named_glyphs().begin(), type1->named_glyphs().end(), same_name));

  // A name-keyed program keeps its facts, widths included, not the bytes it was read from.
  auto bytes = std::make_shared<const std::string>(*nimbus);
  // The weak pointer observes the only owner, which is moved into open(). If the reader kept the
  // bytes, the pointer would not expire.
  const std::weak_ptr<const std::string> held = bytes;
  const auto kept = reader.open(std::move(bytes), FontProgramKind::Type1);
  ASSERT_NE(kept, nullptr);
  EXPECT_TRUE(held.expired());
  EXPECT_EQ(kept->glyph_width(*kept->glyph_by_name("A")), 667.0);
  // Glyph indices run from 0 to glyph_count() - 1, so glyph_count() itself is one past the last
  // glyph and has no width.
  EXPECT_FALSE(kept->glyph_width(static_cast<std::uint32_t>(kept->glyph_count())));

  // Each reader refuses the others' programs, and truncated or garbage bytes.
  EXPECT_EQ(reader.open(nimbus, FontProgramKind::Sfnt), nullptr);
  EXPECT_EQ(reader.open(dejavu, FontProgramKind::Type1), nullptr);
  // Cuts at 0 bytes, at less than the 12-byte sfnt header, and a little way into the tables. Each
  // must be refused rather than read partially.
  for (const std::size_t keep : {std::size_t{0}, std::size_t{11}, std::size_t{200}}) {
    const auto cut = std::make_shared<const std::string>(dejavu->substr(0, keep));
    EXPECT_EQ(reader.open(cut, FontProgramKind::Sfnt), nullptr) << keep;
    const auto cut_type1 = std::make_shared<const std::string>(nimbus->substr(0, keep));
    EXPECT_EQ(reader.open(cut_type1, FontProgramKind::Type1), nullptr) << keep;
  }
}

TEST(FontPrograms, SfntCountsAndAdvancesAreCheckedAgainstTheTables) {
  // Only the fields this test needs are set; every other byte of the tables stays zero.
  std::string head(54, '\0');
  head[18] = 0x08;  // unitsPerEm 2048
  std::string hhea(36, '\0');
  // numberOfHMetrics is the last two bytes of hhea, so byte 35 alone sets it to 3.
  hhea[35] = 3;  // three long metrics
  // The asserts show three long metrics with advances 10, 20 and 30, followed by 10 bytes of left
  // side bearings. Those bytes stand for 5 more glyphs that reuse the last advance.
  const std::string hmtx =
      std::string("\x00\x0A\x00\x00\x00\x14\x00\x00\x00\x1E\x00\x00", 12) + std::string(10, '\0');
  // An sfnt header for version 1.0 with zero table records. The tables are passed directly through
  // SfntTables instead of through the directory.
  const std::string program = std::string("\x00\x01\x00\x00", 4) + std::string(8, '\0');
  // No maxp: the count comes from hmtx, 3 + 10 / 2; glyph 7 uses the advance of glyph 2.
  auto facts = raw_true_type(program, SfntTables{head, hhea, {}, {}, hmtx, {}});
  ASSERT_TRUE(facts);
  EXPECT_EQ(facts->units_per_em, 2048);
  EXPECT_EQ(facts->glyph_count, 8u);
  EXPECT_EQ(facts->glyph_hor_advance(7), 30);
  // Glyph 8 is one past the count of 8 derived from hmtx, so it has no advance.
  EXPECT_FALSE(facts->glyph_hor_advance(8));
  // An empty loca leaves the count unknown instead of wrapping below zero.
  const std::string empty_loca;
  // A one-byte loca cannot hold even one offset, and without maxp or hmtx nothing else can supply
  // the count.
  facts = raw_true_type(program, SfntTables{head, hhea, {}, std::string_view("\x00", 1), {}, {}});
  EXPECT_FALSE(facts->glyph_count);
  // A short hmtx has no advance for the metrics it lacks, and no count from it.
  const std::string maxp = std::string("\x00\x01\x00\x00\x00\x05", 6);
  // maxp supplies a count of 5 here. The 6 bytes of hmtx hold only the first long metric, so glyph
  // 0 keeps its advance of 10 while glyph 2 gets none.
  facts = raw_true_type(program, SfntTables{head, hhea, maxp, {}, hmtx.substr(0, 6), {}});
  EXPECT_EQ(facts->glyph_hor_advance(0), 10);
  EXPECT_FALSE(facts->glyph_hor_advance(2));
  facts = raw_true_type(program, SfntTables{head, hhea, {}, {}, hmtx.substr(0, 6), {}});
  EXPECT_FALSE(facts->glyph_count);
  // A cmap table too short for its record count has no records.
  EXPECT_FALSE(
      raw_true_type(program, SfntTables{head, {}, {}, {}, {}, std::string_view("\0\0\0\x09", 4)})
          ->cmap);
  // An OTTO signature with no tables yields no TrueType facts at all.
  EXPECT_FALSE(raw_true_type("OTTO", SfntTables{}));
}

TEST(FontPrograms, ManyWidthGroupsAreIndexedWithTheFirstGroupWinning) {
  // Overlapping ranges, an empty list at CID 0 and lists reaching the last CID.
  std::string w = "<< /W [ 0 [ ] ";
  // Each range i covers CIDs i*600 to i*600+900 with width i+1, so neighbouring ranges overlap by
  // 300 CIDs. This gives the index many overlaps where the first group must win.
  for (int i = 0; i < 100; ++i) {
    w += std::to_string(i * 600) + " " + std::to_string(i * 600 + 900) + " " +
         std::to_string(i + 1) + " ";
    // Every tenth step adds an eight-width list starting at 65530 - i. Every such list runs past
    // CID 65535, so the parser must cut it at the last CID.
    if (i % 10 == 0) w += std::to_string(65530 - i) + " [ 7 8 9 10 11 12 13 14 ] ";
  }
  const auto document = document_with({{2, w + "] /DW 5 >>"}});
  const CidWidths indexed = parse_cid_widths(pdf::ReadingContext(document, {}),
                                             *document.objects.object({2, 0})->dictionary());
  ASSERT_FALSE(indexed.group_of_cid.empty());
  // Clearing group_of_cid in a copy makes width_for fall back on the groups themselves. Comparing
  // all 65536 CIDs then shows that the index gives the same answer as the plain scan.
  CidWidths scanned = indexed;
  scanned.group_of_cid.clear();
  std::size_t differing = 0;
  for (std::uint32_t cid = 0; cid <= 65535; ++cid) {
    const auto id = static_cast<std::uint16_t>(cid);
    if (indexed.width_for(id) != scanned.width_for(id)) ++differing;
  }
  EXPECT_EQ(differing, 0u);
  // CID 700 lies in range 0 (0 to 900, width 1) and range 1 (600 to 1500, width 2); the earlier
  // group gives 1.
  EXPECT_EQ(indexed.width_for(700), 1.0);     // in the ranges of groups 0 and 1
  // The list from i = 0 starts at 65530, so CID 65535 is its sixth value, 12. The lists added
  // later also start at or below 65535 and reach it, yet the first one still wins.
  EXPECT_EQ(indexed.width_for(65535), 12.0);  // the list at 65530, cut at the last CID
  // The last range ends at 99*600 + 900 = 60300, and every list starts at 65440 or above. CID
  // 61000 therefore falls back to /DW 5.
  EXPECT_EQ(indexed.width_for(61000), 5.0);
}

TEST(FontPrograms, WidthsMapsAndGlyphProcedures) {
  // Object 3 puts a name inside /W, where a CID or an array is expected. Object 4 has only /DW.
  const auto document = document_with({{2, "<< /W [ 1 [ 500 600 ] 10 20 1000 ] >>"},
                                       {3, "<< /W [ 1 [ 500 600 ] 10 20 1000 /bad 40 ] /DW 700 >>"},
                                       {4, "<< /DW 300 >>"}});
  const auto widths = [&](std::uint32_t number) {
    return parse_cid_widths(pdf::ReadingContext(document, {}),
                            *document.objects.object({number, 0})->dictionary());
  };
  const CidWidths plain = widths(2);
  // "1 [ 500 600 ]" gives CID 1 width 500 and CID 2 width 600. "10 20 1000" gives every CID from
  // 10 to 20 width 1000.
  EXPECT_EQ(plain.width_for(2), 600.0);
  EXPECT_EQ(plain.width_for(15), 1000.0);
  EXPECT_FALSE(plain.width_for(3));  // no /DW: no default of 1000
  const CidWidths truncated = widths(3);
  EXPECT_TRUE(truncated.truncated);
  EXPECT_EQ(truncated.width_for(1), 500.0);
  // Parsing stops at /bad, so the "40" after it never becomes a group. The earlier groups stay,
  // and the result is marked truncated.
  EXPECT_FALSE(truncated.width_for(40));
  EXPECT_EQ(widths(4).width_for(9), 300.0);

  // Per the asserts below, entries are two big-endian bytes per CID: CID 1 gives 7, CID 4 reads
  // bytes 8 and 9 to give 0x102, and CID 5 lies past the ten bytes.
  CidToGidMap table{CidToGidMap::Kind::Table, std::string("\0\0\0\x07\0\0\0\0\x01\x02", 10)};
  EXPECT_EQ(table.glyph_for(1), 7u);
  EXPECT_EQ(table.glyph_for(4), 0x102u);
  EXPECT_FALSE(table.glyph_for(5));
  EXPECT_EQ((CidToGidMap{CidToGidMap::Kind::Identity, {}}.glyph_for(9)), 9u);
  // A default-constructed map maps nothing, not even CID 0.
  EXPECT_FALSE(CidToGidMap{}.glyph_for(0));

  // The width is the first operand of a leading d0 or d1, and anything after that operator is
  // ignored.
  EXPECT_EQ(type3_glyph_width("500 0 d0 0 0 m"), 500.0);
  EXPECT_EQ(type3_glyph_width("  750.5 0 0 0 10 10 d1\n"), 750.5);
  // When d0 is not the first operator, no width is returned, even though d0 appears later.
  EXPECT_FALSE(type3_glyph_width("0 0 m 500 0 d0"));
  EXPECT_FALSE(type3_glyph_width("500 0"));

  // Names are split at each slash, and the empty name between "//" is dropped.
  EXPECT_EQ(type1_charset_names("/A/B//comma"), (std::set<std::string>{"A", "B", "comma"}));
  // A 0xFF byte in any name empties the whole result instead of dropping just that name.
  EXPECT_TRUE(type1_charset_names("/A/\xFF").empty());
}

TEST(FontEncodings, NamesCodesAndUnicode) {
  using font_encodings::glyph_unicode;
  EXPECT_EQ(glyph_unicode("eacute"), U'\u00E9');
  // Both the "uni" form with four hex digits and the "u" form with up to six digits are decoded. A
  // surrogate code point such as D800 is rejected.
  EXPECT_EQ(glyph_unicode("uni20AC"), U'\u20AC');
  EXPECT_EQ(glyph_unicode("u1F600"), U'\U0001F600');
  EXPECT_FALSE(glyph_unicode("uniD800"));
  EXPECT_FALSE(glyph_unicode("nosuchglyph"));
  // mac_roman_code is the mapping a Macintosh cmap subtable is looked up with.
  EXPECT_EQ(font_encodings::mac_roman_code("eacute"), 0x8E);
  EXPECT_EQ(font_encodings::glyph_name(PredefinedEncoding::WinAnsi, 0xE9), "eacute");
  EXPECT_EQ(font_encodings::glyph_name(PredefinedEncoding::MacExpert, 0x61), "Asmall");
  EXPECT_FALSE(font_encodings::glyph_name(PredefinedEncoding::Standard, 0xE0));
  EXPECT_TRUE(font_encodings::is_symbol_glyph_name("Omega"));
  EXPECT_FALSE(font_encodings::is_symbol_glyph_name("omega1"));
  EXPECT_TRUE(font_encodings::is_standard_latin_name("comma"));
  EXPECT_FALSE(font_encodings::is_standard_latin_name("uni0041"));

  // /Differences sets code 65 to B and 66 to C. Code 300 lies outside the one-byte code range.
  const auto document = document_with(
      {{2,
        "<< /Encoding << /BaseEncoding /WinAnsiEncoding /Differences [ 65 /B /C 300 /D ] >> >>"}});
  const auto encoding = simple_font_encoding(pdf::ReadingContext(document, {}),
                                             *document.objects.object({2, 0})->dictionary());
  ASSERT_TRUE(encoding);
  EXPECT_EQ(encoding->glyph_name(65), "B");
  EXPECT_EQ(encoding->glyph_name(66), "C");
  // Code 67 is not in /Differences, so the name comes from the base encoding.
  EXPECT_EQ(encoding->glyph_name(67), "C");  // from WinAnsiEncoding
  // Only the two in-range entries are kept; /D at code 300 is dropped.
  EXPECT_EQ(encoding->differences.size(), 2u);
}

// -- Glyph checks -------------------------------------------------------------------------

// TrueType font 10 with the given font entries, descriptor /Flags and program.
pdf::ParsedDocument truetype_document(const std::string& entries, int flags,
                                      const std::string& program, const Objects& more = {}) {
  // Object 20 is the descriptor and object 21 holds the embedded program. Extra objects from
  // `more` are appended after these.
  Objects objects = {
      {10, "<< /Type /Font /Subtype /TrueType /BaseFont /Test /FontDescriptor 20 0 R " + entries +
               " >>"},
      {20, "<< /Type /FontDescriptor /Flags " + std::to_string(flags) + " /FontFile2 21 0 R >>"},
      {21, stream(program)}};
  objects.insert(objects.end(), more.begin(), more.end());
  return document_with(objects);
}

TEST(GlyphChecks, TrueTypeEncodingsAndCmaps) {
  // The program's only cmap subtable is Microsoft Symbol (3,0), and it maps 0xF041 to glyph 1.
  const std::string symbol_only =
      testing::tiny_truetype_font({500, 500}, {TestCmap{3, 0, {{0xF041, 1}}}});
  // Non-symbolic with WinAnsiEncoding and only a Microsoft Symbol subtable.
  auto summary = inspect_use(
      truetype_document("/Encoding /WinAnsiEncoding /FirstChar 65 /LastChar 65 /Widths [500]", 32,
                        symbol_only),
      used("A"));
  EXPECT_EQ(
      descriptions(summary.invalid_nonsymbolic_truetype_cmaps),
      std::vector<std::string>{"font object 10 0 is non-symbolic but its embedded TrueType "
                               "program has 1 cmap subtables including a Microsoft Symbol cmap"});
  // The encoding finding counts under PDF/UA-1 but not under PDF/A-1.
  EXPECT_EQ(summary.invalid_nonsymbolic_truetype_encodings.under(UA).size(), 1u);
  EXPECT_TRUE(summary.invalid_nonsymbolic_truetype_encodings.under(A1).empty());

  // Symbolic with a named encoding: the encoding finding and no glyph checks.
  summary = inspect_use(truetype_document("/Encoding /WinAnsiEncoding /FirstChar 65 /LastChar 65 "
                                          "/Widths [900]",
                                          4, symbol_only),
                        used("A"));
  EXPECT_EQ(descriptions(summary.invalid_symbolic_truetype_encodings),
            std::vector<std::string>{"font object 10 0 is symbolic but specifies an /Encoding"});
  // With the encoding already rejected for a symbolic font, no widths are compared. /Widths 900
  // against the program's 500 is therefore not reported.
  EXPECT_TRUE(summary.inconsistent_truetype_widths.empty());
  // Symbolic without one: the byte reaches glyph 1 through 0xF000 + byte.
  summary =
      inspect_use(truetype_document("/FirstChar 65 /LastChar 66 /Widths [900 500]", 4, symbol_only),
                  used("AB"));
  EXPECT_EQ(descriptions(summary.inconsistent_truetype_widths),
            std::vector<std::string>{"font object 10 0 has rendered byte 65 width 500.000 in its "
                                     "embedded TrueType program but 900.000 in /Widths"});
  EXPECT_EQ(descriptions(summary.missing_truetype_glyphs),
            std::vector<std::string>{
                "font object 10 0 has no embedded TrueType glyph for rendered byte 66"});
}

TEST(GlyphChecks, TrueTypeWidthTolerance) {
  // At 2048 units per em, an advance of 1025 scales to about 500.49 and passes, while 1030 scales
  // to 502.930 and fails against /Widths 500. The allowed difference therefore lies between those
  // two.
  for (const auto& [advance, fails] : {std::pair{1025, false}, std::pair{1030, true}}) {
    const std::string program = testing::tiny_truetype_font(
        {500, static_cast<std::uint16_t>(advance)}, {TestCmap{3, 1, {{'A', 1}}}}, 2048);
    const auto summary = inspect_use(
        truetype_document("/Encoding /WinAnsiEncoding /FirstChar 65 /LastChar 65 /Widths [500]", 32,
                          program),
        used("A"));
    EXPECT_EQ(descriptions(summary.inconsistent_truetype_widths),
              fails
                  ? std::vector<std::string>{"font object 10 0 has rendered byte 65 width 502.930 "
                                             "in its embedded TrueType program but 500.000 in "
                                             "/Widths"}
                  : std::vector<std::string>{})
        << advance;
  }
}

TEST(GlyphChecks, NonSymbolicGlyphIsTheOneTheEncodingNames) {
  // A Macintosh subtable is looked up by Mac Roman code: WinAnsi 0xE9 (eacute) is 0x8E
  // there, while Mac Roman 0xE9 is another letter this program lacks.
  const std::string mac_only =
      testing::tiny_truetype_font({500, 500}, {TestCmap{1, 0, {{0x8E, 1}}}});
  // The WinAnsi name for 0xE9 is eacute, which Mac Roman puts at 0x8E, so the glyph is found.
  auto summary = inspect_use(
      truetype_document("/Encoding /WinAnsiEncoding /FirstChar 233 /LastChar 233 /Widths [500]", 32,
                        mac_only),
      used("\xE9"));
  EXPECT_TRUE(summary.missing_truetype_glyphs.empty());

  // Differences decide the glyph: code 65 shows "B", which the program has.
  const std::string only_b = testing::tiny_truetype_font({500, 500}, {TestCmap{3, 1, {{'B', 1}}}});
  summary = inspect_use(
      truetype_document("/Encoding << /BaseEncoding /WinAnsiEncoding /Differences [ 65 /B ] >> "
                        "/FirstChar 65 /LastChar 65 /Widths [500]",
                        32, only_b),
      used("A"));
  EXPECT_TRUE(summary.missing_truetype_glyphs.empty());
  // Without /Differences, code 65 names A, which this program lacks.
  summary = inspect_use(
      truetype_document("/Encoding /WinAnsiEncoding /FirstChar 65 /LastChar 65 /Widths [500]", 32,
                        only_b),
      used("A"));
  EXPECT_EQ(summary.missing_truetype_glyphs.size(), 1u);
}

TEST(GlyphChecks, NotdefIsFoundInInvisibleTextToo) {
  const std::string program = testing::tiny_truetype_font({500, 500}, {TestCmap{3, 1, {{'A', 1}}}});
  // Code 66 is named .notdef through /Differences, so showing "B" selects the .notdef glyph.
  const std::string entries =
      "/Encoding << /BaseEncoding /WinAnsiEncoding /Differences [ 66 /.notdef ] >> /FirstChar 65 "
      "/LastChar 66 /Widths [500 500]";
  // Mode 3 makes the text invisible, and the .notdef finding must appear under both profiles
  // either way.
  for (const std::int64_t mode : {0, 3}) {
    const auto summary = inspect_use(truetype_document(entries, 32, program), used("AB", mode));
    EXPECT_EQ(descriptions(summary.notdef_glyphs.under(A2)),
              std::vector<std::string>{
                  "font object 10 0 references the .notdef glyph for a rendered byte"})
        << mode;
    EXPECT_EQ(descriptions(summary.notdef_glyphs.under(UA)),
              std::vector<std::string>{"font object 10 0 references the .notdef glyph from a "
                                       "PDF/UA-1 text showing operator"})
        << mode;
  }
}

TEST(GlyphChecks, Type1ProgramGlyphsWidthsAndCharSet) {
  const auto nimbus = file_bytes(NIMBUS_TYPE1);
  if (!nimbus) GTEST_SKIP() << "scripts/setup.sh installs the fonts";
  // The "ABCDEF+" prefix makes this a subset font, which turns on the subset /CharSet checks.
  // /Differences maps C to a name the program lacks and D to .notdef.
  const auto document = document_with(
      {{10,
        "<< /Type /Font /Subtype /Type1 /BaseFont /ABCDEF+Nimbus /FirstChar 65 /LastChar 66 "
        "/Widths [600 667] /Encoding << /Differences [ 67 /nosuchglyph /.notdef ] >> "
        "/FontDescriptor 20 0 R >>"},
       {20,
        "<< /Type /FontDescriptor /Flags 32 /MissingWidth 500 /CharSet (/A/B) "
        "/FontFile 21 0 R >>"},
       {21, stream(*nimbus)}});
  // A: 667 against 600; B agrees; E (69), past /Widths: 667 against /MissingWidth 500.
  const auto summary = inspect_use(document, used("ABCDE"));
  // The Type 1 width mismatches are collected in the same inconsistent_truetype_widths list as the
  // TrueType ones.
  EXPECT_EQ(descriptions(summary.inconsistent_truetype_widths),
            (std::vector<std::string>{
                "font object 10 0 has rendered byte 65 width 667.000 in its embedded Type1 program "
                "but 600.000 in /Widths",
                "font object 10 0 has rendered byte 69 width 667.000 in its embedded Type1 program "
                "but 500.000 in /Widths"}));
  EXPECT_EQ(descriptions(summary.missing_type1_glyphs),
            std::vector<std::string>{
                "font object 10 0 has no embedded Type1 glyph for rendered byte 67"});
  EXPECT_EQ(descriptions(summary.notdef_glyphs.under(A2)),
            std::vector<std::string>{
                "font object 10 0 references the .notdef glyph for a rendered byte"});
  // The program has many more glyphs than /A/B, so the /CharSet omits some of them.
  EXPECT_EQ(descriptions(summary.invalid_type1_charsets),
            std::vector<std::string>{"font object 10 0 has a descriptor /CharSet that omits a "
                                     "glyph from its embedded Type1 program"});
  EXPECT_EQ(summary.invalid_type1_subset_charsets.under(A1).size(), 1u);  // E is not in the CharSet
  EXPECT_EQ(summary.invalid_type1_subset_charsets.under(A2).size(), 1u);
}

// A subset's /CharSet must list exactly its program's glyphs, .notdef aside whether it is
// listed or not, in any order; the same CharSet text on two fonts is judged for each, also
// when it is too large to be kept between the checks that read it.
TEST(GlyphChecks, Type1CharSetListsExactlyTheProgramGlyphs) {
  const auto nimbus = file_bytes(NIMBUS_TYPE1);
  if (!nimbus) GTEST_SKIP() << "scripts/setup.sh installs the fonts";
  const FontTableReader reader;
  const auto program = reader.open(nimbus, FontProgramKind::Type1);
  ASSERT_NE(program, nullptr);
  std::vector<std::string> names;
  // named_glyphs() yields name and glyph pairs; .notdef is removed so each case can put it in a
  // chosen place.
  for (const auto& [name, glyph] : program->named_glyphs()) {
    if (name != ".notdef") names.push_back(name);
  }
  ASSERT_GT(names.size(), 2u);
  // The asserts below assume "A" comes first, so dropping the front removes exactly the shown
  // glyph.
  ASSERT_EQ(names.front(), "A");
  std::vector<std::string> reversed(names.rbegin(), names.rend());
  std::vector<std::string> notdef_inside = names;
  notdef_inside.insert(notdef_inside.begin() + 2, ".notdef");
  std::vector<std::string> notdef_first = names;
  notdef_first.insert(notdef_first.begin(), ".notdef");
  std::vector<std::string> one_missing(names.begin() + 1, names.end());
  std::vector<std::string> one_extra = names;
  one_extra.push_back("zzznotinprogram");
  std::vector<std::string> huge = names;
  // 120000 extra names make the /CharSet text very large. This covers the case in the comment
  // above, where the text is too large to be kept between checks.
  for (int extra = 0; extra < 120000; ++extra) huge.push_back("zz" + std::to_string(extra));
  const std::vector<std::pair<std::vector<std::string>, bool>> cases = {
      {names, true},        {reversed, true},   {notdef_inside, true}, {notdef_first, true},
      {one_missing, false}, {one_extra, false}, {huge, false},
  };
  // Each case builds fonts 10 and 30 with descriptors 20 and 40, both pointing at program 21.
  for (const auto& [listed_names, exact] : cases) {
    std::string listed;
    for (const std::string& name : listed_names) listed += "/" + name;
    const bool lists_a =
        std::find(listed_names.begin(), listed_names.end(), "A") != listed_names.end();
    // Two fonts with one descriptor text each, so that the second reads what the first
    // left behind; both show "A".
    Objects objects;
    std::vector<ShownFont> shown;
    // Both fonts get the same /CharSet text, so a result left behind by the first font must not
    // decide the second.
    for (const std::uint32_t font : {10u, 30u}) {
      objects.emplace_back(font,
                           "<< /Type /Font /Subtype /Type1 /BaseFont /ABCDEF+Nimbus "
                           "/FontDescriptor " +
                               std::to_string(font + 10) + " 0 R >>");
      objects.emplace_back(font + 10, "<< /Type /FontDescriptor /Flags 32 /CharSet (" + listed +
                                          ") /FontFile 21 0 R >>");
      ShownFont use = used("A");
      use.key = model::ResourceKey::indirect({font, 0});
      use.object = core::PdfObjectId{font, 0};
      use.description = "font object " + std::to_string(font) + " 0";
      shown.push_back(std::move(use));
    }
    objects.emplace_back(21, stream(*nimbus));
    // The objects are sorted before building the document. Program 21 is appended after both
    // pairs, so sorting puts it in number order among them.
    std::sort(objects.begin(), objects.end());
    const auto summary = inspect(document_with(objects), shown, core::SafetyLimits{}, true);
    // An inexact list gives one finding per font, hence 2.
    EXPECT_EQ(summary.invalid_type1_charsets.size(), exact ? 0u : 2u) << listed.substr(0, 40);
    // The subset check under PDF/A-1 fails only when the shown glyph "A" is not listed. Extra
    // names alone do not make it fail.
    EXPECT_EQ(summary.invalid_type1_subset_charsets.under(A1).size(), lists_a ? 0u : 2u)
        << listed.substr(0, 40);
  }
}

TEST(GlyphChecks, MissingCharSetFailsOnlyPdfA1) {
  // The descriptor has no /CharSet and no program, so only the presence of /CharSet is judged.
  const auto document = document_with(
      {{10, "<< /Type /Font /Subtype /Type1 /BaseFont /ABCDEF+Test /FontDescriptor 20 0 R >>"},
       {20, "<< /Type /FontDescriptor /Flags 32 >>"}});
  const auto summary = inspect_use(document, used("A"));
  // The missing /CharSet becomes a rule failure under PDF/A-1b only.
  for (const auto& [profile, count] : {std::pair{core::ValidationProfile::PdfA1b, 1u},
                                       std::pair{core::ValidationProfile::PdfA2b, 0u}}) {
    core::ValidationFailures failures;
    validate_font_dictionaries(profile, summary, failures);
    std::size_t found = 0;
    for (const auto& failure : failures.entries)
      found += failure.rule_id == "PDFA1B-TYPE1-SUBSET-CHARSET-001";
    EXPECT_EQ(found, count);
  }
}

TEST(GlyphChecks, CidFontType2GlyphsWidthsAndCidSets) {
  // Three glyphs, each with advance 500, and no cmap argument, since a CIDFontType2 reaches glyphs
  // through CIDToGIDMap.
  const std::string program = testing::tiny_truetype_font({500, 500, 500});
  // CIDs 1, 2 and 5 shown; the map sends 1 to glyph 1, 2 to glyph 0 and knows no CID 5.
  const auto document = document_with(
      {{10,
        "<< /Type /Font /Subtype /Type0 /BaseFont /ABCDEF+Test /Encoding /Identity-H "
        "/DescendantFonts [11 0 R] >>"},
       {11,
        "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /ABCDEF+Test /CIDToGIDMap 12 0 R "
        "/W [ 1 [ 600 ] ] /FontDescriptor 20 0 R /CIDSystemInfo << /Registry (Adobe) "
        "/Ordering (Identity) /Supplement 0 >> >>"},
       {12, stream(std::string("\0\0\0\x01\0\0\0\0\0\0", 10))},
       {20, "<< /Type /FontDescriptor /Flags 4 /FontFile2 21 0 R /CIDSet 22 0 R >>"},
       {21, stream(program)},
       {22, stream(std::string("\x40", 1))}});
  // Identity-H reads two bytes per code, so the six bytes show CIDs 1, 2 and 5.
  const auto summary = inspect_use(document, used(std::string("\0\x01\0\x02\0\x05", 6)));
  // CID 1 reaches glyph 1 with width 500, while /W gives 600.
  EXPECT_EQ(descriptions(summary.inconsistent_truetype_widths),
            std::vector<std::string>{"font object 10 0 has rendered CID 1 width 500.000 in its "
                                     "embedded CIDFontType2 program but 600.000 in /DW"});
  // CID 2 maps to glyph 0, which is .notdef.
  EXPECT_EQ(
      descriptions(summary.notdef_glyphs.under(A2)),
      std::vector<std::string>{"font object 10 0 references the .notdef glyph for a rendered CID"});
  // The CIDSet has CID 1 only: rendered CID 2 is absent, and so is program CID 0.
  EXPECT_EQ(descriptions(summary.invalid_cid_subset_cidsets.under(A1)),
            std::vector<std::string>{
                "font object 10 0 has a rendered CID absent from its descriptor /CIDSet"});
  // The same CIDSet finding is also reported under PDF/UA-1.
  EXPECT_EQ(summary.invalid_cid_subset_cidsets.under(UA).size(), 1u);
}

// -- Unicode mapping ----------------------------------------------------------------------

std::string to_unicode(std::string_view mappings) {
  // Wraps bfchar lines in a minimal ToUnicode CMap with a one-byte codespace from 00 to FF.
  return "/CIDInit /ProcSet findresource begin 12 dict begin begincmap 1 begincodespacerange "
         "<00> <FF> endcodespacerange " +
         std::string(mappings) + " endcmap CMapName currentdict /CMap defineresource pop end end";
}

// Type 1 font 10 (not embedded) with the given entries, plus more objects.
pdf::ParsedDocument type1_document(const std::string& entries, const Objects& more = {}) {
  // There is no descriptor or program unless entries add one, so these fonts are not embedded.
  Objects objects = {{10, "<< /Type /Font /Subtype /Type1 /BaseFont /Test " + entries + " >>"}};
  objects.insert(objects.end(), more.begin(), more.end());
  return document_with(objects);
}

TEST(UnicodeMapping, ExceptionsMissingCodesAndReservedValues) {
  struct Case {
    std::string entries;
    std::string shown;
    std::vector<std::string> mappings;
  };
  // Each case lists the exact mapping findings expected, and an empty list means the font is
  // excepted. Named WinAnsi, a /CharSet of standard Latin names, and a complete ToUnicode each
  // avoid a finding. Using /Differences alone does not.
  const Case cases[] = {
      {"/Encoding /WinAnsiEncoding", "AB", {}},
      {"/Encoding << /Differences [ 65 /A ] >>",
       "A",
       {"font object 10 0 does not define a ToUnicode CMap for rendered text"}},
      {"/FontDescriptor 20 0 R", "AB", {}},  // CharSet of standard Latin names
      {"/ToUnicode 30 0 R",
       "AB",
       {"font object 10 0 has rendered character codes missing from or invalid in its ToUnicode "
        "CMap"}},
      {"/ToUnicode 31 0 R", "AB", {"font object 10 0 has an unresolved ToUnicode entry"}},
  };
  for (const Case& test : cases) {
    // Every case gets objects 20 and 30, but only the entries decide whether they are referenced.
    // Object 31 is absent, so that reference cannot resolve.
    const auto document = type1_document(
        test.entries, {{20, "<< /Type /FontDescriptor /CharSet (/A/B/comma) >>"},
                       {30, stream(to_unicode("1 beginbfchar <41> <0041> endbfchar"))}});
    const auto summary = inspect_use(document, used(test.shown));
    EXPECT_EQ(descriptions(summary.invalid_unicode_mappings), test.mappings) << test.entries;
  }

  // An excepted font still may not map to reserved values; invisible text reaches only
  // the PDF/UA-1 list.
  const auto reserved =
      type1_document("/Encoding /WinAnsiEncoding /ToUnicode 30 0 R",
                     {{30, stream(to_unicode("1 beginbfchar <41> <0000> endbfchar"))}});
  auto summary = inspect_use(reserved, used("A"));
  // WinAnsiEncoding excuses the font from needing a ToUnicode entry, but the value check below
  // still runs.
  EXPECT_TRUE(summary.invalid_unicode_mappings.empty());
  EXPECT_EQ(descriptions(summary.invalid_unicode_values.under(A2)),
            std::vector<std::string>{
                "font object 10 0 has a ToUnicode CMap value of U+0000, U+FEFF, or U+FFFE"});
  EXPECT_EQ(summary.invalid_unicode_values.under(UA).size(), 1u);
  // Mode 3 hides the text: the PDF/A list ignores it, while PDF/UA-1 still reports the value.
  summary = inspect_use(reserved, used("A", 3));
  EXPECT_TRUE(summary.invalid_unicode_values.under(A2).empty());
  EXPECT_EQ(summary.invalid_unicode_values.under(UA).size(), 1u);
}

TEST(UnicodeMapping, Type3ExemptionReachesOnlyPdfA2And3) {
  // A Type 3 font without /ToUnicode whose only shown code names "a". The exemption it records is
  // honoured only by some profiles.
  const auto document =
      document_with({{10,
                      "<< /Type /Font /Subtype /Type3 /Encoding << /Differences [ 65 /a ] >> "
                      "/CharProcs << /a 11 0 R >> /FirstChar 65 /LastChar 65 /Widths [500] >>"},
                     {11, stream("500 0 d0")}});
  const auto summary = inspect_use(document, used("A"));
  EXPECT_EQ(summary.unicode_mapping_type3_exemptions.size(), 1u);
  for (const auto& [profile, fires] : {std::pair{core::ValidationProfile::PdfA1a, true},
                                       std::pair{core::ValidationProfile::PdfA2a, false},
                                       std::pair{core::ValidationProfile::PdfA3u, false},
                                       std::pair{core::ValidationProfile::PdfA2b, false}}) {
    core::ValidationFailures failures;
    validate_unicode_mappings(profile, summary, failures);
    // Only PDF/A-1a still reports the missing mapping; the exemption removes it for the other
    // profiles listed.
    EXPECT_EQ(!failures.is_empty(), fires);
  }
  core::ValidationFailures ua;
  // PDF/UA-1 ignores the Type 3 exemption and reports the missing mapping.
  validate_pdfua_fonts(summary, ua);
  ASSERT_FALSE(ua.is_empty());
  EXPECT_EQ(ua.entries.front().rule_id, "PDFUA1-FONT-UNICODE-MAPPING-001");
}

TEST(UnicodeMapping, Type3ExemptionNeedsMeaningfulGlyphNames) {
  // Codes 65 and 66 are shown; the exemption holds only when both names mean a character.
  const std::pair<std::string, bool> cases[] = {
      {"[ 65 /a /uni2206 ]", true},
      {"[ 65 /a /alpha ]", true},
      {"[ 65 /square /triangle ]", false},
      {"[ 65 /a /triangle ]", false},
      {"[ 65 /a ]", false},  // code 66 has no name
  };
  // Each font has no /ToUnicode, so the mapping finding is always present; only the exemption
  // changes.
  for (const auto& [differences, exempt] : cases) {
    const auto document = document_with(
        {{10, "<< /Type /Font /Subtype /Type3 /Encoding << /Differences " + differences +
                  " >> /FirstChar 65 /LastChar 66 /Widths [500 500] >>"}});
    const auto summary = inspect_use(document, used("AB"));
    EXPECT_EQ(summary.invalid_unicode_mappings.size(), 1u) << differences;
    EXPECT_EQ(summary.unicode_mapping_type3_exemptions.size(), exempt ? 1u : 0u) << differences;
  }
}

TEST(UnicodeMapping, PrivateUseTextNeedsActualText) {
  // Code A maps to U+E000 in the Private Use Area, and code B to U+F900, which lies outside it.
  // Structure element 40 has /ActualText and covers MCID 2 on page 50.
  const auto document = type1_document(
      "/Encoding /WinAnsiEncoding /ToUnicode 30 0 R",
      {{30, stream(to_unicode("2 beginbfchar <41> <E000> <42> <F900> endbfchar"))},
       {40, "<< /Type /StructElem /S /Span /ActualText (x) /Pg 50 0 R /K [ 1 << /MCID 2 >> ] >>"},
       {50, "<< /Type /Page >>"}});
  // Sets the marked-content id and page of the single run, so the inspector can look the run up in
  // the structure tree.
  const auto with_run = [](std::string shown, bool actual_text, std::optional<std::int64_t> mcid) {
    ShownFont use = used(std::move(shown), 0, actual_text);
    use.text_runs.front().marked_content_id = mcid;
    use.text_runs.front().page_object_id = core::PdfObjectId{50, 0};
    return use;
  };
  const std::string finding =
      "font object 10 0 maps rendered text to the Unicode Private Use Area without enclosing "
      "/ActualText";
  EXPECT_EQ(
      descriptions(inspect_use(document, with_run("A", false, 7)).unicode_pua_without_actual_text),
      std::vector<std::string>{finding});
  // "B" maps outside the Private Use Area, so no /ActualText is needed.
  EXPECT_TRUE(
      inspect_use(document, with_run("B", false, 7)).unicode_pua_without_actual_text.empty());
  // The run's own actual_text flag is enough.
  EXPECT_TRUE(
      inspect_use(document, with_run("A", true, 7)).unicode_pua_without_actual_text.empty());
  // MCID 2 on page 50 lies inside element 40, which carries /ActualText.
  EXPECT_TRUE(
      inspect_use(document, with_run("A", false, 2)).unicode_pua_without_actual_text.empty());
}

TEST(UnicodeNames, NonUtf8NamesOnceEach) {
  // The Separation name has bytes 0xFF 0xFE, the DeviceN name has 0xC3 followed by 0x28 (which is
  // not a continuation byte), and /BaseFont has a lone 0xE9. None is valid UTF-8.
  const auto document = document_with(
      {{4,
        "<< /Type /Page /Resources << /ColorSpace << /CS0 [ /Separation /#FF#FE /DeviceGray "
        "7 0 R ] /CS1 8 0 R >> /Font << /F1 9 0 R >> >> >>"},
       {5, "<< /Type /Page /Resources << /ColorSpace << /CS1 8 0 R >> >> >>"},
       {7, "<< /FunctionType 2 /Domain [0 1] /N 1 >>"},
       {8, "[ /DeviceN [ /Cyan /#C3#28 ] /DeviceCMYK 7 0 R ]"},
       {9, "<< /Type /Font /Subtype /Type1 /BaseFont /Caf#E9 >>"}});
  // Both pages reference colour space 8, yet it must be reported once.
  const std::vector<model::PageEntry> pages = {model::PageEntry::indirect({4, 0}),
                                               model::PageEntry::indirect({5, 0})};
  const UnicodeNameSummary summary = inspect_unicode_names(document, pages, {}, true);
  std::vector<std::pair<std::string, std::uint32_t>> found;
  for (const auto& failure : summary.failures)
    found.emplace_back(failure.description, failure.object_id ? failure.object_id->number : 0);
  EXPECT_EQ(found, (std::vector<std::pair<std::string, std::uint32_t>>{
                       {"a Separation colourant name is not valid UTF-8", 4},
                       {"a DeviceN colourant name is not valid UTF-8", 8},
                       {"a font /BaseFont name is not valid UTF-8", 9}}));
  // With the last argument false, the same document yields no failures.
  EXPECT_TRUE(inspect_unicode_names(document, pages, {}, false).failures.empty());
}

}  // namespace
}  // namespace corvane::fonts
