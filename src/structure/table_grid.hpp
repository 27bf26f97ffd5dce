#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/failures.hpp"
#include "core/limits.hpp"
#include "pdf/document.hpp"
#include "structure/role_map.hpp"
#include "structure/structure_tree.hpp"
#include "structure/work_budget.hpp"

namespace corvane::structure {

// What the four grid checks find for one table.
struct TableGridFindings {
  bool unequal_column_row_spans = false;
  bool unequal_row_column_spans = false;
  std::vector<RuleFailure> intersections;
  std::vector<RuleFailure> undetermined_headers;
  std::vector<RuleFailure> undefined_headers;
};

// The rows of one Table element and their TH and TD cells, laid out on a grid in the
// three ways the table rules need: first fit for the span tests, and a sequential
// layout for the intersection and header checks. It trusts the role map it is given and
// reads the document through bounded resolution; every dimension is checked against
// the table limits before a grid is allocated.
class TableGrid {
 public:
  // The rows: TR kids of the table, and TR kids of its THead, TBody and TFoot kids.
  // Throws PdfError: TableGridLimit (too many rows, or too many kids with a standard
  // type in one list), TooManyObjects (budget), resolution errors.
  static TableGrid collect(const pdf::ParsedDocument& document, const pdf::PdfDictionary& table,
                           const RoleMap& role_map, const core::SafetyLimits& limits,
                           WorkBudget& budget);

  // (row span, column span) of a cell from its /O /Table attribute objects. Throws
  // PdfError::TableSpanLimit for a span above max_table_span.
  static std::pair<std::uint64_t, std::uint64_t> cell_spans(const pdf::ParsedDocument& document,
                                                            const pdf::PdfDictionary& cell,
                                                            const core::SafetyLimits& limits,
                                                            WorkBudget& budget);

  // First-fit layout: the width of every row and the height of every column.
  std::pair<std::vector<std::uint64_t>, std::vector<std::uint64_t>> grid_spans();
  // The cells of the first overlap of the sequential layout.
  std::vector<RuleFailure> intersection_failures();
  // (undetermined-header findings, undefined-header findings).
  std::pair<std::vector<RuleFailure>, std::vector<RuleFailure>> header_failures();

  // All four checks in order.
  TableGridFindings inspect();

 private:
  // What a cell's own entries say; read once per distinct cell dictionary.
  struct CellFacts {
    std::uint64_t row_span = 1;
    std::uint64_t column_span = 1;
    std::optional<std::string> id;
    std::vector<std::string> headers;
    std::optional<std::string> scope;
  };
  struct Cell {
    const pdf::PdfDictionary* dictionary = nullptr;
    std::optional<PdfObjectId> object_id;
    bool is_header = false;  // TH rather than TD
  };
  // A cell placed on the sequential grid.
  struct Placement {
    std::uint32_t cell = 0;
    std::uint64_t row = 0;
    std::uint64_t column = 0;
  };
  struct Layout {
    std::uint64_t width = 0;
    std::uint64_t height = 0;
    // Cell index per slot, row by row; EMPTY where nothing was placed.
    std::vector<std::uint32_t> slots;
    std::vector<Placement> placements;
  };
  static constexpr std::uint32_t EMPTY = UINT32_MAX;

  TableGrid(const pdf::ParsedDocument& document, const core::SafetyLimits& limits,
            WorkBudget& budget)
      : document_(&document), limits_(&limits), budget_(&budget) {}

  const CellFacts& facts(std::uint32_t cell);
  [[noreturn]] void grid_limit(std::uint64_t rows, std::uint64_t columns) const;
  std::uint64_t first_row_width();
  // The sequential layout, or nothing when a cell falls outside it or overlaps another.
  // With `intersections` the overlapping cells are reported there instead.
  std::optional<Layout> sequential_layout(bool extend_height,
                                          std::vector<RuleFailure>* intersections);
  bool has_connected_header(const Layout& layout, const Placement& placement,
                            const std::vector<bool>& column_headed,
                            const std::vector<bool>& row_headed);

  const pdf::ParsedDocument* document_;
  const core::SafetyLimits* limits_;
  WorkBudget* budget_;
  std::vector<Cell> cells_;
  // Cell indices of every row.
  std::vector<std::vector<std::uint32_t>> rows_;
  std::map<const pdf::PdfDictionary*, CellFacts> facts_;
};

}  // namespace corvane::structure
