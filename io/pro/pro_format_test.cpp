#include "io/pro/pro_format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/byte_order.h"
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
  EXPECT_EQ(pro_day_to_yymmdd(-32768), 1720917);
}

TEST(ProDays, DatesThatWouldReadBackAsOthersAreNotStorable) {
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

// The rewrite's comparison takes a day number of 0 or more as the one
// written for the date it reads as: so it is for every such day.
TEST(ProDays, EveryDayFromZeroOnIsTheOneItsDateIsWrittenAs) {
  for (int32_t n = 0; n <= kLastProDay; ++n) {
    int16_t day = -1;
    ASSERT_TRUE(pro_day_of(pro_day_to_yymmdd(static_cast<int16_t>(n)), day)) << n;
    ASSERT_EQ(day, n);
  }
}

TEST(ProDays, DaysInFileOrderAreDatedAsOneByOne) {
  ProDayDates forward;
  for (int32_t n = INT16_MIN; n <= INT16_MAX; ++n)
    ASSERT_EQ(forward.date_of(static_cast<int16_t>(n)), pro_day_to_yymmdd(static_cast<int16_t>(n)))
        << n;
  // Gaps, repeats, steps back and the turn of months and years.
  constexpr int16_t kJumps[] = {1,  2,  2,     30,    31,     32,     59,   60,   61, 5,
                                6,  27, 28,    29,    6268,   6269,   6270, 6271, 0,  1,
                                -1, 0,  32766, 32767, -32768, -32767, 3387, 3388};
  ProDayDates jumps;
  for (int16_t n : kJumps) ASSERT_EQ(jumps.date_of(n), pro_day_to_yymmdd(n)) << n;
}

// The first record that a writer would not store as the bytes stand.
int32_t first_not_stored(const std::vector<PriceRecord>& prices, const std::string& bytes) {
  for (size_t i = 0; i < prices.size(); ++i) {
    int16_t day = 0;
    if (!pro_day_of(prices[i].date, day)) return static_cast<int32_t>(i);
    uint8_t encoded[kProRecordSize];
    encode_pro_record(prices[i], day, encoded);
    if (std::memcmp(encoded, bytes.data() + i * kProRecordSize, kProRecordSize) != 0)
      return static_cast<int32_t>(i);
  }
  return static_cast<int32_t>(prices.size());
}

TEST(ProRecord, RecordsAreDecodedAndComparedAtOnceAsOneByOne) {
  std::mt19937 random(5);
  for (int round = 0; round < 500; ++round) {
    const int32_t count = 1 + static_cast<int32_t>(random() % 60);
    std::string bytes(static_cast<size_t>(count) * kProRecordSize, '\0');
    int16_t day = static_cast<int16_t>(random() % 32000);
    for (int32_t i = 0; i < count; ++i) {
      uint8_t* at =
          reinterpret_cast<uint8_t*>(bytes.data()) + static_cast<size_t>(i) * kProRecordSize;
      day = static_cast<int16_t>(day + (random() % 4 == 0 ? random() % 40 : 1));
      store_s16(at, day);
      for (int k = 0; k < 6; ++k) store_u32(at + 2 + 4 * k, static_cast<uint32_t>(random()));
    }
    std::vector<PriceRecord> prices(static_cast<size_t>(count));
    decode_pro_records(reinterpret_cast<const uint8_t*>(bytes.data()), count, prices.data());
    for (int32_t i = 0; i < count; ++i) {
      PriceRecord one;
      decode_pro_record(
          reinterpret_cast<const uint8_t*>(bytes.data()) + static_cast<size_t>(i) * kProRecordSize,
          one);
      ASSERT_EQ(std::memcmp(&one, &prices[static_cast<size_t>(i)], sizeof one), 0) << i;
    }
    // One change: a date with a fraction, a date no file holds, a field's
    // bits, or a day number below 0 in the file.
    const size_t record = random() % static_cast<size_t>(count);
    uint8_t* at = reinterpret_cast<uint8_t*>(bytes.data()) + record * kProRecordSize;
    switch (random() % 5) {
      case 0:
        prices[record].date += 0.5f;
        break;
      case 1:
        prices[record].date = 1000230;  // 30 February 2000
        break;
      case 2:
        prices[record].volume = -prices[record].volume;
        break;
      case 3:
        store_s16(at, static_cast<int16_t>(-load_s16(at)));
        break;
      default:
        break;  // none
    }
    ASSERT_EQ(pro_records_encoded_as(prices.data(), count,
                                     reinterpret_cast<const uint8_t*>(bytes.data())),
              first_not_stored(prices, bytes))
        << round;
  }
}

TEST(ProRecord, FieldsStandAtTheirPlaces) {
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
