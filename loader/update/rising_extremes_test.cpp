#include "loader/update/rising_extremes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace {

// Buffers of every length up to 40 with rising dates, a day now and then
// out of order, NaN highs and lows now and then, signed zeros and
// infinities: the vector form answers as the plain reference, and finds
// the same extremes.
TEST(RisingExtremes, TheVectorFormAnswersAsThePlainReference) {
  std::mt19937 random(4711);
  const float odd_values[] = {0.0f, -0.0f, std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity(), 1e-40f};
  for (int round = 0; round < 20000; ++round) {
    const int count = static_cast<int>(random() % 41);
    std::vector<PriceRecord> slots(static_cast<size_t>(count));
    float date = 1260101;
    for (PriceRecord& slot : slots) {
      date += random() % 13 == 0 ? 0.0f : 1.0f;  // now and then a day twice
      slot.date = random() % 29 == 0 ? date - 5 : date;
      slot.high = static_cast<float>(random() % 1000) / 8.0f;
      slot.low = slot.high - static_cast<float>(random() % 50) / 8.0f;
      if (random() % 97 == 0) slot.high = std::nanf("");
      if (random() % 97 == 0) slot.low = std::nanf("");
      if (random() % 31 == 0) slot.high = odd_values[random() % 5];
      if (random() % 31 == 0) slot.low = odd_values[random() % 5];
    }
    const int32_t known_rising = static_cast<int32_t>(random() % static_cast<unsigned>(count + 2));
    const float start_high = random() % 3 == 0 ? 500.0f : 0.0f;
    const float start_low = random() % 3 == 0 ? -1.0f : 1000.0f;
    float high = start_high, low = start_low;
    float reference_high = start_high, reference_low = start_low;
    const bool taken = rising_extremes(slots.data(), count, known_rising, high, low);
    const bool reference_taken = rising_extremes_reference::rising_extremes(
        slots.data(), count, known_rising, reference_high, reference_low);
    ASSERT_EQ(taken, reference_taken) << "round " << round;
    EXPECT_TRUE(high == reference_high) << "round " << round << ": " << high;
    EXPECT_TRUE(low == reference_low) << "round " << round << ": " << low;
  }
}

TEST(RisingExtremes, KnownBuffers) {
  std::vector<PriceRecord> slots(3);
  for (int i = 0; i < 3; ++i) {
    slots[i].date = static_cast<float>(1260101 + i);
    slots[i].high = static_cast<float>(10 + i);
    slots[i].low = static_cast<float>(5 - i);
  }
  float high = 11.5f, low = 4.5f;
  ASSERT_TRUE(rising_extremes(slots.data(), 3, 0, high, low));
  EXPECT_EQ(high, 12.0f);
  EXPECT_EQ(low, 3.0f);
  // A day that does not rise past the known ones: not taken, nothing set.
  slots[2].date = slots[1].date;
  high = 11.5f, low = 4.5f;
  EXPECT_FALSE(rising_extremes(slots.data(), 3, 1, high, low));
  EXPECT_EQ(high, 11.5f);
  EXPECT_EQ(low, 4.5f);
  // Known to rise as far as the third: taken.
  EXPECT_TRUE(rising_extremes(slots.data(), 3, 3, high, low));
}

}  // namespace
