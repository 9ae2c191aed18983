#include "loader/text/field_scan.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The count shows where scanning stopped. "12* 5" ends at the star, "0x1p3" reads its 0 and stops
// at the x, and "1e" reads as 1 because the exponent has no digits. "1e99" is too large for a
// float.
TEST(FieldScanner, NumbersOfTheDecimalFormOnly) {
  struct Case {
    const char* text;
    int read;
    float first;
    // clang-format off
  } cases[] = {
      {"  98.25 97", 2, 98.25f}, {"12* 5", 1, 12.0f}, {"-1.5e2", 1, -150.0f}, {"+.5", 1, 0.5f},
      {"1e", 1, 1.0f},           {"nan 1", 0, 0},     {"inf", 0, 0},          {"0x1p3", 1, 0.0f},
      {"1e99", 0, 0},            {"", 0, 0},          {"-", 0, 0},
  };
  // clang-format on
  for (const Case& c : cases) {
    float values[2] = {};
    EXPECT_EQ(scan_numbers(c.text, values, 2), c.read) << c.text;
    if (c.read > 0) {
      EXPECT_FLOAT_EQ(values[0], c.first) << c.text;
    }
  }
}

TEST(FieldScanner, LiteralsWordsAndIntegers) {
  FieldScanner scan("  4/09  New   Highs  45 rest");
  int month = 0, day = 0;
  char word[4];
  float count = 0;
  // Integers are decimal whatever their leading zeros, so "09" is 9.
  EXPECT_TRUE(scan.integer(month) && scan.literal("/") && scan.integer(day));
  EXPECT_TRUE(scan.literal(" New "));
  EXPECT_TRUE(scan.word(word, sizeof word));  // cut to 3, all of it consumed
  EXPECT_STREQ(word, "Hig");
  EXPECT_TRUE(scan.number(count));
  EXPECT_EQ(month, 4);
  EXPECT_EQ(day, 9);
  EXPECT_FLOAT_EQ(count, 45);
  // The blank matches, then N meets r; the blank must be given back, as the next check shows.
  EXPECT_FALSE(scan.literal(" New"));
  EXPECT_STREQ(scan.rest(), " rest");

  uint64_t hex = 0;
  // The comma ends the number. Read as hexadecimal, the digits of a date give its packed-BCD form
  // directly.
  FieldScanner dates("920409, 1");
  EXPECT_TRUE(dates.hex(hex));
  EXPECT_EQ(hex, 0x920409u);
}

TEST(FieldScan, ColumnsPastTheLineReadBlank) {
  std::string line = "IBM\n";
  // The length of 4 counts the newline, so column 3 is still inside the line.
  EXPECT_STREQ(text_at_column(line.c_str(), 4, 2), "M\n");
  EXPECT_STREQ(text_at_column(line.c_str(), 4, 40), "");
  EXPECT_EQ(char_at_column(line.c_str(), 4, 3), ' ');  // the newline
  EXPECT_EQ(char_at_column(line.c_str(), 4, 35), ' ');
}

}  // namespace
