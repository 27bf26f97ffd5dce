#include "fonts/font_rules.hpp"

#include <algorithm>

#include "core/aggregation.hpp"

namespace corvane::fonts {
namespace {

using List = std::vector<RuleFailure> FontEmbeddingSummary::*;

// One rule over one list, or over a PDF/A-1 list and a PDF/A-2/3 list.
struct FontRule {
  const char* rule_id;
  List pdfa1;
  List pdfa23;
};

// Evaluated in this order for every PDF/A profile; a null list skips the rule for that
// family.
const FontRule PDFA_FONT_RULES[] = {
    {"PDFA1B-FONT-TYPE-001", &FontEmbeddingSummary::invalid_types,
     &FontEmbeddingSummary::invalid_types},
    {"PDFA1B-FONT-SUBTYPE-001", &FontEmbeddingSummary::invalid_subtypes,
     &FontEmbeddingSummary::invalid_subtypes},
    {"PDFA1B-FONT-BASEFONT-001", &FontEmbeddingSummary::invalid_base_fonts,
     &FontEmbeddingSummary::invalid_base_fonts},
    {"PDFA1B-FONT-FIRSTCHAR-001", &FontEmbeddingSummary::invalid_first_chars,
     &FontEmbeddingSummary::invalid_first_chars},
    {"PDFA1B-FONT-LASTCHAR-001", &FontEmbeddingSummary::invalid_last_chars,
     &FontEmbeddingSummary::invalid_last_chars},
    {"PDFA1B-FONT-WIDTHS-001", &FontEmbeddingSummary::invalid_widths,
     &FontEmbeddingSummary::invalid_widths},
    {"PDFA1B-FONT-FILE-SUBTYPE-001", &FontEmbeddingSummary::invalid_font_file_subtypes,
     &FontEmbeddingSummary::invalid_font_file_subtypes_pdfa2},
    {"PDFA1B-TYPE0-CID-SYSTEM-INFO-001", &FontEmbeddingSummary::incompatible_type0_system_info,
     &FontEmbeddingSummary::incompatible_type0_system_info_pdfa2},
    {"PDFA1B-CIDTOGIDMAP-001", &FontEmbeddingSummary::invalid_cid_to_gid_maps,
     &FontEmbeddingSummary::invalid_cid_to_gid_maps_pdfa2},
    {"PDFA1B-CMAP-EMBEDDING-001", nullptr, &FontEmbeddingSummary::unembedded_cmaps},
    {"PDFA1B-CMAP-WMODE-001", &FontEmbeddingSummary::invalid_cmap_wmodes,
     &FontEmbeddingSummary::invalid_cmap_wmodes},
    {"PDFA1B-CMAP-CID-RANGE-001", &FontEmbeddingSummary::invalid_cmap_cids,
     &FontEmbeddingSummary::invalid_cmap_cids},
    {"PDFA1B-CMAP-REFERENCE-001", nullptr, &FontEmbeddingSummary::invalid_cmap_references},
    {"PDFA1B-CMAP-MAX-CID-001", &FontEmbeddingSummary::oversized_cmap_cids,
     &FontEmbeddingSummary::oversized_cmap_cids},
    {"PDFA1B-TYPE1-SUBSET-CHARSET-001", &FontEmbeddingSummary::invalid_type1_subset_charsets,
     &FontEmbeddingSummary::invalid_type1_subset_charsets_pdfa2},
    {"PDFA1B-CID-SUBSET-CIDSET-001", &FontEmbeddingSummary::invalid_cid_subset_cidsets,
     &FontEmbeddingSummary::invalid_cid_subset_cidsets},
    {"PDFA1B-TRUETYPE-NONSYMBOLIC-ENCODING-001",
     &FontEmbeddingSummary::invalid_nonsymbolic_truetype_encodings,
     &FontEmbeddingSummary::invalid_nonsymbolic_truetype_encodings_pdfa2},
    {"PDFA1B-TRUETYPE-SYMBOLIC-ENCODING-001",
     &FontEmbeddingSummary::invalid_symbolic_truetype_encodings,
     &FontEmbeddingSummary::invalid_symbolic_truetype_encodings},
    {"PDFA1B-TRUETYPE-SYMBOLIC-CMAP-001", &FontEmbeddingSummary::invalid_symbolic_truetype_cmaps,
     &FontEmbeddingSummary::invalid_symbolic_truetype_cmaps_pdfa2},
    {"PDFA1B-TRUETYPE-GLYPH-PRESENCE-001", &FontEmbeddingSummary::missing_truetype_glyphs,
     &FontEmbeddingSummary::missing_truetype_glyphs},
    {"PDFA1B-TYPE1-GLYPH-PRESENCE-001", &FontEmbeddingSummary::missing_type1_glyphs,
     &FontEmbeddingSummary::missing_type1_glyphs},
    {"PDFA1B-TRUETYPE-GLYPH-WIDTH-001", &FontEmbeddingSummary::inconsistent_truetype_widths,
     &FontEmbeddingSummary::inconsistent_truetype_widths},
};

}  // namespace

void validate_font_dictionaries(core::ValidationProfile profile,
                                const FontEmbeddingSummary& summary,
                                core::ValidationFailures& failures) {
  const bool pdfa1 = core::is_pdfa_1(profile);
  for (const FontRule& rule : PDFA_FONT_RULES) {
    const List list = pdfa1 ? rule.pdfa1 : rule.pdfa23;
    if (list != nullptr) core::aggregate_failures(summary.*list, rule.rule_id, failures);
  }
  core::aggregate_failures(summary.excessive_graphics_state_nesting,
                           "PDFA1B-GRAPHICS-STATE-NESTING-001", failures);
  if (pdfa1) {
    // PDF/A-1 has a second failure under two rule ids, one per list.
    core::aggregate_failures(summary.missing_cid_subset_cidsets, "PDFA1B-CID-SUBSET-CIDSET-001",
                             failures);
    core::aggregate_failures(summary.invalid_nonsymbolic_truetype_cmaps,
                             "PDFA1B-TRUETYPE-NONSYMBOLIC-ENCODING-001", failures);
    // Every CMap that is not embedded, given by a predefined name or not.
    std::vector<RuleFailure> unembedded = summary.unembedded_predefined_cmaps;
    unembedded.insert(unembedded.end(), summary.unembedded_cmaps.begin(),
                      summary.unembedded_cmaps.end());
    core::aggregate_failures(unembedded, "PDFA1B-CMAP-EMBEDDING-001", failures);
  } else {
    core::aggregate_failures(summary.invalid_nonsymbolic_truetype_cmaps,
                             "PDFA1B-TRUETYPE-NONSYMBOLIC-CMAP-001", failures);
  }
}

void validate_unicode_mappings(core::ValidationProfile profile, const FontEmbeddingSummary& summary,
                               core::ValidationFailures& failures) {
  using enum core::ValidationProfile;
  const bool unicode_level = profile == PdfA2u || profile == PdfA3u;
  const bool accessible_level = profile == PdfA2a || profile == PdfA3a;
  if (profile == PdfA1a) {
    core::aggregate_failures(summary.invalid_unicode_mappings, "PDFA1A-UNICODE-MAPPING-001",
                             failures);
  } else if (unicode_level || accessible_level) {
    // PDF/A-2 and PDF/A-3 excuse Type 3 fonts whose encoding lists their glyph names.
    std::vector<RuleFailure> unexcused;
    const auto& excused = summary.unicode_mapping_type3_exemptions;
    for (const RuleFailure& finding : summary.invalid_unicode_mappings) {
      const bool exempt = std::any_of(excused.begin(), excused.end(), [&](const RuleFailure& e) {
        return e.description == finding.description && e.object_id == finding.object_id;
      });
      if (!exempt) unexcused.push_back(finding);
    }
    core::aggregate_failures(unexcused, "PDFA1A-UNICODE-MAPPING-001", failures);
  }
  if (unicode_level || accessible_level) {
    core::aggregate_failures(summary.invalid_unicode_values, "PDFA1B-UNICODE-VALUE-001", failures);
  }
  if (accessible_level) {
    core::aggregate_failures(summary.unicode_pua_without_actual_text,
                             "PDFA1A-UNICODE-PUA-ACTUALTEXT-001", failures);
  }
  if (core::is_pdfa_2_or_3(profile)) {
    core::aggregate_failures(summary.notdef_glyphs, "PDFA1B-NOTDEF-GLYPH-001", failures);
  }
}

void validate_font_embedding(const std::vector<RuleFailure>& unembedded,
                             core::ValidationFailures& failures) {
  if (unembedded.empty()) return;
  const auto [message, object_id] = core::joined_failure(unembedded);
  failures.push_with_check_count(
      core::failure("PDFA1B-FONT-EMBEDDING-001", "font program is not embedded for " + message,
                    object_id, core::FailureCategory::Conformance),
      unembedded.size());
}

void validate_pdfua_fonts(const FontEmbeddingSummary& summary, core::ValidationFailures& failures) {
  core::aggregate_failures(summary.incompatible_type0_system_info_pdfua1,
                           "PDFUA1-TYPE0-CID-SYSTEM-INFO-001", failures);
  core::aggregate_failures(summary.failures, "PDFUA1-FONT-EMBEDDING-001", failures);
  const auto rule = [&](const std::vector<RuleFailure>& findings, const char* rule_id) {
    core::aggregate_failures(findings, rule_id, failures);
  };
  rule(summary.invalid_type1_charsets_pdfua1, "PDFUA1-FONT-TYPE1-CHARSET-001");
  rule(summary.invalid_cid_subset_cidsets_pdfua1, "PDFUA1-CID-SUBSET-CIDSET-001");
  std::vector<RuleFailure> missing = summary.missing_truetype_glyphs;
  missing.insert(missing.end(), summary.missing_type1_glyphs.begin(),
                 summary.missing_type1_glyphs.end());
  sort_and_deduplicate(missing);
  rule(missing, "PDFUA1-FONT-GLYPH-PRESENCE-001");
  rule(summary.inconsistent_truetype_widths, "PDFUA1-FONT-GLYPH-WIDTH-001");
  rule(summary.invalid_nonsymbolic_truetype_cmaps, "PDFUA1-TRUETYPE-NONSYMBOLIC-CMAP-001");
  rule(summary.invalid_nonsymbolic_truetype_encodings_pdfua1,
       "PDFUA1-TRUETYPE-NONSYMBOLIC-ENCODING-001");
  rule(summary.invalid_symbolic_truetype_encodings, "PDFUA1-TRUETYPE-SYMBOLIC-ENCODING-001");
  rule(summary.invalid_symbolic_truetype_cmaps_pdfa2, "PDFUA1-TRUETYPE-SYMBOLIC-CMAP-001");
  rule(summary.invalid_unicode_mappings, "PDFUA1-FONT-UNICODE-MAPPING-001");
  rule(summary.invalid_unicode_values_pdfua1, "PDFUA1-FONT-UNICODE-VALUE-001");
  rule(summary.notdef_glyphs_pdfua1, "PDFUA1-NOTDEF-GLYPH-001");
  rule(summary.invalid_cid_to_gid_maps_pdfa2, "PDFUA1-CIDTOGIDMAP-001");
  core::aggregate_failures(summary.unembedded_cmaps, "PDFUA1-CMAP-EMBEDDING-001", failures);
  core::aggregate_failures(summary.invalid_cmap_wmodes, "PDFUA1-CMAP-WMODE-001", failures);
  core::aggregate_failures(summary.invalid_cmap_references, "PDFUA1-CMAP-REFERENCE-001", failures);
}

}  // namespace corvane::fonts
