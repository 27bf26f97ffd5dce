// The checks that read the embedded font programs and the ToUnicode maps: glyph
// presence, .notdef, widths, TrueType encodings and cmaps, Unicode values, Type 1
// charsets and CIDSets. They are not written yet; each step below records nothing, and
// the inspection calls them in their final order so that filling one in changes no
// caller.
#include "fonts/font_embedding.hpp"

namespace corvane::fonts {

void Scanner::inspect_truetype_font(const pdf::PdfDictionary&, const FontUse&) {}
void Scanner::inspect_type1_subset_font(const pdf::PdfDictionary&, const FontUse&) {}
void Scanner::inspect_rendered_notdef_glyphs() {}
void Scanner::inspect_pdfua1_notdef_glyphs() {}
void Scanner::inspect_rendered_truetype_glyphs() {}
void Scanner::inspect_rendered_type1_glyphs() {}
void Scanner::inspect_rendered_type3_glyphs() {}
void Scanner::inspect_rendered_cff_type1_glyphs() {}
void Scanner::inspect_rendered_cidfont_glyphs() {}
void Scanner::inspect_rendered_unicode_mappings() {}
void Scanner::inspect_unicode_values() {}
void Scanner::inspect_unicode_pua_actual_text() {}
void Scanner::inspect_rendered_type1_subset_charsets() {}
void Scanner::inspect_rendered_cid_subset_sets() {}
void Scanner::inspect_cid_subset_sets_pdfua1() {}

}  // namespace corvane::fonts
