/*
 * Tests the syntax checks that flag values beyond set limits: out-of-range integers and reals,
 * reals too close to zero, overlong strings and names, and arrays and dictionaries with too many
 * entries. The checks run on raw values parsed from bytes and on reader objects walked by
 * ObjectValueWalk. raw_findings parses a text and files its findings under object 7 0. It also
 * checks that reading only the outline of the same bytes gives the same facts and stops at the
 * same position. counts turns the nine finding lists into one vector, so each case compares
 * against a single expected row. Hexadecimal string flags, packed integer arrays and the
 * indirect-object count boundary are covered as well.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "syntax/raw_scan.hpp"
#include "syntax/syntax.hpp"

namespace corvane::syntax {
namespace {

using core::PdfObjectId;
using pdf::PdfObject;

// The findings of the value built and walked; reading the same bytes for their outline
// alone must find the same.
SyntaxSummary raw_findings(const std::string& text) {
  RawParser parser(text, 0, 64, 100000);
  const std::optional<RawValue> value = parser.parse_value();
  // The message shows at most 60 characters, because some cases are tens of thousands of bytes
  // long.
  EXPECT_TRUE(value) << text.substr(0, 60);
  SyntaxSummary summary;
  // When parsing fails, the expectation above has already recorded it, and an empty summary lets
  // the caller's comparison still run.
  if (!value) return summary;
  // Findings are filed under object 7 0, which the oversized-array check in
  // RawValuesAtTheBoundaries expects to read back.
  collect_value_findings(*value, 7, 0, summary);
  // The second parser gets the same arguments as the first, so its final position can be compared
  // with the first one's.
  RawParser outline_parser(text, 0, 64, 100000);
  const std::optional<RawValueOutline> outline = RawOutlineReader().read(outline_parser);
  // Fails if the outline read returns nothing or if its facts differ from those derived from the
  // full value.
  EXPECT_TRUE(outline && outline->facts == raw_value_facts(*value)) << text.substr(0, 60);
  // The outline reader must consume exactly as many bytes as the full parse did.
  EXPECT_EQ(outline_parser.position(), parser.position());
  return summary;
}

// The list sizes in the order of ObjectLimitsSummary.
std::vector<std::size_t> counts(const ObjectLimitsSummary& limits) {
  // The order here fixes the meaning of each index in every expected row: index 0 counts integers
  // and index 8 counts dictionaries.
  return {limits.out_of_range_integers.size(),
          limits.out_of_range_reals.size(),
          limits.out_of_range_reals_pdfa_2.size(),
          limits.underflow_reals_pdfa_2.size(),
          limits.overlong_strings.size(),
          limits.overlong_strings_pdfa_2.size(),
          limits.overlong_names.size(),
          limits.oversized_arrays.size(),
          limits.oversized_dictionaries.size()};
}

// Builds a dictionary of count entries: count - 1 keys /K0, /K1 and so on, each with value 1, then
// /Last with the given value. For example, keys(3, "null") gives "<< /K0 1 /K1 1 /Last null >>". A
// count of 0 or 1 writes only /Last.
std::string keys(std::size_t count, std::string_view last_value) {
  std::string text = "<<";
  for (std::size_t index = 0; index + 1 < count; ++index)
    text += " /K" + std::to_string(index) + " 1";
  return text + " /Last " + std::string(last_value) + " >>";
}

TEST(ValueLimits, RawValuesAtTheBoundaries) {
  // The cases show that 32767.0 passes while -32767.5 is flagged, and that 4 followed by 39 zeros
  // lands in both real lists. A 32767-byte literal string passes and a 40000-byte one is flagged
  // only by the PDF/A-2 list. 140000 hex digits decode to 70000 bytes and land in both string
  // lists.
  const std::string tiny = "0." + std::string(37, '0') + "1";  // 1e-38
  const struct {
    std::string text;
    std::vector<std::size_t> expected;
  } cases[] = {
      {"2147483647", {0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"-2147483648", {0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"2147483648", {1, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"-2147483649", {1, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"340282366920938463463374607431768211455", {1, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"32767.0", {0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"-32767.5", {0, 1, 0, 0, 0, 0, 0, 0, 0}},
      {"4" + std::string(39, '0') + ".0", {0, 1, 1, 0, 0, 0, 0, 0, 0}},
      {tiny, {0, 0, 0, 1, 0, 0, 0, 0, 0}},
      {"0.0", {0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"(" + std::string(32767, 'a') + ")", {0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"(" + std::string(40000, 'a') + ")", {0, 0, 0, 0, 0, 1, 0, 0, 0}},
      {"<" + std::string(140000, 'A') + ">", {0, 0, 0, 0, 1, 1, 0, 0, 0}},
      {"/" + std::string(127, 'n'), {0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"/" + std::string(128, 'n'), {0, 0, 0, 0, 0, 0, 1, 0, 0}},
      // Escapes count once decoded: 126 bytes plus one "#41".
      {"/" + std::string(126, 'n') + "#41", {0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"[" + std::string(8191 * 2, ' ') + "]", {0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {keys(4095, "1"), {0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {keys(4096, "null"), {0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {keys(4096, "1"), {0, 0, 0, 0, 0, 0, 0, 0, 1}},
      // A repeated key counts once.
      {keys(4096, "1").replace(4, 2, "K1"), {0, 0, 0, 0, 0, 0, 0, 0, 0}},
      // Every value is walked with the object's id, keys are not measured.
      {"<< /" + std::string(200, 'k') + " [2147483648 [99999.0]] >>", {1, 1, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const auto& test : cases) {
    // Each failure is tagged with the first 60 characters of its case.
    SCOPED_TRACE(test.text.substr(0, 60));
    EXPECT_EQ(counts(raw_findings(test.text).object_limits), test.expected);
  }

  std::string array = "[";
  // 8192 elements are one more than the 8191-element case in the table, which is not flagged.
  for (int index = 0; index < 8192; ++index) array += "0 ";
  const SyntaxSummary oversized = raw_findings(array + "]");
  ASSERT_EQ(oversized.object_limits.oversized_arrays.size(), 1U);
  EXPECT_EQ(oversized.object_limits.oversized_arrays.front(), (PdfObjectId{7, 0}));
  // Each out-of-range element is its own finding, so two elements give two entries.
  EXPECT_EQ(raw_findings("[2147483648 2147483648]").object_limits.out_of_range_integers.size(), 2U);
}

// odd is set when a hex string has an odd number of characters, ignoring whitespace as "<4 1 4>"
// shows. non_hex is set when a character is not a hex digit. A literal string sets neither, and a
// flag raised by any array element holds for the whole summary.
TEST(ValueLimits, HexadecimalStringFlags) {
  const struct {
    const char* text;
    bool odd;
    bool non_hex;
  } cases[] = {
      {"<41 42>", false, false}, {"<414>", true, false},  {"<4G>", false, true},
      {"<4 1 4>", true, false},  {"(414)", false, false}, {"[<41> <4Z1>]", true, true},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.text);
    const SyntaxSummary summary = raw_findings(test.text);
    EXPECT_EQ(summary.has_odd_hex_string, test.odd);
    EXPECT_EQ(summary.has_non_hex_character, test.non_hex);
  }
}

TEST(ValueLimits, ReaderObjectsWithFloatReals) {
  // One walk for every object, as the inspection uses it: nothing carries over.
  ObjectValueWalk walk;
  // The walk is reused, but each call starts a fresh summary, so every row counts only that
  // object.
  const auto findings = [&walk](PdfObject object) {
    SyntaxSummary summary;
    walk.collect(object, 3, 1, summary);
    return counts(summary.object_limits);
  };
  EXPECT_EQ(findings(std::int64_t{2147483648}),
            (std::vector<std::size_t>{1, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(findings(std::int64_t{2147483647}),
            (std::vector<std::size_t>{0, 0, 0, 0, 0, 0, 0, 0, 0}));
  // 32768 is flagged by the general real limit but not by the PDF/A-2 one, while infinity is
  // flagged by both.
  EXPECT_EQ(findings(32768.0F), (std::vector<std::size_t>{0, 1, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(findings(std::numeric_limits<float>::infinity()),
            (std::vector<std::size_t>{0, 1, 1, 0, 0, 0, 0, 0, 0}));
  // 1e-38 counts as an underflow for PDF/A-2 and 0.0 does not.
  EXPECT_EQ(findings(1e-38F), (std::vector<std::size_t>{0, 0, 0, 1, 0, 0, 0, 0, 0}));
  EXPECT_EQ(findings(0.0F), (std::vector<std::size_t>{0, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(findings(pdf::PdfString{std::string(70000, 'x'), false}),
            (std::vector<std::size_t>{0, 0, 0, 0, 1, 1, 0, 0, 0}));

  std::vector<pdf::DictionaryEntry> entries;
  for (int index = 0; index < 4096; ++index) {
    entries.push_back({"K" + std::to_string(index), PdfObject(std::int64_t{1})});
  }
  pdf::PdfDictionary full = pdf::PdfDictionary::from_entries(entries);
  // A stream is measured through its dictionary: 4096 entries give one oversized-dictionary
  // finding.
  EXPECT_EQ(findings(pdf::PdfStream(full, "", 0)),
            (std::vector<std::size_t>{0, 0, 0, 0, 0, 0, 0, 0, 1}));
  // Setting an entry to null takes it out of the count, so 4095 entries remain and nothing is
  // flagged.
  full.set("K0", PdfObject(pdf::PdfNull{}));
  EXPECT_EQ(findings(full), (std::vector<std::size_t>{0, 0, 0, 0, 0, 0, 0, 0, 0}));

  // Values inside containers inside containers count as well as those at the top.
  pdf::PdfArray oversized(8192, PdfObject(std::int64_t{4294967296}));
  pdf::PdfDictionary holder;
  holder.set("S", pdf::PdfString{std::string(40000, 'x'), false});
  holder.set("A", pdf::PdfArray{PdfObject(std::move(oversized)), PdfObject(1e-39F)});
  // Expected row traced: each of the 8192 elements equal to 4294967296 is flagged, and 1e-39 adds
  // one underflow. The 40000-byte string adds one PDF/A-2 string finding, the 128-byte name adds
  // one name finding, and the 8192-element array adds one oversized array.
  EXPECT_EQ(findings(pdf::PdfArray{PdfObject(pdf::PdfName{std::string(128, 'n')}),
                                   PdfObject(std::move(holder))}),
            (std::vector<std::size_t>{8192, 0, 0, 1, 0, 1, 1, 1, 0}));
}

TEST(ValueLimits, PackedArraysCountLikeTheirObjects) {
  // A packed array is measured without being unpacked, with the same findings as the
  // same values held as objects.
  const std::vector<std::int32_t> integers(70000, std::numeric_limits<std::int32_t>::max());
  const PdfObject packed(pdf::PdfArray::packed(integers));
  // Building from iterators gives an array of objects with no packed storage, which the next two
  // assertions confirm.
  const PdfObject unpacked(pdf::PdfArray(integers.begin(), integers.end()));
  ASSERT_NE(packed.array()->packed_integers(), nullptr);
  ASSERT_EQ(unpacked.array()->packed_integers(), nullptr);
  SyntaxSummary from_packed;
  SyntaxSummary from_objects;
  ObjectValueWalk walk;
  walk.collect(packed, 3, 0, from_packed);
  walk.collect(unpacked, 3, 0, from_objects);
  EXPECT_EQ(counts(from_packed.object_limits), counts(from_objects.object_limits));
  // int32 max is within range, so the only finding is that 70000 elements exceed the array limit.
  EXPECT_EQ(counts(from_packed.object_limits),
            (std::vector<std::size_t>{0, 0, 0, 0, 0, 0, 0, 1, 0}));
  // The walk leaves the array packed.
  EXPECT_NE(packed.array()->packed_integers(), nullptr);
}

TEST(ValueLimits, TooManyIndirectObjects) {
  // 8388607 indirect objects are allowed and one more is too many.
  EXPECT_FALSE(too_many_indirect_objects(8388607));
  EXPECT_TRUE(too_many_indirect_objects(8388608));
}

}  // namespace
}  // namespace corvane::syntax
