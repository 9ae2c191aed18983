#include "loader/text/quote_date.h"

#include <gtest/gtest.h>

namespace {

TEST(QuoteDate, PrintsTheDigitsAsHexadecimal) {
  EXPECT_EQ(bcd_date(92, 4, 9), 0x920409u);
  EXPECT_EQ(bcd_date(126, 4, 9), 0x1260409u);
  EXPECT_EQ(bcd_date(5, 12, 31), 0x51231u);
  EXPECT_EQ(bcd_date(100, 1, 1), 0x1000101u);
}

TEST(QuoteDate, DatesOfShownYears) {
  struct Case {
    int year, month, day;
    bool ok;
    uint32_t date;
    // clang-format off
  } cases[] = {
      {92, 4, 9, true, 0x920409},   {1992, 4, 9, true, 0x920409}, {26, 4, 9, true, 0x1260409},
      {2026, 4, 9, true, 0x1260409}, {49, 12, 31, true, 0x1491231}, {50, 1, 1, true, 0x500101},
      {92, 13, 1, false, 0},         {92, 4, 0, false, 0},          {92, 4, 32, false, 0},
      {126, 4, 9, false, 0},         {-1, 4, 9, false, 0},
  };
  // clang-format on
  for (const Case& c : cases) {
    uint32_t date = 0;
    EXPECT_EQ(shown_quote_date(c.year, c.month, c.day, date), c.ok) << c.year << "/" << c.month;
    if (c.ok) {
      EXPECT_EQ(date, c.date) << c.year;
    }
  }
  EXPECT_EQ(year_of_month(126, 1, 12), 125);
  EXPECT_EQ(year_of_month(126, 4, 4), 126);
}

}  // namespace
