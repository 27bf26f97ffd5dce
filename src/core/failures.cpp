/*
 * Formats failures and page lists for display, and collects the failures of one catalogue run. A
 * PageSpan keeps only its smallest page numbers but counts every page, so merging and printing
 * spans stays bounded. report turns a rule into an entry whose id follows the evaluated profile.
 */
#include "core/failures.hpp"

#include <algorithm>
#include <cassert>
#include <iterator>
#include <utility>

#include "core/rule.hpp"

namespace corvane::core {

const char* display(FailureCategory category) {
  return category == FailureCategory::Metadata ? "Metadata" : "Conformance";
}

const char* as_str(FailureCategory category) {
  return category == FailureCategory::Metadata ? "metadata" : "conformance";
}

std::string ValidationFailure::display() const {
  std::string text = "[" + rule_id + "] " + core::display(category) + ": " + message;
  if (object_id) {
    text += " (object " + std::to_string(object_id->number) + " " +
            std::to_string(object_id->generation) + ")";
  }
  // Pages are printed only when they were located and there are some, e.g. "[R] Conformance: m
  // (object 12 0) (pages 1, 4)".
  if (pages && pages->count > 0) text += " (" + pages->display() + ")";
  return text;
}

void PageSpan::add(std::size_t page) {
  // Once SHOWN pages are kept, later pages only raise the count, which saturates instead of
  // wrapping.
  if (first.size() < SHOWN) first.push_back(page);
  count = saturating_add(count, 1);
}

void PageSpan::add_disjoint(const PageSpan& other) {
  std::vector<std::size_t> merged;
  merged.reserve(first.size() + other.first.size());
  // Both lists are ascending, so the merge is ascending and truncating it keeps the smallest
  // pages: {1,3,5,7,9} merged with {2,4} gives {1,2,3,4,5}, with count 7.
  std::merge(first.begin(), first.end(), other.first.begin(), other.first.end(),
             std::back_inserter(merged));
  if (merged.size() > SHOWN) merged.resize(SHOWN);
  first = std::move(merged);
  count = saturating_add(count, other.count);
}

std::string PageSpan::display() const {
  if (count == 0) return {};
  std::string text = count == 1 ? "page " : "pages ";
  for (std::size_t i = 0; i < first.size(); ++i) {
    if (i > 0) text += ", ";
    text += std::to_string(first[i]);
  }
  // Pages beyond the listed ones are summarised: a count of 12 with five shown adds " and 7 more".
  if (count > first.size()) text += " and " + std::to_string(count - first.size()) + " more";
  return text;
}

void ValidationFailures::report(const Rule& rule, std::string message,
                                std::optional<PdfObjectId> object_id, std::size_t checks) {
  // A row that reports under a profile it does not list is a catalogue error.
  assert(!profile || rule.profiles.contains(*profile));
  // With a profile the id comes from id_for; without one the row's own id is kept.
  entries.push_back(ValidationFailure{profile ? rule.id_for(*profile) : std::string(rule.id),
                                      std::move(message), object_id, rule.category, std::nullopt});
  failed_checks = saturating_add(failed_checks, checks);
}

}  // namespace corvane::core
