#include "loader/capture/separator_bits.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

// Every length from none to 64, texts of a few letters so that separators
// fall anywhere and in runs, the separators a download may have.
TEST(SeparatorBits, TheVectorFormAnswersAsThePlainReference) {
  std::mt19937 random(2027);
  const std::string alphabet = ",;\t .0123456789abc\"";
  for (char separator : {',', ';', '\t', ' '}) {
    for (int round = 0; round < 2000; ++round) {
      const int count = static_cast<int>(random() % 65);
      std::string text(static_cast<size_t>(count), ' ');
      for (char& ch : text) ch = alphabet[random() % alphabet.size()];
      ASSERT_EQ(separator_bits(text.data(), count, separator),
                separator_bits_reference::separator_bits(text.data(), count, separator))
          << "[" << text << "] separator " << int(separator);
    }
  }
}

TEST(SeparatorBits, KnownRows) {
  EXPECT_EQ(separator_bits("", 0, ','), 0u);
  EXPECT_EQ(separator_bits("a,b", 3, ','), 0b010u);
  const std::string row = "2026-04-09,12.5,13.0,12.0,12.75,1000000,AAPL.US,extra";
  uint64_t expected = 0;
  for (size_t k = 0; k < row.size(); ++k)
    if (row[k] == ',') expected |= uint64_t{1} << k;
  EXPECT_EQ(separator_bits(row.data(), static_cast<int>(row.size()), ','), expected);
  // Nothing past count is read as the row's.
  EXPECT_EQ(separator_bits("a,b,c,d,e,f,g,h,i", 2, ','), 0b10u);
}

}  // namespace
