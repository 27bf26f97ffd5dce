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
    SCOPED_TRACE(c.text);
    EXPECT_EQ(is_language_tag(c.text), c.pdfa1);
    EXPECT_EQ(is_language_tag_pdfa23(c.text), c.pdfa23);
    EXPECT_EQ(is_language_tag_pdfua1(c.text), c.pdfua1);
  }
}

TEST(LanguageTags, DictionaryCheck) {
  using testing::dict;
  using testing::ref;
  const pdf::ParsedDocument document =
      testing::document_of({{5, pdf::PdfObject(pdf::PdfString{"en_US"})}});
  const auto check = [&](pdf::PdfObject lang, LanguageGrammar grammar) {
    const pdf::PdfObject dictionary = dict({{"Lang", std::move(lang)}});
    return inspect_dictionary_with(document, *dictionary.dictionary(), core::PdfObjectId{9, 0},
                                   "structure element 9 0", grammar, 8);
  };
  for (const LanguageGrammar grammar :
       {is_language_tag, is_language_tag_pdfa23, is_language_tag_pdfua1}) {
    const auto failure = check(ref(5), grammar);
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->description,
              "structure element 9 0 /Lang is not an RFC 1766 language identifier");
    EXPECT_EQ(failure->object_id, (core::PdfObjectId{9, 0}));
    // Values that are not strings make no claim.
    EXPECT_FALSE(check(pdf::PdfObject(pdf::PdfName{"en_US"}), grammar));
    EXPECT_FALSE(check(pdf::PdfObject(std::int64_t{7}), grammar));
    EXPECT_FALSE(check(ref(77), grammar));
  }
  EXPECT_FALSE(check(pdf::PdfObject(pdf::PdfString{"en-US"}), is_language_tag_pdfua1));
  EXPECT_TRUE(check(pdf::PdfObject(pdf::PdfString{""}), is_language_tag_pdfua1));
  EXPECT_FALSE(check(pdf::PdfObject(pdf::PdfString{""}), is_language_tag));
  const pdf::PdfObject no_lang = dict({});
  EXPECT_FALSE(inspect_dictionary_with(document, *no_lang.dictionary(), std::nullopt, "x",
                                       is_language_tag, 8));
}

}  // namespace
}  // namespace corvane::structure
