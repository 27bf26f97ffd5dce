/*
 * Tests stream decoding through filter chains read from a stream dictionary. decode_with parses
 * dictionary text, turns it into a chain with filter_chain and runs decode under a byte bound;
 * failure returns the ErrorKind of the Error that decoding throws. Inputs come from zlib compress
 * and from a small LZW encoder, so round trips check the decoders against separate writers. The
 * cases cover each filter, LZW code widths, predictors, the size bound and DecodeBudget, reuse of
 * repeated large streams, unsupported codecs, malformed data and filters reached through
 * references.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <map>
#include <vector>

#include "core/error.hpp"
#include "pdf/error.hpp"
#include "pdf/filters.hpp"
#include "pdf/parser.hpp"
#include "pdf/repeated_streams.hpp"

namespace corvane::pdf {
namespace {

PdfDictionary dictionary(std::string_view text) {
  ObjectParser parser(text, 0, true);
  return *parser.parse_object().dictionary();
}

// The default bound is 1 << 20 bytes, and the empty ObjectTable gives any reference in /Filter or
// /DecodeParms nothing to resolve to.
std::string decode_with(std::string_view data, std::string_view stream_dictionary,
                        std::uint64_t limit = 1 << 20, const ObjectTable& objects = ObjectTable()) {
  const PdfDictionary parsed = dictionary(stream_dictionary);
  return decode(data, filter_chain(parsed, objects), limit);
}

ErrorKind failure(std::string_view data, std::string_view stream_dictionary,
                  std::uint64_t limit = 1 << 20) {
  try {
    decode_with(data, stream_dictionary, limit);
  } catch (const Error& error) {
    return error.kind();
  }
  // A successful decode marks the test failed; Malformed is returned only so the function has a
  // value.
  ADD_FAILURE() << "decoding succeeded";
  return ErrorKind::Malformed;
}

std::string deflate(const std::string& data) {
  // compressBound gives the largest size compress can need; compress writes the real size back
  // into size, which then trims out.
  uLongf size = compressBound(static_cast<uLong>(data.size()));
  std::string out(size, '\0');
  compress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
           static_cast<uLong>(data.size()));
  out.resize(size);
  return out;
}

// A plain LZW encoder in the style of TIFF writers: the code width grows once the next
// free code no longer fits, which a reader with EarlyChange 1 sees one code early.
std::string lzw_encode(const std::string& data, int early_change) {
  std::map<std::string, unsigned> table;
  for (unsigned i = 0; i < 256; ++i) table[std::string(1, static_cast<char>(i))] = i;
  // Codes 0 to 255 are the single bytes, and 256 and 257 are the clear and end codes, so the first
  // free code is 258.
  unsigned next = 258;
  unsigned width = 9;
  std::string out;
  std::uint64_t buffer = 0;
  unsigned bits = 0;
  auto emit = [&](unsigned code) {
    // Codes are packed most significant bit first: each is shifted in at the current width, and
    // whole bytes are flushed from the top of the pending bits.
    buffer = buffer << width | code;
    bits += width;
    while (bits >= 8) {
      out += static_cast<char>(buffer >> (bits - 8));
      bits -= 8;
    }
  };
  emit(256);
  std::string word;
  for (const char c : data) {
    if (table.count(word + c) != 0) {
      word += c;
      continue;
    }
    emit(table[word]);
    // At 4096 the 12-bit table cannot grow: the clear code goes out at width 12, and the table
    // drops back to its single bytes without adding word + c.
    if (next == 4096) {
      // The table is full: clear it and start over.
      emit(256);
      std::erase_if(table, [](const auto& entry) { return entry.first.size() > 1; });
      next = 258;
      width = 9;
    } else {
      table[word + c] = next++;
      // With early_change 1, assigning code 511 makes next 512, and 512 + 1 - 1 >= 512 widens to
      // 10 bits at once; with 0 the test is next - 1 >= 512, so widening waits until next is 513.
      if (next + static_cast<unsigned>(early_change) - 1 >= (1u << width) && width < 12) ++width;
    }
    word = std::string(1, c);
  }
  emit(table[word]);
  emit(257);
  // Leftover bits are shifted to the top of one last byte, which is padded with zeros.
  if (bits > 0) out += static_cast<char>(buffer << (8 - bits));
  return out;
}

TEST(PdfFilters, DecodesEveryFilter) {
  const std::string hello = "Hello, world!";
  struct Case {
    const char* name;
    std::string data;
    std::string dictionary;
    std::string expected;
  };
  // In "hex", whitespace and letter case are ignored and > ends the data; in "hex odd" the final 4
  // is read as 40, so 41 and 40 give "A@". In "base 85 z", z expands to four zero bytes and the
  // two-character tail adds one more. For run length, 0x02 copies the next three bytes, 0xFD
  // repeats x 257 - 253 = 4 times, and 0x80 ends the data, so "junk" is never read.
  const Case cases[] = {
      {"hex", "48 65\n6c6C6f>ignored", "<< /Filter /ASCIIHexDecode >>", "Hello"},
      {"hex odd", "414", "<< /Filter /ASCIIHexDecode >>", "A@"},
      {"base 85", "87cURD_*#TDfTZ)+TMKB!-DX`C]~>", "<< /Filter /ASCII85Decode >>",
       std::string("Hello, world!\0\0\0\0tail", 21)},
      {"base 85 z", "z!!~>", "<< /Filter /A85 >>", std::string(5, '\0')},
      {"run length",
       std::string("\x02"
                   "abc"
                   "\xFD"
                   "x"
                   "\x80"
                   "junk",
                   10),
       "<< /Filter /RunLengthDecode >>", "abcxxxx"},
      {"flate", deflate(hello), "<< /Filter /FlateDecode >>", hello},
      {"lzw", std::string("\x80\x0B\x60\x50\x22\x0C\x0C\x85\x01", 9), "<< /Filter /LZWDecode >>",
       "-----A---B"},
      {"empty filter array", "raw", "<< /Filter [] >>", "raw"},
      {"no filter", "raw", "<< >>", "raw"},
      {"identity crypt", "raw", "<< /Filter /Crypt >>", "raw"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(decode_with(c.data, c.dictionary), c.expected);
  }
  // Writers truncate deflate data often enough that what could be inflated is kept.
  std::string text;
  for (int i = 0; i < 4000; ++i) text += static_cast<char>('a' + (i * 7919) % 26);
  const std::string compressed = deflate(text);
  // Half the compressed bytes must still yield a non-empty output that is a prefix of the text.
  const std::string truncated = compressed.substr(0, compressed.size() / 2);
  const std::string partial = decode_with(truncated, "<< /Filter /FlateDecode >>");
  EXPECT_FALSE(partial.empty());
  EXPECT_TRUE(text.starts_with(partial));
}

TEST(PdfFilters, LzwCodeWidthsFollowEarlyChange) {
  // Enough distinct sequences to pass the 512, 1024 and 2048 code boundaries.
  std::string data;
  std::uint32_t state = 7;
  for (int i = 0; i < 40000; ++i) {
    state = state * 1103515245 + 12345;
    data += static_cast<char>('a' + (state >> 16) % 6);
  }
  // EarlyChange 1 is the default and is left out; 0 must be given, and each setting must
  // round-trip the encoder run with that same value.
  for (const int early : {0, 1}) {
    SCOPED_TRACE(early);
    const std::string parameters = early == 0 ? " /DecodeParms << /EarlyChange 0 >>" : "";
    EXPECT_EQ(decode_with(lzw_encode(data, early), "<< /Filter /LZWDecode" + parameters + " >>"),
              data);
  }
}

TEST(PdfFilters, PngAndTiffPredictors) {
  const std::string rows = {10, 20, 30, 15, 25, 35};
  struct Case {
    const char* name;
    std::string encoded;
    std::string parameters;
    std::string expected;
  };
  // Predictor 12 rows are a tag byte and three 8-bit samples. With "average", the second row gives
  // 10 + (0 + 10) / 2 = 15, 8 + (15 + 20) / 2 = 25 and 8 + (25 + 30) / 2 = 35; in "short last row"
  // the single sample 5 + 10 = 15 is kept.
  const std::string png = "/Predictor 12 /Columns 3";
  // In "two colours" a pixel is two bytes, so 3 + 1 and 4 + 2 give 4 and 6. With TIFF at 16 bits,
  // 0x0100 + 0xFF01 wraps to 0x0001, giving bytes 0 and 1; at 4 bits the nibbles 1, 2, 3, 4 sum to
  // 1, 3, 6, 10, packed as 0x13 and 0x6A.
  const Case cases[] = {
      {"none", std::string{0, 10, 20, 30, 0, 15, 25, 35}, png, rows},
      {"sub", std::string{1, 10, 10, 10, 1, 15, 10, 10}, png, rows},
      {"up", std::string{2, 10, 20, 30, 2, 5, 5, 5}, png, rows},
      {"average", std::string{3, 10, 15, 20, 3, 10, 8, 8}, png, rows},
      {"paeth", std::string{4, 10, 10, 10, 4, 5, 5, 5}, png, rows},
      {"short last row", std::string{2, 10, 20, 30, 2, 5}, png, std::string{10, 20, 30, 15}},
      {"two colours", std::string{1, 1, 2, 3, 4}, "/Predictor 15 /Colors 2 /Columns 2",
       std::string{1, 2, 4, 6}},
      {"tiff 8", std::string{1, 2, 3, 4}, "/Predictor 2 /Colors 2 /Columns 2",
       std::string{1, 2, 4, 6}},
      {"tiff 16", std::string{1, 0, '\xFF', 1}, "/Predictor 2 /BitsPerComponent 16 /Columns 2",
       std::string{1, 0, 0, 1}},
      {"tiff 4", std::string{0x12, 0x34}, "/Predictor 2 /BitsPerComponent 4 /Columns 4",
       std::string{0x13, 0x6A}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(decode_with(deflate(c.encoded),
                          "<< /Filter /FlateDecode /DecodeParms << " + c.parameters + " >> >>"),
              c.expected);
  }
  EXPECT_EQ(decode_with(lzw_encode(std::string{2, 10, 20, 30, 2, 5, 5, 5}, 1),
                        "<< /Filter /LZWDecode /DecodeParms << " + png + " >> >>"),
            rows);
  // Parameters pair with filters by position.
  std::string hex;
  // The deflate data is hex-encoded, so the chain runs AHx first with null parameters, and the
  // second DecodeParms entry gives Flate the predictor.
  for (const char c : deflate(std::string{2, 10, 20, 30, 2, 5, 5, 5})) {
    const char* digits = "0123456789ABCDEF";
    hex += digits[static_cast<unsigned char>(c) >> 4];
    hex += digits[static_cast<unsigned char>(c) & 15];
  }
  EXPECT_EQ(
      decode_with(hex, "<< /Filter [/AHx /FlateDecode] /DecodeParms [null << " + png + " >>] >>"),
      rows);
}

TEST(PdfFilters, EveryFilterStopsAtItsBound) {
  // Every input below decodes to exactly 5000 bytes: a bound of 4999 must fail and 5000 must pass,
  // so the bound is inclusive.
  const std::string big(5000, 'x');
  std::string hex;
  for (int i = 0; i < 5000; ++i) hex += "78";
  std::string run_length_5000;
  // 0x81 repeats the next byte 257 - 129 = 128 times, so 39 runs give 4992, and 0xF9 adds 257 -
  // 249 = 8.
  for (int i = 0; i < 39; ++i) run_length_5000 += "\x81x";  // 128 copies each
  run_length_5000 += "\xF9x";                               // and 8 more
  // 1250 z characters give four zero bytes each, 5000 in all, and 5000 hex digit pairs give 5000
  // bytes.
  const std::pair<std::string, std::string> cases[] = {
      {deflate(big), "<< /Filter /FlateDecode >>"},
      {lzw_encode(big, 1), "<< /Filter /LZWDecode >>"},
      {hex, "<< /Filter /ASCIIHexDecode >>"},
      {std::string(1250, 'z'), "<< /Filter /ASCII85Decode >>"},
      {run_length_5000, "<< /Filter /RunLengthDecode >>"},
      {big, "<< >>"},
  };
  for (const auto& [data, stream_dictionary] : cases) {
    SCOPED_TRACE(stream_dictionary);
    EXPECT_EQ(failure(data, stream_dictionary, 4999), ErrorKind::DecodeLimit);
    EXPECT_EQ(decode_with(data, stream_dictionary, 5000).size(), 5000u);
  }
  // A bomb: a megabyte-sized deflate expansion against a kilobyte bound.
  EXPECT_EQ(failure(deflate(std::string(1 << 24, '\0')), "<< /Filter /FlateDecode >>", 1024),
            ErrorKind::DecodeLimit);
  // A bound of 0 refuses even a single byte that passes through no filter.
  EXPECT_EQ(failure("x", "<< >>", 0), ErrorKind::DecodeLimit);
}

TEST(PdfFilters, InflatesAcrossOutputBoundaries) {
  // Noise compresses little and text a lot, so the output outgrows its first room after
  // one call or many; sizes sit on both sides of the 4 and 64 KB steps.
  std::uint32_t state = 1;
  const auto noise = [&](std::size_t size) {
    std::string bytes;
    for (std::size_t i = 0; i < size; ++i) {
      state = state * 1103515245 + 12345;
      bytes += static_cast<char>(state >> 16);
    }
    return bytes;
  };
  // Each size decodes under a bound equal to its length and fails one byte below it, including 0
  // and sizes on each side of the 4096 and 65536 steps.
  for (const std::size_t size : {0u, 1u, 4095u, 4096u, 65535u, 65536u, 65537u, 300000u}) {
    for (const std::string& data : {noise(size), std::string(size, 'x')}) {
      SCOPED_TRACE(size);
      const std::string compressed = deflate(data);
      EXPECT_EQ(decode_with(compressed, "<< /Filter /FlateDecode >>", size), data);
      // For an empty input size - 1 would wrap around, so that check is skipped.
      if (size > 0) {
        EXPECT_EQ(failure(compressed, "<< /Filter /FlateDecode >>", size - 1),
                  ErrorKind::DecodeLimit);
      }
      // Cut short, it keeps a prefix of what it would have produced.
      const std::string partial = decode_with(compressed.substr(0, compressed.size() * 3 / 4),
                                              "<< /Filter /FlateDecode >>");
      EXPECT_TRUE(data.starts_with(partial));
    }
  }
  // The bounds are checked every 64 KB: a stream that passes both the stream bound and the
  // document budget within one such step reports the stream bound.
  const std::string compressed = deflate(noise(100000));
  const std::vector<FilterStage> flate = {FilterStage{"FlateDecode", nullptr}};
  // The first 65536-byte step is charged to the budget; the next one passes both 70000 and 66000,
  // and the stream bound is reported as an Error. A core::PdfError would escape this catch and
  // fail the test.
  core::DecodeBudget budget(66000);
  try {
    decode(compressed, flate, 70000, &budget);
    ADD_FAILURE() << "decoding succeeded";
  } catch (const Error& error) {
    EXPECT_EQ(error.kind(), ErrorKind::DecodeLimit);
  }
  EXPECT_EQ(budget.used(), 65536u);
  // With 65535 the first step already exceeds the budget: decoding throws core::PdfError, and
  // used() stays 0, so a charge that fails adds nothing.
  core::DecodeBudget short_budget(65535);
  EXPECT_THROW(decode(compressed, flate, 1 << 20, &short_budget), core::PdfError);
  EXPECT_EQ(short_budget.used(), 0u);
}

TEST(PdfFilters, ARepeatedStreamDecodesAsItsFirstCopyUnderEveryBound) {
  // Two files carrying the same large profile: the second takes the first one's data,
  // and under every bound and budget it ends as decoding it would, bytes charged included.
  std::uint32_t state = 20261214;
  // Every third byte is 'p' and the rest are pseudo-random, and the deflate form must still reach
  // MIN_STORED_SIZE to be eligible for reuse.
  std::string data;
  for (std::size_t i = 0; i < 150000; ++i) {
    state = state * 1103515245 + 12345;
    data += static_cast<char>(i % 3 == 0 ? 'p' : state >> 16);
  }
  const std::string stored = deflate(data);
  ASSERT_GE(stored.size(), RepeatedStreamCache::MIN_STORED_SIZE);
  const PdfStream first(dictionary("<< /Filter /FlateDecode >>"), stored, 0);
  const std::string copy = stored;
  const PdfStream second(dictionary("<< /Filter /FlateDecode >>"), copy, 0);
  const std::shared_ptr<const std::string> decoded =
      decode_repeatable_stream(first, ObjectTable(), 1 << 20);
  EXPECT_EQ(*decoded, data);
  // The second stream holds its own copy of the bytes, yet it gets back the very pointer the first
  // decode returned, so the match is made by content.
  EXPECT_EQ(decode_repeatable_stream(second, ObjectTable(), 1 << 20), decoded);

  struct Outcome {
    std::string bytes;
    std::string error;
    std::uint64_t charged = 0;
    bool operator==(const Outcome&) const = default;
  };
  // run records the bytes or the error message together with what the budget was charged, and
  // catches both error types that decoding can throw here.
  const auto run = [&](auto decode_one, std::uint64_t limit, std::uint64_t budget_limit) {
    core::DecodeBudget budget(budget_limit);
    Outcome outcome;
    try {
      outcome.bytes = decode_one(limit, budget);
    } catch (const Error& error) {
      outcome.error = error.message();
    } catch (const core::PdfError& error) {
      outcome.error = error.display();
    }
    outcome.charged = budget.used();
    return outcome;
  };
  const auto repeated = [&](std::uint64_t limit, core::DecodeBudget& budget) {
    return *decode_repeatable_stream(second, ObjectTable(), limit, &budget);
  };
  const auto plain = [&](std::uint64_t limit, core::DecodeBudget& budget) {
    return decode_stream(second, ObjectTable(), limit, &budget);
  };
  const std::uint64_t size = data.size();
  // The pairs cover a bound and budget both equal to the size, each one byte short, the 64 KB step
  // case from the test above, and generous limits.
  for (const auto& [limit, budget] :
       std::vector<std::pair<std::uint64_t, std::uint64_t>>{{size, size},
                                                            {size - 1, 1 << 20},
                                                            {1 << 20, size - 1},
                                                            {70000, 66000},
                                                            {1 << 20, 1 << 30}}) {
    SCOPED_TRACE(std::to_string(limit) + " " + std::to_string(budget));
    EXPECT_EQ(run(repeated, limit, budget), run(plain, limit, budget));
  }

  // One byte changed is another stream; a small stream is not kept.
  std::string changed = stored;
  // Flipping one bit changes the stored bytes, so whatever they produce, data or error, must match
  // a plain decode of them.
  changed[changed.size() / 2] ^= 1;
  const PdfStream other(dictionary("<< /Filter /FlateDecode >>"), changed, 0);
  const auto repeated_other = [&](std::uint64_t limit, core::DecodeBudget& budget) {
    return *decode_repeatable_stream(other, ObjectTable(), limit, &budget);
  };
  const auto plain_other = [&](std::uint64_t limit, core::DecodeBudget& budget) {
    return decode_stream(other, ObjectTable(), limit, &budget);
  };
  EXPECT_EQ(run(repeated_other, 1 << 20, 1 << 30), run(plain_other, 1 << 20, 1 << 30));
  const std::string small = deflate("small profile");
  const PdfStream little(dictionary("<< /Filter /FlateDecode >>"), small, 0);
  // A stream below MIN_STORED_SIZE gives a different pointer on each decode, so nothing is shared.
  EXPECT_NE(decode_repeatable_stream(little, ObjectTable(), 1 << 20),
            decode_repeatable_stream(little, ObjectTable(), 1 << 20));
}

TEST(PdfFilters, ImageCodecsAreNotDecodableAndGarbageIsMalformed) {
  for (const char* codec : {"DCTDecode", "JPXDecode", "CCITTFaxDecode", "JBIG2Decode"}) {
    SCOPED_TRACE(codec);
    EXPECT_EQ(failure("data", std::string("<< /Filter /") + codec + " >>"),
              ErrorKind::NotDecodable);
  }
  // A Crypt with a /Name parameter is NotDecodable, unlike the bare Crypt above that passes data
  // through.
  EXPECT_EQ(failure("data", "<< /Filter /Crypt /DecodeParms << /Name /StdCF >> >>"),
            ErrorKind::NotDecodable);
  // G is no hex digit, { lies outside the base 85 alphabet, tag 7 is not a PNG predictor tag,
  // Colors 99 and Columns 0 are refused, and /Filter values that are numbers rather than names are
  // Malformed.
  const std::pair<std::string, std::string> malformed[] = {
      {"data", "<< /Filter /Unknown >>"},
      {"4G", "<< /Filter /ASCIIHexDecode >>"},
      {"abc{", "<< /Filter /ASCII85Decode >>"},
      {"s8W-\"", "<< /Filter /ASCII85Decode >>"},  // 2^32, one past the largest group
      {"not zlib", "<< /Filter /FlateDecode >>"},
      {std::string("\x80\x7F\xFF", 3), "<< /Filter /LZWDecode >>"},  // code beyond the table
      {deflate("\x07"
               "abc"),
       "<< /Filter /FlateDecode /DecodeParms << /Predictor 12 /Columns 3 >> >>"},
      {"x", "<< /Filter /FlateDecode /DecodeParms << /Predictor 12 /Colors 99 >> >>"},
      {"x", "<< /Filter /FlateDecode /DecodeParms << /Predictor 12 /Columns 0 >> >>"},
      // Rows far wider than any output the bound allows are refused before allocating.
      {deflate(std::string(4, '\x02')),
       "<< /Filter /FlateDecode /DecodeParms << /Predictor 12 /Columns 4294967295 /Colors 32 "
       "/BitsPerComponent 16 >> >>"},
      {deflate(std::string(4, '\x02')),
       "<< /Filter /FlateDecode /DecodeParms << /Predictor 2 /Columns 4294967295 /Colors 32 "
       "/BitsPerComponent 16 >> >>"},
      {"x", "<< /Filter 5 >>"},
      {"x", "<< /Filter [/AHx 5] >>"},
  };
  for (const auto& [data, stream_dictionary] : malformed) {
    SCOPED_TRACE(stream_dictionary);
    EXPECT_EQ(failure(data, stream_dictionary), ErrorKind::Malformed);
  }
}

TEST(PdfFilters, FollowsOneReferenceForFilterValues) {
  // Object 7 is an array holding /AHx and object 8 is a bare name, so the first call resolves all
  // of /Filter through one reference and the second resolves a single array element.
  std::vector<TableEntry> entries;
  entries.push_back(TableEntry{PdfObjectId{7, 0}, PdfObject(PdfArray{PdfObject(PdfName{"AHx"})}),
                               Uncompressed{0}});
  entries.push_back(
      TableEntry{PdfObjectId{8, 0}, PdfObject(PdfName{"ASCII85Decode"}), Uncompressed{0}});
  const ObjectTable objects(std::move(entries));
  EXPECT_EQ(decode_with("41>", "<< /Filter 7 0 R >>", 100, objects), "A");
  EXPECT_EQ(decode_with("5sb~>", "<< /Filter [8 0 R] >>", 100, objects), "AB");
}

}  // namespace
}  // namespace corvane::pdf
