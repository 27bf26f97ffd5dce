/*
 * Tests the normalized document summary: display strings for PDF text and objects, the ASCIIHex
 * fallback decoder, and PdfDocument::normalize, which gathers Info values, trailer facts, XMP
 * metadata, output intents, fonts and encryption state from a loaded document. Most tests build a
 * small PDF with PdfWriter, load it and compare summary fields one by one. Problems in optional
 * parts are recorded on the summary, while a decode-limit breach ends normalization with an error.
 */
#include <gtest/gtest.h>

#include "model/display_text.hpp"
#include "model/pdf_document.hpp"
#include "model_test_support.hpp"
#include "pdf_writer.hpp"
#include "validation/pipeline.hpp"

namespace corvane::model {
namespace {

using core::SafetyLimits;
using testing::dict;
using testing::loaded;
using testing::PdfWriter;
using testing::ref;

// Uses default limits; the last argument turns on the font summary, which stays {0, 0} when it is
// false.
PdfDocument normalized(const std::string& bytes) {
  return PdfDocument::normalize(loaded(bytes), SafetyLimits{}, nullptr, true);
}

// UTF-16BE text with an odd trailing byte or an unpaired surrogate yields U+FFFD, and a UTF-8 BOM
// is stripped. Other text goes through a single-byte table in which 0x7F and 0x9F become U+FFFD
// while 0x01 is kept.
TEST(DisplayText, TextStrings) {
  const struct {
    std::string bytes;
    std::string text;
  } cases[] = {
      {"", ""},
      {std::string("\xFE\xFF\x00\x41\x00", 5), "A\xEF\xBF\xBD"},
      {"\xFE\xFF\xD8\x00", "\xEF\xBF\xBD"},  // unpaired surrogate
      {"\xEF\xBB\xBF\xC3\xA9", "\xC3\xA9"},
      {"A\x80\x18\xA0", "A\xE2\x80\xA2\xCB\x98\xE2\x82\xAC"},
      {"\x7F\x9F", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {std::string("\x01\xAD\xE9", 3), "\x01\xC2\xAD\xC3\xA9"},
  };
  for (const auto& c : cases) EXPECT_EQ(decode_display_text_string(c.bytes), c.text) << c.bytes;
}

// Whole floats keep a decimal part, so 3.0F prints as 3.0. Names keep their bytes after a slash
// without escaping, arrays nest with comma separators, and dictionaries and streams print only
// their size.
TEST(DisplayText, Objects) {
  const struct {
    pdf::PdfObject object;
    std::string text;
  } cases[] = {
      {pdf::PdfNull{}, "null"},
      {true, "true"},
      {false, "false"},
      {std::int64_t{-12}, "-12"},
      {2.5F, "2.5"},
      {3.0F, "3.0"},
      {0.1F, "0.1"},
      {pdf::PdfName{"A B"}, "/A B"},
      {pdf::PdfString{"x", true}, "x"},
      {pdf::PdfArray{std::int64_t{1}, pdf::PdfArray{pdf::PdfName{"N"}}}, "[1, [/N]]"},
      {dict({{"A", std::int64_t{1}}, {"B", std::int64_t{2}}}), "dictionary(size = 2)"},
      {pdf::PdfStream(pdf::PdfDictionary{}, "abc", 0), "stream(size = 3)"},
      {core::PdfObjectId{4, 2}, "4 2 R"},
  };
  for (const auto& c : cases) EXPECT_EQ(object_display_string(c.object), c.text);
}

TEST(AsciiHexFallback, DecodesRefusesAndBounds) {
  // Wraps the data in a stream whose /Filter is ASCIIHexDecode and decodes it with the given
  // output limit.
  const auto hex = [](std::string_view data, std::uint64_t limit) {
    return decode_ascii_hex_stream(
        pdf::PdfStream(*dict({{"Filter", pdf::PdfName{"ASCIIHexDecode"}}}).dictionary(), data, 0),
        limit);
  };
  // Whitespace is skipped, '>' ends the data, and the odd final digit 4 is padded to 0x40, giving
  // "AB@".
  EXPECT_EQ(std::get<std::string>(*hex("41 4\n2 4>ignored", 10)), "AB@");
  EXPECT_EQ(std::get<AsciiHexFailure>(*hex("4Z", 10)).text, "invalid ASCII hexadecimal stream");
  EXPECT_EQ(std::get<AsciiHexFailure>(*hex("414243", 2)).text,
            "decoded stream exceeds configured limit of 2 bytes");
  // Without the filter the decoder returns no result at all, rather than a failure.
  EXPECT_FALSE(decode_ascii_hex_stream(pdf::PdfStream(pdf::PdfDictionary{}, "41", 0), 10));
}

TEST(Normalize, InfoValues) {
  PdfWriter writer;
  writer.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  writer.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  writer.object(3, "<< /Type /Page /Parent 2 0 R >>");
  writer.object(4,
                "<< /Title (Hello\\000) /CreationDate (D:2020\\000) /Author 5 /Subject 2.5 "
                "/Keywords 3.0 /Trapped /True /Creator 5 0 R /Producer null /ModDate 7 >>");
  writer.object(5, "(made)");
  writer.xref("/Root 1 0 R /Info 4 0 R /ID [<01> <0203>]");
  const PdfDocument document = normalized(writer.bytes());
  // Only some values survive. The trailing NUL is dropped from Title but kept in CreationDate,
  // integers and reals become display text, and Creator is read through its reference. The name
  // /True, the null Producer and the integer ModDate are left out.
  const std::map<std::string, std::string> expected{
      {"Title", "Hello"},  {"CreationDate", std::string("D:2020\0", 7)},
      {"Author", "5"},     {"Subject", "2.5"},
      {"Keywords", "3.0"}, {"Creator", "made"}};
  EXPECT_EQ(document.info.values, expected);
  EXPECT_EQ(document.info_object, (core::PdfObjectId{4, 0}));
  // Trailer keys keep their file order, including the Size entry that PdfWriter writes first.
  EXPECT_EQ(document.trailer_keys, (std::vector<std::string>{"Size", "Root", "Info", "ID"}));
  EXPECT_EQ(document.trailer_id, (std::vector<std::string>{"\x01", "\x02\x03"}));
  EXPECT_EQ(document.version, "1.7");
  EXPECT_EQ(document.page_count, 1U);
  EXPECT_EQ(document.object_count, 5U);
  EXPECT_TRUE(document.catalog_present);
  EXPECT_EQ(document.catalog_reference, (core::PdfObjectId{1, 0}));
  EXPECT_FALSE(document.encrypted);
}

TEST(Normalize, MetadataThatDoesNotResolve) {
  // Object 9 is never written, so /Metadata dangles.
  const PdfDocument missing = normalized([] {
    PdfWriter writer;
    writer.object(1, "<< /Type /Catalog /Metadata 9 0 R >>");
    writer.xref("/Root 1 0 R");
    return writer.bytes();
  }());
  // The dangling reference is recorded rather than thrown: there is no XMP, the id is kept, and
  // the resolution message is stored as the parse error.
  EXPECT_FALSE(missing.xmp);
  EXPECT_EQ(missing.xmp_object, (core::PdfObjectId{9, 0}));
  EXPECT_EQ(
      missing.xmp_parse_error,
      "required object has an unexpected type: Metadata reference does not resolve to an object");
  EXPECT_TRUE(missing.catalog_metadata.present);
  EXPECT_FALSE(missing.catalog_metadata.is_stream);
  // declared_profile turns that stored message into a ValidationError.
  try {
    validation::declared_profile(missing);
    ADD_FAILURE() << "no error";
  } catch (const core::ValidationError& error) {
    EXPECT_EQ(error.display(),
              "document has an invalid validation profile declaration: XMP metadata could not be "
              "parsed: required object has an unexpected type: Metadata reference does not resolve "
              "to an object");
  }
}

// XMP packet whose pdfaid attributes declare part 1, conformance B.
constexpr const char* PDFA1B_PACKET =
    "<?xpacket begin=\"\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?><x:xmpmeta xmlns:x=\"adobe:ns:meta/\">"
    "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><rdf:Description "
    "rdf:about=\"\" xmlns:pdfaid=\"http://www.aiim.org/pdfa/ns/id/\" pdfaid:part=\"1\" "
    "pdfaid:conformance=\"B\"/></rdf:RDF></x:xmpmeta><?xpacket end=\"w\"?>";

TEST(Normalize, MetadataStreamOutputIntentsAndFonts) {
  PdfWriter writer;
  // The four intents are two referenced dictionaries, a direct dictionary whose /S is an integer,
  // and the integer 7, which is no dictionary.
  writer.object(1,
                "<< /Type /Catalog /Metadata 2 0 R /OutputIntents [3 0 R 4 0 R << /S 5 >> 7] >>");
  writer.stream(2, "/Type /Metadata /Subtype /XML", PDFA1B_PACKET);
  writer.object(3, "<< /S /GTS_PDFA1 /DestOutputProfile 5 0 R >>");
  writer.object(4, "<< /S /GTS_PDFA1 /DestOutputProfile 6 0 R /DestOutputProfileRef null >>");
  // Object 5 is one byte short of the twenty an ICC header needs, and object 6 holds a non-hex
  // digit.
  writer.stream(5, "", std::string(19, 'x'));
  writer.stream(6, "/Filter /ASCIIHexDecode", "41Z>");
  // Object 8 names a /FontFile2 in its descriptor; object 11 is a Type0 font without one.
  writer.object(8, "<< /Type /Font /FontDescriptor 9 0 R >>");
  writer.object(9, "<< /Type /FontDescriptor /FontFile2 10 0 R >>");
  writer.object(11, "<< /Type /Font /Subtype /Type0 >>");
  writer.xref("/Root 1 0 R");
  const PdfDocument document = normalized(writer.bytes());

  EXPECT_TRUE(document.catalog_metadata.is_valid());
  EXPECT_FALSE(document.catalog_metadata.has_filter);
  ASSERT_TRUE(document.xmp) << document.xmp_parse_error.value_or("");
  EXPECT_EQ(document.xmp->pdfa_parts, std::vector<std::string>{"1"});
  EXPECT_EQ(validation::declared_profile(document), core::ValidationProfile::PdfA1b);

  const OutputIntentsSummary& intents = document.output_intents_summary;
  EXPECT_TRUE(intents.present && intents.is_array);
  ASSERT_EQ(intents.entries.size(), 4U);
  EXPECT_EQ(intents.entries[0].subtype, "GTS_PDFA1");
  EXPECT_TRUE(intents.entries[0].dest_output_profile_is_stream);
  EXPECT_FALSE(intents.entries[0].dest_output_profile_header);  // 19 bytes
  EXPECT_FALSE(intents.entries[0].dest_output_profile_decode_error);
  EXPECT_EQ(intents.entries[1].dest_output_profile_id, (core::PdfObjectId{6, 0}));
  // A null /DestOutputProfileRef counts as absent.
  EXPECT_FALSE(intents.entries[1].dest_output_profile_ref_present);
  EXPECT_EQ(intents.entries[1].dest_output_profile_decode_error,
            "could not decode ICC output profile stream: invalid ASCII hexadecimal stream");
  EXPECT_TRUE(intents.entries[2].subtype_present);
  EXPECT_FALSE(intents.entries[2].subtype);
  EXPECT_FALSE(intents.entries[3].is_dictionary_based);

  // FontSummary{2, 1} comes from the two /Type /Font objects, of which only object 8 has a
  // descriptor with a font file.
  EXPECT_EQ(document.fonts, (FontSummary{2, 1}));
  const PdfDocument without_fonts =
      PdfDocument::normalize(loaded(writer.bytes()), SafetyLimits{}, nullptr, false);
  EXPECT_EQ(without_fonts.fonts, (FontSummary{0, 0}));
}

TEST(Normalize, XmpOverTheDecodeLimitEndsTheRun) {
  PdfWriter writer;
  writer.object(1, "<< /Type /Catalog /Metadata 2 0 R >>");
  writer.stream(2, "/Type /Metadata /Subtype /XML", PDFA1B_PACKET);
  writer.xref("/Root 1 0 R");
  SafetyLimits limits;
  // Sixteen bytes is below the packet's length, and unlike an unresolved /Metadata this aborts
  // normalize with XmpDecodeLimit.
  limits.max_decoded_stream_size = 16;
  const auto error = testing::pdf_error_of(
      [&] { PdfDocument::normalize(loaded(writer.bytes()), limits, nullptr, true); });
  EXPECT_TRUE(std::holds_alternative<core::pdf_errors::XmpDecodeLimit>(error.value()));
}

TEST(Normalize, ContentThatStayedEncryptedGivesTheReducedSummary) {
  // An /Encrypt entry with no loaded encryption state marks the content as unavailable.
  pdf::ParsedDocument document = testing::document_of(
      {{1, dict({{"Type", pdf::PdfName{"Catalog"}}})},
       {2, dict({{"Title", pdf::PdfString{"t", false}}})},
       {3, dict({{"P", std::int64_t{-4}}})}},
      dict({{"Root", ref(1)},
            {"Info", ref(2)},
            {"Encrypt", ref(3)},
            {"ID", pdf::PdfArray{pdf::PdfString{"a", true}, pdf::PdfString{"b", true}}}}));
  EXPECT_TRUE(encryption_status(document).content_unavailable);
  const PdfDocument summary = PdfDocument::normalize(document, SafetyLimits{}, nullptr, true);
  // The reduced summary keeps the trailer facts and the object count but leaves Info, catalog and
  // pages empty.
  EXPECT_TRUE(summary.encrypted && summary.encrypted_content_unavailable);
  // /P of -4 is kept as its 64-bit two's complement, 0xFFFFFFFFFFFFFFFC.
  EXPECT_EQ(summary.encryption_permissions, 0xFFFFFFFFFFFFFFFCULL);
  EXPECT_EQ(summary.encryption_dictionary_object, (core::PdfObjectId{3, 0}));
  EXPECT_EQ(summary.trailer_keys, (std::vector<std::string>{"Root", "Info", "Encrypt", "ID"}));
  EXPECT_TRUE(summary.trailer_id);
  EXPECT_EQ(summary.object_count, 3U);
  EXPECT_TRUE(summary.info.values.empty());
  EXPECT_FALSE(summary.catalog_present);
  EXPECT_EQ(summary.page_count, 0U);

  // A null /Encrypt means not encrypted, while a loaded EncryptionState means encrypted with
  // readable content.
  document.trailer.set("Encrypt", pdf::PdfNull{});
  EXPECT_FALSE(encryption_status(document).encrypted);
  document.encryption = pdf::EncryptionState{12, core::PdfObjectId{3, 0}};
  EXPECT_EQ(encryption_status(document).encrypted, true);
  EXPECT_EQ(encryption_status(document).content_unavailable, false);
}

}  // namespace
}  // namespace corvane::model
