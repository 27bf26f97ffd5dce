/*
 * Reads PDF date strings and XMP date strings into ParsedDate and turns them into milliseconds
 * since the Unix epoch, so that dates_equivalent can compare two dates as instants. from_pdf works
 * on UTF-16 units and fixed positions, and marks its dates for the cutover calendar, which uses
 * Julian dates before 15 October 1582. from_xmp is lenient: it clamps out-of-range fields and
 * marks its dates as proleptic Gregorian. instant_millis maps both kinds through Julian Day
 * Numbers with checked arithmetic. is_valid_xmp_date is a separate, strict check of XMP date
 * syntax that builds no ParsedDate.
 */
#include "metadata/xmp_date.hpp"

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "metadata/unicode.hpp"

namespace corvane::metadata {
namespace {

constexpr std::int64_t MILLIS_PER_DAY = 86'400'000;
constexpr std::int64_t JDN_OF_UNIX_EPOCH = 2'440'588;
constexpr std::int64_t FIRST_GREGORIAN_JDN = 2'299'161;  // 15 October 1582
constexpr std::int32_t MAX_PROLEPTIC_YEAR = 262'143;

// Rounds toward negative infinity where C++ division truncates. For example, floor_div(-1, 12) is
// -1 and floor_mod(-1, 12) is 11, so a month_index of -1 becomes December of the year before.
std::int64_t floor_div(std::int64_t a, std::int64_t b) {
  const std::int64_t q = a / b;
  return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

std::int64_t floor_mod(std::int64_t a, std::int64_t b) { return a - floor_div(a, b) * b; }

// Julian Day Numbers of a date in the Gregorian and Julian calendars (month 1 to 12).
std::int64_t gregorian_jdn(std::int64_t year, std::int64_t month, std::int64_t day) {
  // Counts from a March-based year, so February falls last and its leap day needs no special case.
  // For 1970-01-01: a is 1, y is 6769 and m is 10, which gives 1 + 306 + 2470685 + 1692 - 67 + 16
  // - 32045 = 2440588, the epoch constant.
  const std::int64_t a = (14 - month) / 12;
  const std::int64_t y = year + 4800 - a;
  const std::int64_t m = month + 12 * a - 3;
  return day + (153 * m + 2) / 5 + 365 * y + floor_div(y, 4) - floor_div(y, 100) +
         floor_div(y, 400) - 32045;
}

std::int64_t julian_jdn(std::int64_t year, std::int64_t month, std::int64_t day) {
  const std::int64_t a = (14 - month) / 12;
  const std::int64_t y = year + 4800 - a;
  const std::int64_t m = month + 12 * a - 3;
  // Same March-based count with only the every-fourth-year leap rule and its own offset.
  return day + (153 * m + 2) / 5 + 365 * y + floor_div(y, 4) - 32083;
}

bool add(std::int64_t& total, std::int64_t value) {
  // False on overflow; the callers stop at the first false, so the wrapped total is never used.
  return !__builtin_add_overflow(total, value, &total);
}

bool multiply_add(std::int64_t& total, std::int64_t value, std::int64_t factor) {
  std::int64_t product = 0;
  return !__builtin_mul_overflow(value, factor, &product) && add(total, product);
}

// -- PDF dates -------------------------------------------------------------------------

std::vector<char16_t> utf16_units(std::string_view text) {
  std::vector<char16_t> units;
  units.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    // Malformed UTF-8 becomes U+FFFD, and code points above the BMP become surrogate pairs; for
    // example, U+1F600 gives D83D then DE00. All lengths and positions in the PDF parser count
    // these units.
    const char32_t c = next_code_point(text, pos).value_or(REPLACEMENT_CHARACTER);
    if (c >= 0x10000) {
      units.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
      units.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
    } else {
      units.push_back(static_cast<char16_t>(c));
    }
  }
  return units;
}

std::optional<int> digit_at(const std::vector<char16_t>& units, std::size_t pos) {
  // A surrogate unit is never a digit.
  if (pos >= units.size() || (units[pos] >= 0xD800 && units[pos] <= 0xDFFF)) return std::nullopt;
  return bmp_decimal_digit_value(units[pos]);
}

std::optional<std::int32_t> digits_at(const std::vector<char16_t>& units, std::size_t pos,
                                      std::size_t count) {
  std::int32_t value = 0;
  for (std::size_t i = 0; i < count; ++i) {
    // A field fails if any of its units is missing or not a digit.
    const std::optional<int> digit = digit_at(units, pos + i);
    if (!digit) return std::nullopt;
    value = value * 10 + *digit;
  }
  return value;
}

// The zone designator from position 16 on: minutes east of UTC.
std::optional<std::int32_t> parse_pdf_offset(const std::vector<char16_t>& units) {
  constexpr std::size_t AT = 16;
  const std::size_t length = units.size();
  // Units 0 to 15 hold "D:" and fourteen digits, so a text of 16 units or fewer has no zone and
  // means UTC.
  if (length <= AT) return 0;
  // 18 and 21 would leave one digit of hours or minutes.
  if (length == 18 || length == 21 || length > 22) return std::nullopt;
  const char16_t sign = units[AT];
  if (sign != 'Z' && sign != '+' && sign != '-') return std::nullopt;
  if (length == AT + 1) return 0;
  const std::optional<std::int32_t> hours = digits_at(units, 17, 2);
  if (!hours || *hours > 23) return std::nullopt;
  std::int32_t minutes = 0;
  if (length > 19) {
    if (units[19] != '\'') return std::nullopt;
    if (length == 22) {
      const std::optional<std::int32_t> read = digits_at(units, 20, 2);
      if (!read || *read > 59) return std::nullopt;
      minutes = *read;
    }
  }
  const std::int32_t offset = *hours * 60 + minutes;
  // 'Z' is accepted with hours and minutes only when they add up to zero.
  if (sign == 'Z') return offset == 0 ? std::optional<std::int32_t>(0) : std::nullopt;
  return sign == '-' ? -offset : offset;
}

// -- XMP dates -------------------------------------------------------------------------

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

// Reads a run of at least one ASCII digit, saturating instead of overflowing, so a
// ten-thousand-digit field is just very large.
std::optional<std::int32_t> read_number(std::string_view text, std::size_t& pos) {
  const std::size_t start = pos;
  std::int32_t value = 0;
  while (pos < text.size() && is_ascii_digit(text[pos])) {
    const int digit = text[pos] - '0';
    // Saturates at the int32 maximum before it can overflow.
    value = value > (std::numeric_limits<std::int32_t>::max() - digit) / 10
                ? std::numeric_limits<std::int32_t>::max()
                : value * 10 + digit;
    ++pos;
  }
  if (pos == start) return std::nullopt;
  return value;
}

std::int32_t clamp(std::int32_t value, std::int32_t low, std::int32_t high) {
  return value < low ? low : (value > high ? high : value);
}

// The fraction digits as nanoseconds; digits beyond the ninth are dropped.
std::optional<std::int32_t> read_fraction_nanos(std::string_view text, std::size_t& pos) {
  const std::size_t start = pos;
  std::int32_t nanos = 0;
  std::size_t count = 0;
  while (pos < text.size() && is_ascii_digit(text[pos])) {
    // Digits after the ninth are read but not stored. Fewer than nine are scaled up, so "5" gives
    // 500000000.
    if (count < 9) nanos = nanos * 10 + (text[pos] - '0');
    ++count;
    ++pos;
  }
  if (pos == start) return std::nullopt;
  for (std::size_t i = count; i < 9; ++i) nanos *= 10;
  return nanos;
}

// A zone at `pos`, which must end the text.
bool read_zone(std::string_view text, std::size_t pos, ParsedDate& date) {
  // With no zone, offset_minutes is left as it was.
  if (pos == text.size()) return true;
  if (text[pos] == 'Z') {
    date.zone.offset_minutes = 0;
    return pos + 1 == text.size();
  }
  if (text[pos] != '+' && text[pos] != '-') return false;
  const bool negative = text[pos] == '-';
  ++pos;
  const std::optional<std::int32_t> hours = read_number(text, pos);
  if (!hours) return false;
  std::int32_t minutes = 0;
  if (pos < text.size() && text[pos] == ':') {
    ++pos;
    const std::optional<std::int32_t> read = read_number(text, pos);
    if (!read) return false;
    // Out-of-range zone values are clamped, not refused; for example, "+30:75" becomes 23 hours 59
    // minutes.
    minutes = clamp(*read, 0, 59);
  }
  if (pos != text.size()) return false;
  const std::int32_t offset = clamp(*hours, 0, 23) * 60 + minutes;
  date.zone.offset_minutes = negative ? -offset : offset;
  return true;
}

bool read_two_digits(std::string_view text, std::size_t& pos, int low, int high) {
  // The position moves past both digits even when the value is out of range, but the caller then
  // gives up.
  if (pos + 2 > text.size() || !is_ascii_digit(text[pos]) || !is_ascii_digit(text[pos + 1]))
    return false;
  const int value = (text[pos] - '0') * 10 + (text[pos + 1] - '0');
  pos += 2;
  return value >= low && value <= high;
}

bool is_leap_year(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int days_in_month(int year, int month) {
  static constexpr int DAYS[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month must be 1 to 12; the only caller has already checked it.
  return month == 2 && is_leap_year(year) ? 29 : DAYS[month - 1];
}

}  // namespace

std::optional<ParsedDate> ParsedDate::from_pdf(std::string_view text) {
  std::vector<char16_t> units = utf16_units(text);
  if (units.size() < 2 || units[0] != 'D' || units[1] != ':') return std::nullopt;
  // One trailing apostrophe, as in "+05'30'", is dropped before the length checks; two in a row
  // are refused.
  if (units.size() >= 2 && units.back() == '\'') {
    if (units.size() >= 3 && units[units.size() - 2] == '\'') return std::nullopt;
    units.pop_back();
  }
  // Six units is the shortest form, "D:" plus the year, and 22 is the longest.
  if (units.size() < 6 || units.size() > 22) return std::nullopt;
  const std::optional<std::int32_t> year = digits_at(units, 2, 4);
  if (!year) return std::nullopt;

  ParsedDate date;
  date.year = *year;
  date.calendar = CalendarKind::CutoverGregorian;
  std::int32_t* const fields[] = {&date.month_index, &date.day, &date.hour, &date.minute,
                                  &date.second};
  const std::int32_t defaults[] = {1, 1, 0, 0, 0};
  for (std::size_t i = 0; i < 5; ++i) {
    const std::size_t at = 6 + 2 * i;
    *fields[i] = defaults[i];
    // Fields are read in pairs at 6, 8, 10, 12 and 14 and stop at the end of the text. A lone
    // digit fails because its pair runs past the end. Values are not range-checked; instant_millis
    // rolls a month of 13 into the next year.
    if (units.size() <= at) continue;
    const std::optional<std::int32_t> value = digits_at(units, at, 2);
    if (!value) return std::nullopt;
    *fields[i] = *value;
  }
  date.month_index -= 1;
  const std::optional<std::int32_t> offset = parse_pdf_offset(units);
  if (!offset) return std::nullopt;
  date.zone.offset_minutes = *offset;
  return date;
}

std::optional<ParsedDate> ParsedDate::from_xmp(std::string_view text) {
  ParsedDate date;
  date.calendar = CalendarKind::ProlepticGregorian;
  // Empty text still gives a date, with month_index -1 and day 0.
  if (text.empty()) {
    date.month_index = -1;
    date.day = 0;
    return date;
  }
  std::size_t pos = 0;
  // A leading minus is skipped.
  if (text[pos] == '-') ++pos;
  const std::optional<std::int32_t> year = read_number(text, pos);
  if (!year) return std::nullopt;
  // The year is clamped to 0 through 9999 only when more text follows; a bare year keeps its full,
  // saturated value.
  date.year = pos < text.size() ? clamp(*year, 0, 9999) : *year;
  if (pos == text.size()) return date;

  const auto field = [&](char separator, std::int32_t low, std::int32_t high,
                         std::int32_t& out) -> std::optional<bool> {
    if (pos == text.size()) return false;
    if (text[pos] != separator) return std::nullopt;
    ++pos;
    const std::optional<std::int32_t> value = read_number(text, pos);
    if (!value) return std::nullopt;
    out = clamp(*value, low, high);
    return true;
  };
  std::int32_t month = 1;
  const std::optional<bool> has_month = field('-', 1, 12, month);
  if (!has_month) return std::nullopt;
  date.month_index = month - 1;
  if (!*has_month) return date;
  const std::optional<bool> has_day = field('-', 1, 31, date.day);
  if (!has_day) return std::nullopt;
  if (!*has_day) return date;
  const std::optional<bool> has_hour = field('T', 0, 23, date.hour);
  if (!has_hour) return std::nullopt;
  if (!*has_hour) return date;
  // After the hour, each of minute, second and fraction is optional, and a zone may end
  // the text after any of them.
  for (const auto& [separator, out] :
       {std::pair<char, std::int32_t*>{':', &date.minute}, {':', &date.second}}) {
    // The separator is checked before field is called, so a missing minute or second ends the loop
    // rather than failing the date.
    if (pos == text.size() || text[pos] != ':') break;
    const std::optional<bool> read = field(separator, 0, 59, *out);
    if (!read) return std::nullopt;
  }
  if (pos < text.size() && text[pos] == '.') {
    ++pos;
    const std::optional<std::int32_t> nanos = read_fraction_nanos(text, pos);
    if (!nanos) return std::nullopt;
    // Only whole milliseconds are kept; ".1234567" gives 123.
    date.millisecond = *nanos / 1'000'000;
  }
  if (!read_zone(text, pos, date)) return std::nullopt;
  return date;
}

std::optional<std::int64_t> ParsedDate::instant_millis() const {
  // Normalizing month_index through floor division lets any month count map to a year and a month
  // from 1 to 12.
  const std::int64_t year_value = std::int64_t{year} + floor_div(month_index, 12);
  const std::int64_t month = floor_mod(month_index, 12) + 1;
  std::int64_t days = 0;
  if (calendar == CalendarKind::CutoverGregorian) {
    // The day is added as an offset from the first of the month, so days past the end of the month
    // roll forward.
    std::int64_t jdn = gregorian_jdn(year_value, month, 1) + (std::int64_t{day} - 1);
    // A date that falls before the Gregorian start by that count is counted again as Julian. For
    // example, 1582-10-04 gives 2299150 as Gregorian and 2299160 as Julian, the day before 15
    // October.
    if (jdn < FIRST_GREGORIAN_JDN) jdn = julian_jdn(year_value, month, 1) + (std::int64_t{day} - 1);
    days = jdn - JDN_OF_UNIX_EPOCH;
  } else {
    if (year_value < -MAX_PROLEPTIC_YEAR || year_value > MAX_PROLEPTIC_YEAR) return std::nullopt;
    days = gregorian_jdn(year_value, month, 1) + (std::int64_t{day} - 1) - JDN_OF_UNIX_EPOCH;
  }
  std::int64_t millis = 0;
  // Each step checks for overflow. The zone offset is subtracted to reach UTC; for example, +05:30
  // removes 19800000 ms.
  if (!multiply_add(millis, days, MILLIS_PER_DAY) || !multiply_add(millis, hour, 3'600'000) ||
      !multiply_add(millis, minute, 60'000) || !multiply_add(millis, second, 1'000) ||
      !add(millis, millisecond) ||
      !multiply_add(millis, -std::int64_t{zone.offset_minutes.value_or(0)}, 60'000)) {
    return std::nullopt;
  }
  return millis;
}

// Compares instants, so "D:20240101120000+01'00'" matches "2024-01-01T11:00:00Z"; if either side
// fails to parse or convert, the result is false.
bool dates_equivalent(std::string_view pdf_date, std::string_view xmp_date) {
  const std::optional<ParsedDate> pdf = ParsedDate::from_pdf(pdf_date);
  const std::optional<ParsedDate> xmp = ParsedDate::from_xmp(xmp_date);
  if (!pdf || !xmp) return false;
  const std::optional<std::int64_t> pdf_instant = pdf->instant_millis();
  const std::optional<std::int64_t> xmp_instant = xmp->instant_millis();
  return pdf_instant && xmp_instant && *pdf_instant == *xmp_instant;
}

bool is_valid_xmp_date(std::string_view text) {
  std::size_t pos = 0;
  // The year must be exactly four ASCII digits, and every other numeric field exactly two.
  if (text.size() < 4 || !std::all_of(text.begin(), text.begin() + 4, is_ascii_digit)) return false;
  const int year = std::stoi(std::string(text.substr(0, 4)));
  pos = 4;
  if (pos == text.size()) return true;
  if (text[pos++] != '-') return false;
  const std::size_t month_at = pos;
  if (!read_two_digits(text, pos, 1, 12)) return false;
  const int month = (text[month_at] - '0') * 10 + (text[month_at + 1] - '0');
  if (pos == text.size()) return true;
  if (text[pos++] != '-') return false;
  // The day is checked against the length of its month, so "2023-02-29" fails while "2024-02-29"
  // passes.
  if (!read_two_digits(text, pos, 1, days_in_month(year, month))) return false;
  if (pos == text.size()) return true;
  if (text[pos++] != 'T') return false;
  if (!read_two_digits(text, pos, 0, 23)) return false;
  // Hours must be followed by minutes; seconds are optional, and a fraction of any length may
  // follow only after seconds.
  if (pos == text.size() || text[pos++] != ':') return false;
  if (!read_two_digits(text, pos, 0, 59)) return false;
  if (pos < text.size() && text[pos] == ':') {
    ++pos;
    if (!read_two_digits(text, pos, 0, 59)) return false;
    if (pos < text.size() && text[pos] == '.') {
      ++pos;
      const std::size_t digits = pos;
      while (pos < text.size() && is_ascii_digit(text[pos])) ++pos;
      if (pos == digits) return false;
    }
  }
  if (pos == text.size()) return true;
  // A zone is either 'Z' or a sign followed by HH:MM, and nothing may follow it.
  if (text[pos] == 'Z') return pos + 1 == text.size();
  if (text[pos] != '+' && text[pos] != '-') return false;
  ++pos;
  if (!read_two_digits(text, pos, 0, 23)) return false;
  if (pos == text.size() || text[pos++] != ':') return false;
  if (!read_two_digits(text, pos, 0, 59)) return false;
  return pos == text.size();
}

}  // namespace corvane::metadata
