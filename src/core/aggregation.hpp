#pragma once

#include <cstddef>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/failures.hpp"
#include "core/rule.hpp"

namespace corvane::core {

// Findings of one kind that can repeat once per operation or per visit, kept as a record
// per fact rather than per occurrence: the first finding, how many there were, and
// whether every one repeated the first in description and object. That is all a joined
// failure reports, so a description is only put together while it can still matter.
class FindingTally {
 public:
  void add(RuleFailure finding);
  // The description is the concatenation of `parts`, compared in place.
  void add(std::optional<PdfObjectId> object_id, std::initializer_list<std::string_view> parts);
  // The description is what `describe()` returns, called for the first finding and while
  // every finding so far repeats it.
  template <typename Describe>
  void add_described(std::optional<PdfObjectId> object_id, Describe&& describe) {
    if (count_ == 0) {
      add(RuleFailure{describe(), object_id});
      return;
    }
    count_ = saturating_add(count_, 1);
    if (uniform_ && (object_id != first_.object_id || describe() != first_.description)) {
      uniform_ = false;
    }
  }
  // Every finding of `other` after those held here.
  void add_all(const FindingTally& other);

  bool empty() const { return count_ == 0; }
  std::size_t size() const { return count_; }
  // The first finding; only when not empty.
  const RuleFailure& first() const { return first_; }
  // Every finding repeats the first.
  bool uniform() const { return uniform_; }

 private:
  RuleFailure first_;
  std::size_t count_ = 0;
  bool uniform_ = true;
};

// A FindingTally for findings that hold under some profiles only. The profiles are kept
// in groups that every finding so far has treated alike, with one tally per group: a
// finding counts once in each group it holds under, and a profile reads its group's.
class ProfileTally {
 public:
  ProfileTally();

  void add(ProfileSet profiles, RuleFailure finding);
  // As FindingTally::add_described, for every group of `profiles`.
  template <typename Describe>
  void add_described(ProfileSet profiles, std::optional<PdfObjectId> object_id,
                     Describe&& describe) {
    split(profiles);
    for (auto& [group, tally] : groups_) {
      if (!(group & profiles).empty()) tally.add_described(object_id, describe);
    }
  }

  // The tally the findings that hold under `profile` make.
  const FindingTally& under(ValidationProfile profile) const;

 private:
  // Splits every group that `profiles` cuts in two, each half keeping the tally so far.
  void split(ProfileSet profiles);

  std::vector<std::pair<ProfileSet, FindingTally>> groups_;
};

// Findings of a kind whose verdict differs between profile families, in one list: each
// finding is kept once, with the profiles it holds under, in the order found. A rule reads
// the findings of the profile it evaluates.
class ProfileFindings {
 public:
  struct Entry {
    RuleFailure finding;
    ProfileSet profiles;
  };

  // Nothing is kept for an empty set.
  void add(ProfileSet profiles, RuleFailure finding);
  // The findings that hold under `profile`, in the order found.
  std::vector<RuleFailure> under(ValidationProfile profile) const;
  // Orders as core::sort_and_deduplicate; equal findings become one that holds under
  // the profiles of each.
  void sort_and_deduplicate();

  const std::vector<Entry>& entries() const { return entries_; }
  bool empty() const { return entries_.empty(); }

 private:
  std::vector<Entry> entries_;
};

// Stable order by object (findings without one first), then description; exact
// duplicates of their predecessor are dropped.
void sort_and_deduplicate(std::vector<RuleFailure>& findings);

// The message and object of many findings reported as one failure: the first
// description, and the first object only when every finding agrees on both.
std::pair<std::string, std::optional<PdfObjectId>> joined_failure(
    const std::vector<RuleFailure>& findings);

// One failure for a rule however many objects fail it; every finding counts as a check.
void aggregate_failures(const std::vector<RuleFailure>& findings, const Rule& rule,
                        ValidationFailures& failures);

void aggregate_failures(const FindingTally& findings, const Rule& rule,
                        ValidationFailures& failures);

// As aggregate_failures; a finding without an object is prefixed with `location`.
void aggregate_failures_with_location(const std::vector<RuleFailure>& findings, const Rule& rule,
                                      const char* location, ValidationFailures& failures);

// As aggregate_failures over the findings that hold under `profile`.
void aggregate_failures(const ProfileTally& findings, ValidationProfile profile, const Rule& rule,
                        ValidationFailures& failures);
// As aggregate_failures over the findings that hold under `profile`.
void aggregate_failures(const ProfileFindings& findings, ValidationProfile profile,
                        const Rule& rule, ValidationFailures& failures,
                        const char* location = nullptr);

}  // namespace corvane::core
