/*
 * Declares each syntax, limit and stream-safety rule as a constant core::Rule that pairs its id
 * with the set of profiles it belongs to, and gathers them in ALL. The validators in
 * safety_rules.cpp report against these rows, and some of them also choose a row or a summary list
 * by testing whether the profile is in PDFA_1.
 */
#pragma once

// The rules of file syntax, implementation limits and stream safety, one row each: the only place
// their ids are written. A report prints the id of the profile it validates (see
// core::Rule::id_for).

#include "core/rule.hpp"

namespace corvane::syntax::rows {

// The second argument is the profile set the row belongs to; ARRAY_LENGTH and DICTIONARY_LENGTH
// are reported only inside the PDF/A-1 branch of validate_object_limits.
inline constexpr core::Rule ARRAY_LENGTH{"PDFA1B-ARRAY-LENGTH-001", core::PDFA_1};
inline constexpr core::Rule DICTIONARY_LENGTH{"PDFA1B-DICTIONARY-LENGTH-001", core::PDFA_1};
inline constexpr core::Rule HEX_STRING_CHARACTERS{"PDFA1B-HEX-STRING-CHARACTERS-001", core::PDFA};
inline constexpr core::Rule HEX_STRING_LENGTH{"PDFA1B-HEX-STRING-LENGTH-001", core::PDFA};
inline constexpr core::Rule INDIRECT_OBJECT_COUNT{"PDFA1B-INDIRECT-OBJECT-COUNT-001", core::PDFA};
inline constexpr core::Rule INDIRECT_OBJECT_SYNTAX{"PDFA1B-INDIRECT-OBJECT-SYNTAX-001", core::PDFA};
// Reported only when the profile is not PDF/A-1, in line with the PDFA_2_3 set.
inline constexpr core::Rule INLINE_IMAGE_FILTER{"PDFA1B-INLINE-IMAGE-FILTER-001", core::PDFA_2_3};
inline constexpr core::Rule INTEGER_RANGE{"PDFA1B-INTEGER-RANGE-001", core::PDFA};
inline constexpr core::Rule NAME_LENGTH{"PDFA1B-NAME-LENGTH-001", core::PDFA};
// Reported only outside PDF/A-1, where underflowing reals are counted from objects and content
// together.
inline constexpr core::Rule REAL_MINIMUM{"PDFA1B-REAL-MINIMUM-001", core::PDFA_2_3};
inline constexpr core::Rule REAL_RANGE{"PDFA1B-REAL-RANGE-001", core::PDFA};
inline constexpr core::Rule SIGNATURE_BYTERANGE{"PDFA1B-SIGNATURE-BYTERANGE-001", core::PDFA_2_3};
inline constexpr core::Rule SIGNATURE_CERTIFICATE{"PDFA1B-SIGNATURE-CERTIFICATE-001",
                                                  core::PDFA_2_3};
inline constexpr core::Rule SIGNATURE_SIGNER_COUNT{"PDFA1B-SIGNATURE-SIGNER-COUNT-001",
                                                   core::PDFA_2_3};
inline constexpr core::Rule STREAM_EOL{"PDFA1B-STREAM-EOL-001", core::PDFA};
inline constexpr core::Rule STREAM_EXTERNAL_DATA{"PDFA1B-STREAM-EXTERNAL-DATA-001", core::PDFA};
inline constexpr core::Rule STREAM_FILTER{"PDFA1B-STREAM-FILTER-001", core::PDFA_2_3};
inline constexpr core::Rule STREAM_LENGTH{"PDFA1B-STREAM-LENGTH-001", core::PDFA};
// Reported only for PDF/A-1; the other profiles report LZWDecode under STREAM_FILTER.
inline constexpr core::Rule STREAM_LZW{"PDFA1B-STREAM-LZW-001", core::PDFA_1};
inline constexpr core::Rule STRING_LENGTH{"PDFA1B-STRING-LENGTH-001", core::PDFA};
inline constexpr core::Rule XREF_EOL{"PDFA1B-XREF-EOL-001", core::PDFA};
// XREF_STREAM and XREF_SUBSECTION_SPACING are reported only when the profile is PDF/A-1, and a new
// row must also be listed in ALL, which holds these 23 rows in declaration order.
inline constexpr core::Rule XREF_STREAM{"PDFA1B-XREF-STREAM-001", core::PDFA_1};
inline constexpr core::Rule XREF_SUBSECTION_SPACING{"PDFA1B-XREF-SUBSECTION-SPACING-001",
                                                    core::PDFA_1};

// Every row above, for the catalogue.
inline constexpr const core::Rule* ALL[] = {
    &ARRAY_LENGTH,
    &DICTIONARY_LENGTH,
    &HEX_STRING_CHARACTERS,
    &HEX_STRING_LENGTH,
    &INDIRECT_OBJECT_COUNT,
    &INDIRECT_OBJECT_SYNTAX,
    &INLINE_IMAGE_FILTER,
    &INTEGER_RANGE,
    &NAME_LENGTH,
    &REAL_MINIMUM,
    &REAL_RANGE,
    &SIGNATURE_BYTERANGE,
    &SIGNATURE_CERTIFICATE,
    &SIGNATURE_SIGNER_COUNT,
    &STREAM_EOL,
    &STREAM_EXTERNAL_DATA,
    &STREAM_FILTER,
    &STREAM_LENGTH,
    &STREAM_LZW,
    &STRING_LENGTH,
    &XREF_EOL,
    &XREF_STREAM,
    &XREF_SUBSECTION_SPACING,
};

}  // namespace corvane::syntax::rows
