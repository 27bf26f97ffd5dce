#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "content/reader.hpp"
#include "content/tokenizer.hpp"
#include "pdf/content.hpp"
#include "pdf/error.hpp"

namespace corvane::content {
namespace {

// What the generic operation decoder reads, with "d0" and "d1" as the executor reads them;
// none when it cannot read the content.
std::optional<std::vector<pdf::ContentOperation>> decoded(std::string_view content) {
  try {
    std::vector<pdf::ContentOperation> operations = pdf::parse_content(content);
    for (pdf::ContentOperation& operation : operations) {
      if (operation.operator_name == "d0" || operation.operator_name == "d1")
        operation.operator_name = "n";
    }
    return operations;
  } catch (const pdf::Error&) {
    return std::nullopt;
  }
}

// The operands the reader keeps of an operation: all, or the first MAX_KEPT_OPERANDS - 1
// and the last.
std::vector<pdf::PdfObject> kept(const std::vector<pdf::PdfObject>& operands) {
  if (operands.size() <= MAX_KEPT_OPERANDS) return operands;
  std::vector<pdf::PdfObject> first(operands.begin(), operands.begin() + MAX_KEPT_OPERANDS - 1);
  first.push_back(operands.back());
  return first;
}

std::vector<pdf::ContentOperation> read(std::string_view content) {
  std::vector<pdf::ContentOperation> operations;
  ContentReader reader(content);
  while (const ReadOperation* operation = reader.next()) {
    EXPECT_EQ(operation->known, pdf_1_4_operator(operation->operator_name));
    operations.push_back({std::string(operation->operator_name),
                          {operation->operands.begin(), operation->operands.end()}});
  }
  return operations;
}

// The limits scan says content is readable exactly when the decoder reads it, and the
// reader then reads the same operations.
void expect_read_as_decoded(std::string_view content) {
  SCOPED_TRACE(std::string(content));
  syntax::ContentLimitFindings findings;
  const bool readable =
      inspect_content_syntax_limits(content, std::nullopt, "page 1", findings).readable;
  const auto expected = decoded(content);
  ASSERT_EQ(readable, expected.has_value());
  if (!expected) return;
  const auto operations = read(content);
  ASSERT_EQ(operations.size(), expected->size());
  for (std::size_t index = 0; index < operations.size(); ++index) {
    EXPECT_EQ(operations[index].operator_name, (*expected)[index].operator_name) << index;
    EXPECT_EQ(operations[index].operands, kept((*expected)[index].operands)) << index;
  }
}

TEST(ContentReader, ReadsWhatTheDecoderReads) {
  const std::string deep_arrays = std::string(256, '[') + std::string(256, ']') + " TJ";
  const std::string too_deep = std::string(257, '[') + std::string(257, ']') + " TJ";
  // An inline dictionary refills the storage of the one read before it in its slot, so
  // a run of them must not keep keys, values or kinds of the ones before.
  std::string many_keys = "/P << ";
  for (char key = 'A'; key <= 'Q'; ++key) many_keys += std::string("/") + key + " 1 ";
  many_keys += ">> BDC /P << /A 2 >> BDC " + many_keys;
  // Arrays likewise, past the length the reader takes itself as well.
  std::string long_array = "[";
  for (int index = 0; index < 1100; ++index) long_array += "(x) 1 ";
  long_array += "] TJ [(a)] TJ " + long_array;
  const char* cases[] = {
      "",
      "1 2 3",
      "q 1 0 0 1 72.5 -3 cm % comment\n/F1 12 Tf [(A) -250 <42>] TJ Q",
      "/MC0 << /MCID 0 /A [1 /B << /C null >>] /T true >> BDC EMC",
      "(a\\)b\\053\\\r\nc\rd) Tj <41 4 2> Tj <4x1> Tj <> Tj",
      "/A#42 /A#4 /#zz /# Do 0 0 d0 1 0 0 0 1 1 d1 (d0) Tj d2 ad0",
      "true false null 1.5.5 +.5 -3. 99999999999999999999 BX",
      "(a) Tj (b) (c) Tj /N 12 Tf (d) Tj 1 2 re",
      "BI ID EI",
      "[1 2 TJ",
      "<< /A 1 BDC",
      "(unterminated Tj",
      "<4142 Tj",
      "{ 1 } exec",
      "1 ] Tj",
      "/P >> BDC",
      "(a) ) Tj",
      "1 > 2 m",
      "[ (a) Tj ] TJ",
      "[ true false null 1.2.3 ] TJ",
      "<< /A >> BDC",
      "<< 1 2 >> BDC",
      "<< /A ] >> BDC",
      "<< /A 1 /B [ << /C (x) >> ] >> BDC",
      "<< /A << >> /B [ ] >> DP",
      "[ << /A 1 >> ] TJ",
      "[ >> ] TJ",
      "<< /A 1 ] BDC",
      "/A [ /B ] ] Tj",
      "% only a comment\r",
      "/Span << /ActualText (x) /Alt <79> >> BDC EMC /Span << /Alt /N /ActualText (y) /E 1.5 >> "
      "BDC EMC /Span <</Alt(z)>>BDC /Span << >> BDC /Span << /Alt /N#41 >> BDC",
      "/P << /A 1 /A 2 /B (x) >> BDC /P << /A % comment\n true /B null >> BDC /P << /B 3 >> BDC",
      "<< /A 1 /B [ 2 ] >> BDC << /A 1 >> BDC << /A << /B 1 >> >> BDC << /A -.5 >> BDC",
      "<< /A (x) >> BDC << /A (x",
      "<< /A 1 >> BDC << /A foo >> BDC",
      many_keys.c_str(),
      "[(a) -250 <42> /N 1.5 true null] TJ [(b)] TJ [] TJ [(c) [1]] TJ [(d) << /A 1 >>] TJ "
      "[1 2 3] 0 d [/N#41 (e)%c\n] TJ [(f)",
      "[(a) R] TJ [(b)] TJ",
      // One slot holding a name, an array and a dictionary in turn reuses each's storage.
      "/F1 12 Tf [(a) 1] TJ /F1 12 Tf [(b)] TJ << /A 1 >> BDC [(c) /N] TJ /N << /B (x) >> BDC "
      "[(d) 2 (e)] TJ << /A [1] >> BDC << /C 3 >> BDC",
      "[(a) -1] TJ [(unterminated] TJ",
      // Elements that change kind from one array to the next trade their storage through
      // the spares: no value may keep the bytes or the kind of the one before.
      "[(a) -250 (bb) 30 (c)] TJ [-90 (d) 40 <65>] TJ [/N (f) 1] TJ [(g) /M] TJ [1 2] TJ "
      "<< /A (x) /B 1 >> BDC << /A 2 /B /Y >> BDC",
      long_array.c_str(),
      deep_arrays.c_str(),
      too_deep.c_str(),
  };
  for (const char* content : cases) expect_read_as_decoded(content);
}

TEST(ContentReader, GeneratedContentReadsAsDecoded) {
  // Random sequences of every kind of token, mostly readable, many not.
  const char* pieces[] = {"q", "Q",     "0",    "-1.5", "/N",  "(s)",  "<41>", "[",
                          "]", "<<",    ">>",   "Tj",   "d0",  "true", "null", "}",
                          ")", "(a\\)", "%c\n", "<4",   "1e5", "\n",   " ",    "/#41"};
  std::mt19937 random(7);
  std::uniform_int_distribution<std::size_t> piece(0, std::size(pieces) - 1);
  std::uniform_int_distribution<int> length(1, 12);
  for (int round = 0; round < 4000; ++round) {
    std::string content;
    for (int count = length(random); count > 0; --count) {
      content += pieces[piece(random)];
      content += ' ';
    }
    expect_read_as_decoded(content);
  }
}

// Between the first and the last operands of a long list, the reader keeps what an
// operator can read of them: the bytes they show and their limit findings, in order.
TEST(ContentReader, LongOperandListsKeepWhatOperatorsRead) {
  std::string content = "/First ";
  for (int index = 0; index < 200; ++index)
    content += "(" + std::to_string(index) + ") 3000000000 [(x) 99999.5] /N ";
  content += "(last) Tj";
  ContentReader reader(content);
  const ReadOperation* operation = reader.next();
  ASSERT_NE(operation, nullptr);
  EXPECT_EQ(operation->known, ContentOperator::ShowText);
  ASSERT_TRUE(operation->displaced);
  ASSERT_EQ(operation->operands.size(), MAX_KEPT_OPERANDS);
  EXPECT_EQ(operation->operands.front().name()->bytes, "First");
  EXPECT_EQ(operation->operands.back().string()->bytes, "last");
  // The kept operands before the last: /First and 15 whole groups of four, then two of
  // the 16th group (its string and integer); the rest of the groups are displaced.
  const std::size_t kept_groups = (MAX_KEPT_OPERANDS - 2) / 4;
  std::string displaced_shown = "x";
  for (std::size_t index = kept_groups + 1; index < 200; ++index)
    displaced_shown += std::to_string(index) + "x";
  EXPECT_EQ(operation->displaced_shown, displaced_shown);
  ASSERT_EQ(operation->displaced_findings.size(), 1 + 2 * (200 - kept_groups - 1));
  EXPECT_EQ(operation->displaced_findings[0].kind, OperandLimitFinding::Kind::Real);
  EXPECT_EQ(operation->displaced_findings[1].kind, OperandLimitFinding::Kind::Integer);
  EXPECT_EQ(operation->displaced_findings[1].integer, 3000000000);
  // The next operation starts afresh.
  const std::string followed = content + " m";
  ContentReader again(followed);
  again.next();
  const ReadOperation* next = again.next();
  ASSERT_NE(next, nullptr);
  EXPECT_FALSE(next->displaced);
  EXPECT_TRUE(next->displaced_findings.empty() && next->displaced_shown.empty());
}

TEST(ContentReader, OperandsBelongToTheirOperation) {
  ContentReader reader("(a) (b) Tj /N 12 Tf (c) Tj m");
  const ReadOperation* shown = reader.next();
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->known, ContentOperator::ShowText);
  ASSERT_EQ(shown->operands.size(), 2u);
  EXPECT_EQ(shown->operands[1].string()->bytes, "b");
  const ReadOperation* font = reader.next();
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(font->known, ContentOperator::Font);
  EXPECT_EQ(font->operands[0].name()->bytes, "N");
  const ReadOperation* again = reader.next();
  ASSERT_NE(again, nullptr);
  ASSERT_EQ(again->operands.size(), 1u);
  EXPECT_EQ(again->operands[0].string()->bytes, "c");
  const ReadOperation* last = reader.next();
  ASSERT_NE(last, nullptr);
  EXPECT_TRUE(last->operands.empty());
  EXPECT_EQ(reader.next(), nullptr);
}

}  // namespace
}  // namespace corvane::content
