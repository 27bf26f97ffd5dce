/*
 * Tests the three language-tag grammars case by case, then how inspect_language turns a
 * dictionary's /Lang value into one finding. The finding carries the profiles whose grammar
 * rejects the value. The table's columns pair is_language_tag, is_alphanumeric_language_tag and
 * is_nonempty_alphanumeric_language_tag with PDF/A-1, PDF/A-2/3 and PDF/UA-1. The dictionary test
 * builds a one-object document so that an indirect /Lang can be resolved through a ReadingContext.
 */
#include <gtest/gtest.h>

#include "model_test_support.hpp"
#include "structure/language.hpp"

namespace corvane::structure {
namespace {

TEST(LanguageTags, ThreeGrammars) {
  struct Case {
    const char* text;
    bool pdfa1;
    bool pdfa23;
    bool pdfua1;
  };
  // Letter subtags of up to eight characters pass every grammar. A later subtag holding digits, as
  // in de-1996 or es-419, fails only the PDF/A-1 grammar. Nine characters, an empty subtag, a
  // separator other than a hyphen, a first subtag with digits, or non-ASCII bytes fail all three.
  const Case cases[] = {
      {"", true, true, false},
      {"en", true, true, true},
      {"EN-us", true, true, true},
      {"zh-Hant-TW", true, true, true},
      {"x-klingon", true, true, true},
      {"en-US-x-private", true, true, true},
      {"de-1996", false, true, true},
      {"es-419", false, true, true},
      {"en-US-1a", false, true, true},
      {"abcdefgh", true, true, true},
      {"abcdefghi", false, false, false},
      {"en-123456789", false, false, false},
      {"en-", false, false, false},
      {"-en", false, false, false},
      {"en--us", false, false, false},
      {"en_US", false, false, false},
      {"en US", false, false, false},
      {"123", false, false, false},
      {"a1", false, false, false},
      {"\xC3\xA9n", false, false, false},
  };
  for (const Case& c : cases) {
    // Adds the sample text to any failure message, so the failing row can be told apart.
    SCOPED_TRACE(c.text);
    EXPECT_EQ(is_language_tag(c.text), c.pdfa1);
    EXPECT_EQ(is_alphanumeric_language_tag(c.text), c.pdfa23);
    EXPECT_EQ(is_nonempty_alphanumeric_language_tag(c.text), c.pdfua1);
  }
}

TEST(LanguageTags, DictionaryCheck) {
  using testing::dict;
  using testing::ref;
  const pdf::ParsedDocument document =
      testing::document_of({{5, pdf::PdfObject(pdf::PdfString{"en_US"})}});
  // Object 5 holds the string en_US, so ref(5) reaches a value every grammar rejects; the limits
  // are the defaults.
  const pdf::ReadingContext reader(document, core::SafetyLimits{});
  const core::ProfileSet every = core::PDFA | core::PDFUA;
  // Wraps the value in a one-entry /Lang dictionary and reports it as object 9 0 with the given
  // label; by default both families are asked.
  const auto check = [&](pdf::PdfObject lang, core::ProfileSet asked = core::PDFA | core::PDFUA) {
    const pdf::PdfObject dictionary = dict({{"Lang", std::move(lang)}});
    return inspect_language(reader, *dictionary.dictionary(), core::PdfObjectId{9, 0},
                            "structure element 9 0", asked);
  };
  // Every family's grammar rejects "en_US": one finding held under all the profiles asked.
  const auto failure = check(ref(5));
  ASSERT_TRUE(failure.has_value());
  EXPECT_EQ(failure->finding.description,
            "structure element 9 0 /Lang is not an RFC 1766 language identifier");
  EXPECT_EQ(failure->finding.object_id, (core::PdfObjectId{9, 0}));
  EXPECT_EQ(failure->profiles, every);
  // Asking only PDF/UA narrows the finding's profiles to PDF/UA.
  EXPECT_EQ(check(ref(5), core::PDFUA)->profiles, core::PDFUA);
  // Values that are not strings make no claim.
  EXPECT_FALSE(check(pdf::PdfObject(pdf::PdfName{"en_US"})));
  EXPECT_FALSE(check(pdf::PdfObject(std::int64_t{7})));
  // Object 77 is not in the document, so the reference resolves to nothing and gives no finding.
  EXPECT_FALSE(check(ref(77)));
  EXPECT_FALSE(check(pdf::PdfObject(pdf::PdfString{"en-US"})));
  // Only PDF/UA rejects an empty tag.
  EXPECT_EQ(check(pdf::PdfObject(pdf::PdfString{""}))->profiles, core::PDFUA);
  const pdf::PdfObject no_lang = dict({});
  // A dictionary without /Lang gives no finding, even with no object id to report.
  EXPECT_FALSE(inspect_language(reader, *no_lang.dictionary(), std::nullopt, "x", every));
}

}  // namespace
}  // namespace corvane::structure
