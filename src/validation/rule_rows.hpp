#pragma once

// The rules of header, trailer, catalog and encryption, one row each: the only place their ids are
// written. A report prints the id of the profile it validates (see core::Rule::id_for).

#include "core/rule.hpp"

namespace corvane::validation::rows {

inline constexpr core::Rule CATALOG{"PDFA1B-CATALOG-001", core::PDFA};
inline constexpr core::Rule ENCRYPTION{"PDFA1B-ENCRYPTION-001", core::PDFA};
inline constexpr core::Rule HEADER{"PDFA1B-HEADER-001", core::PDFA};
inline constexpr core::Rule HEADER_BINARY_COMMENT{"PDFA1B-HEADER-BINARY-COMMENT-001", core::PDFA};
inline constexpr core::Rule LINEARIZED_TRAILER_ID{"PDFA1B-LINEARIZED-TRAILER-ID-001", core::PDFA_1};
inline constexpr core::Rule POST_EOF_DATA{"PDFA1B-POST-EOF-DATA-001", core::PDFA};
inline constexpr core::Rule TRAILER_ID{"PDFA1B-TRAILER-ID-001", core::PDFA};
inline constexpr core::Rule UA_ENCRYPTION_P{"PDFUA1-ENCRYPTION-P-001", core::PDFUA};
inline constexpr core::Rule UA_HEADER{"PDFUA1-HEADER-001", core::PDFUA};

// Every row above, for the catalogue.
inline constexpr const core::Rule* ALL[] = {
    &CATALOG,
    &ENCRYPTION,
    &HEADER,
    &HEADER_BINARY_COMMENT,
    &LINEARIZED_TRAILER_ID,
    &POST_EOF_DATA,
    &TRAILER_ID,
    &UA_ENCRYPTION_P,
    &UA_HEADER,
};

}  // namespace corvane::validation::rows
