#include <gtest/gtest.h>

#include <cstdio>
#include <limits>

#include "model/loading.hpp"
#include "pdf_writer.hpp"
#include "syntax/raw_scan.hpp"
#include "syntax/repair.hpp"

namespace corvane::syntax {
namespace {

using testing::minimal_pdf;
using testing::PdfWriter;

std::string replaced(std::string bytes, std::string_view from, std::string_view to) {
  const std::size_t at = bytes.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  return bytes.replace(at, from.size(), to);
}

TEST(Repair, CleanFileNeedsNoRepair) {
  EXPECT_EQ(model::repair_for_reader(minimal_pdf()), std::nullopt);
  EXPECT_EQ(model::repair_for_reader(""), std::nullopt);
  // No step even copies a clean input.
  const std::string clean = minimal_pdf();
  RepairBuffer buffer(clean);
  EXPECT_FALSE(repair_header_syntax(buffer) || repair_offsets_for_header(buffer, 0) ||
               repair_startxref_whitespace(buffer) || repair_xref_entry_eols(buffer) ||
               repair_xref_syntax(buffer) || repair_xref_offsets(buffer) ||
               repair_hex_strings(buffer));
  EXPECT_FALSE(buffer.copied());
  EXPECT_EQ(buffer.view().data(), clean.data());
}

TEST(Repair, OlderSectionsOfAnUpdateKeepTheirOffsets) {
  PdfWriter writer;
  writer.object(1, "<< /Version 1 >>");
  const std::size_t older = writer.xref("");
  writer.object(1, "<< /Version 2 >>");
  writer.xref("/Prev " + std::to_string(older));
  EXPECT_EQ(model::repair_for_reader(writer.bytes()), std::nullopt);
}

TEST(Repair, HeaderSyntax) {
  struct Case {
    std::string_view input;
    std::string_view expected;
  };
  const Case cases[] = {
      {"junk%PDF-1.7\n", "%PDF-1.7\n"},
      {"%PDF-x.7\n", "%PDF-1.7\n"},  // damaged major version
      {"%PDF-x7\n%", "%PDF-x7\n%"},  // byte 6 not a point: kept
      {"%PDF-1.7 \t\n", "%PDF-1.7\n\t\n"},
      {"%PDF-1.7 x\n", "%PDF-1.7 x\n"},
      {"%PDF-1.7", "%PDF-1.7"},
      {"no header", "no header"},
  };
  for (const auto& c : cases) {
    RepairBuffer bytes(c.input);
    EXPECT_EQ(repair_header_syntax(bytes), c.input != c.expected) << c.input;
    EXPECT_EQ(bytes.view(), c.expected) << c.input;
    EXPECT_EQ(bytes.copied(), c.input != c.expected) << c.input;
  }
}

TEST(Repair, GarbageBeforeHeaderShiftsEveryOffset) {
  // Offsets written by the writer count from the start of the garbage.
  const std::string garbage(20, 'G');
  PdfWriter writer(garbage + "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n");
  writer.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  writer.object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
  writer.xref("/Root 1 0 R");

  PdfWriter expected;
  expected.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  expected.object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
  expected.xref("/Root 1 0 R");

  EXPECT_TRUE(model::header_is_offset(writer.bytes()));
  EXPECT_FALSE(model::header_is_offset(expected.bytes()));
  EXPECT_EQ(model::repair_for_reader(writer.bytes()), expected.bytes());
}

TEST(Repair, XrefDamageIsUndoneExactly) {
  const std::string original = minimal_pdf();
  const std::size_t xref = original.find("xref\n");
  struct Case {
    std::string_view what;
    std::string damaged;
  };
  const Case cases[] = {
      // Entries ending in a bare LF get their space back.
      {"entry eols",
       [&] {
         std::string bytes = original;
         for (std::size_t at = bytes.find(" n \n"); at != std::string::npos;
              at = bytes.find(" n \n")) {
           bytes.replace(at, 4, " n\n");
         }
         return bytes;
       }()},
      // An entry that misses its object's header line.
      {"entry offset", replaced(original, "0000000015 00000 n", "0000000016 00000 n")},
      // startxref on the line break before "xref", same number of digits.
      {"startxref", replaced(original, "startxref\n" + std::to_string(xref),
                             "startxref\n" + std::to_string(xref - 1))},
      // A non-hex digit in a hex string outside streams and literal strings.
      {"hex", replaced(original, "/Root 1 0 R", "/Root 1 0 R /H <0G1>")},
  };
  for (const auto& c : cases) {
    const auto repaired = model::repair_for_reader(c.damaged);
    ASSERT_TRUE(repaired) << c.what;
    if (c.what == "hex") {
      EXPECT_EQ(*repaired, replaced(c.damaged, "<0G1>", "<001>")) << c.what;
    } else {
      EXPECT_EQ(*repaired, original) << c.what;
    }
  }
}

// An entry that misses its object's header line, in a file whose object 3 nests `depth`
// deep around a string that holds a header line of object 7 on a line of its own. Only an
// index that failed to read object 3's value sees that header, after the real one.
std::string misplaced_entry_around_nesting(std::size_t depth) {
  PdfWriter writer;
  writer.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  writer.object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
  writer.object(7, "<< /Real true >>");
  writer.object(3, std::string(depth, '[') + "(\n7 0 obj\n)" + std::string(depth, ']'));
  writer.xref("/Root 1 0 R");
  char entry[32];
  char missed[32];
  std::snprintf(entry, sizeof entry, "%010zu 00000 n", writer.offset_of(7));
  std::snprintf(missed, sizeof missed, "%010zu 00000 n", writer.offset_of(7) + 1);
  return replaced(writer.bytes(), entry, missed);
}

TEST(Repair, TheRawIndexStandsInOnlyWhereItFindsWhatTheRepairWould) {
  const ObjectIndexLimits repair_limits{128, 32768, std::numeric_limits<std::size_t>::max()};
  struct Case {
    std::string_view what;
    std::string input;
    bool alike;
  };
  const Case cases[] = {
      {"clean", minimal_pdf(), true},
      {"entry offset", replaced(minimal_pdf(), "0000000015 00000 n", "0000000016 00000 n"), true},
      {"shallow nesting", misplaced_entry_around_nesting(4), true},
      // Deeper than the repair reads a value but within the raw scan's limit.
      {"deep nesting", misplaced_entry_around_nesting(200), false},
      {"unparsable value", replaced(minimal_pdf(), "/MediaBox [0 0 612 792]", "/MediaBox [0 0"),
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const RawScanIndex scan = scan_raw_index(c.input, core::SafetyLimits{});
    EXPECT_EQ(indexes_alike(scan, repair_limits), c.alike);
    EXPECT_EQ(model::repair_for_reader(c.input, nullptr, &scan), model::repair_for_reader(c.input));
  }
  // The deep value hides the header in its string from the raw scan, not from the
  // repair's own reading, which points the entry at the later of the two headers.
  const std::string deep = misplaced_entry_around_nesting(200);
  const RawScanIndex scan = scan_raw_index(deep, core::SafetyLimits{});
  const auto repaired = model::repair_for_reader(deep, nullptr, &scan);
  ASSERT_TRUE(repaired);
  char entry[32];
  std::snprintf(entry, sizeof entry, "%010zu 00000 n", deep.find("(\n7 0 obj") + 2);
  EXPECT_NE(repaired->find(entry), std::string::npos);
}

TEST(Repair, EntryEolsRepointStartxrefAtXref) {
  const std::string original = minimal_pdf();
  const std::size_t xref = original.find("xref\n");
  // startxref now lands on the blank line inserted before "xref".
  const std::string damaged =
      replaced(replaced(original, "65535 f \n", "65535 f\n"), "xref\n", "\nxref\n");
  RepairBuffer buffer(damaged);
  EXPECT_TRUE(repair_xref_entry_eols(buffer));
  const std::string_view bytes = buffer.view();
  EXPECT_NE(bytes.find("0000000000 65535 f \n"), std::string::npos);
  EXPECT_NE(bytes.find("startxref\n" + std::to_string(xref + 1) + "\n"), std::string::npos);
}

TEST(Repair, StartxrefOnWhitespaceKeepsItsWidth) {
  const std::string section = "xref\n0 1\n0000000000 65535 f \ntrailer\n<< >>\nstartxref\n";
  struct Case {
    std::string prefix;
    std::string startxref;
    std::string expected;
  };
  const Case cases[] = {
      {"%PDF-1.7\n%aaaaaaaaa\n\n", "20", "21"},  // blank line before "xref"
      {"%PDF-1.7\n\n", "9", "9"},                // "10" would be wider: left alone
      {"%PDF-1.7\n%aaaaaaaaa\n\n", "10", "10"},  // not whitespace there
  };
  for (const auto& c : cases) {
    const std::string input = c.prefix + section + c.startxref + "\n%%EOF\n";
    RepairBuffer bytes(input);
    EXPECT_EQ(repair_startxref_whitespace(bytes), c.startxref != c.expected) << c.startxref;
    EXPECT_TRUE(bytes.view().ends_with("startxref\n" + c.expected + "\n%%EOF\n")) << c.startxref;
  }
}

TEST(Repair, SubsectionHeadersAlongThePrevChain) {
  const std::string older = "xref\n\n0  1\n0000000000 65535 f \ntrailer\n<< /Size 1 >>\n";
  const std::string newer = "xref\n  0 1\n0000000000 65535 f \ntrailer\n<< /Size 1 /Prev 9 >>\n";
  const std::string input =
      "%PDF-1.7\n" + older + newer + "startxref\n" + std::to_string(9 + older.size()) + "\n%%EOF\n";
  RepairBuffer bytes(input);
  EXPECT_TRUE(repair_xref_syntax(bytes));
  EXPECT_EQ(bytes.view().size(), input.size());
  EXPECT_NE(bytes.view().find("xref \n0 01\n"), std::string::npos);
  EXPECT_NE(bytes.view().find("xref\n000 1\n"), std::string::npos);
}

TEST(Repair, SpacingRepairKeepsValuesAndLength) {
  const std::string input =
      "xref\n12  3\n0000000000 65535 f \n0000000000 65535 f \n"
      "0000000000 65535 f \ntrailer\n<< >>\nstartxref\n0\n%%EOF\n";
  RepairBuffer bytes(input);
  EXPECT_TRUE(repair_xref_syntax(bytes));
  EXPECT_TRUE(bytes.view().starts_with("xref\n12 03\n"));
  EXPECT_EQ(bytes.view().size(), input.size());
}

TEST(Repair, HexStringsInStreamsAndLiteralStringsAreLeftAlone) {
  PdfWriter writer;
  writer.object(1, "<< /A (a <G> b) /B <4G> >>");
  writer.stream(2, "", "<G>");
  writer.raw("% comment <G>\n");
  writer.xref("");
  const std::string input = writer.bytes();
  RepairBuffer bytes(input);
  EXPECT_TRUE(repair_hex_strings(bytes));
  EXPECT_EQ(bytes.view(), replaced(writer.bytes(), "<4G>", "<40>"));
}

TEST(Repair, WithoutEofOnlyHeaderAndHexRepairsApply) {
  std::string bytes = minimal_pdf();
  bytes.resize(bytes.rfind("%%EOF"));
  const std::string damaged =
      "xx" + replaced(replaced(bytes, "65535 f \n", "65535 f\n"), "/Count 1", "/Count 1 /H <Z>");
  const auto repaired = model::repair_for_reader(damaged);
  ASSERT_TRUE(repaired);
  EXPECT_TRUE(repaired->starts_with("%PDF-1.7"));
  EXPECT_NE(repaired->find("<0>"), std::string::npos);
  EXPECT_NE(repaired->find("65535 f\n"), std::string::npos);  // no startxref: entries kept
}

}  // namespace
}  // namespace corvane::syntax
