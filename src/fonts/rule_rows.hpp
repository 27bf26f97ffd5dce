/*
 * Declares each font, CMap, glyph and Unicode-mapping rule as a constexpr core::Rule that pairs an
 * id string with a profile mask built from core's bit constants. ALL then lists pointers to all 46
 * rows, in declaration order. Because every row is constexpr, the table needs no start-up work and
 * those pointers are constant expressions.
 */
#pragma once

// The rules of fonts, CMaps, glyphs and Unicode mapping, one row each: the only place their ids are
// written. A report prints the id of the profile it validates (see core::Rule::id_for).

#include "core/rule.hpp"

namespace corvane::fonts::rows {

// | takes the union of the two masks, so this row applies wherever either the LEVEL_A bits or the
// UNICODE_LEVEL bits are selected, even though its id carries the PDFA1A prefix.
inline constexpr core::Rule UNICODE_MAPPING{"PDFA1A-UNICODE-MAPPING-001",
                                            core::LEVEL_A | core::UNICODE_LEVEL};
// & keeps only the bits set in both LEVEL_A and PDFA_2_3, so this row's mask is never wider than
// either operand alone.
inline constexpr core::Rule UNICODE_PUA_ACTUALTEXT{"PDFA1A-UNICODE-PUA-ACTUALTEXT-001",
                                                   core::LEVEL_A& core::PDFA_2_3};
// This row and the others masked core::PDFA carry a PDFA1B id. The rows masked core::PDFA_2_3
// instead (CMAP_REFERENCE, NOTDEF_GLYPH, TRUETYPE_NONSYMBOLIC_CMAP, UNICODE_NAME) keep the same
// prefix, so the prefix alone does not tell which mask a row has.
inline constexpr core::Rule CID_SUBSET_CIDSET{"PDFA1B-CID-SUBSET-CIDSET-001", core::PDFA};
inline constexpr core::Rule CIDTOGIDMAP{"PDFA1B-CIDTOGIDMAP-001", core::PDFA};
inline constexpr core::Rule CMAP_CID_RANGE{"PDFA1B-CMAP-CID-RANGE-001", core::PDFA};
inline constexpr core::Rule CMAP_EMBEDDING{"PDFA1B-CMAP-EMBEDDING-001", core::PDFA};
inline constexpr core::Rule CMAP_MAX_CID{"PDFA1B-CMAP-MAX-CID-001", core::PDFA};
inline constexpr core::Rule CMAP_REFERENCE{"PDFA1B-CMAP-REFERENCE-001", core::PDFA_2_3};
inline constexpr core::Rule CMAP_WMODE{"PDFA1B-CMAP-WMODE-001", core::PDFA};
inline constexpr core::Rule FONT_BASEFONT{"PDFA1B-FONT-BASEFONT-001", core::PDFA};
inline constexpr core::Rule FONT_EMBEDDING{"PDFA1B-FONT-EMBEDDING-001", core::PDFA};
inline constexpr core::Rule FONT_FILE_SUBTYPE{"PDFA1B-FONT-FILE-SUBTYPE-001", core::PDFA};
inline constexpr core::Rule FONT_FIRSTCHAR{"PDFA1B-FONT-FIRSTCHAR-001", core::PDFA};
inline constexpr core::Rule FONT_LASTCHAR{"PDFA1B-FONT-LASTCHAR-001", core::PDFA};
inline constexpr core::Rule FONT_SUBTYPE{"PDFA1B-FONT-SUBTYPE-001", core::PDFA};
inline constexpr core::Rule FONT_TYPE{"PDFA1B-FONT-TYPE-001", core::PDFA};
inline constexpr core::Rule FONT_WIDTHS{"PDFA1B-FONT-WIDTHS-001", core::PDFA};
inline constexpr core::Rule NOTDEF_GLYPH{"PDFA1B-NOTDEF-GLYPH-001", core::PDFA_2_3};
inline constexpr core::Rule TRUETYPE_GLYPH_PRESENCE{"PDFA1B-TRUETYPE-GLYPH-PRESENCE-001",
                                                    core::PDFA};
inline constexpr core::Rule TRUETYPE_GLYPH_WIDTH{"PDFA1B-TRUETYPE-GLYPH-WIDTH-001", core::PDFA};
inline constexpr core::Rule TRUETYPE_NONSYMBOLIC_CMAP{"PDFA1B-TRUETYPE-NONSYMBOLIC-CMAP-001",
                                                      core::PDFA_2_3};
inline constexpr core::Rule TRUETYPE_NONSYMBOLIC_ENCODING{
    "PDFA1B-TRUETYPE-NONSYMBOLIC-ENCODING-001", core::PDFA};
inline constexpr core::Rule TRUETYPE_SYMBOLIC_CMAP{"PDFA1B-TRUETYPE-SYMBOLIC-CMAP-001", core::PDFA};
inline constexpr core::Rule TRUETYPE_SYMBOLIC_ENCODING{"PDFA1B-TRUETYPE-SYMBOLIC-ENCODING-001",
                                                       core::PDFA};
inline constexpr core::Rule TYPE0_CID_SYSTEM_INFO{"PDFA1B-TYPE0-CID-SYSTEM-INFO-001", core::PDFA};
inline constexpr core::Rule TYPE1_GLYPH_PRESENCE{"PDFA1B-TYPE1-GLYPH-PRESENCE-001", core::PDFA};
inline constexpr core::Rule TYPE1_SUBSET_CHARSET{"PDFA1B-TYPE1-SUBSET-CHARSET-001", core::PDFA};
// Raised through core::aggregate_failures in validate_unicode_names, over both the non-UTF-8 name
// findings and the structure type findings passed in with them.
inline constexpr core::Rule UNICODE_NAME{"PDFA1B-UNICODE-NAME-001", core::PDFA_2_3};
// & binds tighter than |, so the parentheses only make plain that the intersection of PDFA_2_3 and
// LEVEL_A is taken before UNICODE_LEVEL is added to it.
inline constexpr core::Rule UNICODE_VALUE{"PDFA1B-UNICODE-VALUE-001",
                                          (core::PDFA_2_3 & core::LEVEL_A) | core::UNICODE_LEVEL};
// The PDFUA1 rows take core::PDFUA alone, so whether they apply depends on that mask only,
// independent of the PDF/A and level bits combined above.
inline constexpr core::Rule UA_CID_SUBSET_CIDSET{"PDFUA1-CID-SUBSET-CIDSET-001", core::PDFUA};
inline constexpr core::Rule UA_CIDTOGIDMAP{"PDFUA1-CIDTOGIDMAP-001", core::PDFUA};
inline constexpr core::Rule UA_CMAP_EMBEDDING{"PDFUA1-CMAP-EMBEDDING-001", core::PDFUA};
inline constexpr core::Rule UA_CMAP_REFERENCE{"PDFUA1-CMAP-REFERENCE-001", core::PDFUA};
inline constexpr core::Rule UA_CMAP_WMODE{"PDFUA1-CMAP-WMODE-001", core::PDFUA};
inline constexpr core::Rule UA_FONT_EMBEDDING{"PDFUA1-FONT-EMBEDDING-001", core::PDFUA};
inline constexpr core::Rule UA_FONT_GLYPH_PRESENCE{"PDFUA1-FONT-GLYPH-PRESENCE-001", core::PDFUA};
inline constexpr core::Rule UA_FONT_GLYPH_WIDTH{"PDFUA1-FONT-GLYPH-WIDTH-001", core::PDFUA};
inline constexpr core::Rule UA_FONT_TYPE1_CHARSET{"PDFUA1-FONT-TYPE1-CHARSET-001", core::PDFUA};
inline constexpr core::Rule UA_FONT_UNICODE_MAPPING{"PDFUA1-FONT-UNICODE-MAPPING-001", core::PDFUA};
inline constexpr core::Rule UA_FONT_UNICODE_VALUE{"PDFUA1-FONT-UNICODE-VALUE-001", core::PDFUA};
inline constexpr core::Rule UA_NOTDEF_GLYPH{"PDFUA1-NOTDEF-GLYPH-001", core::PDFUA};
inline constexpr core::Rule UA_TRUETYPE_NONSYMBOLIC_CMAP{"PDFUA1-TRUETYPE-NONSYMBOLIC-CMAP-001",
                                                         core::PDFUA};
inline constexpr core::Rule UA_TRUETYPE_NONSYMBOLIC_ENCODING{
    "PDFUA1-TRUETYPE-NONSYMBOLIC-ENCODING-001", core::PDFUA};
inline constexpr core::Rule UA_TRUETYPE_SYMBOLIC_CMAP{"PDFUA1-TRUETYPE-SYMBOLIC-CMAP-001",
                                                      core::PDFUA};
inline constexpr core::Rule UA_TRUETYPE_SYMBOLIC_ENCODING{"PDFUA1-TRUETYPE-SYMBOLIC-ENCODING-001",
                                                          core::PDFUA};
// Last of the 46 rows. A new row must also be appended to ALL below by hand; nothing here checks
// that the two lists match.
inline constexpr core::Rule UA_TYPE0_CID_SYSTEM_INFO{"PDFUA1-TYPE0-CID-SYSTEM-INFO-001",
                                                     core::PDFUA};

// Every row above, for the catalogue.
inline constexpr const core::Rule* ALL[] = {
    &UNICODE_MAPPING,
    &UNICODE_PUA_ACTUALTEXT,
    &CID_SUBSET_CIDSET,
    &CIDTOGIDMAP,
    &CMAP_CID_RANGE,
    &CMAP_EMBEDDING,
    &CMAP_MAX_CID,
    &CMAP_REFERENCE,
    &CMAP_WMODE,
    &FONT_BASEFONT,
    &FONT_EMBEDDING,
    &FONT_FILE_SUBTYPE,
    &FONT_FIRSTCHAR,
    &FONT_LASTCHAR,
    &FONT_SUBTYPE,
    &FONT_TYPE,
    &FONT_WIDTHS,
    &NOTDEF_GLYPH,
    &TRUETYPE_GLYPH_PRESENCE,
    &TRUETYPE_GLYPH_WIDTH,
    &TRUETYPE_NONSYMBOLIC_CMAP,
    &TRUETYPE_NONSYMBOLIC_ENCODING,
    &TRUETYPE_SYMBOLIC_CMAP,
    &TRUETYPE_SYMBOLIC_ENCODING,
    &TYPE0_CID_SYSTEM_INFO,
    &TYPE1_GLYPH_PRESENCE,
    &TYPE1_SUBSET_CHARSET,
    &UNICODE_NAME,
    &UNICODE_VALUE,
    &UA_CID_SUBSET_CIDSET,
    &UA_CIDTOGIDMAP,
    &UA_CMAP_EMBEDDING,
    &UA_CMAP_REFERENCE,
    &UA_CMAP_WMODE,
    &UA_FONT_EMBEDDING,
    &UA_FONT_GLYPH_PRESENCE,
    &UA_FONT_GLYPH_WIDTH,
    &UA_FONT_TYPE1_CHARSET,
    &UA_FONT_UNICODE_MAPPING,
    &UA_FONT_UNICODE_VALUE,
    &UA_NOTDEF_GLYPH,
    &UA_TRUETYPE_NONSYMBOLIC_CMAP,
    &UA_TRUETYPE_NONSYMBOLIC_ENCODING,
    &UA_TRUETYPE_SYMBOLIC_CMAP,
    &UA_TRUETYPE_SYMBOLIC_ENCODING,
    &UA_TYPE0_CID_SYSTEM_INFO,
};

}  // namespace corvane::fonts::rows
