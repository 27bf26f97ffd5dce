/*
 * Tests scan_raw_index and RawParser. The scan walks the bytes once and indexes indirect object
 * headers, their value spans, endobj and endstream positions, and stream data locations. RawParser
 * reads one value under a depth limit and a node limit. Objects are looked up by the exact offset
 * of their header, and streams by their data start or by matching their content. Other tests give
 * hostile input, such as unterminated values, deep nesting and too many objects, and check that
 * the scan stays bounded and linear and still indexes later objects.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <limits>

#include "pdf_writer.hpp"
#include "syntax/raw_scan.hpp"

namespace corvane::syntax {
namespace {

using core::SafetyLimits;
using testing::PdfWriter;

// Parses again from a stored span with depth 128 and 32768 nodes, and fails the test unless the
// parser stops exactly at the span's end.
std::optional<RawValue> reparse(std::string_view bytes, const ByteRange& span) {
  RawParser parser(bytes, span.start, 128, 32768);
  std::optional<RawValue> value = parser.parse_value();
  EXPECT_EQ(parser.position(), span.end);
  return value;
}

TEST(RawScan, IndexesObjectHeadersValuesAndEndobj) {
  PdfWriter writer;
  const std::size_t first = writer.object(1, "<< /Type /Catalog >>");
  const std::size_t second = writer.object(2, "[1 2 3]");
  writer.raw("3  0 obj\n(x)\nendobj\n");
  writer.xref("/Root 1 0 R");
  const std::string& bytes = writer.bytes();
  const RawScanIndex index = scan_raw_index(bytes, SafetyLimits{});

  // The third header has two spaces between its numbers, so it is counted and indexed but has
  // header_valid false.
  EXPECT_EQ(index.object_header_count, 3U);
  ASSERT_EQ(index.objects.size(), 3U);
  const RawObjectLocation* catalog = index.object_at(first);
  ASSERT_NE(catalog, nullptr);
  EXPECT_TRUE(catalog->header_valid);
  // The index keeps the value's span; the value parses again from it.
  ASSERT_TRUE(catalog->value);
  EXPECT_EQ(bytes.substr(catalog->value->start, catalog->value->end - catalog->value->start),
            "<< /Type /Catalog >>");
  const std::optional<RawValue> value = reparse(bytes, *catalog->value);
  ASSERT_TRUE(value && value->is_dictionary());
  EXPECT_EQ(value->dictionary_value("Type")->name()->bytes, "Catalog");
  EXPECT_EQ(catalog->endobj, bytes.find("endobj", first));
  EXPECT_EQ(index.stream_of(*catalog), nullptr);
  EXPECT_EQ(reparse(bytes, *index.object_at(second)->value)->array()->size(), 3U);
  EXPECT_FALSE(index.object_at(bytes.find("3  0 obj"))->header_valid);
  // Lookup wants the exact header offset; one byte in finds nothing.
  EXPECT_EQ(index.object_at(first + 1), nullptr);
  EXPECT_EQ(index.revisions.size(), 1U);
}

TEST(RawScan, StreamDataIsSkippedAndLocated) {
  PdfWriter writer;
  // Binary data that looks like an object header must not be indexed.
  const std::string data = "BT\n9 0 obj\n<< >>\nendobj\nET";
  const std::size_t stream = writer.stream(4, "", data);
  writer.xref("");
  const std::string& bytes = writer.bytes();
  const RawScanIndex index = scan_raw_index(bytes, SafetyLimits{});

  // Only the stream's own header is counted, because the scan jumps over the stream data that
  // holds the second one.
  EXPECT_EQ(index.object_header_count, 1U);
  const RawObjectLocation* object = index.object_at(stream);
  ASSERT_NE(object, nullptr);
  ASSERT_TRUE(index.stream_of(*object));
  // Adding 7 steps over "stream\n".
  const std::size_t data_start = bytes.find("stream\n", stream) + 7;
  EXPECT_EQ(index.stream_of(*object)->data_start, data_start);
  EXPECT_EQ(index.stream_of(*object)->declared_length, data.size());
  EXPECT_EQ(index.stream_of(*object)->endstream, bytes.find("endstream", stream));
  // The object's endobj is the last one before "xref", not the one inside the data.
  EXPECT_EQ(object->endobj, bytes.rfind("endobj", bytes.find("xref")));

  ASSERT_EQ(index.streams.locations.size(), 1U);
  EXPECT_EQ(index.streams.location_at(data_start), &index.streams.locations[0]);
  EXPECT_EQ(index.streams.location_at(data_start + 1), nullptr);
  // The range stops before the EOL that precedes "endstream".
  ASSERT_TRUE(index.streams.ranges[0]);
  EXPECT_EQ(index.streams.ranges[0]->end - index.streams.ranges[0]->start, data.size());
  // locate gives the index into locations of the stream whose data equals the given bytes; one
  // extra byte matches none.
  EXPECT_EQ(index.streams.locate(bytes, data), 0U);
  EXPECT_EQ(index.streams.locate(bytes, data + "x"), std::nullopt);
  EXPECT_EQ(index.keyword_positions.next_endstream(0), index.stream_of(*object)->endstream);
}

TEST(RawScan, EqualStreamsAreAllCandidatesInFileOrder) {
  PdfWriter writer;
  writer.stream(1, "", "same");
  writer.stream(2, "", "other");
  writer.raw("3 0 obj\n<< /Length 4 >>\nstream\r\nsame\r\nendstream\nendobj\n");
  const std::string& bytes = writer.bytes();
  const RawScanIndex index = scan_raw_index(bytes, SafetyLimits{});
  ASSERT_EQ(index.streams.locations.size(), 3U);
  // Object 3's data sits between CRLFs yet equals "same". So matches lists indexes 0 and 2 in file
  // order, and locate takes the first.
  EXPECT_EQ(index.streams.matches(bytes, "same"), (std::vector<std::size_t>{0, 2}));
  EXPECT_EQ(index.streams.locate(bytes, "same"), 0U);
  EXPECT_EQ(index.streams.locate(bytes, "other"), 1U);
}

TEST(RawScan, LengthDecidesWhereEndstreamIsSought) {
  const std::string data = "abc endstream def";
  struct Case {
    std::string_view length;
    bool finds_later_keyword;
    bool declared;
  };
  // The data is 17 bytes with "endstream" at its byte 4. A length of 3 starts the search at data
  // start plus 3, and an indirect length starts it at the data start; both land on that inner
  // keyword.
  const Case cases[] = {
      {"17", true, true},            // right length: the keyword after the data
      {"3", false, true},            // short: the first keyword after start + 3
      {"5 0 R", false, false},       // indirect: the first keyword after the data start
      {"9999", false, true},         // too long: no keyword
      {"3 /Length 17", true, true},  // a repeated key: the last one counts
  };
  for (const auto& c : cases) {
    const std::string bytes = "1 0 obj\n<< /Length " + std::string(c.length) + " >>\nstream\n" +
                              data + "\nendstream\nendobj\n";
    const RawScanIndex index = scan_raw_index(bytes, SafetyLimits{});
    const RawStreamLocation* stream = index.stream_of(*index.object_at(0));
    ASSERT_TRUE(stream) << c.length;
    EXPECT_EQ(stream->declared_length.has_value(), c.declared) << c.length;
    const std::size_t inner = bytes.find("endstream");
    const std::size_t outer = bytes.rfind("endstream");
    // A length reaching past the input leaves endstream unset; the scan does not fall back to
    // searching from the data start.
    if (c.length == "9999") {
      EXPECT_EQ(stream->endstream, std::nullopt);
    } else {
      EXPECT_EQ(stream->endstream, c.finds_later_keyword ? outer : inner) << c.length;
    }
  }
}

TEST(RawScan, DataRunningIntoEndstreamEndsWhereItsLengthSays) {
  const std::string bytes =
      "1 0 obj\n<< /Length 3 >>\nstream\nABCendstream\nendobj\n2 0 obj\n<< >>\nendobj\n";
  const RawScanIndex index = scan_raw_index(bytes, SafetyLimits{});
  ASSERT_TRUE(index.stream_of(*index.object_at(0)));
  // Length 3 ends the data right on "endstream" with no EOL, and that keyword is taken; object 2
  // after it is still indexed.
  EXPECT_EQ(index.stream_of(*index.object_at(0))->endstream, bytes.find("endstream"));
  EXPECT_NE(index.object_at(bytes.find("2 0 obj")), nullptr);
}

TEST(RawScan, HeaderWithValueOnItsLineIsNotIndexedButItsStreamIsSkipped) {
  const std::string bytes =
      "5 0 obj<< /Length 12 >>stream \r\n7 0 obj\n<<>>\nendstream\nendobj\n"
      "6 0 obj\n<< >>\nendobj\n";
  const RawScanIndex index = scan_raw_index(bytes, SafetyLimits{});
  // "5 0 obj<<" has its value on the header line, so only object 6 is counted and nothing is
  // indexed at 0. Its stream is still found and skipped, hiding the "7 0 obj" inside, with no
  // declared length kept.
  EXPECT_EQ(index.object_header_count, 1U);
  EXPECT_EQ(index.object_at(0), nullptr);
  ASSERT_NE(index.object_at(bytes.find("6 0 obj")), nullptr);
  ASSERT_EQ(index.streams.locations.size(), 1U);
  EXPECT_EQ(index.streams.locations[0].data_start, bytes.find("7 0 obj"));
  EXPECT_FALSE(index.streams.locations[0].declared_length);
}

TEST(RawScan, StreamKeywordWithoutEolStillGivesALocation) {
  const std::string bytes = "1 0 obj\n<< /Length 3 >>\nstream  abc\nendstream\nendobj\n";
  const RawScanIndex index = scan_raw_index(bytes, SafetyLimits{});
  ASSERT_TRUE(index.stream_of(*index.object_at(0)));
  // With spaces instead of an EOL after "stream", the data starts at the first byte after them.
  EXPECT_EQ(index.stream_of(*index.object_at(0))->data_start, bytes.find("abc"));
  EXPECT_EQ(index.stream_of(*index.object_at(0))->endstream, bytes.find("endstream"));
}

TEST(RawScan, KeywordPositionsAreBounded) {
  const std::string bytes = "endobj xendobj endobjx (endstream)endstream endobj";
  const RawKeywordPositions positions = index_raw_keyword_positions(bytes);
  // "xendobj" and "endobjx" are glued to letters and skipped, while ")" and spaces delimit. The
  // endstream inside the literal string at 24 is still listed, so strings are not skipped here.
  EXPECT_EQ(positions.endobj, (std::vector<std::size_t>{0, 44}));
  EXPECT_EQ(positions.endstream, (std::vector<std::size_t>{24, 34}));
  // From 1 the next endobj is 44; past 44 none remains.
  EXPECT_EQ(positions.next_endobj(1), 44U);
  EXPECT_EQ(positions.next_endobj(45), std::nullopt);
}

TEST(RawScan, IndexingStopsPastTheObjectLimitAndValuesAreBounded) {
  PdfWriter writer;
  for (std::uint32_t number = 1; number <= 11; ++number) writer.object(number, "[1 [2] 3]");
  SafetyLimits limits;
  limits.max_object_count = 10;
  const RawScanIndex index = scan_raw_index(writer.bytes(), limits);
  // Headers past max_object_count are still counted, but only the first 10 are indexed.
  EXPECT_EQ(index.object_header_count, 11U);
  EXPECT_EQ(index.objects.size(), 10U);

  limits.max_object_count = 3;  // fewer nodes than "[1 [2] 3]" holds
  limits.max_reference_depth = 5;
  // An object whose value breaks a limit stays indexed, with no value span.
  EXPECT_FALSE(scan_raw_index(writer.bytes(), limits).objects.begin()->second.value);
  limits = SafetyLimits{};
  limits.max_reference_depth = 0;  // the inner array is too deep
  EXPECT_FALSE(scan_raw_index(writer.bytes(), limits).objects.begin()->second.value);
}

// Literal strings read as the loader reads them; one the data ends inside is no value and
// the parser stands at the end.
TEST(RawScan, LiteralStringsDecodeAsTheLoaderReadsThem) {
  // This holds a nested pair of parentheses, an escaped n, the octal escape 053, a backslash
  // before CRLF, a bare CRLF and an unknown escape q. The result drops the backslash-CRLF, turns
  // the bare CRLF into LF and keeps q without its backslash, giving 10 bytes.
  const std::string text = "(a(b)\\n\\053\\\r\nc\r\nd\\q)";
  RawParser parser(text, 0, 128, 32768);
  const std::optional<RawValue> value = parser.parse_value();
  ASSERT_TRUE(value && value->string());
  EXPECT_EQ(value->string()->bytes, "a(b)\n+c\ndq");
  EXPECT_EQ(value->string()->decoded_length, 10u);
  EXPECT_EQ(parser.position(), text.size());

  const std::string open = "(never (closed)";
  RawParser unterminated(open, 0, 128, 32768);
  EXPECT_FALSE(unterminated.parse_value());
  EXPECT_EQ(unterminated.position(), open.size());
}

// Integers saturate at the largest 128-bit value, digit by digit, on either side of it.
TEST(RawScan, IntegersSaturateAtTheirBound) {
  const RawInteger half = RawInteger{1} << 126;
  // Built as (2^126 - 1) + 2^126 so that no step overflows the type.
  const RawInteger max = (half - 1) + half;  // 2^127 - 1
  // The 38-digit case is max divided by ten with truncation. The negative bound is -(2^127 - 1),
  // one above the type's minimum.
  const std::pair<std::string, RawInteger> cases[] = {
      {"0", 0},
      {"-17", -17},
      {"+42", 42},
      {"170141183460469231731687303715884105727", max},
      {"170141183460469231731687303715884105726", max - 1},
      {"170141183460469231731687303715884105728", max},
      {"170141183460469231731687303715884105730", max},
      {"17014118346046923173168730371588410572", max / 10},
      {"-170141183460469231731687303715884105728", -max},
      {std::string(60, '9'), max},
  };
  for (const auto& [text, expected] : cases) {
    SCOPED_TRACE(text);
    RawParser parser(text, 0, 128, 32768);
    const std::optional<RawValue> value = parser.parse_value();
    ASSERT_TRUE(value && value->integer());
    EXPECT_TRUE(*value->integer() == expected);
  }
}

TEST(RawScan, HostileNestingStaysBounded) {
  // 200000 brackets exceed the default depth limit, so the object is indexed without a value span.
  const std::string bytes = "1 0 obj\n" + std::string(200000, '[') + "\nendobj\n";
  const RawScanIndex index = scan_raw_index(bytes, SafetyLimits{});
  ASSERT_EQ(index.objects.size(), 1U);
  EXPECT_FALSE(index.objects.begin()->second.value);
}

TEST(RawScan, DeepNestingWithoutLimitsStaysOffTheCallStack) {
  // Far deeper than any call stack holds frames of a recursive parser.
  constexpr std::size_t depth = 100000;
  // The array form is empty innermost; the dictionary form holds the integer 0 under its innermost
  // /A.
  for (const std::string_view open : {"[", "<</A "}) {
    const bool array = open == "[";
    std::string bytes = "1 0 obj\n";
    for (std::size_t i = 0; i < depth; ++i) bytes += open;
    bytes += array ? "" : "0";
    for (std::size_t i = 0; i < depth; ++i) bytes += array ? "]" : ">>";
    bytes += "\nendobj\n";
    const RawScanIndex index = scan_raw_index(bytes, SafetyLimits::unlimited());
    ASSERT_EQ(index.objects.size(), 1U) << open;
    // The index keeps the value's span; reading it again gives the value back.
    const std::optional<ByteRange>& span = index.objects.begin()->second.value;
    ASSERT_TRUE(span) << open;
    // Both limits at the size_t maximum leave only the input to bound the parse.
    RawParser parser(bytes, span->start, std::numeric_limits<std::size_t>::max(),
                     std::numeric_limits<std::size_t>::max());
    const std::optional<RawValue> value = parser.parse_value();
    ASSERT_TRUE(value) << open;
    EXPECT_EQ(parser.position(), span->end) << open;
    // The innermost value is empty, one million levels down.
    const RawValue* current = &*value;
    std::size_t levels = 0;
    while (true) {
      if (const RawArray* items = current->array(); items != nullptr && !items->empty()) {
        current = &items->front();
      } else if (const RawDictionary* entries = current->dictionary();
                 entries != nullptr && !entries->empty()) {
        current = &entries->front().value;
      } else {
        break;
      }
      ++levels;
    }
    // An array nest takes depth - 1 steps to reach the innermost empty array, and a dictionary
    // nest takes depth steps to reach 0.
    EXPECT_EQ(levels, array ? depth - 1 : depth) << open;
  }
}

TEST(RawParser, DepthAndNodeLimitsHoldForEveryNestingLevel) {
  struct Case {
    std::string_view text;
    std::size_t depth;
    std::size_t nodes;
    bool parses;
  };
  // Depth counts container levels below the top: [[1]] needs 2, and [[]] fits in 1. Nodes count
  // every value including containers, so [1 2 3] needs 4.
  const Case cases[] = {
      {"[[1]]", 2, 10, true},
      {"[[1]]", 1, 10, false},
      {"[[]]", 1, 10, true},  // an empty array has nothing at the deeper level
      {"<</A <</B 1>>>>", 2, 10, true},
      {"<</A <</B 1>>>>", 1, 10, false},
      {"[1 2 3]", 5, 4, true},
      {"[1 2 3]", 5, 3, false},
      {"<</A 1 /B>>", 5, 10, false},  // a key without a value
      {"<<1 2>>", 5, 10, false},      // a key that is not a name
      {"<<[/A] 1>>", 5, 10, false},   // nor may an array stand for one
      {"[1 (open]", 5, 10, false},
  };
  for (const Case& c : cases) {
    RawParser parser(c.text, 0, c.depth, c.nodes);
    EXPECT_EQ(parser.parse_value().has_value(), c.parses) << c.text;
  }
}

TEST(RawScan, UnterminatedValuesAreScannedInLinearTime) {
  // Every header opens a string or array that never closes; a scan that rereads the
  // rest of the file for each of them is quadratic.
  const auto seconds = [](std::string_view unit, std::size_t count) {
    std::string bytes = "%PDF-1.7\n";
    for (std::size_t i = 0; i < count; ++i) bytes += unit;
    bytes += "%%EOF\n";
    // The least processor time of a few runs, so that other load on the machine stays out.
    double best = 0;
    for (int run = 0; run < 3; ++run) {
      const std::clock_t start = std::clock();
      const RawScanIndex index = scan_raw_index(bytes, SafetyLimits::unlimited());
      EXPECT_EQ(index.object_header_count, count);
      const double elapsed = static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
      // Keeps the smallest of the three run times.
      best = run == 0 ? elapsed : std::min(best, elapsed);
    }
    return best;
  };
  for (const std::string_view unit : {"1 0 obj\n(\n", "1 0 obj\n<\n", "1 0 obj\n[\n"}) {
    // Small is floored at 1 ms so that clock granularity cannot make the bound zero. Ten times the
    // headers must take under twenty times as long, while quadratic work would take about a
    // hundred times as long.
    const double small = std::max(seconds(unit, 5000), 1e-3);
    const double large = seconds(unit, 50000);
    EXPECT_LT(large, 20 * small) << unit;
  }
}

}  // namespace
}  // namespace corvane::syntax
