/*
 * Drives the table checks of the structure-tree inspection through whole documents written with
 * PdfWriter. inspect_table places the table at object 3 under the structure tree root at object 2
 * and builds rows from the td, th, tr and span string helpers. It loads the bytes under the given
 * SafetyLimits and returns the structure-tree part of inspect_document_features for the given
 * FeatureDemand, which is PDF/UA-1 unless stated. The tests read the summary's lists of unequal
 * spans, intersecting cells and header findings. They also expect particular PdfError kinds once
 * span, grid or object-count limits are passed.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/error.hpp"
#include "model_test_support.hpp"
#include "pdf_writer.hpp"
#include "structure/document_features.hpp"

namespace corvane::structure {
namespace {

using testing::pdf_error_of;
using Objects = std::vector<std::pair<std::uint32_t, std::string>>;

// The default demand for inspect_table; PDF/UA-1 is the profile that reads the table rules here.
constexpr FeatureDemand UA = FeatureDemand::for_profile(core::ValidationProfile::PdfUa1);

// Every generated cell names object 2, the tree root, as its /P; an /A entry is written only when
// attributes are given.
std::string td(const std::string& attributes = "") {
  return "<< /S /TD /P 2 0 R" + (attributes.empty() ? "" : " /A " + attributes) + " >>";
}
// The /ID is written as a literal string, so /Headers lists can name it with the same text.
std::string th(const std::string& attributes = "", const std::string& id = "") {
  return "<< /S /TH /P 2 0 R" + (id.empty() ? "" : " /ID (" + id + ")") +
         (attributes.empty() ? "" : " /A " + attributes) + " >>";
}
std::string tr(const std::vector<std::string>& cells) {
  std::string kids;
  for (const std::string& cell : cells) kids += cell + " ";
  return "<< /S /TR /P 2 0 R /K [" + kids + "] >>";
}
// The attribute owner is always /Table; the span cases show that another owner contributes no
// span.
std::string span(const char* key, int value) {
  return "<< /O /Table /" + std::string(key) + " " + std::to_string(value) + " >>";
}

// A document whose structure tree holds the table `rows` as object 3, reached through
// the root's `kids` (the table once by default), plus further objects.
StructureTreeSummary inspect_table(const std::vector<std::string>& rows, Objects objects = {},
                                   const core::SafetyLimits& limits = {}, FeatureDemand demand = UA,
                                   const std::string& kids = "3 0 R") {
  testing::PdfWriter writer;
  writer.object(1,
                "<< /Type /Catalog /Pages << /Type /Pages /Kids [] /Count 0 >> "
                "/StructTreeRoot 2 0 R >>");
  writer.object(2, "<< /Type /StructTreeRoot /K [" + kids + "] >>");
  std::string table = "<< /S /Table /P 2 0 R /K [";
  for (const std::string& row : rows) table += row + " ";
  writer.object(3, table + "] >>");
  for (const auto& [number, body] : objects) writer.object(number, body);
  writer.xref("/Root 1 0 R");
  const pdf::ParsedDocument document = testing::loaded(writer.bytes(), limits);
  return inspect_document_features(document, {}, limits, demand, {}).structure_tree;
}

// Boils a summary down to whether either unequal-span list is non-empty, plus the number of
// intersection findings.
struct SpanFlags {
  bool column_rows;
  bool row_columns;
  std::size_t intersections;
};

SpanFlags flags(const StructureTreeSummary& summary) {
  return {!summary.table_elements_with_unequal_column_row_spans.empty(),
          !summary.table_elements_with_unequal_row_column_spans.empty(),
          summary.table_cells_with_intersections.size()};
}

// Row 0 of the third case is two cells wide. Row 1's first cell spans down past the last row, so
// column 0 claims three rows while column 1 has two. In the fourth case, row 0's spanning cell
// takes column 0 of row 1, so row 1's single cell lands in column 1 and both rows stay two wide.
TEST(TableGrid, SpansAndIntersections) {
  struct Case {
    const char* name;
    std::vector<std::string> rows;
    bool column_rows;
    bool row_columns;
  };
  const std::vector<Case> cases = {
      {"2x2 with a column span", {tr({td(span("ColSpan", 2))}), tr({td(), td()})}, false, false},
      {"second row one cell longer", {tr({td(), td()}), tr({td(), td(), td()})}, false, true},
      {"row span in the last row",
       {tr({td(), td()}), tr({td(span("RowSpan", 2)), td()})},
       true,
       false},
      {"a row-spanning cell leaves its slot to the next row",
       {tr({td(span("RowSpan", 2)), td()}), tr({td()})},
       false,
       false},
      {"zero and negative spans count as one",
       {tr({td(span("ColSpan", 0)), td(span("RowSpan", -3))}), tr({td(), td()})},
       false,
       false},
      {"attributes of another owner give no span",
       {tr({td("<< /O /Layout /ColSpan 2 >>"), td()}), tr({td(), td()})},
       false,
       false},
  };
  // Each case is a fresh document; the name labels any failed expectation.
  for (const Case& test : cases) {
    const SpanFlags found = flags(inspect_table(test.rows));
    EXPECT_EQ(found.column_rows, test.column_rows) << test.name;
    EXPECT_EQ(found.row_columns, test.row_columns) << test.name;
    // None of these overlap; the cells beyond the grid end the check without findings.
    EXPECT_EQ(found.intersections, 0u) << test.name;
  }
}

// Cell 4 sits at row 0, column 1 and spans down into row 1. Cell 5 starts row 1 at column 0 and
// spans into column 1, the slot cell 4 already holds. Both cells are reported, cell 4 first.
TEST(TableGrid, FirstIntersectionNamesBothCells) {
  // Row 1's column-spanning cell 5 runs into cell 4, which spans down from row 0.
  const StructureTreeSummary summary =
      inspect_table({tr({td(), "4 0 R", td()}), tr({"5 0 R", td()})},
                    {{4, td(span("RowSpan", 2))}, {5, td(span("ColSpan", 2))}});
  std::vector<std::optional<core::PdfObjectId>> ids;
  for (const auto& finding : summary.table_cells_with_intersections) {
    EXPECT_EQ(finding.description, "a table cell has an intersection with another table cell");
    ids.push_back(finding.object_id);
  }
  EXPECT_EQ(ids, (std::vector<std::optional<core::PdfObjectId>>{core::PdfObjectId{4, 0},
                                                                core::PdfObjectId{5, 0}}));
}

// A span of exactly 1024 is accepted and 1025 is not. The largest 32-bit value still ends as
// TableSpanLimit.
TEST(TableGrid, SpanLimitIsInclusive) {
  EXPECT_NO_THROW(inspect_table({tr({td(span("ColSpan", 1024))})}));
  const core::PdfError error =
      pdf_error_of([] { inspect_table({tr({td(span("ColSpan", 1025))})}); });
  EXPECT_EQ(error.display(), "table cell span 1025 exceeds the configured 1024 span limit");
  const core::PdfError huge =
      pdf_error_of([] { inspect_table({tr({td(span("RowSpan", 2147483647))})}); });
  EXPECT_TRUE(std::holds_alternative<core::pdf_errors::TableSpanLimit>(huge.value()));
}

// A table of 1025 single-cell rows passes the grid limit that PDF/UA demand enforces.
TEST(TableGrid, GridLimitEndsOnlyRunsThatReadTables) {
  const std::vector<std::string> rows(1025, tr({td()}));
  const core::PdfError error = pdf_error_of([&] { inspect_table(rows); });
  EXPECT_TRUE(std::holds_alternative<core::pdf_errors::TableGridLimit>(error.value()));
  // The level A profiles read no table rule, so the same table is no error for them.
  EXPECT_NO_THROW(
      inspect_table(rows, {}, {}, FeatureDemand::for_profile(core::ValidationProfile::PdfA2a)));

  // With a column span of 3, two rows give a 2 by 3 grid of 6 cells, above the limit of 4. The
  // expected error is built from TableGridLimit fields, so only the displayed text is compared.
  core::SafetyLimits limits;
  limits.max_table_grid_cells = 4;
  const core::PdfError cells = pdf_error_of([&] {
    inspect_table({tr({td(span("ColSpan", 3))}), tr({td(), td(), td()})}, {}, limits);
  });
  EXPECT_EQ(cells.display(),
            core::PdfError(core::pdf_errors::TableGridLimit{2, 3, 1024, 1024, 4}).display());
}

// The /Headers attribute of a TD lists header ids as strings.
TEST(TableGrid, Headers) {
  const std::string column = "<< /O /Table /Scope /Column >>";
  const std::string row = "<< /O /Table /Scope /Row >>";
  const auto headers = [](const std::string& ids) {
    return "<< /O /Table /Headers [" + ids + "] >>";
  };
  struct Case {
    const char* name;
    std::vector<std::string> rows;
    std::vector<std::string> undetermined;
    std::vector<std::string> undefined;
  };
  const std::string undetermined =
      "a TD has no /Headers attribute and its headers cannot be determined algorithmically";
  // A TD under a Column-scoped TH needs no /Headers and reports nothing. A TD beside only an
  // unscoped TH is undetermined. When every TH is scoped, even undefined ids go unreported. In the
  // fifth case only the second TD, under an unscoped TH, lists its undefined h2. Undefined ids
  // keep their /Headers order, and h1 counts as defined because a TH carries it as /ID.
  const std::vector<Case> cases = {
      {"column headers above", {tr({th(column), th(column)}), tr({td(), td()})}, {}, {}},
      {"a row header to the left", {tr({th(), td()}), tr({th(row), td()})}, {undetermined}, {}},
      {"every TH scoped: nothing, whatever the TDs", {tr({th(row), td(headers("(zz)"))})}, {}, {}},
      {"unscoped TH and an unconnected TD",
       {tr({th(), th(column)}), tr({td(), td()}), tr({td(), td()})},
       {undetermined, undetermined},
       {}},
      {"undefined ids, a column header above: nothing",
       {tr({th(column), th()}), tr({td(headers("(nope)")), td(headers("(h2)"))})},
       {},
       {"a TD references undefined header(s) h2"}},
      {"undefined ids listed in order",
       {tr({th("", "h1"), td(headers("(a) (h1) (b)"))})},
       {},
       {"a TD references undefined header(s) a, b"}},
      {"the top-left TD is never checked", {tr({td(), th()}), tr({th(), th()})}, {}, {}},
      {"a hole in the grid: nothing", {tr({th(), td(), td()}), tr({td()})}, {}, {}},
  };
  // Only descriptions are compared, in the order the summary holds them.
  for (const Case& test : cases) {
    const StructureTreeSummary summary = inspect_table(test.rows);
    std::vector<std::string> found_undetermined;
    for (const auto& finding : summary.table_cells_with_undetermined_headers) {
      found_undetermined.push_back(finding.description);
    }
    std::vector<std::string> found_undefined;
    for (const auto& finding : summary.table_cells_with_undefined_headers) {
      found_undefined.push_back(finding.description);
    }
    EXPECT_EQ(found_undetermined, test.undetermined) << test.name;
    EXPECT_EQ(found_undefined, test.undefined) << test.name;
  }
}

// The root lists the same table three times, but its unequal rows are reported once.
TEST(TableGrid, SharedTableIsReportedOnce) {
  const StructureTreeSummary summary =
      inspect_table({tr({td(), td()}), tr({td()})}, {}, {}, UA, "3 0 R 3 0 R 3 0 R");
  EXPECT_EQ(summary.table_elements_with_unequal_row_column_spans.size(), 1u);
}

TEST(TableGrid, SharedAttributesAndLongHeaderListsSpendOneBudget) {
  // Each attribute entry and header id examined is spent from one budget of
  // max_object_count, so an attribute array shared by the cells of many tables, or a
  // huge /Headers list, ends with TooManyObjects instead of being examined again and
  // again.
  core::SafetyLimits limits;
  limits.max_object_count = 1000;
  std::string headers = "[";
  // 1200 header ids by themselves pass the budget of 1000.
  for (int i = 0; i < 1200; ++i) headers += "(h) ";
  headers += "]";
  const core::PdfError many_headers = pdf_error_of([&] {
    inspect_table({tr({th(), td("<< /Headers " + headers + " >>")})}, {}, limits);
  });
  EXPECT_TRUE(std::holds_alternative<core::pdf_errors::TooManyObjects>(many_headers.value()));

  std::string shared = "[";
  // Each of the five tables has one cell whose /A is this array of 300 references to object 6.
  // Examining it for every cell spends 1500 entries: under the default limits that passes, under
  // 1000 it does not.
  for (int i = 0; i < 300; ++i) shared += "6 0 R ";
  shared += "]";
  Objects objects = {{5, shared}, {6, "<< /O /Table /RowSpan 1 >>"}};
  std::string kids = "3 0 R";
  // Tables 10 to 13 are added beside table 3 in the root's /K.
  for (std::uint32_t table = 10; table < 14; ++table) {
    objects.push_back({table, "<< /S /Table /P 2 0 R /K [" + tr({td("5 0 R")}) + "] >>"});
    kids += " " + std::to_string(table) + " 0 R";
  }
  EXPECT_NO_THROW(inspect_table({tr({td("5 0 R")})}, objects, {}, UA, kids));
  const core::PdfError shared_attributes =
      pdf_error_of([&] { inspect_table({tr({td("5 0 R")})}, objects, limits, UA, kids); });
  EXPECT_TRUE(std::holds_alternative<core::pdf_errors::TooManyObjects>(shared_attributes.value()));
}

// Ten Form elements share one /A array of 200 Layout dictionaries, 2000 entries against a budget
// of 1000. The Div at object 4 takes the table's place as the root's only kid, so the empty table
// at object 3 is never reached.
TEST(TableGrid, SharedFormAttributesSpendTheBudget) {
  core::SafetyLimits limits;
  limits.max_object_count = 1000;
  std::string shared = "[";
  for (int i = 0; i < 200; ++i) shared += "<< /O /Layout >> ";
  shared += "]";
  std::string forms;
  for (int i = 0; i < 10; ++i) forms += "<< /S /Form /P 2 0 R /A 5 0 R >> ";
  const core::PdfError error = pdf_error_of([&] {
    inspect_table({}, {{4, "<< /S /Div /P 2 0 R /K [" + forms + "] >>"}, {5, shared}}, limits, UA,
                  "4 0 R");
  });
  EXPECT_TRUE(std::holds_alternative<core::pdf_errors::TooManyObjects>(error.value()));
}

}  // namespace
}  // namespace corvane::structure
