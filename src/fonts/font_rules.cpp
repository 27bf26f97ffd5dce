/*
 * Turns the finding lists of a FontEmbeddingSummary into reported failures for one validation
 * profile, passing each list to core::aggregate_failures under one rule row. A table of member
 * pointers fixes the order of the PDF/A dictionary, CMap and program rules.
 * validate_font_dictionaries walks that table, skips rows whose profile set leaves out the
 * profile, and picks the plain or the profile-taking overload of aggregate_failures by which
 * variant alternative the row holds. The family, Unicode, embedding and PDF/UA functions each
 * report their own lists in a fixed call order, and they merge or filter lists first where one
 * rule covers several lists. The summary is only read; all output goes into the failures object
 * passed in.
 */
#include "fonts/font_rules.hpp"

#include <algorithm>
#include <variant>

#include "core/aggregation.hpp"
#include "fonts/rule_rows.hpp"

namespace corvane::fonts {
namespace {

using List = std::vector<RuleFailure> FontEmbeddingSummary::*;
using Tagged = ProfileFindings FontEmbeddingSummary::*;

// One rule over one list, evaluated for the PDF/A profiles in `profiles`: a list that
// holds for every family, or one whose findings say which profiles they hold under.
struct FontRule {
  // Held by reference, so each rule object named in the table must outlive it.
  const core::Rule& rule;
  // A List member is reported as it stands. A Tagged member goes through the overload that also
  // takes the profile, because its findings carry their own profile sets.
  std::variant<List, Tagged> findings;
  // Defaults to every PDF/A profile. Only the two CMap embedding and reference rows narrow it, to
  // PDF/A-2 and PDF/A-3.
  core::ProfileSet profiles = core::PDFA;
};

// Evaluated in this order for every PDF/A profile.
const FontRule PDFA_FONT_RULES[] = {
    {rows::FONT_TYPE, &FontEmbeddingSummary::invalid_types},
    {rows::FONT_SUBTYPE, &FontEmbeddingSummary::invalid_subtypes},
    {rows::FONT_BASEFONT, &FontEmbeddingSummary::invalid_base_fonts},
    {rows::FONT_FIRSTCHAR, &FontEmbeddingSummary::invalid_first_chars},
    {rows::FONT_LASTCHAR, &FontEmbeddingSummary::invalid_last_chars},
    {rows::FONT_WIDTHS, &FontEmbeddingSummary::invalid_widths},
    {rows::FONT_FILE_SUBTYPE, &FontEmbeddingSummary::invalid_font_file_subtypes},
    {rows::TYPE0_CID_SYSTEM_INFO, &FontEmbeddingSummary::incompatible_type0_system_info},
    {rows::CIDTOGIDMAP, &FontEmbeddingSummary::invalid_cid_to_gid_maps},
    // PDF/A-1 reports unembedded CMaps at the end, together with the predefined ones.
    {rows::CMAP_EMBEDDING, &FontEmbeddingSummary::unembedded_cmaps, core::PDFA_2_3},
    {rows::CMAP_WMODE, &FontEmbeddingSummary::invalid_cmap_wmodes},
    {rows::CMAP_CID_RANGE, &FontEmbeddingSummary::invalid_cmap_cids},
    {rows::CMAP_REFERENCE, &FontEmbeddingSummary::invalid_cmap_references, core::PDFA_2_3},
    {rows::CMAP_MAX_CID, &FontEmbeddingSummary::oversized_cmap_cids},
    {rows::TYPE1_SUBSET_CHARSET, &FontEmbeddingSummary::invalid_type1_subset_charsets},
    {rows::CID_SUBSET_CIDSET, &FontEmbeddingSummary::invalid_cid_subset_cidsets},
    {rows::TRUETYPE_NONSYMBOLIC_ENCODING,
     &FontEmbeddingSummary::invalid_nonsymbolic_truetype_encodings},
    {rows::TRUETYPE_SYMBOLIC_ENCODING, &FontEmbeddingSummary::invalid_symbolic_truetype_encodings},
    {rows::TRUETYPE_SYMBOLIC_CMAP, &FontEmbeddingSummary::invalid_symbolic_truetype_cmaps},
    {rows::TRUETYPE_GLYPH_PRESENCE, &FontEmbeddingSummary::missing_truetype_glyphs},
    {rows::TYPE1_GLYPH_PRESENCE, &FontEmbeddingSummary::missing_type1_glyphs},
    {rows::TRUETYPE_GLYPH_WIDTH, &FontEmbeddingSummary::inconsistent_truetype_widths},
};

}  // namespace

// Failures are reported in table order, so reordering rows changes the order of the reported
// failures.
void validate_font_dictionaries(core::ValidationProfile profile,
                                const FontEmbeddingSummary& summary,
                                core::ValidationFailures& failures) {
  for (const FontRule& rule : PDFA_FONT_RULES) {
    // A PDF/A-1 profile skips the CMap embedding row here, because
    // validate_font_findings_by_family reports both unembedded lists together for that part.
    if (!rule.profiles.contains(profile)) continue;
    // get_if gives null for the Tagged alternative, which sends those rows to the else branch.
    if (const List* list = std::get_if<List>(&rule.findings)) {
      // summary.**list first dereferences the pointer to the member pointer, then applies that
      // member pointer to the summary.
      core::aggregate_failures(summary.**list, rule.rule, failures);
    } else {
      // std::get cannot throw here, because the List alternative has already been ruled out.
      core::aggregate_failures(summary.*std::get<Tagged>(rule.findings), profile, rule.rule,
                               failures);
    }
  }
}

void validate_font_findings_by_family(core::ValidationProfile profile,
                                      const FontEmbeddingSummary& summary,
                                      core::ValidationFailures& failures) {
  // Under PDF/A-1 these lists are reported under rule ids that validate_font_dictionaries also
  // uses for other lists, so one id can collect two reports.
  if (core::PDFA_1.contains(profile)) {
    // PDF/A-1 has a second failure under two rule ids, one per list.
    core::aggregate_failures(summary.missing_cid_subset_cidsets, rows::CID_SUBSET_CIDSET, failures);
    // Under PDF/A-1 the non-symbolic cmap findings go under the non-symbolic encoding rule; other
    // profiles report them under TRUETYPE_NONSYMBOLIC_CMAP in the else branch.
    core::aggregate_failures(summary.invalid_nonsymbolic_truetype_cmaps,
                             rows::TRUETYPE_NONSYMBOLIC_ENCODING, failures);
    // Every CMap that is not embedded, given by a predefined name or not.
    std::vector<RuleFailure> unembedded = summary.unembedded_predefined_cmaps;
    // Predefined-name findings come first in the merged list, then the rest; nothing is removed,
    // so a CMap in both lists appears twice.
    unembedded.insert(unembedded.end(), summary.unembedded_cmaps.begin(),
                      summary.unembedded_cmaps.end());
    // One call over the merged list, so both kinds are counted together under CMAP_EMBEDDING.
    core::aggregate_failures(unembedded, rows::CMAP_EMBEDDING, failures);
  } else {
    core::aggregate_failures(summary.invalid_nonsymbolic_truetype_cmaps,
                             rows::TRUETYPE_NONSYMBOLIC_CMAP, failures);
  }
}

void validate_unicode_mappings(core::ValidationProfile profile, const FontEmbeddingSummary& summary,
                               core::ValidationFailures& failures) {
  // These two flags decide every rule below except the PdfA1a branch and the .notdef rule.
  const bool unicode_level = core::UNICODE_LEVEL.contains(profile);
  // Intersecting LEVEL_A with PDFA_2_3 keeps only the level-A profiles that are also PDF/A-2 or
  // PDF/A-3.
  const bool accessible_level = (core::LEVEL_A & core::PDFA_2_3).contains(profile);
  // PdfA1a reports every invalid mapping and gets no Type 3 exemption.
  if (profile == core::ValidationProfile::PdfA1a) {
    core::aggregate_failures(summary.invalid_unicode_mappings, rows::UNICODE_MAPPING, failures);
  } else if (unicode_level || accessible_level) {
    // PDF/A-2 and PDF/A-3 excuse Type 3 fonts whose encoding lists their glyph names.
    std::vector<RuleFailure> unexcused;
    const auto& excused = summary.unicode_mapping_type3_exemptions;
    // A finding is excused only when some exemption matches both its description and its object
    // id. Each finding scans the whole exemption list.
    for (const RuleFailure& finding : summary.invalid_unicode_mappings) {
      const bool exempt = std::any_of(excused.begin(), excused.end(), [&](const RuleFailure& e) {
        return e.description == finding.description && e.object_id == finding.object_id;
      });
      if (!exempt) unexcused.push_back(finding);
    }
    core::aggregate_failures(unexcused, rows::UNICODE_MAPPING, failures);
  }
  // The Unicode value findings are profile-tagged, so the profile is passed on to filter them.
  if (unicode_level || accessible_level) {
    core::aggregate_failures(summary.invalid_unicode_values, profile, rows::UNICODE_VALUE,
                             failures);
  }
  // The Private Use Area rule without ActualText applies only to the level-A profiles of parts 2
  // and 3.
  if (accessible_level) {
    core::aggregate_failures(summary.unicode_pua_without_actual_text, rows::UNICODE_PUA_ACTUALTEXT,
                             failures);
  }
  // The .notdef rule applies to every PDF/A-2 and PDF/A-3 profile, whatever its level.
  if (core::PDFA_2_3.contains(profile)) {
    core::aggregate_failures(summary.notdef_glyphs, profile, rows::NOTDEF_GLYPH, failures);
  }
}

void validate_font_embedding(const std::vector<RuleFailure>& unembedded,
                             core::ValidationFailures& failures) {
  // An empty list reports nothing. Otherwise one failure covers every unembedded font, with the
  // list size as its count.
  if (unembedded.empty()) return;
  // joined_failure combines the findings into one message and one object id for the single report.
  const auto [message, object_id] = core::joined_failure(unembedded);
  failures.report(rows::FONT_EMBEDDING, "font program is not embedded for " + message, object_id,
                  unembedded.size());
}

void validate_pdfua_fonts(const FontEmbeddingSummary& summary, core::ValidationFailures& failures) {
  // Every tagged list below is filtered for this one profile.
  constexpr core::ValidationProfile UA = core::ValidationProfile::PdfUa1;
  // rule reports a plain list as it stands; tagged filters a profile-tagged list for PDF/UA-1.
  const auto rule = [&](const std::vector<RuleFailure>& findings, const core::Rule& row) {
    core::aggregate_failures(findings, row, failures);
  };
  const auto tagged = [&](const ProfileFindings& findings, const core::Rule& row) {
    core::aggregate_failures(findings, UA, row, failures);
  };
  tagged(summary.incompatible_type0_system_info, rows::UA_TYPE0_CID_SYSTEM_INFO);
  rule(summary.failures, rows::UA_FONT_EMBEDDING);
  rule(summary.invalid_type1_charsets, rows::UA_FONT_TYPE1_CHARSET);
  tagged(summary.invalid_cid_subset_cidsets, rows::UA_CID_SUBSET_CIDSET);
  // TrueType and Type 1 missing-glyph findings are merged into one list.
  std::vector<RuleFailure> missing = summary.missing_truetype_glyphs;
  missing.insert(missing.end(), summary.missing_type1_glyphs.begin(),
                 summary.missing_type1_glyphs.end());
  // Sorting and deduplicating means a finding present in both lists, or twice in one, counts once
  // under UA_FONT_GLYPH_PRESENCE.
  core::sort_and_deduplicate(missing);
  rule(missing, rows::UA_FONT_GLYPH_PRESENCE);
  rule(summary.inconsistent_truetype_widths, rows::UA_FONT_GLYPH_WIDTH);
  rule(summary.invalid_nonsymbolic_truetype_cmaps, rows::UA_TRUETYPE_NONSYMBOLIC_CMAP);
  tagged(summary.invalid_nonsymbolic_truetype_encodings, rows::UA_TRUETYPE_NONSYMBOLIC_ENCODING);
  rule(summary.invalid_symbolic_truetype_encodings, rows::UA_TRUETYPE_SYMBOLIC_ENCODING);
  tagged(summary.invalid_symbolic_truetype_cmaps, rows::UA_TRUETYPE_SYMBOLIC_CMAP);
  rule(summary.invalid_unicode_mappings, rows::UA_FONT_UNICODE_MAPPING);
  tagged(summary.invalid_unicode_values, rows::UA_FONT_UNICODE_VALUE);
  tagged(summary.notdef_glyphs, rows::UA_NOTDEF_GLYPH);
  tagged(summary.invalid_cid_to_gid_maps, rows::UA_CIDTOGIDMAP);
  rule(summary.unembedded_cmaps, rows::UA_CMAP_EMBEDDING);
  rule(summary.invalid_cmap_wmodes, rows::UA_CMAP_WMODE);
  rule(summary.invalid_cmap_references, rows::UA_CMAP_REFERENCE);
}

}  // namespace corvane::fonts
