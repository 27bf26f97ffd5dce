/*
 * Tests the syntax and stream safety passes, both on whole files and on hand-built reader objects.
 * inspect_text runs the steps in the order they depend on each other: the raw byte scan, the
 * reader load, the syntax pass over both, then stream_safety::inspect over all three. Other tests
 * call the lower-level pieces directly: raw measurement of the bytes around stream data, filter
 * and external-data checks, signature byte ranges, DER parsing of signature contents, and the
 * matching of many reader streams to raw stream locations. document_of and parse_object build
 * reader documents without a raw scan, so those checks see only reader objects.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/error.hpp"
#include "pdf_writer.hpp"
#include "syntax/raw_scan.hpp"
#include "syntax/stream_safety.hpp"
#include "syntax/syntax.hpp"

namespace corvane::syntax {
namespace {

using core::PdfObjectId;
using core::SafetyLimits;
using pdf::PdfObject;
using testing::PdfWriter;
using Ids = std::vector<PdfObjectId>;

// Keeps the text and every result derived from it in one heap object, so all the passes read the
// same stored copy of the text.
struct Inspected {
  std::string text;
  RawScanIndex raw_scan;
  pdf::ParsedDocument document;
  SyntaxSummary syntax;
  StreamSafetySummary streams;
};

std::unique_ptr<Inspected> inspect_text(std::string text) {
  auto result = std::make_unique<Inspected>();
  result->text = std::move(text);
  result->raw_scan = scan_raw_index(result->text, SafetyLimits{});
  result->document = testing::load_text(result->text, false);
  // The syntax pass needs both the raw index and the loaded document, so it runs after both.
  result->syntax = inspect(result->raw_scan, result->document, result->text, SafetyLimits{});
  result->streams = stream_safety::inspect(result->document, result->raw_scan, result->syntax,
                                           result->text, SafetyLimits{});
  return result;
}

TEST(SyntaxPass, EachObjectWalkedOnceTrailersAsObjectZero) {
  PdfWriter builder("%PDF-1.7\n");
  builder.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  // Object 2 is read from the raw index, which keeps what the limits found, not the value:
  // each violating value still counts once, and the hexadecimal flags still come through.
  builder.object(2, "[2147483648 -2147483649 <ABC>]");
  builder.object(3, "<< /Big 99999.0 >>");
  builder.stream(4, "", "data");
  // The trailer's /Odd value is reported as object 0 0, the third entry expected below.
  std::string text = builder.finish("/Root 1 0 R /Odd 2147483648");
  // Same length, so the offsets stay right: the header the line scan cannot see.
  text.replace(text.find("3 0 obj\n"), 8, "3 0 obj ");
  const auto inspected = inspect_text(text);
  const SyntaxSummary& syntax = inspected->syntax;
  EXPECT_EQ(syntax.object_limits.out_of_range_integers, (Ids{{2, 0}, {2, 0}, {0, 0}}));
  EXPECT_EQ(syntax.object_limits.out_of_range_reals, (Ids{{3, 0}}));
  EXPECT_TRUE(syntax.has_odd_hex_string);
  EXPECT_FALSE(syntax.has_non_hex_character);
  // The space after "3 0 obj" marks the indirect object syntax as invalid, yet the object's
  // out-of-range real is still found.
  EXPECT_TRUE(syntax.has_invalid_indirect_object_syntax);
  EXPECT_FALSE(syntax.has_invalid_xref_eol);
  // Only object 4 is a stream, so exactly one raw location is recorded.
  ASSERT_EQ(syntax.raw_stream_locations.size(), 1U);
  EXPECT_EQ(syntax.raw_stream_locations.begin()->first, (PdfObjectId{4, 0}));
  EXPECT_TRUE(syntax.header.has_valid_header);
  EXPECT_TRUE(inspected->streams.invalid_eol_markers.empty());
  EXPECT_TRUE(inspected->streams.invalid_lengths.empty());
  EXPECT_TRUE(inspected->streams.has_invalid_indirect_object_syntax);
}

TEST(SyntaxPass, ObjectStreamMembersAreWalkedAsTheReaderHoldsThem) {
  PdfWriter builder("%PDF-1.5\n");
  builder.object(1, "<< /Type /Catalog >>");
  // An integer beyond 64 bits is still an out-of-range integer inside an object stream.
  builder.stream(5, "/Type /ObjStm /N 1 /First 4",
                 "2 0 [(" + std::string(70000, 's') + ") 99999999999999999999]");
  std::string text = builder.finish();
  const std::size_t previous = builder.last_xref();
  // Taken before appending, so startxref points at xref stream object 7.
  const std::size_t stream_offset = text.size();
  const std::string rows{'\x02', '\x00', '\x05', '\x00'};
  // /Index [2 1] names object 2 only, with one four-byte row split by /W [1 2 1]; /Prev links back
  // to the classic section the writer made.
  text += "7 0 obj\n<< /Type /XRef /Size 8 /Index [2 1] /W [1 2 1] /Root 1 0 R /Prev " +
          std::to_string(previous) + " /Length 4 >>\nstream\n" + rows +
          "\nendstream\nendobj\nstartxref\n" + std::to_string(stream_offset) + "\n%%EOF\n";
  const auto inspected = inspect_text(text);
  ASSERT_NE(inspected->document.objects.object(PdfObjectId{2, 0}), nullptr);
  // The long string counts for both the PDF/A-1 and the PDF/A-2 string lists.
  EXPECT_EQ(inspected->syntax.object_limits.overlong_strings, (Ids{{2, 0}}));
  EXPECT_EQ(inspected->syntax.object_limits.overlong_strings_pdfa_2, (Ids{{2, 0}}));
  EXPECT_EQ(inspected->syntax.object_limits.out_of_range_integers, (Ids{{2, 0}}));
  EXPECT_TRUE(inspected->syntax.object_limits.out_of_range_reals.empty());
  EXPECT_TRUE(inspected->streams.has_xref_stream);
}

TEST(StreamSafety, RawMeasurementsOfKeywordEolsAndLength) {
  // Each case gives the bytes from "stream" on, the declared Length (none when absent), and
  // whether an EOL finding and a length finding are expected; a lone CR or a space after the
  // keyword, or no EOL before endstream, breaks the EOL rule; a Length that counts the EOL before
  // endstream, or that differs from the data, breaks the length rule; with no declared Length only
  // the EOL is judged.
  const struct {
    std::string text;
    std::optional<std::size_t> declared;
    bool eol;
    bool length;
  } cases[] = {
      {"stream\r\nABC\r\nendstream", 3, false, false},
      {"stream\nABC\nendstream", 3, false, false},
      {"stream\nABC\rendstream", 3, false, false},
      {"stream\nABC\nendstream", std::nullopt, false, false},
      {"stream\rABC\nendstream", 3, true, false},
      {"stream ABC\nendstream", 3, true, false},
      {"stream\nABC\nendstream", 4, false, true},
      {"stream\nABCendstream", 3, true, false},
      {"stream\nABC", 3, true, true},
      {"stream\nABC", std::nullopt, true, false},
      {"stream\n\nendstream", 0, false, false},
      {"stream\nendstream", 0, true, false},
      // UTF-16LE text whose final CR belongs to the data.
      {std::string("stream\nA\0\r\nendstream", 20), 3, false, false},
      {std::string("stream\rA\0\r\nendstream", 20), 3, true, false},
      // Data whose last byte is CR: the length ends right before the LF of the EOL.
      {"stream\nAB\r\nendstream", 3, false, false},
      {"stream\r\nAB\r\nendstream", 3, false, false},
      {"stream\nAB\r\nendstream", 4, false, true},
      {"stream\nABC\nendstream", 2, false, true},
      // Data that runs into the keyword, measured against a later "endstream".
      {"stream\nABCendstream\nendobj\nstream\nX\nendstream", 3, true, false},
      {"stream\nABCendstream\nendobj\nstream\nX\nendstream", 2, false, true},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.text);
    // The data starts after the one byte, or the CR LF, that follows "stream".
    const std::size_t start = test.text.compare(6, 2, "\r\n") == 0 ? 8 : 7;
    // The last endstream is used; for the final two cases that is the one after the following
    // object.
    const auto endstream = test.text.rfind("endstream");
    StreamSafetySummary summary;
    inspect_raw_stream_measurements(
        {9, 0}, start, test.declared, test.text,
        endstream == std::string::npos ? std::nullopt : std::optional(endstream), summary);
    // Only the finding counts are checked, so the object id 9 0 passed above plays no part.
    EXPECT_EQ(summary.invalid_eol_markers.size(), test.eol ? 1U : 0U);
    EXPECT_EQ(summary.invalid_lengths.size(), test.length ? 1U : 0U);
  }
}

TEST(StreamSafety, LoadedStreamsAreMatchedToTheirRawLocations) {
  PdfWriter builder("%PDF-1.7\n");
  builder.object(1, "<< /Type /Catalog >>");
  builder.object(2, "<< /Length 5 >>\nstream\r12345\nendstream");     // CR alone
  builder.object(3, "<< /Length 6 >>\nstream\n12345\nendstream");     // counts the LF
  builder.object(4, "<< /Length 9 0 R >>\nstream\n1234\nendstream");  // indirect, wrong
  builder.object(9, "4");
  // Object 3's declared 6 counts the LF that belongs to the EOL; object 4 is in neither list,
  // since its Length resolves through object 9 to 4, the size of 1234.
  const auto inspected = inspect_text(builder.finish());
  EXPECT_EQ(inspected->streams.invalid_eol_markers, (Ids{{2, 0}}));
  EXPECT_EQ(inspected->streams.invalid_lengths, (Ids{{3, 0}}));
}

// A document made directly of reader objects, for checks that read no raw bytes.
pdf::ParsedDocument document_of(std::vector<std::pair<PdfObjectId, PdfObject>> objects) {
  std::vector<pdf::TableEntry> entries;
  // Objects are moved into the table, so the argument vector is left holding moved-from values.
  for (auto& [id, object] : objects)
    entries.push_back({id, std::move(object), pdf::Uncompressed{0}, false});
  pdf::ParsedDocument document;
  document.objects = pdf::ObjectTable(std::move(entries));
  return document;
}

PdfObject parse_object(const std::string& text) {
  // The reader parses the body of one small file; object 1 holds the value.
  PdfWriter builder("%PDF-1.7\n");
  builder.object(1, text);
  // The load must yield object 1; its value is copied out before the loaded document goes away.
  return *testing::load_text(builder.finish("")).objects.object(PdfObjectId{1, 0});
}

StreamSafetySummary inspect_objects(const pdf::ParsedDocument& document, std::string_view bytes) {
  // An empty raw scan and syntax summary leave only reader objects to inspect, with bytes serving
  // as the file for byte-range checks.
  const RawScanIndex raw_scan;
  const SyntaxSummary syntax;
  return stream_safety::inspect(document, raw_scan, syntax, bytes, SafetyLimits{});
}

pdf::PdfStream stream_with(const std::string& entries) {
  // The stream gets the parsed dictionary and empty data.
  return pdf::PdfStream(*parse_object("<< " + entries + " >>").dictionary(), "", 1U << 30);
}

TEST(StreamSafety, ExternalDataAndFilters) {
  // A null /FFilter is not reported as external data; LZWDecode inside a nested array counts for
  // the LZW rule but not the PDF/A-2 filter rule; Crypt passes only when its parameters, matched
  // to the filter array by position, name Identity; a Filter that is neither name nor array yields
  // nothing.
  const struct {
    std::string entries;
    std::vector<std::string> external;
    bool lzw;
    bool pdfa2;
  } cases[] = {
      {"/F (data.bin) /FFilter null /FDecodeParms << >>", {"F", "FDecodeParms"}, false, false},
      {"/Filter [/FlateDecode /LZWDecode]", {}, true, true},
      {"/Filter [[/LZWDecode]]", {}, true, false},
      {"/Filter /FlateDecode", {}, false, false},
      {"/Filter /Crypt /DecodeParms << /Name /Identity >>", {}, false, false},
      {"/Filter /Crypt", {}, false, true},
      {"/Filter [/Crypt /FlateDecode] /DecodeParms [<< /Name /Identity >> null]", {}, false, false},
      {"/Filter [/FlateDecode /Crypt] /DecodeParms [<< /Name /Identity >>]", {}, false, true},
      {"/Filter [/Crypt] /DecodeParms << /Name /Other >>", {}, false, true},
      {"/Filter 5", {}, false, false},
      {"/Filter null", {}, false, false},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.entries);
    const auto summary = inspect_objects(document_of({{{5, 0}, stream_with(test.entries)}}), "");
    if (test.external.empty()) {
      EXPECT_TRUE(summary.external_stream_entries.empty());
    } else {
      ASSERT_EQ(summary.external_stream_entries.size(), 1U);
      EXPECT_EQ(summary.external_stream_entries[0].keys, test.external);
      EXPECT_EQ(summary.external_stream_entries[0].object_id, (PdfObjectId{5, 0}));
    }
    EXPECT_EQ(summary.lzw_filters.size(), test.lzw ? 1U : 0U);
    EXPECT_EQ(summary.invalid_filters.size(), test.pdfa2 ? 1U : 0U);
  }
}

TEST(StreamSafety, FilterArraysThatContainThemselvesAndReferenceCycles) {
  // 3 0 R is an array holding itself: searched once, no LZWDecode found.
  const auto self = document_of(
      {{{3, 0}, parse_object("[/FlateDecode 3 0 R]")}, {{5, 0}, stream_with("/Filter 3 0 R")}});
  const auto summary = inspect_objects(self, "");
  EXPECT_TRUE(summary.lzw_filters.empty());
  EXPECT_TRUE(summary.invalid_filters.empty());

  // Objects 3 and 4 refer only to each other, so resolving the filter reaches no value and the
  // pass throws PdfError.
  const auto cycle = document_of({{{3, 0}, PdfObject(PdfObjectId{4, 0})},
                                  {{4, 0}, PdfObject(PdfObjectId{3, 0})},
                                  {{5, 0}, stream_with("/Filter 3 0 R")}});
  EXPECT_THROW(inspect_objects(cycle, ""), core::PdfError);
}

TEST(StreamSafety, SignatureByteRanges) {
  // 260 bytes: [0 100 200 60] covers 0 to 100 and 200 to 260, the whole file except one gap.
  const std::string file(260, 'x');
  // A second range ending at 250 stops short of the end, and [0 100 50 300] overlaps the first; a
  // nonzero start, a negative, missing or real element, or null is flagged; an indirect reference
  // resolves to object 7's array and passes, and so does the largest 64-bit length.
  const struct {
    const char* byte_range;
    bool invalid;
  } cases[] = {
      {"[0 100 200 60]", false},
      {"[0 100 200 50]", true},
      {"[0 100 200 9223372036854775807]", false},
      {"[0 100 50 300]", true},
      {"[1 100 200 60]", true},
      {"[0 -1 200 60]", true},
      {"[0 100 200]", true},
      {"[0 100 200 60.0]", true},
      {"7 0 R", false},
      {"null", true},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.byte_range);
    // Object 7 is added in every case so the 7 0 R case has a target.
    const auto document = document_of(
        {{{7, 0}, parse_object("[0 100 200 60]")},
         {{8, 0},
          parse_object(std::string("<< /Type /Sig /ByteRange ") + test.byte_range + " >>")}});
    EXPECT_EQ(inspect_objects(document, file).invalid_signature_byte_ranges.size(),
              test.invalid ? 1U : 0U);
  }
}

std::string der(std::uint8_t tag, const std::string& content) {
  // The tag byte, then the length: one byte below 0x80, otherwise 0x82 and two big-endian bytes,
  // enough for up to 65535 content bytes.
  std::string out(1, static_cast<char>(tag));
  if (content.size() < 0x80) {
    out += static_cast<char>(content.size());
  } else {
    out += "\x82";
    out += static_cast<char>(content.size() >> 8);
    out += static_cast<char>(content.size() & 0xFF);
  }
  return out + content;
}

std::string pkcs7(bool certificate, int signers) {
  const std::string oid("\x06\x09\x2A\x86\x48\x86\xF7\x0D\x01\x07\x02", 11);
  std::string signer_infos;
  // Each signer entry holds only a small integer; the tests vary just their number.
  for (int index = 0; index < signers; ++index) signer_infos += der(0x30, der(0x02, "\x01"));
  // The certificate flag decides whether a 200-byte block tagged 0xA0 is present; the signer
  // entries go last, in a set.
  const std::string signed_data = der(0x02, "\x01") + der(0x31, "") + der(0x30, oid) +
                                  (certificate ? der(0xA0, der(0x30, std::string(200, 'c'))) : "") +
                                  der(0x31, signer_infos);
  // Zero bytes trail the encoded structure; the case with one signer and a certificate shows they
  // cause no finding.
  return der(0x30, oid + der(0xA0, der(0x30, signed_data))) + std::string(64, '\0');
}

std::string hex(const std::string& bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out = "<";
  for (const unsigned char byte : bytes) {
    // High nibble, then low nibble, in uppercase, inside angle brackets.
    out += digits[byte >> 4];
    out += digits[byte & 0x0F];
  }
  return out + ">";
}

TEST(StreamSafety, Pkcs7SignersAndCertificates) {
  std::string deep;
  // Ten thousand nested headers, each with a long-form length of four zero bytes, prepended one at
  // a time.
  for (int index = 0; index < 10000; ++index) deep = "\x30\x84" + std::string(4, '\0') + deep;
  // A certificate finding comes from a missing certificate block, and a signer finding from any
  // signer count other than one; truncated, indefinite-length, five-byte-length, oversized-length
  // and deeply nested contents all yield no finding.
  const struct {
    std::string contents;
    bool certificate_finding;
    bool signer_finding;
  } cases[] = {
      {pkcs7(true, 1), false, false},
      {pkcs7(true, 0), false, true},
      {pkcs7(true, 2), false, true},
      {pkcs7(false, 1), true, false},
      // Unreadable contents enter nothing.
      {pkcs7(true, 2).substr(0, 40), false, false},
      {std::string("\x30\x80", 2) + pkcs7(true, 2).substr(2), false, false},
      {std::string("\x30\x85\x00\x00\x00\x00\x10", 7) + std::string(16, '\0'), false, false},
      {std::string("\x30\x84\x7F\xFF\xFF\xFF", 6), false, false},
      {deep, false, false},
  };
  for (const auto& test : cases) {
    // Traced by size, since the contents are binary.
    SCOPED_TRACE(test.contents.size());
    const auto document =
        document_of({{{8, 0},
                      parse_object("<< /Type /Sig /ByteRange [0 1 2 3] /Contents " +
                                   hex(test.contents) + " >>")}});
    const auto summary = inspect_objects(document, "");
    EXPECT_EQ(summary.invalid_signature_certificates.size(), test.certificate_finding ? 1U : 0U);
    EXPECT_EQ(summary.invalid_signature_signer_counts.size(), test.signer_finding ? 1U : 0U);
  }
}

TEST(StreamSafety, DerElements) {
  // Short form: the length byte 3 is the content length.
  EXPECT_EQ(der_tlv("\x30\x03"
                    "abc",
                    0)
                ->content_length,
            3U);
  const auto long_form = der_tlv(std::string("\x30\x84\x00\x00\x00\x03"
                                             "abc",
                                             9),
                                 0);
  ASSERT_TRUE(long_form);
  // Two header bytes plus four length bytes put the content at offset 6.
  EXPECT_EQ(long_form->content_start, 6U);
  // A five-byte length form is rejected.
  EXPECT_FALSE(der_tlv(std::string("\x30\x85\x00\x00\x00\x00\x03"
                                   "abc",
                                   10),
                       0));
  // The indefinite-length marker 0x80 is rejected.
  EXPECT_FALSE(
      der_tlv("\x30\x80"
              "ab",
              0));
  // A declared length of 5 with only two content bytes left is rejected, as are a header cut after
  // the tag and a start past the buffer.
  EXPECT_FALSE(
      der_tlv("\x30\x05"
              "ab",
              0));
  EXPECT_FALSE(der_tlv("\x30", 0));
  EXPECT_FALSE(der_tlv("\x30\x00", 5));
  // Children stay inside their parent even when the buffer goes on.
  const std::string text = "\x30\x04\x02\x01\x01\x02\x02\x01\x01";
  // The parent's four content bytes hold one three-byte child and one byte of a second header
  // whose element would run past the parent, so only one child is returned.
  EXPECT_EQ(der_children(text, *der_tlv(text, 0)).size(), 1U);
}

TEST(StreamSafety, ManyStreamsWithTheSameContentAreMatchedInLinearTime) {
  constexpr std::size_t count = 100000;
  // Each copy is 19 bytes, with its data X at offset 7 within it.
  const std::string one = "stream\nX\nendstream\n";
  std::string bytes;
  bytes.reserve(one.size() * count);
  for (std::size_t index = 0; index < count; ++index) bytes += one;
  RawStreamIndexBuilder builder(bytes);
  for (std::size_t index = 0; index < count; ++index) {
    // The data offset of copy index is 19 times index plus 7.
    const std::size_t start = index * one.size() + 7;
    builder.push({start + 2, std::nullopt, start});  // the reader's Length decides
  }
  RawScanIndex raw_scan;
  raw_scan.streams = std::move(builder).finish();
  const std::string_view view(bytes);
  std::vector<pdf::TableEntry> entries;
  for (std::uint32_t number = 1; number <= count + 1; ++number) {
    // Every reader stream claims a start no location has, so only the content finds it;
    // the last one finds every location taken and is not measured.
    pdf::PdfDictionary dictionary;
    // Objects 1 and 2 declare Length 2 against one byte of data and are the expected length
    // findings; object 100001 also declares 2 but finds no free location and is never measured.
    dictionary.set("Length", PdfObject(std::int64_t{number <= 2 || number > count ? 2 : 1}));
    entries.push_back({{number, 0},
                       pdf::PdfStream(dictionary, view.substr(7, 1), bytes.size() + 1),
                       pdf::Uncompressed{0},
                       false});
  }
  pdf::ParsedDocument document;
  document.objects = pdf::ObjectTable(std::move(entries));
  const SyntaxSummary syntax;
  const auto summary = stream_safety::inspect(document, raw_scan, syntax, bytes, SafetyLimits{});
  // Exactly the two mismatched lengths, in object order, and no EOL findings, since every copy
  // uses single LF separators.
  EXPECT_EQ(summary.invalid_lengths, (Ids{{1, 0}, {2, 0}}));
  EXPECT_TRUE(summary.invalid_eol_markers.empty());
}

}  // namespace
}  // namespace corvane::syntax
