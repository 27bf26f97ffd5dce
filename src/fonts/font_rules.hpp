#pragma once

#include "core/failures.hpp"
#include "core/profile.hpp"
#include "fonts/font_embedding.hpp"

namespace corvane::fonts {

// The PDF/A font dictionary, CMap and program rules, in their fixed order.
void validate_font_dictionaries(core::ValidationProfile profile,
                                const FontEmbeddingSummary& summary,
                                core::ValidationFailures& failures);

// The PDF/A font rules whose id or grouping of lists differs by family; evaluated after
// validate_font_dictionaries and the graphics-state nesting rule.
void validate_font_findings_by_family(core::ValidationProfile profile,
                                      const FontEmbeddingSummary& summary,
                                      core::ValidationFailures& failures);

// The PDF/A Unicode mapping, Unicode value, Private Use Area and .notdef rules.
void validate_unicode_mappings(core::ValidationProfile profile, const FontEmbeddingSummary& summary,
                               core::ValidationFailures& failures);

// The PDF/A embedding rule over the fonts whose program is missing; the last font rule.
void validate_font_embedding(const std::vector<RuleFailure>& unembedded,
                             core::ValidationFailures& failures);

// The PDF/UA-1 font rules as one block.
void validate_pdfua_fonts(const FontEmbeddingSummary& summary, core::ValidationFailures& failures);

}  // namespace corvane::fonts
