/*
 * Condenses repeated rule findings into one reported failure per rule, keeping only what that
 * report needs: the first finding, a count, and whether all findings agree. FindingTally builds
 * that record one finding at a time. ProfileTally keeps one tally per group of profiles that have
 * seen the same findings, splitting a group when a finding divides it. ProfileFindings keeps each
 * finding with its profile set and reads one profile's view in place. The aggregate_failures
 * overloads pass ValidationFailures::report the first description, the first object only when all
 * findings agree, and the count.
 */
#include "core/aggregation.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <tuple>

namespace corvane::core {
namespace {

// Tuple comparison orders by object id first, with an empty optional before any id, then by
// description; ties compare equal, so the stable sorts keep the order findings were found in.
bool ordered_before(const RuleFailure& a, const RuleFailure& b) {
  return std::tie(a.object_id, a.description) < std::tie(b.object_id, b.description);
}

// Compares exactly the fields that ordered_before orders by, so after sorting, equal findings form
// adjacent runs.
bool same_finding(const RuleFailure& a, const RuleFailure& b) {
  return a.object_id == b.object_id && a.description == b.description;
}

}  // namespace

// Starts with a single group holding every profile in ALL_PROFILES and an empty tally. split only
// divides groups, so the groups stay a partition of all profiles and under() finds one for any
// profile.
ProfileTally::ProfileTally() {
  ProfileSet every;
  for (const ValidationProfile profile : ALL_PROFILES) every = every | ProfileSet{profile};
  groups_.emplace_back(every, FindingTally{});
}

// After split, each group lies wholly inside or wholly outside `profiles`, so any overlap means
// the whole group holds the finding. Example: with groups {A,B,C}, adding under {A} splits them
// into {A} and {B,C}, both keeping the earlier tally, and only {A} counts the new finding.
void ProfileTally::add(ProfileSet profiles, RuleFailure finding) {
  split(profiles);
  for (auto& [group, tally] : groups_) {
    if (!(group & profiles).empty()) tally.add(finding);
  }
}

const FindingTally& ProfileTally::under(ValidationProfile profile) const {
  for (const auto& [group, tally] : groups_) {
    if (group.contains(profile)) return tally;
  }
  // The groups always cover every profile.
  std::fputs("profile tally without a group for a profile\n", stderr);
  std::abort();
}

void ProfileTally::split(ProfileSet profiles) {
  // The count is taken before the loop so that halves appended here are not visited again; they
  // lie outside `profiles` and need no further split.
  const std::size_t count = groups_.size();
  for (std::size_t i = 0; i < count; ++i) {
    const ProfileSet inside = groups_[i].first & profiles;
    const ProfileSet outside = groups_[i].first.without(profiles);
    if (inside.empty() || outside.empty()) continue;
    // The inside half keeps the tally in place and the outside half gets a copy, so both still
    // report the findings made before the split.
    groups_[i].first = inside;
    groups_.emplace_back(outside, groups_[i].second);
  }
}

void ProfileFindings::add(ProfileSet profiles, RuleFailure finding) {
  if (!profiles.empty()) entries_.push_back(Entry{std::move(finding), profiles});
}

std::vector<RuleFailure> ProfileFindings::under(ValidationProfile profile) const {
  std::vector<RuleFailure> findings;
  for (const Entry& entry : entries_) {
    if (entry.profiles.contains(profile)) findings.push_back(entry.finding);
  }
  return findings;
}

void ProfileFindings::sort_and_deduplicate() {
  // A stable sort keeps equal findings in the order they were found, so the entry kept for each
  // run is the earliest one.
  std::stable_sort(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) {
    return ordered_before(a.finding, b.finding);
  });
  // Equal findings are adjacent now; each run keeps its first with the union of the sets,
  // so every profile still sees the finding once where its own list would have.
  std::vector<Entry> merged;
  for (Entry& entry : entries_) {
    if (!merged.empty() && same_finding(merged.back().finding, entry.finding)) {
      // Example: (X,{A}) followed by (X,{B}) becomes one entry (X,{A,B}).
      merged.back().profiles = merged.back().profiles | entry.profiles;
    } else {
      merged.push_back(std::move(entry));
    }
  }
  entries_ = std::move(merged);
}

void sort_and_deduplicate(std::vector<RuleFailure>& findings) {
  // Sorting makes duplicates adjacent, which std::unique needs; unique keeps the first of each
  // run, and erase drops the leftover tail.
  std::stable_sort(findings.begin(), findings.end(), ordered_before);
  findings.erase(std::unique(findings.begin(), findings.end(), same_finding), findings.end());
}

std::pair<std::string, std::optional<PdfObjectId>> joined_failure(
    const std::vector<RuleFailure>& findings) {
  if (findings.empty()) {
    // Every caller checks for emptiness first; reaching this is a programming error.
    std::fputs("failure aggregation requires at least one entry\n", stderr);
    std::abort();
  }
  const RuleFailure& first = findings.front();
  // The first element always matches itself, and the loop stops at the first disagreement.
  bool uniform = true;
  for (const RuleFailure& finding : findings) {
    if (finding.description != first.description || finding.object_id != first.object_id) {
      uniform = false;
      break;
    }
  }
  return {first.description, uniform ? first.object_id : std::nullopt};
}

void FindingTally::add(RuleFailure finding) {
  if (count_ == 0) {
    first_ = std::move(finding);
  } else if (uniform_ &&
             (finding.object_id != first_.object_id || finding.description != first_.description)) {
    uniform_ = false;
  }
  count_ = saturating_add(count_, 1);
}

void FindingTally::add(std::optional<PdfObjectId> object_id,
                       std::initializer_list<std::string_view> parts) {
  // Only the first finding pays for building a string from its parts.
  if (count_ == 0) {
    std::string description;
    for (const std::string_view part : parts) description += part;
    add(RuleFailure{std::move(description), object_id});
    return;
  }
  // The count rises even after uniformity is lost, before the early return below.
  count_ = saturating_add(count_, 1);
  if (!uniform_) return;
  // Walks a view over the stored description and consumes each part as a prefix, so no string is
  // built. Example: stored "ab c" with parts {"ab"," c"} leaves an empty rest and stays uniform,
  // while parts {"ab"} leave " c" and do not. Only the concatenation matters, not how it is split.
  std::string_view rest = first_.description;
  bool same = object_id == first_.object_id;
  for (const std::string_view part : parts) {
    if (!same) break;
    same = rest.starts_with(part);
    // On a mismatch nothing is removed, and the next iteration breaks.
    rest.remove_prefix(same ? part.size() : 0);
  }
  uniform_ = same && rest.empty();
}

void FindingTally::add_all(const FindingTally& other) {
  if (other.empty()) return;
  if (empty()) {
    *this = other;
    return;
  }
  // The first finding held here stays first. The result is uniform only if both tallies were
  // uniform and their first findings match.
  uniform_ = uniform_ && other.uniform_ && other.first_.object_id == first_.object_id &&
             other.first_.description == first_.description;
  count_ = saturating_add(count_, other.count_);
}

void aggregate_failures(const FindingTally& findings, const Rule& rule,
                        ValidationFailures& failures) {
  if (findings.empty()) return;
  const RuleFailure& first = findings.first();
  // Reports the first description, attaches the first object only when all findings agreed, and
  // counts every finding as a check.
  failures.report(rule, first.description, findings.uniform() ? first.object_id : std::nullopt,
                  findings.size());
}

void aggregate_failures_with_location(const std::vector<RuleFailure>& findings, const Rule& rule,
                                      const char* location, ValidationFailures& failures) {
  if (findings.empty()) return;
  auto [message, object_id] = joined_failure(findings);
  // The prefix depends on the first finding alone. With location "X" and a first finding that has
  // no object, message "m" becomes "X: m".
  if (location != nullptr && !findings.front().object_id) {
    message = std::string(location) + ": " + message;
  }
  failures.report(rule, std::move(message), object_id, findings.size());
}

void aggregate_failures(const std::vector<RuleFailure>& findings, const Rule& rule,
                        ValidationFailures& failures) {
  aggregate_failures_with_location(findings, rule, nullptr, failures);
}

void aggregate_failures(const ProfileTally& findings, ValidationProfile profile, const Rule& rule,
                        ValidationFailures& failures) {
  aggregate_failures(findings.under(profile), rule, failures);
}

void aggregate_failures(const ProfileFindings& findings, ValidationProfile profile,
                        const Rule& rule, ValidationFailures& failures, const char* location) {
  // Read in place: the findings of other profiles are neither copied nor counted.
  const RuleFailure* first = nullptr;
  bool uniform = true;
  std::size_t count = 0;
  // Applies the same rules as the vector path to the entries whose set holds `profile`: the first
  // match in entry order, the number of matches, and uniform while each match equals the first.
  for (const ProfileFindings::Entry& entry : findings.entries()) {
    if (!entry.profiles.contains(profile)) continue;
    ++count;
    if (first == nullptr) {
      first = &entry.finding;
    } else if (uniform && !same_finding(entry.finding, *first)) {
      uniform = false;
    }
  }
  if (first == nullptr) return;
  std::string message = first->description;
  if (location != nullptr && !first->object_id) message = std::string(location) + ": " + message;
  failures.report(rule, std::move(message), uniform ? first->object_id : std::nullopt, count);
}

}  // namespace corvane::core
