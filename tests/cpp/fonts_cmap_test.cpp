/*
 * Tests the CMap layer of the font code from the bottom up. The tokenizer and token-value parsers
 * come first, then programs decoded into CIDs through code spaces, char and range mappings and
 * inherited bases. After those come single facts read straight from a program, the built-in
 * predefined table, resolution of an /Encoding value to a decoder, and ToUnicode CMaps with their
 * validity rules and mapping limit. Most tests write a program as text, parse it and compare the
 * result with CIDs or destinations worked out by hand.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/error.hpp"
#include "fonts/cmap.hpp"
#include "fonts/predefined_cmap_data.hpp"
#include "fonts/predefined_cmaps.hpp"
#include "model_test_support.hpp"

namespace corvane::fonts {
namespace {

using Cids = std::vector<std::uint16_t>;

// Gathers each code the decoder's splitter reports. When for_each_code returns false, the codes
// already gathered are dropped and the result is empty, so a caller sees either the whole split or
// nothing.
std::optional<std::vector<std::string>> codes_of(const CmapDecoder& decoder,
                                                 std::string_view bytes) {
  std::vector<std::string> codes;
  if (!decoder.for_each_code(bytes, [&](std::string_view code) { codes.emplace_back(code); })) {
    return std::nullopt;
  }
  return codes;
}

// A program that fails to parse gives the unavailable decoder, whose decode returns no value, so
// the table cases treat a rejected program and an undecodable input alike.
CmapDecoder decoder_of(std::string_view program) {
  auto parsed = parse_cmap(program);
  return parsed ? CmapDecoder::parsed(std::move(*parsed)) : CmapDecoder::unavailable();
}

// Hex strings, brackets and dictionary markers split off without surrounding spaces. A comment
// runs from the percent sign to the end of its line and vanishes, taking the hex string inside it
// along.
TEST(CmapTokens, HexStringsAndArraysDelimitThemselvesAndCommentsAreDropped) {
  const auto tokens = cmap_tokens("<00><FF> [<0041>] % <12> ignored\n<<\t/WMode 1>>def");
  EXPECT_EQ(tokens, (std::vector<std::string_view>{"<00>", "<FF>", "[", "<0041>", "]", "<<",
                                                   "/WMode", "1", ">>", "def"}));
  // A kept comment becomes one token, and a carriage return ends it just as a newline does, so the
  // text after it is a new token.
  EXPECT_EQ(cmap_tokens("a %b\rc", CmapComments::Keep),
            (std::vector<std::string_view>{"a", "%b", "c"}));
}

// A code token needs an even number of hex digits for one to four bytes, and the result pairs that
// byte count with the value: <8140> is two bytes worth 0x8140. One digit, ten digits, a missing
// close, a non-hex digit, missing brackets and an empty pair are all refused.
TEST(CmapTokens, TokenValues) {
  EXPECT_EQ(parse_cmap_code("<8140>"), (std::pair<std::size_t, std::uint32_t>{2, 0x8140}));
  EXPECT_EQ(parse_cmap_code("<ffffffff>"), (std::pair<std::size_t, std::uint32_t>{4, 0xFFFFFFFF}));
  for (const char* bad : {"<0>", "<0000000000>", "<00", "<0g>", "0000", "<>"}) {
    EXPECT_FALSE(parse_cmap_code(bad)) << bad;
  }
  // A leading plus is accepted, but a minus is refused, and so is 4294967296, one past the largest
  // 32-bit value.
  EXPECT_EQ(parse_cmap_integer("+17"), 17U);
  EXPECT_FALSE(parse_cmap_integer("-1"));
  EXPECT_FALSE(parse_cmap_integer("4294967296"));
  EXPECT_EQ(parse_cmap_bytes("<00FFab>"), std::string("\x00\xFF\xAB", 3));
  EXPECT_FALSE(parse_cmap_bytes("<0F0>"));
}

struct DecodeCase {
  const char* name;
  const char* program;
  std::string shown;
  std::optional<Cids> cids;
};

// Worked values for the first two rows. The bytes 01 05 form code 0x0105, which falls in
// <0100>-<01FF> starting at CID 256, so 256 + 5 = 261. In the mixed-length row, 'A' is 0x41 in
// <20>-<7E> starting at 1, so 1 + 0x21 = 34. The two-byte code 8140 maps by cidchar to 633, and
// the space 0x20 is the range start, giving 1.
TEST(CmapDecoder, DecodesThroughCodeSpacesAndMappings) {
  const char* two_byte = "1 begincodespacerange <0000> <FFFF> endcodespacerange ";
  // More traces. The char entry gives 'A' CID 9 while 'B' still falls to the range, 100 + 0x42 =
  // 166. With overlapping ranges, 0x41 takes the first listed range, 500 + 1 = 501, not the later
  // <41> entry. A notdef range gives every code in it its one value, 3, and a code in the code
  // space with no mapping gives 0. A byte outside every code space, or a code the input cuts
  // short, fails the whole decode, while empty input decodes to an empty list.
  const DecodeCase cases[] = {
      {"ranges",
       "1 begincodespacerange <0000> <FFFF> endcodespacerange "
       "2 begincidrange <0000> <00FF> 0 <0100> <01FF> 256 endcidrange",
       std::string("\x01\x05", 2), Cids{261}},
      {"mixed code lengths",
       "2 begincodespacerange <00> <80> <8140> <FEFE> endcodespacerange "
       "1 begincidrange <20> <7E> 1 endcidrange 1 begincidchar <8140> 633 endcidchar",
       "A\x81\x40 ", Cids{34, 633, 1}},
      {"a char beats a range",
       "1 begincodespacerange <00> <FF> endcodespacerange 1 begincidchar <41> 9 endcidchar "
       "1 begincidrange <00> <FF> 100 endcidrange",
       "AB", Cids{9, 166}},
      {"the first of overlapping ranges wins",
       "1 begincodespacerange <00> <FF> endcodespacerange "
       "3 begincidrange <40> <4F> 500 <00> <FF> 0 <41> <41> 7 endcidrange",
       "\x3F\x41\x50", Cids{63, 501, 80}},
      {"unmapped code in the code space is notdef",
       "1 begincodespacerange <00> <FF> endcodespacerange "
       "1 beginnotdefrange <40> <4F> 3 endnotdefrange 1 begincidchar <20> 1 endcidchar",
       "\x20\x41\x60", Cids{1, 3, 0}},
      {"a code no code space takes",
       "1 begincodespacerange <00> <7F> endcodespacerange "
       "1 begincidrange <00> <7F> 0 endcidrange",
       "\x41\x90", std::nullopt},
      {"a code cut short by the end", two_byte, "\x01", std::nullopt},
      {"empty input", two_byte, "", Cids{}},
      {"five-byte code spaces are ignored",
       "1 begincodespacerange <0000000000> <FFFFFFFFFF> endcodespacerange "
       "1 begincidchar <00> 1 endcidchar",
       std::string(1, '\0'), std::nullopt},
      {"identity base behind own mappings",
       "/Identity-H usecmap 1 begincidchar <0001> 5 endcidchar", std::string("\x00\x01\x00\x02", 4),
       Cids{5, 2}},
      {"unknown base keeps own mappings",
       "/Foo-H usecmap 1 begincodespacerange <00> <FF> endcodespacerange "
       "1 begincidchar <41> 5 endcidchar",
       "A", Cids{5}},
      {"predefined base", "/UniJIS-UCS2-H usecmap 1 begincidchar <3042> 9999 endcidchar",
       std::string("\x00\x41\x30\x42", 4), Cids{34, 9999}},
      {"a wrong count reads only complete entries",
       "1 begincodespacerange <00> <FF> endcodespacerange 5 begincidchar <41> 7", "A", Cids{7}},
  };
  // Base rows. Identity-H behind the program answers codes it does not map, so 0002 gives CID 2
  // beside its own 0001 to 5. An unknown base leaves the program's own mappings working, and the
  // predefined base supplies 0041 to 34. A count larger than the entries that follow still keeps
  // the complete entries read.
  for (const DecodeCase& c : cases) {
    // Five-byte code spaces are dropped, so in that row no space takes the byte 00, and decoding
    // fails even though <00> has a cidchar entry.
    EXPECT_EQ(decoder_of(c.program).decode(c.shown), c.cids) << c.name;
  }
}

// The identity-bytes decoder reads big-endian two-byte codes, so 01 02 gives 0x0102. A trailing
// odd byte still decodes to its own value, 3, yet for_each_code reports only the complete two-byte
// code and still succeeds.
TEST(CmapDecoder, IdentityAndUnavailable) {
  EXPECT_EQ(CmapDecoder::identity_bytes().decode(std::string("\x01\x02\x03", 3)),
            (Cids{0x0102, 3}));
  EXPECT_EQ(codes_of(CmapDecoder::identity_bytes(), std::string("\x01\x02\x03", 3)),
            (std::vector<std::string>{std::string("\x01\x02", 2)}));
  EXPECT_FALSE(CmapDecoder::unavailable().decode("a"));
  // Splitting into codes follows only the code spaces. 'A' fits the one-byte space and 81 40 the
  // two-byte one although neither has a mapping, while FF fits neither space and fails the split.
  const auto split = decoder_of(
      "2 begincodespacerange <00> <80> <8140> <FEFE> endcodespacerange "
      "1 begincidchar <00> 1 endcidchar");
  EXPECT_EQ(codes_of(split, "A\x81\x40"), (std::vector<std::string>{"A", "\x81\x40"}));
  EXPECT_FALSE(codes_of(split, "A\xFF"));
  EXPECT_FALSE(codes_of(CmapDecoder::unavailable(), "a"));
}

// Range i ends at 0xFFFF - (i mod 0x8000), never below 0x8000, and starts at CID i mod 2. The
// shown string holds codes 0 to 19999 in order, all below 0x8000. Every code therefore lies in
// every range, and only picking the first matching range decides its CID.
TEST(CmapDecoder, ManyOverlappingRangesStayFast) {
  // Every range covers the first codes; a linear scan per code would take hours here.
  constexpr std::uint32_t RANGES = 20000;
  std::string program = "1 begincodespacerange <0000> <FFFF> endcodespacerange\n" +
                        std::to_string(RANGES) + " begincidrange\n";
  char entry[64];
  for (std::uint32_t i = 0; i < RANGES; ++i) {
    const std::uint32_t end = 0xFFFF - (i % 0x8000);
    std::snprintf(entry, sizeof entry, "<0000> <%04X> %u\n", end, i % 2);
    program += entry;
  }
  program += "endcidrange";
  const CmapDecoder decoder = decoder_of(program);
  std::string shown;
  for (std::uint32_t i = 0; i < RANGES; ++i) {
    shown.push_back(static_cast<char>((i >> 8) & 0x7F));
    shown.push_back(static_cast<char>(i & 0xFF));
  }
  const auto cids = decoder.decode(shown);
  ASSERT_TRUE(cids);
  ASSERT_EQ(cids->size(), RANGES);
  EXPECT_EQ((*cids)[0x1234], 0x1234);  // the first range (first CID 0) decides
}

// A base name already in the set being resolved counts as a cycle.
TEST(CmapParser, Inheritance) {
  // A cycle discards the whole CMap, own mappings included.
  std::set<std::string> resolving = {"UniJIS-UCS2-H"};
  EXPECT_FALSE(parse_cmap_with_bases(
      "/UniJIS-UCS2-H usecmap 1 begincodespacerange <00> <FF> endcodespacerange", resolving, 0));
  // This program has no base at all, yet a third argument of 17 alone makes the parse fail.
  std::set<std::string> none;
  EXPECT_FALSE(
      parse_cmap_with_bases("1 begincodespacerange <00> <FF> endcodespacerange", none, 17));
  // The vertical CMap inherits the horizontal one's code spaces and ranges.
  const auto vertical = parse_cmap(*predefined_cmaps::get("UniJIS-UCS2-V"));
  ASSERT_TRUE(vertical);
  EXPECT_EQ(vertical->code_spaces.size(), 2U);
  EXPECT_EQ(CmapDecoder::parsed(*vertical).decode(std::string("\x00\x41", 2)), Cids{34});
  // Code spaces merge in length order without duplicates.
  ParsedCmap own;
  own.code_spaces = {{2, 0, 0xFFFF}};
  ParsedCmap base;
  base.code_spaces = {{1, 0, 0x7F}, {2, 0, 0xFFFF}};
  own.inherit(base);
  EXPECT_EQ(own.code_spaces, (std::vector<CmapCodeSpace>{{1, 0, 0x7F}, {2, 0, 0xFFFF}}));
}

// The range starts at CID 1 and covers 0x10000 codes, so its last CID is 1 + 0xFFFF = 65536. The
// parser drops the whole range, yet cmap_maximal_cid still reports 65536 from the text.
TEST(CmapParser, RangesPastTheLargestCidAreDropped) {
  const char* program =
      "1 begincodespacerange <0000> <FFFF> endcodespacerange "
      "1 begincidrange <0000> <FFFF> 1 endcidrange";
  const auto parsed = parse_cmap(program);
  ASSERT_TRUE(parsed);
  EXPECT_TRUE(parsed->ranges.empty());
  EXPECT_EQ(cmap_maximal_cid(program), 65536U);
}

TEST(CmapFacts, SingleFactsOfAProgram) {
  // WMode is found even inside a comment, and a negative value comes back as written; a /WMode key
  // with no value gives nothing. usecmap, by contrast, is not taken from a commented line.
  EXPECT_EQ(cmap_content_wmode("% /WMode 1 def\n"), 1);
  EXPECT_EQ(cmap_content_wmode("/WMode -1"), -1);
  EXPECT_FALSE(cmap_content_wmode("/WMode"));
  EXPECT_EQ(cmap_usecmap_name("/GB-EUC-H usecmap"), "GB-EUC-H");
  EXPECT_FALSE(cmap_usecmap_name("% /GB-EUC-H usecmap"));
  // The maximum covers cidchar values and notdef ranges alike, so 80000 beats 70000. A section
  // without its leading count yields nothing.
  EXPECT_EQ(cmap_maximal_cid("2 begincidchar <01> 70000 <02> 3 endcidchar "
                             "1 beginnotdefrange <00> <01> 80000 endnotdefrange"),
            80000U);
  EXPECT_FALSE(cmap_maximal_cid("begincidchar <01> 7 endcidchar"));
  // A commented-out section holds no CIDs; its uncommented twin does.
  EXPECT_EQ(cmap_maximal_cid("1 begincidchar <01> 7 endcidchar\n"
                             "% 1 begincidchar <FFFF> 70000 endcidchar\n"),
            7U);
  EXPECT_EQ(cmap_maximal_cid("1 begincidchar <01> 7 endcidchar\n"
                             "1 begincidchar <FFFF> 70000 endcidchar\n"),
            70000U);
  // The variant with no def keywords and a space in the ordering gives no system info.
  EXPECT_EQ(cmap_bytes_system_info("/Registry (Adobe) def /Ordering (Japan1) def /Supplement 6"),
            (CidSystemInfo{"Adobe", "Japan1", 6}));
  EXPECT_FALSE(cmap_bytes_system_info("/Registry (Adobe) /Ordering (Japan 1) /Supplement 6"));
}

// Each of the 118 entries must be a whole CMap resource, from header to end-of-file marker. Lookup
// is case sensitive, so a lower-case h finds nothing.
TEST(PredefinedCmaps, TableAndTable118Set) {
  EXPECT_EQ(predefined_cmaps::table().size(), 118U);
  for (const auto& entry : predefined_cmaps::table()) {
    EXPECT_TRUE(entry.text.starts_with("%!PS-Adobe-3.0 Resource-CMap")) << entry.name;
    EXPECT_TRUE(entry.text.ends_with("%%EOF\n")) << entry.name;
  }
  for (const char* name : {"90ms-RKSJ-V", "UniKS-UTF16-V", "Adobe-GB1-UCS2", "Identity-H"}) {
    EXPECT_TRUE(parse_cmap(*predefined_cmaps::get(name))) << name;
  }
  EXPECT_FALSE(predefined_cmaps::get("UniJIS-UCS2-h"));
  EXPECT_TRUE(is_pdfa_2_3_predefined_cmap("UniJIS-UCS2-H"));
  EXPECT_TRUE(is_pdfa_2_3_predefined_cmap("Identity-V"));
  for (const char* outside : {"GBT-H", "90pv-RKSJ-V", "Adobe-Japan1-6", "UniGB-UTF8-H", "h"}) {
    EXPECT_FALSE(is_pdfa_2_3_predefined_cmap(outside)) << outside;
  }
}

// With a third argument of 1000 every value resolves. The result is identity, parsed or
// unavailable, and unknown names and a dangling reference give unavailable rather than an error.
TEST(CmapDecoderResolution, EncodingValues) {
  using testing::ref;
  // Stream 1 adds nothing to its Identity base and resolves to the identity-bytes decoder. Stream
  // 2 adds a cidchar entry and needs the parsed decoder.
  const std::string identity_only = "/CMapName /X def /Identity-V usecmap";
  const std::string with_own = "/Identity-H usecmap 1 begincidchar <0001> 5 endcidchar";
  const pdf::ParsedDocument document = testing::document_of({
      {1, pdf::PdfStream(pdf::PdfDictionary{}, identity_only, 0)},
      {2, pdf::PdfStream(pdf::PdfDictionary{}, with_own, 0)},
  });
  const auto kind = [&](const pdf::PdfObject& value) {
    return resolve_cmap_decoder(pdf::ReadingContext(document, {}), value, 1000).kind();
  };
  EXPECT_EQ(kind(ref(1)), CmapDecoder::Kind::IdentityBytes);
  EXPECT_EQ(kind(ref(2)), CmapDecoder::Kind::Parsed);
  EXPECT_EQ(kind(pdf::PdfName{"Identity-H"}), CmapDecoder::Kind::IdentityBytes);
  EXPECT_EQ(kind(pdf::PdfName{"UniKS-UCS2-H"}), CmapDecoder::Kind::Parsed);
  EXPECT_EQ(kind(pdf::PdfName{"Foo-H"}), CmapDecoder::Kind::Unavailable);
  EXPECT_EQ(kind(ref(9)), CmapDecoder::Kind::Unavailable);
  // Stream 2's program is longer than 10 bytes, so a third argument of 10 throws FontDecodeLimit
  // instead of returning a decoder.
  const core::PdfError error = testing::pdf_error_of(
      [&] { resolve_cmap_decoder(pdf::ReadingContext(document, {}), ref(2), 10); });
  EXPECT_TRUE(std::holds_alternative<core::pdf_errors::FontDecodeLimit>(error.value()));
}

std::string utf16(std::u16string_view text) {
  std::string out;
  for (const char16_t unit : text) {
    out.push_back(static_cast<char>(unit >> 8));
    out.push_back(static_cast<char>(unit & 0xFF));
  }
  return out;
}

// Mapping count: two bfchar codes, three from <10>-<12>, two from the array range and two from
// <30>-<31>, so 2 + 3 + 2 + 2 = 9, under the limit of 100. Code 13 lies just past the first range
// and has no mapping.
TEST(UnicodeCmap, ParsesCharsRangesAndArrays) {
  const auto cmap = UnicodeCmap::parse(
      "2 beginbfchar <01> <0041> <02><0042> endbfchar\n"
      "2 beginbfrange <10> <12> <0061> <20> <21> [<0078> <D83DDE00>] endbfrange\n"
      "1 beginbfrange <30> <31> <0000000000FF> endbfrange",
      100);
  ASSERT_TRUE(cmap);
  EXPECT_EQ(cmap->mappings.size(), 9u);
  for (const char* code :
       {"\x01", "\x02", "\x10", "\x11", "\x12", "\x20", "\x21", "\x30", "\x31"}) {
    EXPECT_TRUE(cmap->maps_usable(code)) << code;
  }
  EXPECT_FALSE(cmap->maps_usable("\x13"));
  EXPECT_TRUE(cmap->has_reserved_values);  // the 0x0000 units of the long destination
}

// bfchar first gives <02> a lone surrogate. The range <00>-<02> starting at 0061 then gives it
// 0063, which replaces it. That leaves three codes, 00, 01 and 02, and 03 has no destination.
TEST(UnicodeCmap, TheLastMappingOfACodeCountsInAnyOrder) {
  // Codes out of order: <02> first maps to a lone surrogate, later to a letter.
  const auto replaced = UnicodeCmap::parse(
      "2 beginbfchar <02> <D800> <01> <0041> endbfchar\n"
      "1 beginbfrange <00> <02> <0061> endbfrange",
      100);
  ASSERT_TRUE(replaced);
  EXPECT_EQ(replaced->mappings.size(), 3u);
  EXPECT_TRUE(replaced->maps_usable("\x02"));
  EXPECT_EQ(replaced->destination("\x03"), nullptr);
  // The other way round, the unusable destination is the one that stays.
  EXPECT_FALSE(
      UnicodeCmap::parse("1 beginbfrange <00> <02> <0061> endbfrange\n"
                         "2 beginbfchar <02> <D800> <01> <0041> endbfchar",
                         100));
}

// <0100> appears twice among the seven entries, and the later letter replaces the surrogate. That
// leaves six codes in byte order: 00, 0000, 01, 0100, the long code, FF.
TEST(UnicodeCmap, CodesOfMixedLengthsAreOrderedAsBytes) {
  // Short codes sort as packed integers, a set with a code past seven bytes as strings:
  // both must give the byte order every lookup relies on, prefixes first.
  for (const std::string& longest :
       {std::string("<01020304050607>"), std::string("<0102030405060708>")}) {
    const auto cmap = UnicodeCmap::parse(
        "7 beginbfchar <0100> <D800> <FF> <0042> <01> <0043> <0000> <0044> <00> <0045> " + longest +
            " <0046> <0100> <0047> endbfchar",
        100);
    ASSERT_TRUE(cmap) << longest;  // <0100> first maps to a lone surrogate, then to a letter
    ASSERT_EQ(cmap->mappings.size(), 6u);
    EXPECT_TRUE(std::is_sorted(cmap->mappings.begin(), cmap->mappings.end(),
                               [](const auto& a, const auto& b) { return a.first < b.first; }));
    for (const std::string& code :
         {std::string("\x00", 1), std::string("\x00\x00", 2), std::string("\x01"),
          std::string("\x01\x00", 2), std::string("\xFF")}) {
      EXPECT_TRUE(cmap->maps_usable(code)) << longest;
    }
    EXPECT_NE(cmap->destination(std::string("\x01\x02\x03\x04\x05\x06\x07", 7) +
                                (longest.size() > 16 ? "\x08" : "")),
              nullptr);
  }
}

TEST(UnicodeCmap, RangeDestinationsCountUpAsByteStrings) {
  // Each code's destination is judged as the first destination plus the code's offset,
  // carries included, and agrees with judging the spelled-out destination.
  const std::string spelled[] = {
      utf16(u"a"),
      std::string("\x00\x41\xD8\x3D\xDE\x00", 6),
      std::string("\xD8\x3D\xDF\xFF", 4),
      std::string("\x00\x00\xFF\xFF\xFF\xFF", 6),
      std::string("\xDB\xFF\xFF\xFF\xFF\xFF", 6),
      std::string("\xFF\xFF\xFF\xFF", 4),
      std::string("\xE0\x00", 2),
      std::string(600, 'A') + std::string("\xDB\xC0\xDB\xFF", 4),
  };
  // For each first destination, the test walks the 4096 codes of a range while stepping the
  // destination as a big-endian byte string. It compares what the parsed range stores against
  // judging each spelled-out destination directly.
  for (const std::string& first : spelled) {
    std::string hex;
    for (const char c : first) {
      char digits[3];
      std::snprintf(digits, sizeof digits, "%02X", static_cast<std::uint8_t>(c));
      hex += digits;
    }
    // Invalid destinations are kept by a CMap whose later entries replace them.
    const auto cmap = UnicodeCmap::parse("1 beginbfrange <0000> <0FFF> <" + hex +
                                             "> endbfrange 1 beginbfrange <0000> <0FFF> <0041> "
                                             "endbfrange",
                                         100000);
    ASSERT_TRUE(cmap);
    // On its own, the range survives only if every one of its 4096 destinations is valid.
    const auto ranged =
        UnicodeCmap::parse("1 beginbfrange <0000> <0FFF> <" + hex + "> endbfrange", 100000);
    std::string destination = first;
    bool all_valid = true;
    bool any_reserved = false;
    for (std::uint32_t offset = 0; offset <= 0xFFF; ++offset) {
      const UnicodeDestination judged = judge_unicode_destination(destination);
      all_valid = all_valid && judged.valid;
      any_reserved = any_reserved || judged.reserved;
      if (ranged) {
        const std::string code{static_cast<char>(offset >> 8), static_cast<char>(offset & 0xFF)};
        const UnicodeDestination* found = ranged->destination(code);
        ASSERT_NE(found, nullptr) << offset;
        EXPECT_EQ(*found, judged) << hex.substr(0, 16) << " + " << offset;
      }
      // Adds one to the last byte, carrying leftward while a byte wraps to zero: D8 3D DF FF
      // becomes D8 3D E0 00. An all-FF string wraps to zeros of the same length.
      for (auto it = destination.rbegin(); it != destination.rend(); ++it) {
        *it = static_cast<char>(static_cast<std::uint8_t>(*it) + 1);
        if (*it != 0) break;
      }
    }
    EXPECT_EQ(ranged.has_value(), all_valid) << hex.substr(0, 16);
    if (ranged) {
      EXPECT_EQ(ranged->has_reserved_values, any_reserved) << hex.substr(0, 16);
    }
  }
}

// The limit of one million is far above any count here, so each program fails for its own fault;
// <FFFF0> has an odd number of digits.
TEST(UnicodeCmap, UnusablePrograms) {
  for (const char* program : {
           "1 beginbfchar <01> <D800> endbfchar",  // lone surrogate
           "1 beginbfchar <01> <004> endbfchar",   // odd hex digits
           "1 beginbfchar <01> /space endbfchar",  // a name destination
           "1 beginbfrange <0000> <FFFF0> <0041> endbfrange",
           "1 beginbfrange <02> <01> <0041> endbfrange",          // low above high
           "1 beginbfrange <000000> <010000> <0041> endbfrange",  // span over 65,535
           "1 beginbfrange <00> <01> [<0041> endbfrange",         // unclosed array
           "no mappings at all",
       }) {
    EXPECT_FALSE(UnicodeCmap::parse(program, 1000000)) << program;
  }
}

TEST(UnicodeCmap, MappingLimitAtItsBoundary) {
  const std::string ranges =
      "2 beginbfrange <0000> <00FF> <0041> <0100> <01FF> <0041> endbfrange\n"
      "1 beginbfchar <0200> <0042> endbfchar";
  EXPECT_TRUE(UnicodeCmap::parse(ranges, 513));
  // Returns the actual count and limit from a UnicodeCmapMappingLimit error, or two zeros for any
  // other error.
  const auto limit_error = [&](std::string_view program, std::uint64_t limit) {
    const core::PdfError error = testing::pdf_error_of([&] { UnicodeCmap::parse(program, limit); });
    const auto* exceeded = std::get_if<core::pdf_errors::UnicodeCmapMappingLimit>(&error.value());
    return exceeded != nullptr ? std::pair{exceeded->actual, exceeded->limit}
                               : std::pair<std::uint64_t, std::uint64_t>{};
  };
  // The two ranges hold 256 codes each and bfchar adds one, 513 in all. At a limit of 512, both
  // ranges fit and the bfchar entry brings the count to 513. At 300, the count has already reached
  // 512 once both ranges are added. For the doubled full range, each half is 65536 codes, so the
  // second brings 131072.
  EXPECT_EQ(limit_error(ranges, 512), (std::pair<std::uint64_t, std::uint64_t>{513, 512}));
  EXPECT_EQ(limit_error(ranges, 300), (std::pair<std::uint64_t, std::uint64_t>{512, 300}));
  // The limit stops a range before it is expanded.
  const std::string full = "1 beginbfrange <0000> <FFFF> <0041> endbfrange\n";
  EXPECT_EQ(limit_error(full + full, 100000),
            (std::pair<std::uint64_t, std::uint64_t>{131072, 100000}));
}

// The jthreads join when the inner block ends, so every result is written before it is read.
TEST(Cmap, BuiltInDecodersAreParsedOncePerProcess) {
  // Threads that ask at once all get the one decoder.
  std::vector<CmapDecoder> decoders(4, CmapDecoder::unavailable());
  {
    std::vector<std::jthread> threads;
    for (std::size_t i = 0; i < decoders.size(); ++i) {
      threads.emplace_back([&decoders, i] { decoders[i] = named_cmap_decoder("UniJIS-UCS2-V"); });
    }
  }
  for (const CmapDecoder& decoder : decoders) {
    ASSERT_EQ(decoder.kind(), CmapDecoder::Kind::Parsed);
    EXPECT_EQ(decoder.parsed_cmap(), decoders.front().parsed_cmap());
    EXPECT_EQ(decoder.decode(std::string("\x00\x41", 2)), Cids{34});
  }
  EXPECT_EQ(named_cmap_decoder("Identity-H").kind(), CmapDecoder::Kind::IdentityBytes);
  EXPECT_EQ(named_cmap_decoder("UniJIS-UCS2-h").kind(), CmapDecoder::Kind::Unavailable);
}

}  // namespace
}  // namespace corvane::fonts
