/*
 * Checks the number scans and formatters against the C library itself: each helper runs sscanf or
 * snprintf on an input, runs the hand-written routine on the same input, and compares the results.
 * Fixed tables cover the edge cases, and seeded random rounds cover a wider range. The cases where
 * the float scan differs from sscanf on purpose, and the stop at a given end, are tested with
 * expected values written out, as there is no library result to compare with.
 */
#include "loader/text/number_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

namespace {

// What sscanf gives, the reference; texts with "nan", "inf" or a hex
// prefix are left out, since those are no numbers here.
bool reference_float(const std::string& text, float& value) {
  return std::sscanf(text.c_str(), "%f", &value) == 1;
}

// Success or failure is compared first, since neither value means anything when the text holds no
// number. A text such as "-" passes when both sides refuse it.
void expect_float_like_sscanf(const std::string& text) {
  float expected = 0, got = 0;
  bool expected_ok = reference_float(text, expected);
  const char* at = text.c_str();
  bool got_ok = scan_float(at, text.c_str() + text.size(), got);
  ASSERT_EQ(expected_ok, got_ok) << "[" << text << "]";
  if (expected_ok) {
    // Compares the bits, not the values: -0.0f == 0.0f holds, so a lost sign on "-0" would slip
    // through an ordinary comparison.
    EXPECT_EQ(std::memcmp(&expected, &got, sizeof got), 0)
        << "[" << text << "] " << expected << " vs " << got;
  }
}

void expect_long_like_sscanf(const std::string& text) {
  long expected = 0, got = 0;
  bool expected_ok = std::sscanf(text.c_str(), "%ld", &expected) == 1;
  const char* at = text.c_str();
  bool got_ok = scan_long(at, text.c_str() + text.size(), got);
  // This leaves only the helper, not the calling test, so the loop over the texts goes on after a
  // mismatch.
  ASSERT_EQ(expected_ok, got_ok) << "[" << text << "]";
  if (expected_ok) {
    EXPECT_EQ(expected, got) << "[" << text << "]";
  }
}

std::string reference_fixed(float value, int decimals) {
  char buffer[512];
  // The float is widened to double as printf's variable arguments require, so the digits are those
  // of the exact float value.
  std::snprintf(buffer, sizeof buffer, decimals == 0 ? "%.0f" : "%.3f", static_cast<double>(value));
  return buffer;
}

TEST(NumberText, FloatScanMatchesTheCLibraryOnTrickyTexts) {
  const char* texts[] = {
      "12.375",
      "12",
      "-12.5",
      "+3",
      ".5",
      "5.",
      ".",
      "-",
      "+",
      "+-1",
      "- 5",
      "  42  ",
      "\t\v7",
      "1e",
      "1e+",
      "1e5",
      "1E-3",
      "1.5e-x",
      "1e+5x",
      "12*",
      "00012.50",
      "1.2.3",
      "0.000",
      "-0",
      "-0.0",
      "1e-50",
      "1e50",
      "3.4028235e38",
      "3.4028236e38",
      "1.17549435e-38",
      "1.4e-45",
      "7e-46",
      "123456789",
      "16777217",
      "0.1",
      "0.3",
      "2.675",
      "99999999999999999999",
      "0.000000000000000000000000000000000000000001",
      "1.00000005960464477539062500001",
      "1.000000059604644775390625",
      "8388608.5",
      "33554431",
      "1e10",
      "12e-7",
      "9999999e10",
      "1234567e-10",
      "1234567e-11",
      "abc",
      "",
      "   ",
  };
  for (const char* text : texts) expect_float_like_sscanf(text);
}

TEST(NumberText, FloatScanMatchesTheCLibraryOnRandomTexts) {
  // The fixed seed makes each run produce the same texts, so a failure can be repeated.
  std::mt19937 random(12345);
  // Holds neither "n", "i" nor "x", so no random text can spell nan, inf or a hexadecimal prefix,
  // where scan_float and sscanf differ by design.
  const std::string alphabet = "0123456789.eE+- ";
  for (int round = 0; round < 200000; ++round) {
    std::string text;
    int length = 1 + static_cast<int>(random() % 14);
    for (int i = 0; i < length; ++i) text.push_back(alphabet[random() % alphabet.size()]);
    expect_float_like_sscanf(text);
    // The ASSERT in the helper returns from the helper alone. Without this check one fault could
    // be reported up to 200000 times.
    if (testing::Test::HasFailure()) return;
  }
}

TEST(NumberText, NanInfinityAndHexAreNoNumbers) {
  for (const char* text : {"nan", "inf", "-infinity", "NAN(12)"}) {
    const char* at = text;
    float value = 0;
    EXPECT_FALSE(scan_float(at, text + std::strlen(text), value)) << text;
  }
  const char* hex = "0x10";
  const char* at = hex;
  // Starts at -1 so that the 0 expected below can only come from the scan.
  float value = -1;
  ASSERT_TRUE(scan_float(at, hex + 4, value));
  EXPECT_EQ(value, 0.0f);  // the decimal "0"; the rest is no part of it
  EXPECT_EQ(at, hex + 1);
}

TEST(NumberText, ScanStopsAtTheEndGiven) {
  const char* text = "12345";
  const char* at = text;
  long value = 0;
  // The end falls inside the digits: two of the five may be read, which gives 12 although more
  // digits follow in memory.
  ASSERT_TRUE(scan_long(at, text + 2, value));
  EXPECT_EQ(value, 12);
  float number = 0;
  at = text;
  ASSERT_TRUE(scan_float(at, text + 3, number));
  EXPECT_EQ(number, 123.0f);
}

TEST(NumberText, LongScanMatchesTheCLibrary) {
  const char* texts[] = {"0",
                         "12",
                         "-12",
                         "+7",
                         " \t 99",
                         "-",
                         "+",
                         "x",
                         "",
                         "12/8",
                         "007",
                         "9223372036854775807",
                         "9223372036854775808",
                         "-9223372036854775808",
                         "-9223372036854775809",
                         "99999999999999999999999",
                         "-99999999999999999999"};
  for (const char* text : texts) expect_long_like_sscanf(text);
}

TEST(NumberText, FixedFormatMatchesPrintf) {
  const float values[] = {0.0f,    -0.0f,       98.25f,   97.5f,     12.375f,  0.0005f,
                          0.0015f, 0.0025f,     1.0005f,  -0.0001f,  -0.0004f, -0.5f,
                          0.5f,    1.5f,        2.5f,     3.5f,      1053.0f,  123.45f,
                          1e7f,    16777216.0f, 1e14f,    9.99e14f,  1e15f,    1e20f,
                          3.4e38f, 1e-40f,      INFINITY, -INFINITY, NAN};
  for (float value : values) {
    for (int decimals : {0, 3}) {
      std::string got;
      append_fixed(got, value, decimals);
      EXPECT_EQ(got, reference_fixed(value, decimals)) << value;
    }
  }
  std::mt19937 random(777);
  for (int round = 0; round < 300000; ++round) {
    float value;
    if (round % 2 == 0) {
      // Half the rounds take any 32-bit pattern as a float, which brings in subnormals, infinities
      // and NaNs.
      uint32_t bits = static_cast<uint32_t>(random());
      std::memcpy(&value, &bits, sizeof value);
    } else {
      // Prices and volumes as captures give them, ties of rounding included.
      value = static_cast<float>(static_cast<int>(random() % 2000000) - 1000000) / 8.0f / 125.0f;
    }
    for (int decimals : {0, 3}) {
      std::string got;
      append_fixed(got, value, decimals);
      ASSERT_EQ(got, reference_fixed(value, decimals)) << value;
    }
  }
}

TEST(NumberText, HexFormats) {
  std::string out;
  append_hex(out, 0x920409, 6);
  out += '|';
  // Seven digits in a width of 6: the width only pads and cuts nothing, so all of 1260409 appears.
  append_hex(out, 0x1260409, 6);
  out += '|';
  append_hex(out, 0x50409, 6);
  out += '|';
  append_hex_digits(out, 0x4, 2);
  out += '|';
  append_hex_digits(out, 0x26, 2);
  out += '|';
  append_hex(out, 0, 6);
  EXPECT_EQ(out, "920409|1260409| 50409|04|26|     0");
}

}  // namespace
