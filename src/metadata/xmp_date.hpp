#pragma once

// Reads the dates of the Info dictionary and of XMP into instants, so that the two can be
// compared, and decides whether an XMP date is well formed. It trusts nothing about the
// texts: every field is range checked or saturated before arithmetic.
#include <cstdint>
#include <optional>
#include <string_view>

namespace corvane::metadata {

// Which calendar turns the fields into an instant.
enum class CalendarKind : std::uint8_t {
  CutoverGregorian,    // Julian before 15 October 1582, Gregorian from then (PDF dates)
  ProlepticGregorian,  // Gregorian for all years (XMP dates)
};

// A fixed offset in minutes east of UTC, or none for a date written without a zone.
// Such a date is read as UTC, so a verdict never depends on the machine's time zone.
struct DateZone {
  std::optional<std::int32_t> offset_minutes;
  friend bool operator==(const DateZone&, const DateZone&) = default;
};

// One calendar date and time. Fields are not range limited; months and days roll over
// when the instant is computed.
struct ParsedDate {
  DateZone zone;
  std::int32_t year = 0;
  std::int32_t month_index = 0;  // month minus one
  std::int32_t day = 1;
  std::int32_t hour = 0;
  std::int32_t minute = 0;
  std::int32_t second = 0;
  std::int32_t millisecond = 0;
  CalendarKind calendar = CalendarKind::ProlepticGregorian;

  // "D:YYYYMMDDHHmmSSOHH'mm'" with every field after the year optional; the text is UTF-8
  // and read as UTF-16 code units, and any decimal digit counts.
  static std::optional<ParsedDate> from_pdf(std::string_view text);
  // A lenient XMP date: out-of-range fields are clamped.
  static std::optional<ParsedDate> from_xmp(std::string_view text);
  // Milliseconds since 1970-01-01T00:00:00Z; none when the date is out of range.
  std::optional<std::int64_t> instant_millis() const;

  friend bool operator==(const ParsedDate&, const ParsedDate&) = default;
};

// Both dates parse and denote the same instant.
bool dates_equivalent(std::string_view pdf_date, std::string_view xmp_date);

// The strict shape of an XMP date: "YYYY", "YYYY-MM", "YYYY-MM-DD", then optionally
// "Thh:mm", ":ss", ".s..." and a zone ("Z" or "+hh:mm"), every field in range.
bool is_valid_xmp_date(std::string_view text);

}  // namespace corvane::metadata
