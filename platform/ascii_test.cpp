#include "platform/ascii.h"

#include <gtest/gtest.h>

namespace {

TEST(AsciiCase, OnlyAsciiLettersChange) {
  struct Case {
    std::string text;
    std::string upper;
  } cases[] = {
      {"", ""},
      {"ibm", "IBM"},
      {"/data/Msp0 z@[`{", "/DATA/MSP0 Z@[`{"},
      {"caf\xc3\xa9", "CAF\xc3\xa9"},  // bytes beyond ASCII stay as they are
  };
  for (const Case& c : cases) {
    EXPECT_EQ(upper_cased(c.text), c.upper) << c.text;
    std::string in_place = c.text;
    upper_case(in_place.data());
    EXPECT_EQ(in_place, c.upper) << c.text;
  }
}

// Every byte, as a char (negative above 0x7F), as a byte and as a key code
// with a scan code above it: only the ASCII digits and letters count.
TEST(AsciiClasses, DigitsAndLettersOfEveryByte) {
  const std::string digits = "0123456789";
  const std::string letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  for (int byte = 0; byte < 256; ++byte) {
    const bool digit = digits.find(static_cast<char>(byte)) != std::string::npos && byte != 0;
    const bool letter = letters.find(static_cast<char>(byte)) != std::string::npos && byte != 0;
    const char as_char = static_cast<char>(byte);
    EXPECT_EQ(is_digit(as_char), digit) << byte;
    EXPECT_EQ(is_digit(static_cast<unsigned char>(byte)), digit) << byte;
    EXPECT_EQ(is_letter(as_char), letter) << byte;
    EXPECT_EQ(is_letter(static_cast<unsigned char>(byte)), letter) << byte;
    EXPECT_FALSE(is_letter(0x1E00 | byte)) << byte;  // a key code is no letter
  }
}

}  // namespace
