/*
 * Builds the final validation report and renders it as text or JSON. finish_report takes the
 * failures the checks gathered, sorts them stably by rule id, and counts distinct rule ids as
 * failed rules. Passed rules are derived from the profile's implemented check count. display,
 * json_report and to_json each render the same fields. with_source attaches the input path to a
 * report that is already finished.
 */
#include "validation/report.hpp"

#include <algorithm>
#include <utility>

#include "core/text.hpp"

namespace corvane::validation {
// Rvalue-only, so it chains on a temporary such as the result of finish_report. It moves the path
// into source and then moves the whole report out, which leaves *this moved-from.
ValidationReport ValidationReport::with_source(std::string path) && {
  source = std::move(path);
  return std::move(*this);
}

ValidationReport finish_report(model::PdfDocument document, core::ValidationFailures failures,
                               core::ValidationProfile profile) {
  std::vector<core::ValidationFailure> entries = std::move(failures.entries);
  // The sort is stable, so failures sharing a rule id keep the order in which the checks reported
  // them. std::string operator< compares characters as unsigned bytes.
  std::stable_sort(entries.begin(), entries.end(),
                   [](const core::ValidationFailure& a, const core::ValidationFailure& b) {
                     return a.rule_id < b.rule_id;
                   });

  // Sorting puts equal ids next to each other, so each position whose id differs from the one
  // before it starts a new rule. For example, ids A, A, B give 2, and no entries give 0.
  std::size_t distinct = 0;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (i == 0 || entries[i].rule_id != entries[i - 1].rule_id) {
      ++distinct;
    }
  }

  ValidationReport report;
  report.document = std::move(document);
  report.rules.total = core::implemented_check_count(profile);
  report.rules.failed = distinct;
  // Saturates at zero. With a total of 5 and 7 distinct failing ids, passed is 0 instead of an
  // unsigned wrap-around.
  report.rules.passed = report.rules.total > distinct ? report.rules.total - distinct : 0;
  // Counts individual failed checks, not entries, so it can exceed rules.failed.
  report.checks.failed = failures.failed_checks;
  // Must be read before the next line moves entries out. The report is compliant exactly when no
  // failure entry exists.
  report.is_compliant = entries.empty();
  report.failures = std::move(entries);
  report.profile = profile;
  return report;
}

std::string ValidationReport::display() const {
  using std::to_string;
  std::string text;
  // Only profiles in the PDFUA set get the UA heading; every other profile is labelled PDF/A.
  text += core::PDFUA.contains(profile) ? "PDF/UA validation\n" : "PDF/A validation\n";
  text += "Profile: " + core::display(profile) + "\n";
  text += is_compliant ? "Result: no failures in implemented checks\n" : "Result: failed\n";
  text += "Rules: " + to_string(rules.passed) + " passed, " + to_string(rules.failed) +
          " failed, " + to_string(rules.total) + " total\n";
  text += "Checks: " + to_string(checks.failed) + " failed\n";
  text += "Document: PDF " + document.version + ", " + to_string(document.page_count) +
          " page(s), " + to_string(document.object_count) + " object(s)\n";
  for (const core::ValidationFailure& entry : failures) {
    text += entry.display() + "\n";
  }
  return text;
}

nlohmann::ordered_json ValidationReport::json_report() const {
  nlohmann::ordered_json json = nlohmann::ordered_json::object();
  // The file key is written only when with_source attached a path; input given as bytes has no
  // key. The path is native bytes, so it passes through utf8_lossy first.
  if (source) {
    json["file"] = core::utf8_lossy(*source);
  }
  json["profile"] = std::string(core::as_str(profile));
  json["compliant"] = is_compliant;
  json["rules"] = {{"total", rules.total}, {"passed", rules.passed}, {"failed", rules.failed}};
  json["checks"] = {{"failed", checks.failed}};
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const core::ValidationFailure& entry : failures) {
    nlohmann::ordered_json item = nlohmann::ordered_json::object();
    item["rule"] = entry.rule_id;
    item["message"] = entry.message;
    // Every item carries object_id, as null when the failure names no object, so each item has a
    // fixed set of keys. pages and page_count appear only when a page range is set.
    if (entry.object_id) {
      item["object_id"] = {{"object_number", entry.object_id->number},
                           {"generation", entry.object_id->generation}};
    } else {
      item["object_id"] = nullptr;
    }
    item["category"] = core::as_str(entry.category);
    if (entry.pages) {
      item["pages"] = entry.pages->first;
      item["page_count"] = entry.pages->count;
    }
    list.push_back(std::move(item));
  }
  json["failures"] = std::move(list);
  return json;
}

std::string ValidationReport::to_json() const {
  // Messages may carry bytes from the document; replace rather than throw on bad UTF-8.
  return json_report().dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace corvane::validation
