#include "io/metastock/mbf.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

namespace {

struct MbfCase {
  uint8_t mbf[4];
  float value;
};

// Values a MetaStock file holds, with their bytes worked out by hand.
const MbfCase kCases[] = {
    {{0x90, 0xB5, 0x60, 0x94}, 920409.0f},  {{0x00, 0x00, 0x00, 0x81}, 1.0f},
    {{0x00, 0x00, 0x48, 0x87}, 100.0f},     {{0x00, 0x00, 0x00, 0x00}, 0.0f},
    {{0x00, 0x80, 0x46, 0x87}, 99.25f},     {{0x00, 0x00, 0xA0, 0x82}, -2.5f},
    {{0xC8, 0xDB, 0x19, 0x95}, 1260409.0f},
};

uint32_t bits_of(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

float float_of(uint32_t bits) {
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

TEST(Mbf, ReadsAndWritesTheKnownBytes) {
  for (const MbfCase& c : kCases) {
    EXPECT_EQ(mbf_to_float(c.mbf), c.value) << c.value;
    uint8_t written[4];
    float_to_mbf(c.value, written);
    EXPECT_EQ(0, std::memcmp(written, c.mbf, 4)) << c.value;
  }
}

TEST(Mbf, ConvertsByteBuffersInPlace) {
  uint8_t bytes[4] = {0x90, 0xB5, 0x60, 0x94};
  mbf_to_ieee(bytes, bytes);
  const uint8_t ieee[4] = {0x90, 0xB5, 0x60, 0x49};  // 920409.0f, little-endian
  EXPECT_EQ(0, std::memcmp(bytes, ieee, 4));
  ieee_to_mbf(bytes, bytes);
  const uint8_t mbf[4] = {0x90, 0xB5, 0x60, 0x94};
  EXPECT_EQ(0, std::memcmp(bytes, mbf, 4));
}

// Every normal IEEE single up to exponent 253 has an exact MBF twin.
TEST(Mbf, RoundTripsEveryExponentAndManyFractions) {
  std::mt19937 random(7);
  for (uint32_t exponent = 1; exponent <= 253; ++exponent) {
    for (uint32_t sign : {0u, 0x80000000u}) {
      for (int sample = 0; sample < 600; ++sample) {
        uint32_t fraction = sample == 0 ? 0 : sample == 1 ? 0x7FFFFF : (random() & 0x7FFFFF);
        uint32_t bits = sign | (exponent << 23) | fraction;
        uint8_t mbf[4];
        float_to_mbf(float_of(bits), mbf);
        ASSERT_EQ(bits, bits_of(mbf_to_float(mbf))) << std::hex << bits;
      }
    }
  }
  // Prices in cents, volumes and dates as they occur.
  for (int cents = 1; cents < 2000000; cents += 7) {
    float price = static_cast<float>(cents) / 100.0f;
    uint8_t mbf[4];
    float_to_mbf(price, mbf);
    ASSERT_EQ(bits_of(price), bits_of(mbf_to_float(mbf))) << price;
  }
}

TEST(Mbf, ValuesWithoutATwinAreMappedSafely) {
  const uint8_t tiny_mbf[][4] = {{0x12, 0x34, 0x56, 0x01}, {0x12, 0x34, 0x56, 0x02}};
  for (const auto& bytes : tiny_mbf) EXPECT_EQ(bits_of(mbf_to_float(bytes)), 0u);

  const uint8_t zero[4] = {};
  uint8_t mbf[4];
  for (float value :
       {-0.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::denorm_min()}) {
    float_to_mbf(value, mbf);
    EXPECT_EQ(0, std::memcmp(mbf, zero, 4)) << value;
  }
  // Too large for MBF: the largest MBF value, sign kept.
  const uint8_t largest_negative[4] = {0xFF, 0xFF, 0xFF, 0xFF};
  float_to_mbf(-std::numeric_limits<float>::infinity(), mbf);
  EXPECT_EQ(0, std::memcmp(mbf, largest_negative, 4));
  float_to_mbf(std::numeric_limits<float>::max(), mbf);
  EXPECT_EQ(mbf[3], 0xFF);
  EXPECT_EQ(mbf[2], 0x7F);
}

// The word the comparisons use is the bytes float_to_mbf writes, for every
// exponent (those without an MBF twin included) and both signs.
TEST(Mbf, TheWordOfAValueIsItsBytes) {
  std::mt19937 random(11);
  for (uint32_t exponent = 0; exponent <= 255; ++exponent) {
    for (uint32_t sign : {0u, 0x80000000u}) {
      for (int sample = 0; sample < 64; ++sample) {
        uint32_t fraction = sample == 0 ? 0 : sample == 1 ? 0x7FFFFF : (random() & 0x7FFFFF);
        uint32_t bits = sign | (exponent << 23) | fraction;
        uint8_t mbf[4];
        float_to_mbf(float_of(bits), mbf);
        const uint32_t word = static_cast<uint32_t>(mbf[0]) | static_cast<uint32_t>(mbf[1]) << 8 |
                              static_cast<uint32_t>(mbf[2]) << 16 |
                              static_cast<uint32_t>(mbf[3]) << 24;
        ASSERT_EQ(mbf_word_of(float_of(bits)), word) << std::hex << bits;
      }
    }
  }
}

}  // namespace
