#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "pdf/content.hpp"
#include "pdf/error.hpp"

namespace corvane::pdf {
namespace {

TEST(PdfContent, SplitsOperatorsAndOperands) {
  const auto operations = parse_content(
      "q 1 0 0 1 72.5 -3 cm % comment\n/F1 12 Tf [(A) -250 <42>] TJ << /MCID 0 >> BDC true null d0 "
      "EMC Q 1 2");
  ASSERT_EQ(operations.size(), 8u);
  EXPECT_EQ(operations[0].operator_name, "q");
  EXPECT_TRUE(operations[0].operands.empty());
  EXPECT_EQ(operations[1].operator_name, "cm");
  ASSERT_EQ(operations[1].operands.size(), 6u);
  EXPECT_EQ(*operations[1].operands[4].real(), 72.5f);
  EXPECT_EQ(*operations[1].operands[5].integer(), -3);
  EXPECT_EQ(operations[2].operator_name, "Tf");
  EXPECT_EQ(operations[2].operands[0], PdfObject(PdfName{"F1"}));
  EXPECT_EQ(operations[3].operator_name, "TJ");
  const PdfArray& shown = *operations[3].operands[0].array();
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_FALSE(shown[0].string()->hex);
  EXPECT_TRUE(shown[2].string()->hex);
  EXPECT_EQ(operations[4].operator_name, "BDC");
  EXPECT_EQ(*operations[4].operands[0].dictionary()->get("MCID")->integer(), 0);
  // Keywords are operands; "d0" is an operator like any other; "1 0 R" is no reference here.
  EXPECT_EQ(operations[5].operator_name, "d0");
  EXPECT_EQ(operations[5].operands, (std::vector<PdfObject>{PdfObject(true), PdfObject()}));
  EXPECT_EQ(operations[6].operator_name, "EMC");
  EXPECT_EQ(operations[7].operator_name, "Q");
  EXPECT_EQ(parse_content("0 0 R").front().operands.size(), 2u);
}

TEST(PdfContent, ACallerThatOnlyLooksSeesEachOperationsOwnOperands) {
  // Nothing is moved out here, so each operator must start from an empty operand list.
  std::vector<std::pair<std::string, std::size_t>> seen;
  for_each_content_operation("1 2 m q /F1 12 Tf (x) Tj", [&](ContentOperation& operation) {
    seen.emplace_back(operation.operator_name, operation.operands.size());
  });
  EXPECT_EQ(seen, (std::vector<std::pair<std::string, std::size_t>>{
                      {"m", 2}, {"q", 0}, {"Tf", 2}, {"Tj", 1}}));
}

TEST(PdfContent, InlineImageMarkerIsAnOperator) {
  // Inline images are cut out before decoding; what is left of one is a bare "BI".
  const auto operations = parse_content(" BI  Q");
  ASSERT_EQ(operations.size(), 2u);
  EXPECT_EQ(operations[0].operator_name, "BI");
  EXPECT_TRUE(operations[0].operands.empty());
}

TEST(PdfContent, UnreadableContentIsAnError) {
  const char* cases[] = {"[1 2 TJ", "<< /A 1 BDC", "(unterminated Tj", "{ 1 } exec", "1 ] Tj"};
  for (const char* content : cases) {
    SCOPED_TRACE(content);
    EXPECT_THROW(parse_content(content), Error);
  }
  EXPECT_TRUE(parse_content("").empty());
  EXPECT_TRUE(parse_content("1 2 3").empty());  // trailing operands without an operator
}

}  // namespace
}  // namespace corvane::pdf
