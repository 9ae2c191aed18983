// The dates that quotes carry: packed BCD 0x00YYMMDD, YY = year - 1900, as
// the quote table and the interchange file hold them, and the dates of
// screens that show a two-digit year or none.
#pragma once

#include <cstdint>

// Packed-BCD date of year (since 1900), month and day: the decimal digits
// "%02d%02d%02d" read as hexadecimal.
uint32_t bcd_date(int year, int month, int day);

// The packed-BCD date of a year counted from 1900 (0 to 199), a month and
// a day; false when month or day lie outside 1-12 and 1-31 or the year
// outside 1900-2099.
bool stored_quote_date(int year, int month, int day, uint32_t& date);

// The same for a year as a screen shows it: two-digit years 00-49 are
// 2000-2049 and 50-99 are 1950-1999; a year of 1900 or more is a full year.
bool shown_quote_date(int shown_year, int month, int day, uint32_t& date);

// The packed-BCD date of a full year, a month and a day; false when they
// are no calendar date or the year lies outside 1900-2099.
bool calendar_quote_date(int year, int month, int day, uint32_t& date);

// The year a screen that shows only month and day means: this year, or
// last year when the month lies after the current month.
int year_of_month(int current_year, int current_month, int month);
