#include "loader/text/quote_date.h"

#include <cstdio>
#include <cstdlib>

namespace {

constexpr int kFirstYear = 1900;
constexpr int kLastYear = 2099;

uint32_t to_bcd(uint32_t value) {
  uint32_t bcd = 0;
  for (int shift = 0; value != 0; shift += 4, value /= 10) bcd |= (value % 10) << shift;
  return bcd;
}

}  // namespace

uint32_t bcd_date(int year, int month, int day) {
  if (year >= 0 && year <= 9999 && month >= 0 && month <= 99 && day >= 0 && day <= 99)
    return to_bcd(static_cast<uint32_t>(year)) << 16 | to_bcd(static_cast<uint32_t>(month)) << 8 |
           to_bcd(static_cast<uint32_t>(day));
  // Numbers that no date has: the digits as the text shows them, read as
  // hexadecimal up to the first character that is no hexadecimal digit.
  char text[40];
  std::snprintf(text, sizeof text, "%02d%02d%02d", year, month, day);
  return static_cast<uint32_t>(std::strtoul(text, nullptr, 16));
}

bool stored_quote_date(int year, int month, int day, uint32_t& date) {
  if (month < 1 || month > 12 || day < 1 || day > 31 || year < 0 || year > 199) return false;
  date = bcd_date(year, month, day);
  return true;
}

bool shown_quote_date(int shown_year, int month, int day, uint32_t& date) {
  int year = shown_year;
  if (year >= 1900) {
    year -= 1900;
  } else if (year >= 0 && year < 50) {
    year += 100;
  } else if (year >= 100) {
    return false;  // neither two digits nor a full year
  }
  return stored_quote_date(year, month, day, date);
}

bool calendar_quote_date(int year, int month, int day, uint32_t& date) {
  static constexpr int kMonthDays[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (year < kFirstYear || year > kLastYear || month < 1 || month > 12 || day < 1) return false;
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  if (day > kMonthDays[month - 1] || (month == 2 && day == 29 && !leap)) return false;
  // The packed form of bcd_date, for the numbers checked above.
  const auto two_digits = [](int number) {
    return static_cast<uint32_t>(number / 10 << 4 | number % 10);
  };
  const int years = year - kFirstYear;
  date = (static_cast<uint32_t>(years / 100) << 8 | two_digits(years % 100)) << 16 |
         two_digits(month) << 8 | two_digits(day);
  return true;
}

int year_of_month(int current_year, int current_month, int month) {
  return month > current_month ? current_year - 1 : current_year;
}
