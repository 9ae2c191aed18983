#include "loader/export/csv_number.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

// What the CSV files have always held: each number printed at 0, 1, ... 6
// decimals and read back until it reads back the same, else the six-decimal
// text without trailing zeros and point.  The formatter must write these
// bytes for every float.
std::string printed_and_read_back(float value) {
  char text[64];
  for (int decimals = 0; decimals <= 6; ++decimals) {
    std::snprintf(text, sizeof text, "%.*f", decimals, static_cast<double>(value));
    if (std::strtof(text, nullptr) == value) return text;
  }
  std::string six = text;
  while (!six.empty() && six.back() == '0') six.pop_back();
  if (!six.empty() && six.back() == '.') six.pop_back();
  return six;
}

float float_of_bits(uint32_t bits) {
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

// Compares the formatter with the reference over values; the first
// differences are shown.
void expect_same_text(const std::vector<float>& values, const char* what) {
  int differences = 0;
  for (float value : values) {
    const std::string expected = printed_and_read_back(value);
    char text[kCsvNumberMax + 1];
    std::memset(text, '#', sizeof text);
    char* end = put_csv_number(text, value);
    const std::string got(text, end);
    const bool same = got == expected && csv_number(value) == expected &&
                      static_cast<size_t>(end - text) <= kCsvNumberMax &&
                      text[kCsvNumberMax] == '#';
    if (!same && ++differences <= 10) {
      uint32_t bits;
      std::memcpy(&bits, &value, sizeof bits);
      ADD_FAILURE() << what << ": bits 0x" << std::hex << bits << " (" << std::hexfloat << value
                    << ") written \"" << got << "\", always \"" << expected << "\"";
    }
  }
  EXPECT_EQ(differences, 0) << what << ": " << values.size() << " values";
}

// A float and the floats next to it on either side.
void add_with_neighbours(std::vector<float>& values, float value, int each_side) {
  float below = value, above = value;
  values.push_back(value);
  for (int i = 0; i < each_side; ++i) {
    below = std::nextafter(below, -std::numeric_limits<float>::infinity());
    above = std::nextafter(above, std::numeric_limits<float>::infinity());
    values.push_back(below);
    values.push_back(above);
  }
}

TEST(CsvNumber, KnownTexts) {
  const struct {
    float value;
    const char* text;
  } cases[] = {
      {12.375f, "12.375"},
      {97, "97"},
      {0.1f, "0.1"},
      {12.34f, "12.34"},
      {0, "0"},
      {-0.0f, "-0"},
      {-3.5f, "-3.5"},
      {1e-7f, "0"},              // no six-decimal text reads back
      {-1e-7f, "-0"},            // nor here, and the sign stays
      {0.0078125f, "0.007812"},  // 2^-7: the sixth decimal half-way, to even
      {3.14159274f, "3.141593"},
      {16777216, "16777216"},
      {1e10f, "10000000000"},
      {FLT_MAX, "340282346638528859811704183484516925440"},
      {std::numeric_limits<float>::infinity(), "inf"},
      {-std::numeric_limits<float>::infinity(), "-inf"},
      {std::numeric_limits<float>::quiet_NaN(), "nan"},
      {-std::numeric_limits<float>::quiet_NaN(), "-nan"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(csv_number(c.value), c.text) << std::hexfloat << c.value;
    EXPECT_EQ(printed_and_read_back(c.value), c.text) << std::hexfloat << c.value;
  }
}

TEST(CsvNumber, SameTextAsPrintedAndReadBack) {
  std::vector<float> special = {0.0f,
                                -0.0f,
                                std::numeric_limits<float>::infinity(),
                                -std::numeric_limits<float>::infinity(),
                                std::numeric_limits<float>::quiet_NaN(),
                                -std::numeric_limits<float>::quiet_NaN(),
                                std::numeric_limits<float>::signaling_NaN(),
                                float_of_bits(0x7fc12345u),
                                FLT_MAX,
                                -FLT_MAX,
                                FLT_MIN,
                                -FLT_MIN,
                                std::numeric_limits<float>::denorm_min(),
                                -std::numeric_limits<float>::denorm_min(),
                                FLT_EPSILON,
                                0x1p63f,
                                0x1p64f,
                                -0x1p64f,
                                0x1p65f,
                                123456792.0f,
                                8388607.5f,
                                4194304.5f,
                                1048576.25f,
                                -1048576.25f};
  expect_same_text(special, "special values");

  // Prices in whole cents to 1,000, in eighths to 64ths and in tenths of a
  // cent, as quotes carry them, positive and negative (changes).
  std::vector<float> prices;
  for (int cents = 0; cents <= 100000; ++cents) {
    prices.push_back(static_cast<float>(cents) / 100);
    prices.push_back(-static_cast<float>(cents) / 100);
  }
  for (int parts = 0; parts <= 64 * 300; ++parts) prices.push_back(static_cast<float>(parts) / 64);
  for (int mills = 0; mills <= 50000; ++mills) prices.push_back(static_cast<float>(mills) / 1000);
  for (int i = 0; i <= 20000; ++i) prices.push_back(static_cast<float>(i) * 0.0001f + 0.5f);
  expect_same_text(prices, "prices");

  // Volumes and open interest: whole numbers, and those divided as -d
  // divides them.
  std::vector<float> volumes;
  for (int shares = 0; shares <= 200000; shares += 7) volumes.push_back(static_cast<float>(shares));
  for (double shares = 1e5; shares < 1e12; shares *= 1.01) {
    volumes.push_back(static_cast<float>(shares));
    volumes.push_back(static_cast<float>(shares) / 100);
    volumes.push_back(static_cast<float>(shares) / 1000);
  }
  expect_same_text(volumes, "volumes");

  // Half-way values (k / 2^n, whose printing ties at some number of
  // decimals), powers of two (the float below is nearer than the one
  // above) and powers of ten, with their neighbours.
  std::vector<float> edges;
  for (int n = 1; n <= 12; ++n)
    for (int k = 1; k < 4096; k += 2) edges.push_back(std::ldexp(static_cast<float>(k), -n));
  for (int e = -149; e <= 127; ++e) add_with_neighbours(edges, std::ldexp(1.0f, e), 3);
  for (int e = -10; e <= 38; ++e)
    add_with_neighbours(edges, static_cast<float>(std::pow(10.0, e)), 40);
  // Around 2^23, above which every float is whole.
  for (int halves = 0; halves <= 40; ++halves)
    add_with_neighbours(edges, 8388600.0f + static_cast<float>(halves) / 2, 2);
  expect_same_text(edges, "half-way values, powers of two and ten");

  // Texts whose shortest form needs more than six decimals, or that to_chars
  // writes in exponent form.
  std::vector<float> long_texts = {1e-7f,      -1e-7f,      0.1234567f,   1.0000001f, 3.1415927f,
                                   2.7182817f, 0.00000051f, 5e-7f,        4.9999e-7f, 1e-30f,
                                   1e30f,      -1e30f,      7.006492e-45f};
  for (int i = 1; i <= 5000; ++i) long_texts.push_back(static_cast<float>(i) * 1.0000001e-7f);
  expect_same_text(long_texts, "long texts");
}

TEST(CsvNumber, SameTextForRandomBitPatterns) {
  std::mt19937 random(20270104);
  // Every bit pattern alike (most are huge or tiny), then those of
  // magnitudes from 2^-30 to 2^30, where prices and volumes are.
  std::vector<float> any, ordinary;
  for (int i = 0; i < 150000; ++i) any.push_back(float_of_bits(static_cast<uint32_t>(random())));
  std::uniform_int_distribution<uint32_t> exponent(127 - 30, 127 + 30);
  for (int i = 0; i < 250000; ++i) {
    const uint32_t bits = static_cast<uint32_t>(random());
    ordinary.push_back(float_of_bits((bits & 0x807fffffu) | exponent(random) << 23));
  }
  expect_same_text(any, "random bit patterns");
  expect_same_text(ordinary, "random bit patterns of ordinary magnitudes");
}

}  // namespace
