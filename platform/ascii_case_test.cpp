/*
 * Sends each text through the copying and the in-place form and expects the same result from both.
 */
#include "platform/ascii_case.h"

#include <gtest/gtest.h>

namespace {

// The characters @ [ ` { lie right beside the letter ranges, so a bound off by one would show.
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

}  // namespace
