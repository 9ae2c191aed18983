#include "io/cpio/pro_format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "tests/support/pro_bytes.h"
#include "tests/support/test_files.h"

namespace {

struct DayCase {
  int16_t day;
  float date;
};

// Day numbers counted by hand from 31 December 1982.
constexpr DayCase kDays[] = {
    {0, 821231},     {1, 830101},     {3387, 920409},   {6209, 991231},   {6210, 1000101},
    {6269, 1000229}, {6270, 1000301}, {15805, 1260409}, {32767, 1720916},
};

// Day 3387 by hand: the nine years 1983 to 1991 hold 3287 days, two of the years being leap, and 9
// April is day 100 of 1992.
TEST(ProDays, ConvertBothWaysAcrossTheCentury) {
  for (const DayCase& c : kDays) {
    SCOPED_TRACE(c.day);
    EXPECT_EQ(pro_day_to_yymmdd(c.day), c.date);
    EXPECT_EQ(yymmdd_to_pro_day(c.date), c.day);
    int16_t day = -1;
    ASSERT_TRUE(pro_day_of(c.date, day));
    EXPECT_EQ(day, c.day);
  }
}

TEST(ProDays, NumbersBelowOneReadAsTheDaysTheyCount) {
  EXPECT_EQ(pro_day_to_yymmdd(-1), 830101);
  EXPECT_EQ(pro_day_to_yymmdd(-3387), 920409);
  // The magnitude 32768 is one past kLastProDay, so this reads as a date that no positive day
  // number reaches and pro_day_of refuses.
  EXPECT_EQ(pro_day_to_yymmdd(-32768), 1720917);
}

TEST(ProDays, DatesThatWouldReadBackAsOthersAreNotStorable) {
  // Some of these count into a neighbour: 31 February 1992 as 2 March, 920400 as 31 March, 921301
  // as 1 January 1993. They pass the range tests and fail on the conversion back. NAN and INFINITY
  // must be stopped before the cast to long, which is undefined for them.
  const float refused[] = {821230, 830000, 700101, 1720917, 1991231, 920231,
                           920400, 921301, -5,     1e9f,    NAN,     INFINITY};
  for (float date : refused) {
    SCOPED_TRACE(date);
    int16_t day = 99;
    EXPECT_FALSE(pro_day_of(date, day));
    EXPECT_EQ(day, 99);
  }
  int16_t day = 0;
  ASSERT_TRUE(pro_day_of(920409.75f, day));  // the whole day counts
  EXPECT_EQ(day, 3387);
}

TEST(ProRecord, FieldsStandAtTheirPlaces) {
  // Six different values, each exact in a 32-bit float: swapped fields show, and plain equality
  // holds.
  const float reals[6] = {101.5f, 103.25f, 100.125f, 102.0f, 45600.0f, 7.0f};
  const std::string bytes = pro::record(3387, reals);
  PriceRecord price;
  decode_pro_record(reinterpret_cast<const uint8_t*>(bytes.data()), price);
  EXPECT_EQ(price.date, 920409);
  EXPECT_EQ(price.open, 101.5f);
  EXPECT_EQ(price.high, 103.25f);
  EXPECT_EQ(price.low, 100.125f);
  EXPECT_EQ(price.close, 102.0f);
  EXPECT_EQ(price.volume, 45600.0f);
  EXPECT_EQ(price.open_interest, 7.0f);

  uint8_t encoded[kProRecordSize];
  encode_pro_record(price, 3387, encoded);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(encoded), sizeof encoded), bytes);
}

}  // namespace
