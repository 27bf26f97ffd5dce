/*
 * Tests how PDF and XMP date strings are parsed into UTC millisecond instants, when the two forms
 * count as the same date, and whether each document Info entry agrees with its XMP counterpart.
 * pdf_instant and xmp_instant turn text into an instant or nullopt. run feeds an Info map and
 * optional XMP to validate_info_consistency and returns rule ids in report order. Along the way it
 * checks that every failure carries object 7 and the Metadata category. The consistency cases
 * start from a matching pair, agreeing_xmp and AGREEING_INFO, and change one thing each.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "metadata/info_consistency.hpp"
#include "metadata/xmp_date.hpp"

namespace corvane::metadata {
namespace {

// Yields nullopt both when parsing fails and when the parsed date has no instant.
std::optional<std::int64_t> pdf_instant(const std::string& text) {
  const std::optional<ParsedDate> date = ParsedDate::from_pdf(text);
  return date ? date->instant_millis() : std::nullopt;
}

std::optional<std::int64_t> xmp_instant(const std::string& text) {
  const std::optional<ParsedDate> date = ParsedDate::from_xmp(text);
  return date ? date->instant_millis() : std::nullopt;
}

constexpr std::int64_t JAN_31_2024 = 1'706'659'200'000;  // 2024-01-31T00:00:00Z
constexpr std::int64_t HOUR = 3'600'000;

TEST(PdfDates, ParseFieldsZonesAndRollOver) {
  struct Case {
    std::string text;
    std::optional<std::int64_t> instant;
  };
  // Offsets are removed to reach UTC: 12:00 at +01'00' becomes 11:00Z, and 12:00 at -05 becomes
  // 17:00Z. A bare trailing + or Z reads as UTC. Z with a nonzero offset, hour 24, minute 60, a
  // one-digit part, a truncated field or trailing characters reject the whole date. D:2024 gives
  // 1'704'067'200'000, which is JAN_31_2024 less 30 days of 86'400'000 ms.
  const std::vector<Case> cases = {
      {"D:20240131", JAN_31_2024},
      {"D:20240131120000+01'00'", JAN_31_2024 + 11 * HOUR},
      {"D:20240131120000+01'00", JAN_31_2024 + 11 * HOUR},
      {"D:20240131120000-05", JAN_31_2024 + 17 * HOUR},
      {"D:20240131120000-05'", JAN_31_2024 + 17 * HOUR},
      {"D:20240131120000Z", JAN_31_2024 + 12 * HOUR},
      {"D:20240131120000Z00'00", JAN_31_2024 + 12 * HOUR},
      {"D:20240131120000+", JAN_31_2024 + 12 * HOUR},
      {"D:2024", 1'704'067'200'000},
      // Any script's digits count.
      {"D:\xD9\xA2\xD9\xA0\xD9\xA2\xD9\xA4"
       "0131",
       JAN_31_2024},
      // Month 13 rolls over into January of the next year.
      {"D:20231331", JAN_31_2024},
      {"D:20240131120000Z01'00", std::nullopt},
      {"D:20240131120000+24'00", std::nullopt},
      {"D:20240131120000+01'60", std::nullopt},
      {"D:20240131120000+01'0", std::nullopt},
      {"D:20240131120000+1", std::nullopt},
      {"D:20240131120000*01", std::nullopt},
      {"D:20240131120000+01'00''", std::nullopt},
      {"D:2024013", std::nullopt},
      {"D:202", std::nullopt},
      {"20240131", std::nullopt},
      {"D:2024013112+01", std::nullopt},
      {"D:20240131120000+01'00'00", std::nullopt},
  };
  // Each case text is printed on failure to identify the row.
  for (const Case& c : cases) EXPECT_EQ(pdf_instant(c.text), c.instant) << c.text;
}

TEST(XmpDates, ParseClampAndReadMissingZonesAsUtc) {
  struct Case {
    std::string text;
    std::optional<std::int64_t> instant;
  };
  // Fractions are truncated to milliseconds, so .123456789999 gives 123. 2023-13-31 clamps to
  // December 31, one day of 86'400'000 ms before 1'704'067'200'000, the start of 2024. A leading
  // minus still yields year 2024. A slash, trailing junk or a bare T fails.
  const std::vector<Case> cases = {
      {"2024-01-31T11:00:00Z", JAN_31_2024 + 11 * HOUR},
      {"2024-01-31T12:00+01:00", JAN_31_2024 + 11 * HOUR},
      {"2024-01-31T12+01", JAN_31_2024 + 11 * HOUR},
      {"2024-01-31T11:00:00.5Z", JAN_31_2024 + 11 * HOUR + 500},
      {"2024-01-31T11:00:00.123456789999Z", JAN_31_2024 + 11 * HOUR + 123},
      // Without a zone the time is read as UTC on every machine.
      {"2024-01-31", JAN_31_2024},
      {"2024-01-31T00:00:00", JAN_31_2024},
      {"2024", 1'704'067'200'000},
      // Month 13 is clamped to December, day 99 to 31.
      {"2023-13-31", 1'704'067'200'000 - 86'400'000},
      {"2024-01-99", JAN_31_2024},
      {"-2024-01-31", JAN_31_2024},
      {"2024/01/31", std::nullopt},
      {"2024-01-31T11:00:00Zjunk", std::nullopt},
      {"2024-01-31T", std::nullopt},
      {"x", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(xmp_instant(c.text), c.instant) << c.text;

  // A date without a zone keeps no offset, even though its instant was computed as UTC.
  const std::optional<ParsedDate> local = ParsedDate::from_xmp("2024-01-31");
  ASSERT_TRUE(local);
  EXPECT_FALSE(local->zone.offset_minutes.has_value());
}

TEST(XmpDates, HugeFieldsSaturateInsteadOfWrapping) {
  // 4294967297 would wrap to year 1 in 32-bit arithmetic.
  EXPECT_EQ(ParsedDate::from_xmp("4294967297")->year, 2147483647);
  EXPECT_EQ(xmp_instant("4294967297"), std::nullopt);
  // Once month and day follow, the same year is clamped to 9999 instead.
  EXPECT_EQ(ParsedDate::from_xmp("4294967297-01-01")->year, 9999);
  const std::string digits(10000, '9');
  EXPECT_EQ(ParsedDate::from_xmp(digits)->year, 2147483647);
  // An oversized hour clamps to 23, like the month and day clamps above.
  EXPECT_EQ(ParsedDate::from_xmp("2024-01-01T" + digits + ":" + digits + "Z")->hour, 23);
  // The saturated value still parses, but the text is not a valid XMP date.
  EXPECT_FALSE(is_valid_xmp_date(digits));
}

TEST(Dates, EquivalenceAcrossCalendarsAndZones) {
  EXPECT_TRUE(dates_equivalent("D:20240131120000+01'00'", "2024-01-31T11:00:00Z"));
  EXPECT_TRUE(dates_equivalent("D:20240131", "2024-01-31T00:00:00Z"));
  EXPECT_TRUE(dates_equivalent("D:20240131", "2024-01-31"));
  EXPECT_TRUE(dates_equivalent("D:2024", "2024"));
  // The Julian 4 October 1582 was followed by the Gregorian 15 October.
  EXPECT_TRUE(dates_equivalent("D:15821004", "1582-10-14T00:00:00Z"));
  EXPECT_TRUE(dates_equivalent("D:15821015", "1582-10-15T00:00:00Z"));
  // An unparseable PDF side makes the pair unequal.
  EXPECT_FALSE(dates_equivalent("D:20240131120000+01'00''", "2024-01-31T11:00:00Z"));
  // A PDF time without a zone does not match 11:00Z.
  EXPECT_FALSE(dates_equivalent("D:20240131120000", "2024-01-31T11:00:00Z"));
}

using Info = std::map<std::string, std::string>;
constexpr core::PdfObjectId INFO_OBJECT{7, 0};

std::vector<std::string> run(const Info& info, const XmpMetadata* xmp,
                             std::vector<std::string>* messages = nullptr) {
  // Every failure is checked for INFO_OBJECT and the Metadata category. When messages is given, it
  // collects the texts in the same order as the ids.
  core::ValidationFailures failures;
  validate_info_consistency(info, INFO_OBJECT, xmp, failures);
  std::vector<std::string> ids;
  for (const core::ValidationFailure& failure : failures.entries) {
    EXPECT_EQ(failure.object_id, INFO_OBJECT);
    EXPECT_EQ(failure.category, core::FailureCategory::Metadata);
    ids.push_back(failure.rule_id);
    if (messages != nullptr) messages->push_back(failure.message);
  }
  return ids;
}

XmpMetadata agreeing_xmp() {
  // Each value matches AGREEING_INFO: 11:00Z equals 12:00 at +01'00', and 2024-01-31 equals
  // D:20240131.
  XmpMetadata xmp;
  xmp.title_x_default = {"Report"};
  xmp.creators = {"Ann"};
  xmp.creator_container_count = 1;
  xmp.description_x_default = {"About"};
  xmp.keywords = {"k"};
  xmp.creator_tools = {"Writer"};
  xmp.producers = {"Producer"};
  xmp.create_dates = {"2024-01-31T11:00:00Z"};
  xmp.modify_dates = {"2024-01-31"};
  return xmp;
}

const Info AGREEING_INFO = {{"Title", "Report"},
                            {"Author", "Ann"},
                            {"Subject", "About"},
                            {"Keywords", "k"},
                            {"Creator", "Writer"},
                            {"Producer", "Producer"},
                            {"CreationDate", "D:20240131120000+01'00'"},
                            {"ModDate", "D:20240131"}};

TEST(InfoConsistency, EachEntryAgainstItsXmpCounterpart) {
  const XmpMetadata agreeing = agreeing_xmp();
  EXPECT_TRUE(run(AGREEING_INFO, &agreeing).empty());
  // No Info entries and no XMP give no failures.
  EXPECT_TRUE(run({}, nullptr).empty());

  struct Case {
    std::string label;
    void (*mutate)(XmpMetadata&, Info&);
    std::vector<std::string> expected;
  };
  // Text comparison is exact, so a trailing space or a different case fails. Author needs exactly
  // one creator in exactly one container. Creator fails on two tool entries even when they agree.
  // ModDate fails on an unparseable Info date or on two XMP dates. A missing or invalid XMP
  // creation date skips the comparison instead of failing.
  const std::vector<Case> cases = {
      {"trailing space in the title",
       [](XmpMetadata& x, Info&) { x.title_x_default = {"Report "}; },
       {"PDFA1B-INFO-TITLE-001"}},
      {"two creators",
       [](XmpMetadata& x, Info&) {
         x.creators = {"Ann", "Bob"};
       },
       {"PDFA1B-INFO-AUTHOR-001"}},
      {"two creator containers",
       [](XmpMetadata& x, Info&) { x.creator_container_count = 2; },
       {"PDFA1B-INFO-AUTHOR-001"}},
      {"subject differs",
       [](XmpMetadata& x, Info&) { x.description_x_default = {"x"}; },
       {"PDFA1B-INFO-SUBJECT-001"}},
      {"keywords absent",
       [](XmpMetadata& x, Info&) { x.keywords.clear(); },
       {"PDFA1B-INFO-KEYWORDS-001"}},
      {"creator tool twice",
       [](XmpMetadata& x, Info&) {
         x.creator_tools = {"Writer", "Writer"};
       },
       {"PDFA1B-INFO-CREATOR-001"}},
      {"producer case",
       [](XmpMetadata& x, Info&) { x.producers = {"producer"}; },
       {"PDFA1B-INFO-PRODUCER-001"}},
      {"creation date differs",
       [](XmpMetadata& x, Info&) { x.create_dates = {"2024-01-31T12:00:00Z"}; },
       {"PDFA1B-INFO-CREATIONDATE-001"}},
      {"mod date with two apostrophes",
       [](XmpMetadata&, Info& i) { i["ModDate"] = "D:20240131''"; },
       {"PDFA1B-INFO-MODDATE-001"}},
      {"two mod dates",
       [](XmpMetadata& x, Info&) {
         x.modify_dates = {"2024-01-31", "2024-01-31"};
       },
       {"PDFA1B-INFO-MODDATE-001"}},
      {"no XMP create date: no comparison",
       [](XmpMetadata& x, Info&) { x.create_dates.clear(); },
       {}},
      {"invalid XMP create date: no comparison",
       [](XmpMetadata& x, Info&) {
         // Month 13, also recorded as an invalid predefined value type; the case expects no date
         // comparison.
         x.create_dates = {"2008-13-01"};
         x.invalid_predefined_xmp_value_types = {"{http://ns.adobe.com/xap/1.0/}CreateDate (date)"};
       },
       {}},
      {"absent Info entries never fail",
       [](XmpMetadata& x, Info& i) {
         i.clear();
         x = XmpMetadata{};
       },
       {}},
  };
  // Each case starts from a fresh copy of the agreeing pair, so mutations do not leak between
  // cases.
  for (const Case& c : cases) {
    XmpMetadata xmp = agreeing_xmp();
    Info info = AGREEING_INFO;
    c.mutate(xmp, info);
    EXPECT_EQ(run(info, &xmp), c.expected) << c.label;
  }
}

TEST(InfoConsistency, MessagesQuoteBothSides) {
  XmpMetadata xmp = agreeing_xmp();
  xmp.title_x_default = {"Report "};
  xmp.creators = {"Ann", "Bob"};
  std::vector<std::string> messages;
  run(AGREEING_INFO, &xmp, &messages);
  // Messages quote the Info value and the XMP side; the author line shows the whole creator list
  // wrapped in Some.
  EXPECT_EQ(messages, (std::vector<std::string>{
                          "Info Title \"Report\" is not equivalent to dc:title['x-default'] "
                          "[\"Report \"]",
                          "Info Author \"Ann\" does not equal the sole dc:creator entry "
                          "Some([\"Ann\", \"Bob\"])"}));

  messages.clear();
  // Without XMP every text entry fails; dates are not compared.
  EXPECT_EQ(run(AGREEING_INFO, nullptr, &messages),
            (std::vector<std::string>{"PDFA1B-INFO-TITLE-001", "PDFA1B-INFO-AUTHOR-001",
                                      "PDFA1B-INFO-SUBJECT-001", "PDFA1B-INFO-KEYWORDS-001",
                                      "PDFA1B-INFO-CREATOR-001", "PDFA1B-INFO-PRODUCER-001"}));
  // Without XMP, the title side prints as empty brackets and the author side as None.
  EXPECT_EQ(messages[0], "Info Title \"Report\" is not equivalent to dc:title['x-default'] []");
  EXPECT_EQ(messages[1], "Info Author \"Ann\" does not equal the sole dc:creator entry None");
}

}  // namespace
}  // namespace corvane::metadata
