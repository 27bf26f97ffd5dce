/*
 * Tests that build whole PDF files in memory with PdfWriter, load them through load_text or load,
 * and check the resulting ParsedDocument: its object table, trailer, cross-reference kind, stream
 * views and decoding. The helpers deflate, simple_file and xref_stream_file produce the inputs,
 * and load_error captures the Error a load must throw. The tests cover several kinds of input:
 * classic tables, cross-reference streams, hybrid files, incremental updates, Prev loops and
 * damaged files. Each load passes a strict flag and a decode bound, and lenient mode is expected
 * to rebuild what strict mode refuses. The first two tests exercise ObjectTable directly, without
 * any file.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <tuple>
#include <vector>

#include "pdf/error.hpp"
#include "pdf/object_table.hpp"
#include "pdf_writer.hpp"

namespace corvane::pdf {
namespace {

using corvane::testing::load_text;
using corvane::testing::PdfWriter;

// compressBound gives the worst-case output size. compress then lowers size to the bytes it
// actually wrote, so the resize trims the unused tail.
std::string deflate(const std::string& data) {
  uLongf size = compressBound(static_cast<uLong>(data.size()));
  std::string out(size, '\0');
  // A zlib failure is recorded as a non-fatal test failure rather than thrown.
  EXPECT_EQ(compress(reinterpret_cast<Bytef*>(out.data()), &size,
                     reinterpret_cast<const Bytef*>(data.data()), static_cast<uLong>(data.size())),
            Z_OK);
  out.resize(size);
  return out;
}

// Returns the Error that load_text throws. If loading succeeds, it records a test failure and
// returns an empty Malformed error, so the caller's checks on kind and offset can still run. The
// default limit of 1 << 20 is the decode bound passed as load_text's third argument.
Error load_error(const std::string& text, bool strict = true, std::uint64_t limit = 1 << 20) {
  try {
    load_text(text, strict, limit);
  } catch (const Error& error) {
    return error;
  }
  ADD_FAILURE() << "loading succeeded";
  return Error(ErrorKind::Malformed, "");
}

// Builds a catalog, an empty page tree and stream 3, whose ASCIIHex data holds ten digits for five
// bytes. finish adds Size, so the trailer holds Size, Root and ID in that order, which
// ClassicTable checks.
std::string simple_file() {
  PdfWriter builder("%PDF-1.7\n");
  builder.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  builder.object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
  builder.stream(3, "/Filter /ASCIIHexDecode", "48656C6C6F>");
  return builder.finish("/Root 1 0 R /ID [<01> <02>]");
}

// Numbers from 1 or 0 without a gap, with gaps, and with generations other than 0: the
// table finds each id it holds, and no other.
TEST(ObjectTableLookup, FindsExactlyTheIdsItHolds) {
  const std::vector<std::vector<PdfObjectId>> layouts = {
      {{1, 0}, {2, 0}, {3, 0}},
      {{0, 0}, {1, 0}, {2, 0}},
      {{2, 0}, {5, 1}, {9, 0}, {10, 0}},
      {{1, 0}, {3, 0}, {4, 2}},
  };
  for (const auto& layout : layouts) {
    std::vector<TableEntry> entries;
    for (const PdfObjectId id : layout)
      entries.push_back(TableEntry{id, PdfObject(static_cast<int>(id.number)), Uncompressed{}});
    const ObjectTable table(entries);
    // Probing numbers 0 to 11 with generations 0 to 2 covers every held id and its neighbours. For
    // example, {5, 0} must miss while {5, 1} is found.
    for (std::uint32_t number = 0; number < 12; ++number) {
      for (std::uint16_t generation = 0; generation < 3; ++generation) {
        const PdfObjectId id{number, generation};
        const bool held = std::find(layout.begin(), layout.end(), id) != layout.end();
        const TableEntry* found = table.find(id);
        ASSERT_EQ(found != nullptr, held) << number << " " << generation;
        if (held) {
          EXPECT_EQ(found->id, id);
        }
      }
    }
  }
}

// New entries replace every generation the table holds under their number, keep the
// first given of a repeated id, and leave the table in id order with nothing else lost.
TEST(ObjectTableMerge, ReplacesByNumberAndKeepsTheFirstOfARepeatedId) {
  // The held table includes two generations of number 3 (values 31 and 32); merge must drop both.
  std::vector<TableEntry> held;
  for (const auto& [number, generation, value] :
       std::vector<std::tuple<std::uint32_t, std::uint16_t, int>>{
           {1, 0, 10}, {2, 0, 20}, {3, 1, 31}, {3, 2, 32}, {7, 0, 70}, {9, 0, 90}}) {
    held.push_back(TableEntry{{number, generation}, PdfObject(value), Uncompressed{}});
  }
  ObjectTable table(std::move(held));
  std::vector<TableEntry> added;
  // The added list is deliberately unsorted. It repeats {8, 0} (800 first, then 801), brings 3
  // back under generations 0 and 5, and reaches below the held range with 0 and above it with 12.
  for (const auto& [number, generation, value] :
       std::vector<std::tuple<std::uint32_t, std::uint16_t, int>>{
           {8, 0, 800}, {3, 0, 300}, {0, 0, 0}, {8, 0, 801}, {12, 0, 1200}, {3, 5, 305}}) {
    added.push_back(TableEntry{{number, generation}, PdfObject(value), InObjectStream{}});
  }
  table.merge(std::move(added));

  std::vector<std::tuple<std::uint32_t, std::uint16_t, std::int64_t>> found;
  for (const TableEntry& entry : table.entries())
    found.emplace_back(entry.id.number, entry.id.generation, *entry.object.integer());
  // Traced: number 3 appears only as 3/0 and 3/5, 8 keeps 800, and the untouched 1, 2, 7 and 9
  // keep their values. The result is nine entries in id order.
  const std::vector<std::tuple<std::uint32_t, std::uint16_t, std::int64_t>> expected = {
      {0, 0, 0},  {1, 0, 10},  {2, 0, 20}, {3, 0, 300},   {3, 5, 305},
      {7, 0, 70}, {8, 0, 800}, {9, 0, 90}, {12, 0, 1200},
  };
  EXPECT_EQ(found, expected);
  EXPECT_EQ(*table.object(PdfObjectId{8, 0})->integer(), 800);
  // {3, 1} came from the held set and was replaced by number, so looking it up finds nothing.
  EXPECT_EQ(table.object(PdfObjectId{3, 1}), nullptr);
}

TEST(PdfLoad, ClassicTable) {
  const std::string text = simple_file();
  const ParsedDocument document = load_text(text);
  EXPECT_EQ(document.version, "1.7");
  EXPECT_FALSE(document.xref_is_stream);
  EXPECT_FALSE(document.encryption.has_value());
  ASSERT_EQ(document.objects.size(), 3u);
  ASSERT_EQ(document.trailer.size(), 3u);
  EXPECT_EQ(document.trailer.entries()[0].key, "Size");
  EXPECT_EQ(document.trailer.entries()[2].key, "ID");

  const PdfObject* catalog = document.dereference(*document.trailer.get("Root"));
  ASSERT_NE(catalog, nullptr);
  EXPECT_TRUE(catalog->dictionary()->get("Type")->is_name("Catalog"));
  // Object 9 is not in the file, so dereferencing a reference to it yields null instead of
  // throwing.
  EXPECT_EQ(document.dereference(PdfObject(PdfObjectId{9, 0})), nullptr);

  const TableEntry* entry = document.objects.find(PdfObjectId{3, 0});
  ASSERT_NE(entry, nullptr);
  // An uncompressed entry's offset is the byte position of its "3 0 obj" header in the input.
  EXPECT_EQ(std::get<Uncompressed>(entry->location).offset, text.find("3 0 obj"));
  EXPECT_FALSE(entry->recovered);
  const PdfStream& stream = *entry->object.stream();
  EXPECT_EQ(stream.raw_data(), "48656C6C6F>");
  EXPECT_EQ(stream.data_offset(), text.find("48656C"));
  // The stream views the input; nothing was copied.
  EXPECT_EQ(stream.raw_data().data(), document.input.data() + stream.data_offset());
  // The bound of 100 is well above the five decoded bytes, so decoding is not cut short.
  EXPECT_EQ(document.decode(stream, 100), "Hello");
}

TEST(PdfLoad, ObjectsChangeInPlaceAsDecryptionNeeds) {
  ParsedDocument document = load_text(simple_file());
  PdfObject* object = document.objects.object(PdfObjectId{3, 0});
  ASSERT_NE(object, nullptr);
  ASSERT_NE(object->stream(), nullptr);
  auto& stream = *object->stream();
  // This copy is taken before the replacement, so it must go on viewing the original input bytes.
  const PdfStream before = stream;
  stream.replace_raw_data("414243>");
  // Resets the dictionary's first value to the ASCIIHexDecode filter before decoding the replaced
  // data.
  stream.dictionary().value_at(0) = PdfObject(PdfName{"ASCIIHexDecode"});
  EXPECT_EQ(document.decode(stream, 100), "ABC");
  // The replaced data is owned and shared by copies; the earlier copy still views the input.
  const PdfStream copy = stream;
  EXPECT_EQ(copy.raw_data().data(), stream.raw_data().data());
  EXPECT_EQ(before.raw_data(), "48656C6C6F>");
  // Replacing the data leaves the recorded input offset as it was.
  EXPECT_EQ(stream.data_offset(), before.data_offset());
}

TEST(PdfLoad, IncrementalUpdatesTakeTheNewestDefinition) {
  PdfWriter builder("%PDF-1.7\n");
  builder.object(1, "<< /Type /Catalog >>");
  builder.object(2, "(old)");
  builder.object(3, "(deleted later)");
  // The first section defines objects 1 to 3, and last_xref records where its table starts for the
  // later Prev.
  builder.finish();
  const std::size_t first_xref = builder.last_xref();
  builder.object(2, "(new)");
  // The update redefines 2 and frees 3 with generation 1. The newest section wins, so 3 disappears
  // while 1 is still taken from the older section.
  builder.mark_free(3, 1);
  const std::string text = builder.finish("/Root 1 0 R /Prev " + std::to_string(first_xref));

  const ParsedDocument document = load_text(text);
  EXPECT_EQ(document.objects.object(PdfObjectId{2, 0})->string()->bytes, "new");
  EXPECT_EQ(document.objects.find(PdfObjectId{3, 0}), nullptr);
  EXPECT_NE(document.objects.find(PdfObjectId{1, 0}), nullptr);
  // The trailer read is the newest one, which holds the Prev offset.
  EXPECT_EQ(*document.trailer.get("Prev")->integer(), static_cast<std::int64_t>(first_xref));
}

TEST(PdfLoad, PrevLoopsEnd) {
  PdfWriter builder("%PDF-1.7\n");
  builder.object(1, "<< /Type /Catalog >>");
  builder.finish();
  const std::size_t first_xref = builder.last_xref();
  builder.object(2, "(two)");
  std::string text = builder.finish("/Root 1 0 R /Prev " + std::to_string(first_xref));
  // The older trailer points back at the newer section: a loop.
  const std::size_t old_root = text.find("/Root 1 0 R");
  // find hits the older trailer first. "/Root 1 0 R" is 11 bytes, and "/Prev " plus a 5-digit
  // offset is also 11 bytes, so every recorded offset stays valid while the old section now points
  // back at the new one.
  text.replace(old_root, 11, "/Prev " + PdfWriter::pad(builder.last_xref(), 5));
  const ParsedDocument document = load_text(text);
  // Loading must end despite the loop and still hold objects 1 and 2.
  EXPECT_EQ(document.objects.size(), 2u);
}

// Objects 2 and 4 live in object stream 5; the newest cross-reference data is stream 6
// (W [1 2 1], an Index, the PNG Up predictor). With `hybrid`, a classic table lists the
// plain objects and names stream 6 through XRefStm, marking 2 and 4 free.
std::string xref_stream_file(bool hybrid) {
  PdfWriter builder("%PDF-1.5\n");
  builder.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  builder.object(3, "[2 0 R 4 0 R]");
  // Pairs of object number and offset within the members: object 2 at 0 and object 4 at 28, where
  // "(four)" starts after the 27-byte dictionary and a space. First is the header's 9 bytes.
  const std::string header = "2 0 4 28 ";
  const std::string members = "<< /Type /Pages /Count 0 >> (four)";
  builder.stream(
      5, "/Type /ObjStm /N 2 /First " + std::to_string(header.size()) + " /Filter /FlateDecode",
      deflate(header + members));
  // Object 6 is written next, so the current size is its offset. That offset serves both its own
  // row and startxref.
  const std::size_t stream_offset = builder.size();
  // One row per object 1 to 6, matching Index [1 6]. Type 1 rows hold an offset and generation,
  // and type 2 rows hold the object stream number and the member's index. Row 6 points at stream 6
  // itself.
  const std::size_t fields[][3] = {{1, builder.offset_of(1), 0}, {2, 5, 0},
                                   {1, builder.offset_of(3), 0}, {2, 5, 1},
                                   {1, builder.offset_of(5), 0}, {1, stream_offset, 0}};
  std::string predicted;
  std::string previous(4, '\0');
  // Each row is W [1 2 1], four bytes with the middle field big-endian, so offsets must stay below
  // 65536.
  for (const auto& field : fields) {
    const std::string row{static_cast<char>(field[0]), static_cast<char>(field[1] >> 8),
                          static_cast<char>(field[1] & 0xFF), static_cast<char>(field[2])};
    // Each row gets the Up filter byte 2, and each byte is stored as its difference from the same
    // byte of the previous row. The first row is taken against zeros, matching Columns 4.
    predicted += '\x02';
    for (std::size_t i = 0; i < 4; ++i) predicted += static_cast<char>(row[i] - previous[i]);
    previous = row;
  }
  const std::string data = deflate(predicted);
  // Size claims two billion objects; nothing may be sized by it.
  builder.raw(
      "6 0 obj\n<< /Type /XRef /Size 2147483647 /Index [1 6] /W [1 2 1] /Root 1 0 R "
      "/Filter /FlateDecode /DecodeParms << /Predictor 12 /Columns 4 >> /Length " +
      std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream\nendobj\n");
  // Without hybrid, startxref points straight at stream 6 and there is no classic table.
  if (!hybrid) return builder.bytes() + "startxref\n" + std::to_string(stream_offset) + "\n%%EOF\n";
  // The hybrid table marks 2 and 4 free, so their compressed locations come only from the stream
  // named by XRefStm.
  builder.mark_free(2, 0);
  builder.mark_free(4, 0);
  return builder.finish("/Root 1 0 R /XRefStm " + std::to_string(stream_offset));
}

TEST(PdfLoad, CrossReferenceStreamsAndHybridFiles) {
  for (const bool hybrid : {false, true}) {
    SCOPED_TRACE(hybrid ? "hybrid" : "stream");
    const ParsedDocument document = load_text(xref_stream_file(hybrid));
    EXPECT_EQ(document.xref_is_stream, !hybrid);
    EXPECT_EQ(document.trailer.contains("XRefStm"), hybrid);
    // Six objects: 1 to 6, counting the cross-reference stream 6 itself.
    ASSERT_EQ(document.objects.size(), 6u);
    const TableEntry* pages = document.objects.find(PdfObjectId{2, 0});
    ASSERT_NE(pages, nullptr);
    EXPECT_TRUE(pages->object.dictionary()->get("Type")->is_name("Pages"));
    // InObjectStream holds the containing stream's number and the member's index within it.
    EXPECT_EQ(std::get<InObjectStream>(pages->location), (InObjectStream{5, 0}));
    const TableEntry* four = document.objects.find(PdfObjectId{4, 0});
    ASSERT_NE(four, nullptr);
    EXPECT_EQ(four->object.string()->bytes, "four");
    EXPECT_EQ(std::get<InObjectStream>(four->location), (InObjectStream{5, 1}));
  }
}

TEST(PdfLoad, StreamLengthMissingIndirectOrWrongEndsAtEndstream) {
  // Cases: no Length, an indirect Length resolving to 11, one too short, one past the end, and a
  // negative one. Each case must stop at endstream, with the CRLF after "stream" and before
  // "endstream" left out of the data.
  const char* lengths[] = {"", "/Length 9 0 R", "/Length 3", "/Length 500", "/Length -1"};
  for (const char* length : lengths) {
    SCOPED_TRACE(length);
    PdfWriter builder("%PDF-1.7\n");
    builder.object(1, "<< /Type /Catalog >>");
    builder.object(2, std::string("<< ") + length + " >>\nstream\r\nBT ET\r\nendstream");
    builder.object(9, "11");
    const ParsedDocument document = load_text(builder.finish());
    EXPECT_EQ(document.objects.object(PdfObjectId{2, 0})->stream()->raw_data(), "BT ET");
  }
}

TEST(PdfLoad, StrictModeRefusesWhatLenientModeRepairs) {
  const std::string good = simple_file();
  const std::size_t object2 = good.find("2 0 obj");
  struct Case {
    const char* name;
    std::string text;
    ErrorKind strict_kind;
  };
  std::string shifted = good;  // object 2's entry points one byte early
  // A classic entry is a 10-digit offset followed by " 00000 n". Only the offset digits are
  // replaced, with one less.
  const std::string entry = PdfWriter::pad(object2, 10) + " 00000 n";
  shifted.replace(shifted.find(entry), 10, PdfWriter::pad(object2 - 1, 10));
  std::string short_entries = good;  // an entry line of 19 bytes
  // The two line-end bytes after the entry become a single newline, giving an entry line of 19
  // bytes.
  short_entries.replace(short_entries.find(entry) + entry.size(), 2, "\n");
  std::string bad_hex = good;
  bad_hex.replace(bad_hex.find("<01>"), 4, "<0G>");
  std::string bad_startxref = good;
  // "startxref\n" is 10 bytes long, so the digits start right after it. They are replaced with 10,
  // which points inside an object rather than at a cross-reference section.
  const std::size_t startxref_digits = bad_startxref.rfind("startxref\n") + 10;
  bad_startxref.replace(startxref_digits,
                        bad_startxref.find('\n', startxref_digits) - startxref_digits, "10");
  const Case cases[] = {
      {"offset not at the header", shifted, ErrorKind::UnreadableObject},
      {"entry line without its space", short_entries, ErrorKind::Malformed},
      {"bytes before the header", "garbage\n" + good, ErrorKind::Malformed},
      {"non-hexadecimal digit in the trailer", bad_hex, ErrorKind::Malformed},
      {"startxref into an object", bad_startxref, ErrorKind::UnreadableObject},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Error error = load_error(c.text);
    EXPECT_EQ(error.kind(), c.strict_kind) << error.what();
    // Lenient mode must recover all three objects and the Root entry from each damaged variant.
    const ParsedDocument document = load_text(c.text, false);
    EXPECT_EQ(document.objects.size(), 3u);
    EXPECT_TRUE(document.trailer.contains("Root"));
  }
  // The strict error reports the byte where object 2's header was expected.
  EXPECT_EQ(load_error(shifted).offset(), object2 - 1);
}

TEST(PdfLoad, RecoveryRebuildsABrokenTable) {
  PdfWriter builder("%PDF-1.7\n");
  builder.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  builder.object(2, "(first)");
  // Stream data that looks like an object header must not be taken for one.
  builder.stream(3, "", "4 0 obj (fake) endobj");
  // Object 2 is defined twice. Recovery keeps the later definition, "second".
  builder.object(2, "(second)");
  std::string text = builder.bytes() + "trailer\n<< /Size 4 /Root 1 0 R >>\n%%EOF\n";
  text += "trailer\n<< /Size 4 >>\n";  // a later trailer without Root is not preferred

  EXPECT_EQ(load_error(text).kind(), ErrorKind::Malformed);  // no startxref
  const ParsedDocument document = load_text(text, false);
  EXPECT_EQ(document.objects.size(), 3u);
  EXPECT_EQ(document.objects.object(PdfObjectId{2, 0})->string()->bytes, "second");
  // Object 4 exists only inside stream 3's data, so it must not be found.
  EXPECT_EQ(document.objects.find(PdfObjectId{4, 0}), nullptr);
  EXPECT_TRUE(document.objects.find(PdfObjectId{1, 0})->recovered);
  EXPECT_TRUE(document.trailer.contains("Root"));

  // Without a catalog the file is still read, so that the report can say what is missing;
  // only input without a single object is refused.
  EXPECT_FALSE(load_text("%PDF-1.4\n1 0 obj (x) endobj\n", false).trailer.contains("Root"));
  EXPECT_EQ(load_error("%PDF-1.4\n%%EOF\n", false).kind(), ErrorKind::Malformed);
}

TEST(PdfLoad, RecoveryStaysLinearOnDamagedData) {
  // Every header opens an array that never closes and a stream that never ends; read
  // naively, each attempt would run to the end of the file.
  std::string text = "%PDF-1.4\n";
  // 20000 broken headers, each opening an array and a stream that never close, followed by a stray
  // trailer opener.
  for (int i = 0; i < 20000; ++i)
    text += std::to_string(i) + " 0 obj [ <<>> stream\n" + "trailer << \n";
  text += "1 0 obj (last) endobj trailer << /Root 1 0 R >>\n";
  const ParsedDocument document = load_text(text, false);
  // Object 1 also appears earlier as a broken header; the intact final definition is the one read.
  EXPECT_EQ(document.objects.object(PdfObjectId{1, 0})->string()->bytes, "last");
}

TEST(PdfLoad, RecoveryReadsObjectStreams) {
  std::string text = xref_stream_file(false);
  // Replaces the first digit of the startxref offset, so the recorded offset no longer leads to
  // stream 6.
  text.replace(text.rfind("startxref\n") + 10, 1, "9");  // startxref now points nowhere useful
  const ParsedDocument document = load_text(text, false);
  EXPECT_TRUE(document.xref_is_stream);
  const TableEntry* four = document.objects.find(PdfObjectId{4, 0});
  ASSERT_NE(four, nullptr);
  // Object 4 is found by recovery yet keeps its place in object stream 5.
  EXPECT_TRUE(four->recovered);
  EXPECT_EQ(std::get<InObjectStream>(four->location), (InObjectStream{5, 1}));
}

TEST(PdfLoad, DecodeBombInAnObjectStreamStopsAtTheBound) {
  // 2 << 20 is 2,097,152 spaces, so the decoded object stream exceeds the 1 << 20 bound but fits
  // within 4 << 20.
  const std::string members(2 << 20, ' ');
  PdfWriter builder("%PDF-1.7\n");
  builder.object(1, "<< /Type /Catalog >>");
  builder.stream(5, "/Type /ObjStm /N 1 /First 4 /Filter /FlateDecode",
                 deflate("2 0 " + members + "null"));
  std::string text = builder.finish();
  // Object 2 is listed as compressed by a cross-reference stream appended as update.
  const std::size_t previous = builder.last_xref();
  const std::size_t stream_offset = text.size();
  // The single row for object 2 is type 2, stream 5 as the two bytes 0 and 5, then index 0. It
  // uses no predictor, which is why Length is 4.
  const std::string rows{'\x02', '\x00', '\x05', '\x00'};
  text += "7 0 obj\n<< /Type /XRef /Size 8 /Index [2 1] /W [1 2 1] /Root 1 0 R /Prev " +
          std::to_string(previous) + " /Length 4 >>\nstream\n" + rows +
          "\nendstream\nendobj\nstartxref\n" + std::to_string(stream_offset) + "\n%%EOF\n";
  for (const bool strict : {true, false}) {
    const Error error = load_error(text, strict, 1 << 20);
    // Both modes must surface the decode bound as DecodeLimit rather than recover.
    EXPECT_EQ(error.kind(), ErrorKind::DecodeLimit) << error.what();
    EXPECT_TRUE(error.to_reader_error().decompression_limit);
  }
  EXPECT_EQ(load_text(text, true, 4 << 20).objects.object(PdfObjectId{2, 0})->is_null(), true);
}

TEST(PdfLoad, DeclaredObjectsAreHeldAgainstTheLimitInEitherMode) {
  const std::string text = testing::minimal_pdf();  // three objects
  for (const bool strict : {true, false}) {
    try {
      // The third LoadOptions field caps the object count. With 2 the load fails and reports the
      // three objects declared; with 3 it passes.
      load(std::make_shared<const std::string>(text), LoadOptions{1 << 20, strict, 2});
      ADD_FAILURE() << "loading succeeded";
    } catch (const Error& error) {
      EXPECT_EQ(error.kind(), ErrorKind::TooManyObjects) << strict;
      EXPECT_EQ(error.count(), 3U) << strict;
    }
    EXPECT_EQ(load(std::make_shared<const std::string>(text), LoadOptions{1 << 20, strict, 3})
                  .objects.size(),
              3U);
  }
}

TEST(PdfLoad, HostileNumbersAllocateNothing) {
  PdfWriter builder("%PDF-1.7\n");
  builder.object(1, "<< /Type /Catalog >>");
  std::string text = builder.finish();
  // The subsection header "0 1" is changed to claim 999999999 entries. Strict mode refuses it as
  // Malformed, and lenient mode still finds the one real object.
  text.replace(text.find("0 1\n"), 4, "0 999999999\n");
  EXPECT_EQ(load_error(text).kind(), ErrorKind::Malformed);
  EXPECT_EQ(load_text(text, false).objects.size(), 1u);

  PdfWriter deep("%PDF-1.7\n");
  // 100000 unclosed brackets must fail as UnreadableObject with the nesting message.
  deep.object(1, std::string(100000, '['));
  const Error nested = load_error(deep.finish());
  EXPECT_EQ(nested.kind(), ErrorKind::UnreadableObject);
  EXPECT_NE(std::string(nested.what()).find("nest too deeply"), std::string::npos);
}

}  // namespace
}  // namespace corvane::pdf
