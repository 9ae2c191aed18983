/*
 * Runs copy_symbol on empty, short, exactly fitting and overlong texts, comparing the whole field.
 */
#include "io/symbol_field.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

TEST(CopySymbol, CutsToTheFieldAndClearsTheRest) {
  struct Case {
    const char* text;
    std::string field;  // all six bytes of the field afterwards
  } cases[] = {
      {"IBM", std::string("IBM\0\0\0", 6)},
      {"ABCDE", std::string("ABCDE\0", 6)},
      {"ABCDEFGH", std::string("ABCDE\0", 6)},
      {"", std::string(6, '\0')},
  };
  for (const Case& c : cases) {
    char field[6];
    // Filler that shows up in the comparison if the tail is not cleared.
    std::memset(field, 'x', sizeof field);
    copy_symbol(field, sizeof field, c.text);
    EXPECT_EQ(std::string(field, sizeof field), c.field) << c.text;
  }
}

}  // namespace
