/*
 * Builds a grid model of a tagged table from its TR rows and TH/TD cells and checks its shape and
 * headers. collect gathers rows and cells, and facts reads and caches each cell's spans, ID,
 * Headers and Scope. grid_spans places cells into free columns to compare row widths and column
 * heights. sequential_layout lays cells left to right into a slot array, which serves both to find
 * overlapping cells and to decide which TDs have headers. inspect runs these in that order, and
 * every size is bounded by the safety limits: exceeding one throws through grid_limit instead of
 * returning.
 */
#include "structure/table_grid.hpp"

#include <algorithm>
#include <set>

#include "core/error.hpp"
#include "core/text.hpp"
#include "pdf/reading_context.hpp"
#include "pdf/resolution.hpp"
#include "structure/entries.hpp"

namespace corvane::structure {
namespace {

using core::pdf_errors::TableGridLimit;
using core::pdf_errors::TableSpanLimit;

// The product, or nothing when it does not fit.
std::optional<std::uint64_t> checked_product(std::uint64_t a, std::uint64_t b) {
  // Dividing the maximum by `a` keeps the test itself from overflowing; a zero factor always fits
  // and gives 0.
  if (a != 0 && b > UINT64_MAX / a) return std::nullopt;
  return a * b;
}

std::optional<std::uint64_t> checked_sum(std::uint64_t a, std::uint64_t b) {
  // Fails exactly when a + b would wrap, e.g. a = UINT64_MAX - 1 with b = 2.
  if (b > UINT64_MAX - a) return std::nullopt;
  return a + b;
}

std::uint64_t span_value(const pdf::ParsedDocument& document, const pdf::PdfDictionary& attributes,
                         std::string_view key, const core::SafetyLimits& limits,
                         std::uint64_t current) {
  const std::optional<std::int64_t> value =
      pdf::ReadingContext(document, limits).integer(attributes, key);
  // With no integer read, or a zero or negative one, the earlier value stands, so RowSpan 0 leaves
  // the span at 1 or at what an earlier attribute set.
  if (!value || *value <= 0) return current;
  const auto span = static_cast<std::uint64_t>(*value);
  // Oversized spans throw rather than being clamped, which bounds every bottom and right edge
  // computed later.
  if (span > limits.max_table_span) {
    throw core::PdfError(TableSpanLimit{span, limits.max_table_span});
  }
  return span;
}

}  // namespace

TableGrid TableGrid::collect(const pdf::ParsedDocument& document, const pdf::PdfDictionary& table,
                             const RoleMap& role_map, const core::SafetyLimits& limits,
                             WorkBudget& budget) {
  TableGrid grid(document, limits, budget);
  // Checking before each append keeps rows_ at or below max_table_grid_rows; the error reports one
  // more than the limit.
  const auto add_row = [&](const ElementKid& row) {
    if (grid.rows_.size() >= limits.max_table_grid_rows) {
      grid.grid_limit(grid.rows_.size() + 1, 1);
    }
    // The row is added even when it holds no TH or TD, so an empty TR still counts as a row of
    // width zero.
    std::vector<std::uint32_t>& cells = grid.rows_.emplace_back();
    for (const ElementKid& kid :
         direct_structure_kids(document, *row.dictionary, role_map, limits, &budget)) {
      // Dereferencing standard_type relies on direct_structure_kids keeping only kids whose type
      // resolves; kids other than TH and TD are skipped, not searched.
      const bool header = *kid.standard_type == "TH";
      if (!header && *kid.standard_type != "TD") continue;
      // Each occurrence gets a new index even when a dictionary recurs; facts() caches by
      // dictionary instead.
      cells.push_back(static_cast<std::uint32_t>(grid.cells_.size()));
      grid.cells_.push_back(Cell{kid.dictionary, kid.object_id, header});
    }
  };
  // Rows come from the table's own TR kids and from TR kids one level down in THead, TBody or
  // TFoot, in document order, so a TFoot written first gives the first rows; other kids such as
  // Caption are ignored.
  for (const ElementKid& kid : direct_structure_kids(document, table, role_map, limits, &budget)) {
    if (*kid.standard_type == "TR") {
      add_row(kid);
    } else if (*kid.standard_type == "THead" || *kid.standard_type == "TBody" ||
               *kid.standard_type == "TFoot") {
      for (const ElementKid& row :
           direct_structure_kids(document, *kid.dictionary, role_map, limits, &budget)) {
        if (*row.standard_type == "TR") add_row(row);
      }
    }
  }
  return grid;
}

std::pair<std::uint64_t, std::uint64_t> TableGrid::cell_spans(const pdf::ParsedDocument& document,
                                                              const pdf::PdfDictionary& cell,
                                                              const core::SafetyLimits& limits,
                                                              WorkBudget& budget) {
  // Both spans default to 1; each /A dictionary owned by Table can override them, later ones
  // winning, e.g. RowSpan 3 then RowSpan 2 gives 2.
  std::pair<std::uint64_t, std::uint64_t> spans{1, 1};
  for_each_resolved_entry(
      document, cell.get("A"), limits, budget,
      [&](const pdf::PdfObject&, const pdf::PdfObject& item) {
        const pdf::PdfDictionary* attributes = item.dictionary();
        if (attributes == nullptr) return;
        const std::optional<std::string> owner =
            pdf::ReadingContext(document, limits).name(*attributes, "O");
        if (owner != "Table") return;
        spans.first = span_value(document, *attributes, "RowSpan", limits, spans.first);
        spans.second = span_value(document, *attributes, "ColSpan", limits, spans.second);
      });
  return spans;
}

const TableGrid::CellFacts& TableGrid::facts(std::uint32_t cell) {
  const pdf::PdfDictionary* dictionary = cells_[cell].dictionary;
  // Keyed by dictionary, so a cell read by grid_spans, both layouts and the header checks is read
  // and charged to the budget once.
  const auto known = facts_.find(dictionary);
  if (known != facts_.end()) return known->second;

  const pdf::ParsedDocument& document = *document_;
  const core::SafetyLimits& limits = *limits_;
  const pdf::ReadingContext reader(document, limits);
  CellFacts facts;
  std::tie(facts.row_span, facts.column_span) = cell_spans(document, *dictionary, limits, *budget_);
  // /ID is kept only when it resolves to a string; its raw bytes are matched later against
  // /Headers entries.
  if (const pdf::PdfObject* id = dictionary->get("ID")) {
    const pdf::PdfObject* resolved = reader.resolved(*id);
    if (resolved != nullptr && resolved->string() != nullptr) facts.id = resolved->string()->bytes;
  }
  // An attribute object listed twice contributes once.
  std::set<PdfObjectId> seen;
  // Unlike the spans, Headers and Scope are read from every attribute dictionary, whatever its /O
  // owner.
  for_each_resolved_entry(document, dictionary->get("A"), limits, *budget_,
                          [&](const pdf::PdfObject& entry, const pdf::PdfObject& item) {
                            const pdf::PdfDictionary* attributes = item.dictionary();
                            if (attributes == nullptr) return;
                            // Only entries written as references can be recognized as repeats; a
                            // dictionary written directly is read each time.
                            if (const PdfObjectId* id = entry.reference();
                                id != nullptr && !seen.insert(*id).second) {
                              return;
                            }
                            const pdf::PdfObject* headers = attributes->get("Headers");
                            const pdf::PdfObject* header_list =
                                headers == nullptr ? nullptr : reader.resolved(*headers);
                            if (header_list != nullptr && header_list->array() != nullptr) {
                              for (const pdf::PdfObject& header : *header_list->array()) {
                                // Each Headers item costs one budget unit, string or not; items
                                // that do not resolve to strings are dropped.
                                budget_->spend();
                                const pdf::PdfObject* text = reader.resolved(header);
                                if (text != nullptr && text->string() != nullptr) {
                                  facts.headers.push_back(text->string()->bytes);
                                }
                              }
                            }
                            // The first attribute dictionary carrying a /Scope name fixes it.
                            if (!facts.scope) {
                              facts.scope = reader.name(*attributes, "Scope");
                            }
                          });
  return facts_.emplace(dictionary, std::move(facts)).first->second;
}

void TableGrid::grid_limit(std::uint64_t rows, std::uint64_t columns) const {
  // Always throws, reporting the attempted size with all three grid limits; callers rely on it
  // never returning.
  throw core::PdfError(TableGridLimit{rows, columns, limits_->max_table_grid_rows,
                                      limits_->max_table_grid_columns,
                                      limits_->max_table_grid_cells});
}

std::pair<std::vector<std::uint64_t>, std::vector<std::uint64_t>> TableGrid::grid_spans() {
  const core::SafetyLimits& limits = *limits_;
  const std::uint64_t row_count = rows_.size();
  // A column limit of zero throws here even when every row is empty.
  if (row_count > limits.max_table_grid_rows || row_count > limits.max_table_grid_cells ||
      limits.max_table_grid_columns == 0) {
    grid_limit(row_count, 1);
  }
  std::vector<std::uint64_t> widths;
  // Per column, the row (exclusive) up to which it is occupied.
  std::vector<std::uint64_t> heights;
  // The row's width starts at the rightmost column still covered from above: heights [3, 1] at r =
  // 1 give 1.
  for (std::uint64_t r = 0; r < row_count; ++r) {
    std::uint64_t width = 0;
    for (std::uint64_t c = heights.size(); c > 0; --c) {
      if (heights[c - 1] > r) {
        width = c;
        break;
      }
    }
    // Columns left of this one are all occupied in row r; searches start here.
    std::uint64_t first_free = 0;
    for (const std::uint32_t cell : rows_[r]) {
      const CellFacts& spans = facts(cell);
      const std::uint64_t rs = spans.row_span;
      const std::uint64_t cs = spans.column_span;
      while (first_free < heights.size() && heights[first_free] > r) ++first_free;
      std::uint64_t column = first_free;
      std::uint64_t run = 0;
      // Finds the leftmost run of cs columns free in row r, columns past heights.size() counting
      // as free. E.g. heights [2, 0, 2] at r = 1 with cs = 2: column 1 starts a run, column 2 is
      // occupied so it restarts at 3, and columns 3 and 4 complete it.
      for (std::uint64_t c = first_free; run < cs; ++c) {
        if (c >= heights.size() || heights[c] <= r) {
          ++run;
        } else {
          run = 0;
          column = c + 1;
        }
        // Stopping past the column limit keeps a huge span from looping long; the run is then
        // short and the right edge below exceeds the limit and throws.
        if (c >= limits.max_table_grid_columns) break;
      }
      const std::optional<std::uint64_t> bottom = checked_sum(r, rs);
      const std::optional<std::uint64_t> right = checked_sum(column, cs);
      // Overflow is reported with the saturated edge, so the error still names an oversized grid.
      if (!bottom || !right) grid_limit(bottom.value_or(UINT64_MAX), right.value_or(UINT64_MAX));
      const std::optional<std::uint64_t> area = checked_product(*bottom, *right);
      if (*bottom > limits.max_table_grid_rows || *right > limits.max_table_grid_columns || !area ||
          *area > limits.max_table_grid_cells) {
        grid_limit(*bottom, *right);
      }
      if (heights.size() < *right) heights.resize(*right, 0);
      // Heights only rise, so a shorter cell under another's span cannot lower a column's bottom.
      for (std::uint64_t c = column; c < *right; ++c) heights[c] = std::max(heights[c], *bottom);
      width = std::max(width, *right);
    }
    // widths ends with one entry per row and heights one per column reached; inspect compares the
    // entries within each.
    widths.push_back(width);
  }
  return {std::move(widths), std::move(heights)};
}

// Sums the first row's column spans, e.g. 2, 1, 1 give 4; rows_ must not be empty.
std::uint64_t TableGrid::first_row_width() {
  std::uint64_t width = 0;
  for (const std::uint32_t cell : rows_.front()) {
    const std::optional<std::uint64_t> sum = checked_sum(width, facts(cell).column_span);
    if (!sum) grid_limit(rows_.size(), UINT64_MAX);
    width = *sum;
  }
  return width;
}

std::optional<TableGrid::Layout> TableGrid::sequential_layout(
    bool extend_height, std::vector<RuleFailure>* intersections) {
  const core::SafetyLimits& limits = *limits_;
  // No rows, or a first row without cells, gives no layout.
  if (rows_.empty()) return std::nullopt;
  Layout layout;
  layout.width = first_row_width();
  if (layout.width == 0) return std::nullopt;
  const auto check = [&](std::uint64_t rows) {
    const std::optional<std::uint64_t> area = checked_product(rows, layout.width);
    if (rows > limits.max_table_grid_rows || layout.width > limits.max_table_grid_columns ||
        !area || *area > limits.max_table_grid_cells) {
      grid_limit(rows, layout.width);
    }
  };
  layout.height = rows_.size();
  check(layout.height);
  // Extending lets a RowSpan run past the last row: two rows with a RowSpan 3 cell in row 1 give
  // height 4, while without it that cell fails the fit test below.
  if (extend_height) {
    for (std::uint64_t r = 0; r < rows_.size(); ++r) {
      for (const std::uint32_t cell : rows_[r]) {
        const std::optional<std::uint64_t> bottom = checked_sum(r, facts(cell).row_span);
        if (!bottom) grid_limit(UINT64_MAX, layout.width);
        check(*bottom);
        layout.height = std::max(layout.height, *bottom);
      }
    }
  }
  const std::uint64_t width = layout.width;
  // check() already bounded height × width by max_table_grid_cells, so this size cannot overflow.
  layout.slots.assign(layout.height * width, EMPTY);
  for (std::uint64_t r = 0; r < rows_.size(); ++r) {
    std::uint64_t cursor = 0;
    for (const std::uint32_t cell : rows_[r]) {
      const CellFacts& spans = facts(cell);
      while (cursor < width && layout.slots[r * width + cursor] != EMPTY) ++cursor;
      // A cell running off the right or bottom edge ends the layout with no finding; the
      // subtractions cannot wrap since cursor ≤ width and r < height.
      if (spans.column_span > width - cursor || spans.row_span > layout.height - r) {
        return std::nullopt;
      }
      for (std::uint64_t y = r; y < r + spans.row_span; ++y) {
        for (std::uint64_t x = cursor; x < cursor + spans.column_span; ++x) {
          const std::uint32_t occupant = layout.slots[y * width + x];
          if (occupant == EMPTY) continue;
          // Only the first overlap is reported, once per distinct object id of the two cells, so
          // cells sharing an id or both lacking one give a single finding.
          if (intersections != nullptr) {
            const std::set<std::optional<PdfObjectId>> ids{cells_[cell].object_id,
                                                           cells_[occupant].object_id};
            for (const std::optional<PdfObjectId>& id : ids) {
              intersections->push_back(
                  {"a table cell has an intersection with another table cell", id});
            }
          }
          return std::nullopt;
        }
      }
      for (std::uint64_t y = r; y < r + spans.row_span; ++y) {
        std::fill_n(layout.slots.begin() + static_cast<std::ptrdiff_t>(y * width + cursor),
                    spans.column_span, cell);
      }
      layout.placements.push_back({cell, r, cursor});
      cursor += spans.column_span;
    }
  }
  return layout;
}

std::vector<RuleFailure> TableGrid::intersection_failures() {
  std::vector<RuleFailure> findings;
  // Extended height means rows running past the end do not hide overlaps further down.
  sequential_layout(true, &findings);
  return findings;
}

bool TableGrid::has_connected_header(const Layout& layout, const Placement& placement,
                                     const std::vector<bool>& column_headed,
                                     const std::vector<bool>& row_headed) {
  const CellFacts& spans = facts(placement.cell);
  const std::uint64_t width = layout.width;
  // A cell is connected when the slot just above any of its columns is column-headed, or the slot
  // just left of any of its rows is row-headed; on the top row or left edge only the other side is
  // checked.
  if (placement.row > 0) {
    for (std::uint64_t x = placement.column; x < placement.column + spans.column_span; ++x) {
      if (column_headed[(placement.row - 1) * width + x]) return true;
    }
  }
  if (placement.column > 0) {
    for (std::uint64_t y = placement.row; y < placement.row + spans.row_span; ++y) {
      if (row_headed[y * width + placement.column - 1]) return true;
    }
  }
  return false;
}

std::pair<std::vector<RuleFailure>, std::vector<RuleFailure>> TableGrid::header_failures() {
  std::pair<std::vector<RuleFailure>, std::vector<RuleFailure>> findings;
  // Without extra height, a span past the last row yields no layout and so no header findings; a
  // layout with an empty slot is likewise skipped below.
  const std::optional<Layout> layout = sequential_layout(false, nullptr);
  if (!layout) return findings;
  if (std::find(layout->slots.begin(), layout->slots.end(), EMPTY) != layout->slots.end()) {
    return findings;
  }
  std::set<std::string> header_ids;
  bool every_header_scoped = true;
  for (const Placement& placement : layout->placements) {
    if (!cells_[placement.cell].is_header) continue;
    const CellFacts& cell = facts(placement.cell);
    // Empty IDs are not collected, so an empty-string /Headers entry is always undefined.
    if (cell.id && !cell.id->empty()) header_ids.insert(*cell.id);
    if (!cell.scope) every_header_scoped = false;
  }
  // This also holds when the table has no TH, which therefore gives no header findings.
  if (every_header_scoped) return findings;

  // Scanning up a column from a slot, TD slots are passed over until the first TH; from
  // there on a TH with a column scope connects, and the next TD ends the scan. Each
  // slot's answer follows from the one above it (and likewise leftward for rows), so
  // the whole grid is settled in one pass instead of one scan per cell.
  const std::uint64_t width = layout->width;
  const std::uint64_t height = layout->height;
  const auto scope_is = [&](std::uint32_t cell, std::string_view axis) {
    const std::optional<std::string>& scope = facts(cell).scope;
    // A Scope of Both counts for either axis.
    return scope && (*scope == axis || *scope == "Both");
  };
  const auto headed = [&](bool columns) {
    // `before` is the answer of a scan that has not met a TH yet, `within` of one that
    // has just passed a TH and goes on through TH slots.
    std::vector<bool> before(height * width, false);
    std::vector<bool> within(height * width, false);
    const std::string_view axis = columns ? "Column" : "Row";
    const std::uint64_t outer = columns ? width : height;
    const std::uint64_t inner = columns ? height : width;
    for (std::uint64_t o = 0; o < outer; ++o) {
      for (std::uint64_t i = 0; i < inner; ++i) {
        const std::uint64_t slot = columns ? i * width + o : o * width + i;
        // Only read when i > 0, so the wrapped value at i = 0 is never used.
        const std::uint64_t previous = columns ? slot - width : slot - 1;
        const std::uint32_t cell = layout->slots[slot];
        const bool th = cells_[cell].is_header;
        const bool prior_within = i > 0 && within[previous];
        const bool prior_before = i > 0 && before[previous];
        // E.g. a column holding, from the top, TH with Scope Column, TH without scope, TD: within
        // is true, true, false and before is true, true, true, so the TD counts as headed.
        within[slot] = th && (scope_is(cell, axis) || prior_within);
        before[slot] = th ? within[slot] : prior_before;
      }
    }
    // Only `before` is needed: whether the upward or leftward scan from a slot, the slot included,
    // reaches a TH with a matching scope.
    return before;
  };
  const std::vector<bool> column_headed = headed(true);
  const std::vector<bool> row_headed = headed(false);

  for (const Placement& placement : layout->placements) {
    const Cell& cell = cells_[placement.cell];
    // TH cells and any cell placed at the top-left corner are never checked.
    if (cell.is_header || (placement.row == 0 && placement.column == 0)) continue;
    const CellFacts& cell_facts = facts(placement.cell);
    if (cell_facts.headers.empty()) {
      if (!has_connected_header(*layout, placement, column_headed, row_headed)) {
        findings.first.push_back(
            {"a TD has no /Headers attribute and its headers cannot be determined "
             "algorithmically",
             cell.object_id});
      }
      continue;
    }
    std::string undefined;
    // Charged once per header name before the lookups, whether or not they match.
    budget_->spend(cell_facts.headers.size());
    for (const std::string& header : cell_facts.headers) {
      if (header_ids.contains(header)) continue;
      if (!undefined.empty()) undefined += ", ";
      undefined += core::utf8_lossy(header);
    }
    // Undefined names are reported only when no header is connected by position either, as one
    // finding listing them all, e.g. h9, h10.
    if (!undefined.empty() &&
        !has_connected_header(*layout, placement, column_headed, row_headed)) {
      findings.second.push_back(
          {"a TD references undefined header(s) " + undefined, cell.object_id});
    }
  }
  return findings;
}

TableGridFindings TableGrid::inspect() {
  TableGridFindings findings;
  // grid_spans runs first, so a grid over the limits throws before any layout is built.
  const auto [widths, heights] = grid_spans();
  // Set when columns end at different rows, e.g. heights [2, 1]; the next flag does the same for
  // row widths.
  findings.unequal_column_row_spans =
      std::adjacent_find(heights.begin(), heights.end(), std::not_equal_to<>()) != heights.end();
  findings.unequal_row_column_spans =
      std::adjacent_find(widths.begin(), widths.end(), std::not_equal_to<>()) != widths.end();
  findings.intersections = intersection_failures();
  std::tie(findings.undetermined_headers, findings.undefined_headers) = header_failures();
  return findings;
}

}  // namespace corvane::structure
