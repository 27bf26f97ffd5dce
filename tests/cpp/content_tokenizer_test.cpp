/*
 * Tests the content-stream lexer, PDF name decoding, the cutting of inline images out of content,
 * and the one-pass syntax scan, using hand-picked and boundary inputs. tokens_of drives
 * next_content_token from offset zero and feeds each token's end back in as the next start, so the
 * results show both token kinds and byte spans. The syntax tests run inspect_content_syntax, which
 * only answers, next to inspect_content_syntax_limits, which also records into a
 * ContentLimitFindings, and require both to agree on balance, readability and cleanliness.
 * findings_of flattens a findings record into one line, so a case can match every tally and flag
 * with one string comparison.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "content/tokenizer.hpp"
#include "pdf/parser.hpp"

namespace corvane::content {
namespace {

using namespace std::string_literals;

// Collects every token by restarting the tokenizer where the previous token ended; it depends on
// each token ending past where it began, or the loop would not advance.
std::vector<ContentToken> tokens_of(std::string_view bytes) {
  std::vector<ContentToken> tokens;
  std::size_t at = 0;
  while (auto token = next_content_token(bytes, at)) {
    // The next start is read from the token before the token is moved into the vector on the
    // following line.
    at = token->end;
    tokens.push_back(std::move(*token));
  }
  return tokens;
}

TEST(ContentTokenizer, TrickyTokens) {
  using enum ContentTokenKind;
  // One input paired with the exact sequence of token kinds expected from it.
  struct Case {
    const char* content;
    std::vector<ContentTokenKind> kinds;
  };
  // Escaped, nested and unterminated strings, braces and a hex string without its ">" each come
  // out as a single Other token. In "<</A 1>>" the "<<" is one Other token, /A is a Name, 1 is
  // Bare, and the closing ">>" comes out as two Other tokens, making five. The comment in the
  // third case runs to the newline, so its ")" and "(" produce no tokens.
  const Case cases[] = {
      {"(a\\)b)", {Other}},
      {"<</A 1>>", {Other, Name, Bare, Other, Other}},
      {"[ /x <4142> ] % comment ) (\nTj", {OpenArray, Name, Other, CloseArray, Bare}},
      {"(nested (parens)) { }", {Other, Other, Other}},
      {"(unterminated", {Other}},
      {"<41 42", {Other}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    std::vector<ContentTokenKind> kinds;
    for (const ContentToken& token : tokens_of(c.content)) kinds.push_back(token.kind);
    EXPECT_EQ(kinds, c.kinds);
  }
  // The name token's bytes are decoded, with #20 becoming a space, but its span is measured on the
  // raw text: it starts at 2, after two spaces, and ends at 2 + 9 = 11, the length of "/Name#20x".
  const auto spans = tokens_of("  /Name#20x 12");
  ASSERT_EQ(spans.size(), 2u);
  EXPECT_EQ(spans[0].bytes, "Name x");
  EXPECT_EQ(spans[0].start, 2u);  // the span covers the slash
  EXPECT_EQ(spans[0].end, 11u);
  EXPECT_EQ(spans[1].bytes, "12");
  // The C++ literal is three bytes, "(", "x" and a backslash, so the unterminated string ends at
  // 3, the length of the data.
  EXPECT_EQ(tokens_of("(x\\").front().end, 3u);  // a trailing backslash ends at the data's end
}

// A "#" is replaced only when two hex digits follow it. "A#4", "A#zz" and a lone "#" are kept
// exactly as written.
TEST(ContentTokenizer, NameDecoding) {
  EXPECT_EQ(decode_pdf_name("A#42"), "AB");
  EXPECT_EQ(decode_pdf_name("A#4"), "A#4");
  EXPECT_EQ(decode_pdf_name("A#zz"), "A#zz");
  EXPECT_EQ(decode_pdf_name("#+4x"), std::string("\x04x"));
  EXPECT_EQ(decode_pdf_name("#"), "#");
}

// Flags come from the inline image's dictionary: /CS /G records "G", and /F /LZW sets both the LZW
// flag and the invalid PDF/A-2 filter flag. The image, from the space before BI through EI, is
// replaced by " BI ", so "… EI Q" leaves " BI " + " Q" = " BI  Q".
TEST(ContentTokenizer, InlineImagesAreCutWithTheirFlags) {
  const auto plain = tokenize_inline_images("BI /W 1 /H 1 /BPC 8 /CS /G /F /LZW ID x EI Q");
  ASSERT_EQ(plain.images.size(), 1u);
  EXPECT_EQ(plain.images[0].color_space, "G");
  EXPECT_TRUE(plain.images[0].has_lzw);
  EXPECT_TRUE(plain.images[0].has_invalid_pdfa2_filter);
  EXPECT_FALSE(plain.images[0].has_interpolate);
  EXPECT_EQ(plain.ordinary_content, " BI  Q");

  // Expected flags and rendering intent for one inline image; nullopt means no intent is expected.
  struct Case {
    const char* content;
    bool lzw;
    bool invalid;
    bool interpolate;
    std::optional<std::string> intent;
  };
  // Each case isolates one rule. Filters given as arrays and in short form still count (/Fl
  // /LZWDecode sets LZW). /AHx /DCT sets no flag. /JPXDecode is invalid without being LZW, and /I
  // true sets interpolate. /Interpolate false does not, while /Intent /Foo records "Foo". "/I
  // /true" is a name rather than a boolean, so interpolate stays false.
  const Case cases[] = {
      {"BI /F [/Fl /LZWDecode] ID x EI", true, true, false, std::nullopt},
      {"BI /F [/AHx /DCT] ID x EI", false, false, false, std::nullopt},
      {"BI /Filter /JPXDecode /I true ID x EI", false, true, true, std::nullopt},
      {"BI /Interpolate false /Intent /Foo ID x EI", false, false, false, "Foo"},
      {"BI /I /true ID x EI", false, false, false, std::nullopt},
      {"BI /CS [/Indexed /RGB 1 <00>] /F /A85 ID x EI", false, false, false, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    const auto cut = tokenize_inline_images(c.content);
    ASSERT_EQ(cut.images.size(), 1u);
    EXPECT_EQ(cut.images[0].has_lzw, c.lzw);
    EXPECT_EQ(cut.images[0].has_invalid_pdfa2_filter, c.invalid);
    EXPECT_EQ(cut.images[0].has_interpolate, c.interpolate);
    EXPECT_EQ(cut.images[0].rendering_intent, c.intent);
  }
}

// Checks where image data ends and what text is left in place of each cut image.
TEST(ContentTokenizer, InlineImageDataEnds) {
  struct Case {
    std::string content;
    std::string ordinary;
  };
  // In the first case EI glued to data bytes is still data. The cut runs from the space before BI
  // to the EI that stands alone, leaving "q" + " BI " + "\nQ".
  const Case cases[] = {
      {"q BI ID xEIy\nEI\nQ", "q BI \nQ"},   // glued EI is data, "\nEI\n" ends it
      {"BI ID abc EI", " BI "},              // EI as the last bytes
      {"BI ID abc", " BI "},                 // no end: the image runs to the end of the data
      {"[ BI ] ID x EI", "[ BI ] ID x EI"},  // inside an array it is no image
      {"BI /W 1", "BI /W 1"},                // no ID: nothing is replaced
      {"BI ID a EI BI ID b EI Q", " BI  BI  Q"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    EXPECT_EQ(tokenize_inline_images(c.content).ordinary_content, c.ordinary);
  }
  const auto none = tokenize_inline_images("q Q");
  // When no image is cut, the result owns no buffer.
  EXPECT_EQ(none.owned, nullptr);  // no copy without an image
}

TEST(ContentSyntax, BalanceReadabilityAndFindingsInOneScan) {
  // Strings and hexadecimal strings close differently: a ")" or ">" in the other kind, or
  // escaped, closes nothing. Content that does not balance is never readable.
  struct Case {
    const char* content;
    bool balanced;
    bool readable;
    bool clean;
  };
  // "[ ( ] ) ]" balances because the bracket inside the string is ignored, leaving one "[" and one
  // "]". "<41)>" stays readable but is not clean, and "1e-39 Tc" is not clean because the value
  // falls below the PDF/A-2 real minimum.
  const Case cases[] = {
      {"", true, true, true},
      {"[ ( ] ) ]", true, true, true},
      {"[ ( ] )", false, false, true},
      {"<< /A 1", false, false, true},
      {"<< /A 1 >>", true, true, true},
      {"<< /A >>", true, false, true},  // a key without its value
      {"<< 1 2 >>", true, false, true},
      {"[ Tj ]", true, false, true},  // an operator inside an array
      {">>", false, false, true},
      {">", true, false, true},
      {"<4142", false, false, true},
      {"<41)>", true, true, false},  // ")" inside a hexadecimal string
      {"(>) Tj", true, true, true},
      {"(a", false, false, true},
      {"(a\\)", false, false, true},
      {"(\\))", true, true, true},
      {"(()) Tj", true, true, true},
      {"]", false, false, true},
      {"[ ] ]", false, false, true},
      {"% [\n", true, true, true},
      {"[ % ]\n ]", true, true, true},
      {"<< /A [1] >>", true, true, true},
      {"[ << ] >>", true, false, true},  // both close, out of order
      {"{ }", true, false, true},
      {")", true, false, true},
      {"1e-39 Tc", true, true, false},
      {"1e-39 [", false, false, false},
      {"<4G> Tj", true, true, false},
      {"<414 Tj", false, false, false},
      {"1.5 true null [1 .5 -2. +3 true null /N (s) <41>] 0 Td", true, true, true},
      {"[1..5]", true, false, true},
  };
  // Every case is checked twice: once by the answering scan and once by the recording scan with a
  // nullopt object.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    const ContentSyntax syntax = inspect_content_syntax(c.content);
    EXPECT_EQ(syntax.balanced, c.balanced);
    EXPECT_EQ(syntax.readable, c.readable);
    EXPECT_EQ(syntax.clean, c.clean);
    // Recording the findings answers the same.
    syntax::ContentLimitFindings summary;
    const ContentSyntax recorded =
        inspect_content_syntax_limits(c.content, std::nullopt, "page 1", summary);
    EXPECT_EQ(recorded.balanced, c.balanced);
    EXPECT_EQ(recorded.readable, c.readable);
    EXPECT_EQ(recorded.clean, c.clean);
  }
}

// Every finding of one scan, in a line: each tally's count and first description, then
// the hexadecimal flags.
std::string findings_of(const syntax::ContentLimitFindings& summary) {
  // Labels are kept short so that each expected line in the tests stays compact.
  std::string text;
  // The order of this table fixes the order of the tallies in the output line.
  const std::pair<const char*, const core::FindingTally*> tallies[] = {
      {"strings", &summary.overlong_strings},
      {"strings2", &summary.overlong_strings_pdfa_2},
      {"names", &summary.overlong_names},
      {"under2", &summary.underflow_reals_pdfa_2},
      {"over2", &summary.out_of_range_reals_pdfa_2},
  };
  // An empty tally adds nothing. Each non-empty tally adds its label, its count and its first
  // description in brackets, followed by a space.
  for (const auto& [label, tally] : tallies) {
    if (tally->empty()) continue;
    text += std::string(label) + " " + std::to_string(tally->size()) + " [" +
            tally->first().description + "] ";
  }
  // The two hex flags come after all tallies, as "odd" and then "non-hex".
  if (summary.has_odd_hex_string) text += "odd ";
  if (summary.has_non_hex_character) text += "non-hex ";
  // Dropping the trailing space makes a record with no findings produce the empty string, which
  // the cases use to mean clean.
  if (!text.empty()) text.pop_back();
  return text;
}

TEST(ContentSyntax, TrickyInputsAnswerAndRecordExactly) {
  // The answer alone and the recording scan agree, and the content is clean exactly when
  // nothing was recorded.
  struct Case {
    std::string content;
    bool balanced;
    bool readable;
    std::string findings;
  };
  // A 126-byte run of n plus one more n gives a 127-byte name, which is allowed, while two more
  // give 128. "#41#4" adds 1 + 2 bytes for 129. "#41" reaches exactly 127. "#4Gn" keeps "#4G" as
  // written for 126 + 4 = 130.
  const std::string names = std::string(126, 'n');
  // "0.0" + 37 zeros + "1" is 1e-39 and "0." + 37 zeros + "1" is 1e-38, both below 1.175e-38, the
  // smallest value the boundary cases let through.
  const std::string zeros = std::string(37, '0');
  // Followed by "0.0", these digits make a 39-digit real of 3.404e38, which is reported. Followed
  // by "0" they make an integer, which the real checks skip.
  const std::string digits = "34040000000000000000000000000000000000";  // 38 digits
  const Case cases[] = {
      // Literal strings: nesting, escapes, the end of the data.
      {"((a)(b)) Tj", true, true, ""},
      {"(a\\(b) Tj", true, true, ""},
      {"(a(b) Tj", false, false, ""},
      {"(a\\", false, false, ""},
      {"(\\", false, false, ""},
      {"(a\\)", false, false, ""},
      {"(\\\\) Tj", true, true, ""},
      {"(a)\\", true, true, ""},
      {"[(a)\\]", true, false, ""},
      {"(%) [ (<) Tj", false, false, ""},
      {"(" + std::string(32766, 'a') + "\\n) Tj", true, true,
       "strings2 1 [p contains a literal string longer than 32767 bytes]"},
      {"(" + std::string(32766, 'a') + "\\)", false, false, ""},
      // Hexadecimal strings.
      {"<4 1\t4\r\n1\f> Tj", true, true, ""},
      {"<41 4> Tj", true, true, "odd"},
      {"<4g> Tj", true, true, "non-hex"},
      {"<41\0>"s, true, true, "odd non-hex"},
      {"<> Tj", true, true, ""},
      {"<414", false, false, "odd"},
      {"<41(>", true, true, "odd non-hex"},
      // Dictionaries and lone angle brackets.
      {"<<>>", true, true, ""},
      {"<<<41>>>", true, false, ""},
      {"<< /A <41> >>", true, true, ""},
      {"<<>", false, false, ""},
      {"<<>>>", true, false, ""},
      {">>>", false, false, ""},
      {"<< /A << /B [1 2] >> >>", true, true, ""},
      // Brackets.
      {"[[]", false, false, ""},
      {"[]]", false, false, ""},
      {"[ >> ]", false, false, ""},
      {std::string(256, '[') + std::string(256, ']'), true, true, ""},
      {std::string(257, '[') + std::string(257, ']'), true, false, ""},
      // Keywords and keys inside containers.
      {"[true false null] BT", true, true, ""},
      {"[True]", true, false, ""},
      {"[ BT ]", true, false, ""},
      {"<< /A true /B null /C false >>", true, true, ""},
      {"<< /A Tj >>", true, false, ""},
      {"<< true 1 >>", true, false, ""},
      {"<< (k) 1 >>", true, false, ""},
      {"<< [1] 2 >>", true, false, ""},
      {"<< /A /B >>", true, true, ""},
      {"[+5 -.5 5. .5 0]", true, true, ""},
      {"[ - ]", true, false, ""},
      {"[ --5 ]", true, false, ""},
      {"[1"s + '\0' + "2]", true, true, ""},  // NUL is white space
      {"[\xff]", true, false, ""},
      // Comments.
      {"% ( [ <<\n", true, true, ""},
      {"[ % ]\n]", true, true, ""},
      {"% [", true, true, ""},
      {"%\r[", false, false, ""},
      // Names, by their decoded length.
      {"/" + names + "n", true, true, ""},
      {"/" + names + "nn", true, true,
       "names 1 [p contains a name of 128 bytes, exceeding the 127-byte limit]"},
      {"/" + names + "#41#4", true, true,
       "names 1 [p contains a name of 129 bytes, exceeding the 127-byte limit]"},
      {"/" + names + "#41", true, true, ""},
      {"/" + names + "#4Gn", true, true,
       "names 1 [p contains a name of 130 bytes, exceeding the 127-byte limit]"},
      {"/" + names + "n(a)", true, true, ""},
      // Reals at the PDF/A-2 limits, with and without an exponent.
      {"1.175e-38 Tc", true, true, ""},
      {"1.174e-38 Tc", true, true,
       "under2 1 [p contains nonzero real value 0.00000000000000000000000000000000000001174 below "
       "the PDF/A-2/3 minimum]"},
      {"0.0" + zeros + "1 Tc", true, true,
       "under2 1 [p contains nonzero real value 0.000000000000000000000000000000000000001 below "
       "the PDF/A-2/3 minimum]"},
      {"0." + zeros + "1 Tc", true, true,
       "under2 1 [p contains nonzero real value 0.00000000000000000000000000000000000001 below the "
       "PDF/A-2/3 minimum]"},
      {"." + zeros + "1 Tc", true, true,
       "under2 1 [p contains nonzero real value 0.00000000000000000000000000000000000001 below the "
       "PDF/A-2/3 minimum]"},
      {"-0.0" + zeros + "0 Tc", true, true, ""},
      {"1e-400 Tc", true, true, ""},
      {"[1e-39]", true, false,
       "under2 1 [p contains nonzero real value 0.000000000000000000000000000000000000001 below "
       "the PDF/A-2/3 minimum]"},
      {"3403" + zeros.substr(2) + ".0 Tc", true, true, ""},
      {digits + "0.0 Tc", true, true,
       "over2 1 [p contains real value 340400000000000005408459063627517788160 outside the "
       "PDF/A-2/3 range]"},
      {digits + "0 Tc", true, true, ""},
      {digits + " Tc", true, true, ""},
      {"-3.5e38 Tc", true, true,
       "over2 1 [p contains real value -350000000000000001565567347835409530880 outside the "
       "PDF/A-2/3 range]"},
      {"4e38 Tc", true, true, ""},
      {"1e39999 Tc", true, true, ""},
      {"+ . - Tc", true, true, ""},
  };
  // The trace is cut to 60 bytes because some cases are over 32 KB long.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content.substr(0, 60));
    const ContentSyntax answer = inspect_content_syntax(c.content);
    syntax::ContentLimitFindings summary;
    const ContentSyntax recorded =
        inspect_content_syntax_limits(c.content, std::nullopt, "p", summary);
    EXPECT_EQ(answer.balanced, c.balanced);
    EXPECT_EQ(answer.readable, c.readable);
    // The content is clean exactly when the findings line is empty.
    EXPECT_EQ(answer.clean, c.findings.empty());
    EXPECT_EQ(recorded.balanced, answer.balanced);
    EXPECT_EQ(recorded.readable, answer.readable);
    EXPECT_EQ(recorded.clean, answer.clean);
    EXPECT_EQ(findings_of(summary), c.findings);
  }
}

// Inside "[ ]" only the object reader's number grammar decides readability, so the scanner and
// pdf::read_number must agree on every token listed, both malformed and well-formed.
TEST(ContentSyntax, NumbersInContainersAreWhatTheObjectReaderReads) {
  // In an array, a token that is no keyword is readable exactly when it is a number.
  for (const std::string_view text : {"0", "-1", "+.5", "5.", ".5", "00.00", "1.2.3", ".", "-",
                                      "+-1", "5+", ".5.", "1e5", "12a", "--1", "-.", "1\\"}) {
    pdf::Token token;
    EXPECT_EQ(inspect_content_syntax("[" + std::string(text) + "]").readable,
              pdf::read_number(text, token))
        << text;
  }
}

// Builds a literal string of exactly length content bytes, followed by Tj.
std::string literal_of(std::size_t length) { return "(" + std::string(length, 'a') + ") Tj"; }

TEST(ContentSyntaxLimits, StringNameAndRealBoundaries) {
  struct Case {
    std::string content;
    std::size_t strings;
    std::size_t strings_pdfa_2;
    std::size_t names;
    std::size_t underflows;
  };
  // Strings get two limits: more than 32767 bytes counts only in the PDF/A-2 tally, and more than
  // 65535 bytes counts in both. The real line has four underflows: 1e-39, -1e-40, +1e-39 and
  // 1e-38. Zeros, "nan" and 1.2e-38 are not reported.
  const Case cases[] = {
      {literal_of(32767), 0, 0, 0, 0},
      {literal_of(32768), 0, 1, 0, 0},
      {literal_of(65535), 0, 1, 0, 0},
      {literal_of(65536), 1, 1, 0, 0},
      {"(" + std::string(32767, '\\') + "a) Tj", 0, 1, 0, 0},  // escapes count as written
      {"/" + std::string(127, 'n'), 0, 0, 0, 0},
      {"/" + std::string(128, 'n'), 0, 0, 1, 0},
      {"/" + std::string(125, 'n') + "#41#41", 0, 0, 0, 0},  // decoded length counts
      {"1e-39 0 0.0 1.2e-38 nan -1e-40 +1e-39 1e-38", 0, 0, 0, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content.substr(0, 40));
    syntax::ContentLimitFindings summary;
    // An object id is supplied here, while the description checks below pass nullopt.
    inspect_content_syntax_limits(c.content, PdfObjectId{4, 0}, "page 1", summary);
    EXPECT_EQ(summary.overlong_strings.size(), c.strings);
    EXPECT_EQ(summary.overlong_strings_pdfa_2.size(), c.strings_pdfa_2);
    EXPECT_EQ(summary.overlong_names.size(), c.names);
    EXPECT_EQ(summary.underflow_reals_pdfa_2.size(), c.underflows);
  }
  syntax::ContentLimitFindings summary;
  // The label given to the scan begins each description, so "page 2" appears in both findings.
  inspect_content_syntax_limits("1e-39 /" + std::string(128, 'n'), std::nullopt, "page 2", summary);
  ASSERT_EQ(summary.underflow_reals_pdfa_2.size(), 1u);
  EXPECT_EQ(summary.underflow_reals_pdfa_2.first().description,
            "page 2 contains nonzero real value 0.000000000000000000000000000000000000001 below "
            "the PDF/A-2/3 minimum");
  EXPECT_EQ(summary.overlong_names.first().description,
            "page 2 contains a name of 128 bytes, exceeding the 127-byte limit");
}

TEST(ContentSyntaxLimits, RealsBeyondThePdfa2Maximum) {
  // 3.4039e38 lies beyond the maximum while 3.402e38 does not. The sign does not matter, and the
  // same digits written without a decimal point are an integer, which this check skips.
  const std::pair<std::string, std::size_t> cases[] = {
      {"340390000000000000000000000000000000000.0 0 Td", 1},
      {"340200000000000000000000000000000000000.0 0 Td", 0},
      {"-3.4039e38 3.4e38 Tc", 1},
      {"340390000000000000000000000000000000000 Tc", 0},  // an integer, not a real
  };
  for (const auto& [content, reals] : cases) {
    syntax::ContentLimitFindings summary;
    inspect_content_syntax_limits(content, PdfObjectId{4, 0}, "page 1", summary);
    EXPECT_EQ(summary.out_of_range_reals_pdfa_2.size(), reals) << content;
  }
  syntax::ContentLimitFindings summary;
  inspect_content_syntax_limits("-3.4039e38 Tc", std::nullopt, "page 2", summary);
  ASSERT_EQ(summary.out_of_range_reals_pdfa_2.size(), 1u);
  // The description prints the number as stored, not the digits as written in the content.
  EXPECT_EQ(summary.out_of_range_reals_pdfa_2.first().description,
            "page 2 contains real value -340389999999999966452938592156894887936 outside the "
            "PDF/A-2/3 range");
}

TEST(ContentSyntaxLimits, RepeatedFindingsAreCountedNotKept) {
  // A repeated finding is one record with a count; a differing one only makes the record
  // lose its object, as the joined failure does.
  syntax::ContentLimitFindings same;
  std::string content;
  // One thousand identical underflows should leave a single uniform record that keeps object 4 0
  // and counts 1000.
  for (int i = 0; i < 1000; ++i) content += "1e-39 ";
  inspect_content_syntax_limits(content, PdfObjectId{4, 0}, "page 1", same);
  EXPECT_EQ(same.underflow_reals_pdfa_2.size(), 1000u);
  EXPECT_TRUE(same.underflow_reals_pdfa_2.uniform());
  EXPECT_EQ(same.underflow_reals_pdfa_2.first().object_id, (PdfObjectId{4, 0}));

  syntax::ContentLimitFindings mixed;
  // Adding 1e-40 gives a different description, so the tally stops being uniform, yet the count
  // still rises and the first description is unchanged.
  inspect_content_syntax_limits(content + "1e-40", PdfObjectId{4, 0}, "page 1", mixed);
  EXPECT_EQ(mixed.underflow_reals_pdfa_2.size(), 1001u);
  EXPECT_FALSE(mixed.underflow_reals_pdfa_2.uniform());
  EXPECT_EQ(mixed.underflow_reals_pdfa_2.first().description,
            same.underflow_reals_pdfa_2.first().description);
}

TEST(ContentSyntaxLimits, HexStrings) {
  struct Case {
    const char* content;
    bool odd;
    bool non_hex;
  };
  // "<<41>>" opens a dictionary rather than a hex string, and "<4>" inside a literal string is
  // only string bytes, so neither sets a flag.
  const Case cases[] = {
      {"<41 42>", false, false}, {"<414>", true, false}, {"<4G>", false, true},
      {"<<41>>", false, false},  {"<41 4", true, false}, {"(<4>) <41>", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    syntax::ContentLimitFindings summary;
    inspect_content_syntax_limits(c.content, std::nullopt, "page 1", summary);
    EXPECT_EQ(summary.has_odd_hex_string, c.odd);
    EXPECT_EQ(summary.has_non_hex_character, c.non_hex);
  }
}

TEST(ContentSyntaxLimits, OperandBoundaries) {
  using pdf::PdfObject;
  struct Case {
    PdfObject operand;
    std::size_t integers;
    std::size_t reals;
    std::size_t strings;
    std::size_t strings_pdfa_2;
  };
  // Integers are limited to the 32-bit signed range: 2147483648 is reported and -2147483648 is
  // not. A real of magnitude 32767.5 is reported and 32767.0 is not. String limits are the same as
  // in the scan. Array elements are checked recursively, so 1 << 40 and the 1e30 nested one array
  // deeper each add one finding.
  const Case cases[] = {
      {PdfObject(std::int64_t{2147483648}), 1, 0, 0, 0},
      {PdfObject(std::int64_t{-2147483648}), 0, 0, 0, 0},
      {PdfObject(32767.5F), 0, 1, 0, 0},
      {PdfObject(-32767.0F), 0, 0, 0, 0},
      {PdfObject(pdf::PdfString{std::string(32768, 'x')}), 0, 0, 0, 1},
      {PdfObject(pdf::PdfString{std::string(65536, 'x')}), 0, 0, 1, 1},
      {PdfObject(pdf::PdfArray{PdfObject(std::int64_t{1} << 40),
                               PdfObject(pdf::PdfArray{PdfObject(1e30F)})}),
       1, 1, 0, 0},
  };
  for (const Case& c : cases) {
    syntax::ContentLimitFindings summary;
    collect_content_object_limit_findings(c.operand, std::nullopt, "page 1/Tj", summary);
    EXPECT_EQ(summary.out_of_range_integers.size(), c.integers);
    EXPECT_EQ(summary.out_of_range_reals.size(), c.reals);
    EXPECT_EQ(summary.overlong_strings.size(), c.strings);
    EXPECT_EQ(summary.overlong_strings_pdfa_2.size(), c.strings_pdfa_2);
  }
  syntax::ContentLimitFindings summary;
  collect_content_object_limit_findings(PdfObject(std::int64_t{2147483648}), std::nullopt,
                                        "page 1/Tw", summary);
  // The description begins with the label passed in, here an operator path.
  EXPECT_EQ(summary.out_of_range_integers.first().description,
            "page 1/Tw contains integer value 2147483648 outside the PDF/A range");
}

TEST(ContentOperators, TablesAreExact) {
  // The operator table is exact: case, suffixes and the empty string all matter. The quote
  // operators and d0 are defined.
  for (const char* defined : {"BDC", "d0", "'", "\"", "W*", "SCN", "BX"}) {
    EXPECT_TRUE(pdf_1_4_operator(defined).has_value()) << defined;
  }
  for (const char* undefined : {"bdc", "d2", "Tj*", "", "BT1"}) {
    EXPECT_FALSE(pdf_1_4_operator(undefined).has_value()) << undefined;
  }
  // Rendering intent names are compared case-sensitively.
  EXPECT_TRUE(is_standard_rendering_intent("RelativeColorimetric"));
  EXPECT_FALSE(is_standard_rendering_intent("perceptual"));
}

}  // namespace
}  // namespace corvane::content
