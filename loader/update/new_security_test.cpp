#include "loader/update/new_security.h"

#include <gtest/gtest.h>

#include "tests/support/update_test_fixture.h"

namespace {

struct QuestionCase {
  const char* answers;
  int result;
  int directory;
  const char* name;
  int directory_questions;
};

class Question : public ::testing::TestWithParam<QuestionCase> {};

TEST_P(Question, AsksNameThenDirectory) {
  const QuestionCase& c = GetParam();
  UpdateFixture f;
  f.set_answers(c.answers);
  std::string d0 = f.make_directory("d0", {});
  std::string d1 = f.make_directory("d1", {});
  f.open({d0, d1});
  // Drops what opening the directories may have recorded, so that the text and events below come
  // from the question alone.
  f.console.cells.clear();
  f.console.events.clear();
  PriceRecord first{920409, 2, 1, 1.5, 100, 0, 0};
  EXPECT_EQ(ask_new_security(*f.run, "IBM", first), c.result);
  EXPECT_EQ(f.run->new_security_directory, c.directory);
  std::string text = f.console.text();
  EXPECT_EQ(text.rfind("The symbol 'IBM' was not found in the MSP data base\r\n"
                       "Enter the Full Name for the symbol (or CR to skip it)\r\n",
                       0),
            0u);
  // Counts how often the directory question was printed, which shows that an unusable answer is
  // asked again.
  int asked = 0;
  for (size_t at = 0; (at = text.find("Which MSP directory to you want to put it in? (1-2)? ",
                                      at)) != std::string::npos;
       ++at)
    ++asked;
  EXPECT_EQ(asked, c.directory_questions);
  // Without this check, front and back would be undefined on an empty list.
  ASSERT_GE(f.console.events.size(), 2u);
  EXPECT_EQ(f.console.events.front(), "save");
  EXPECT_EQ(f.console.events.back(), "restore");
  if (c.result) {
    EXPECT_STREQ(f.run->current_security.name, c.name);
    EXPECT_STREQ(f.run->current_security.symbol, "IBM");
    EXPECT_EQ(f.run->current_security.period, 'D');
    EXPECT_EQ(f.run->current_security.master_flag, ' ');
    EXPECT_EQ(f.run->current_security.first_date, 920409);
    EXPECT_EQ(f.run->current_security.last_date, 920409);
  }
}

// With two directories, 3 is out of range and x is no number, so the third answer, 2, gives index
// 1. The 17-character name is cut to 15. In the last case 0 is refused and the input then ends, so
// two questions lead to a skip.
INSTANTIATE_TEST_SUITE_P(
    Answers, Question,
    ::testing::Values(QuestionCase{"INTL BUS MACHINES\n3\nx\n2\n", 1, 1, "INTL BUS MACHIN", 3},
                      QuestionCase{"IBM CORP\r\n1\r\n", 1, 0, "IBM CORP", 1},
                      QuestionCase{"\n", 0, -1, "", 0}, QuestionCase{"", 0, -1, "", 0},
                      QuestionCase{"IBM CORP\n0\n", 0, -1, "", 2}));

TEST(NewSecurity, ProFilesNeedNoQuestion) {
  UpdateFixture f;
  f.settings.DATA_FORMAT = 1;
  std::string d0 = f.make_directory("d0", {});
  f.open({d0});
  f.console.cells.clear();
  EXPECT_EQ(ask_new_security(*f.run, "IBM", PriceRecord{920409}), 1);
  EXPECT_EQ(f.run->new_security_directory, 0);
  EXPECT_STREQ(f.run->current_security.name, "IBM");
  EXPECT_EQ(f.console.text(), "");
}

TEST(NewSecurity, LayoutFieldCount) {
  Settings settings;
  for (int layout : {0, 2, 6, 8, 99}) {
    settings.ASCII_OUTPUT_FORMAT = static_cast<short>(layout);
    EXPECT_EQ(layout_field_count(settings), 5) << layout;
  }
  for (int layout : {1, 3, 7, 9}) {
    settings.ASCII_OUTPUT_FORMAT = static_cast<short>(layout);
    EXPECT_EQ(layout_field_count(settings), 7) << layout;
  }
}

}  // namespace
