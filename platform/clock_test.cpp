#include "platform/clock.h"

#include <gtest/gtest.h>

namespace {

TEST(Calendar, DayNumbersOfKnownDates) {
  struct Case {
    int year, month, day;
    int64_t days;
    int weekday;
  };
  const Case cases[] = {
      {1970, 1, 1, 0, 4},                                  // a Thursday
      {1900, 1, 1, -25567, 1},                             // the loader's first date, a Monday
      {1992, 4, 10, 8135, 5},                              // a Friday
      {2000, 2, 29, 11016, 2},                             // a leap day of a year of 400
      {2000, 3, 1, 11017, 3},     {2100, 3, 1, 47541, 1},  // 2100 has no leap day
      {9999, 12, 31, 2932896, 5},                          // the last date it takes
      {10100, 1, 1, 2969422, 5},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(days_from_civil(c.year, c.month, c.day), c.days) << c.year << "-" << c.month;
    EXPECT_EQ(weekday_of_days(c.days), c.weekday) << c.days;
    int year = 0, month = 0, day = 0;
    civil_from_days(c.days, year, month, day);
    EXPECT_EQ(year * 10000 + month * 100 + day, c.year * 10000 + c.month * 100 + c.day);
  }
}

TEST(Calendar, DaysPastTheMonthCarryOn) {
  EXPECT_EQ(days_from_civil(1992, 2, 30), days_from_civil(1992, 3, 1));
  EXPECT_EQ(days_from_civil(1992, 12, 32), days_from_civil(1993, 1, 1));
  EXPECT_EQ(days_from_civil(1992, 5, 0), days_from_civil(1992, 4, 30));
}

}  // namespace
