/*
 * Checks the field text helpers on small values, with most weight on the edges: blank texts,
 * numbers too wide for their field, and settings longer than the field or smaller than the padding
 * asked for.
 */
#include "setup/field_text.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(FieldText, YesNo) {
  char text[2];
  yes_no_text(0, text);
  EXPECT_STREQ(text, "N");
  // Any non-zero setting counts as yes, negative ones too.
  yes_no_text(-3, text);
  EXPECT_STREQ(text, "Y");
  EXPECT_EQ(is_yes("Y"), 1);
  EXPECT_EQ(is_yes("y"), 1);
  EXPECT_EQ(is_yes("N"), 0);
  EXPECT_EQ(is_yes(" "), 0);
  EXPECT_EQ(is_yes(""), 0);
}

TEST(FieldText, NumberTextRightJustifiesAndKeepsFirstDigits) {
  struct Case {
    int value, width;
    const char* text;
  } cases[] = {
      {50, 4, "  50"}, {1000, 4, "1000"}, {12345, 4, "1234"}, {0, 4, "   0"},
      {7, 1, "7"},     {99, 1, "9"},      {-5, 4, "  -5"},
  };
  for (const Case& c : cases) {
    // The widest case is 4, which needs 5 bytes with the NUL.
    char buffer[8];
    number_text(buffer, c.value, c.width);
    EXPECT_STREQ(buffer, c.text) << c.value;
  }
  EXPECT_EQ(field_number("  50"), 50);
  EXPECT_EQ(field_number("    "), 0);
  EXPECT_EQ(field_number("7"), 7);
}

TEST(FieldText, PadSettingPadsButNeverCuts) {
  char slot[60] = "/data";
  pad_setting(slot, sizeof slot, 47);
  EXPECT_EQ(std::strlen(slot), 47u);
  // 5 characters and 42 blanks make 47.
  EXPECT_EQ(std::string(slot), "/data" + std::string(42, ' '));

  char longer[60];
  // 50 characters fit the 60-byte setting but exceed the width of 47, so the text must come back
  // untouched.
  std::string fifty(50, 'x');
  std::strcpy(longer, fifty.c_str());
  pad_setting(longer, sizeof longer, 47);
  EXPECT_EQ(std::string(longer), fifty);

  char small[8] = "ab";  // a width beyond the setting stops at its size
  pad_setting(small, sizeof small, 43);
  // 8 bytes leave 7 characters beside the NUL: "ab" and 5 blanks.
  EXPECT_EQ(std::string(small), "ab     ");
}

TEST(FieldText, BlanksAndTrim) {
  EXPECT_TRUE(is_blank(""));
  EXPECT_TRUE(is_blank("   "));
  EXPECT_FALSE(is_blank("  a "));
  // The blank between "a" and "b" stays; just the outer ones go.
  EXPECT_EQ(trim_blanks("  /a b  "), "/a b");
  EXPECT_EQ(trim_blanks("   "), "");
}

}  // namespace
