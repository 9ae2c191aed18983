#include "loader/update/security_merge.h"

#include <gtest/gtest.h>

#include "loader/update/update_test_fixture.h"

namespace {

using msp::Day;

std::vector<float> dates_of(const std::vector<Day>& days) {
  std::vector<float> dates;
  for (const Day& d : days) dates.push_back(d.date);
  return dates;
}

struct MergeCase {
  const char* what;
  std::vector<int> batch;           // dates of the batch, in file order
  std::vector<float> expected;      // dates of the file afterwards
  int32_t rewrite_start;            // after the batch
};

// A file of days 1 to 10 without day 4 (dates 1260401..1260410), then one
// batch.
class MergeCases : public ::testing::TestWithParam<MergeCase> {};

TEST_P(MergeCases, KeepsTheFileInDateOrder) {
  const MergeCase& c = GetParam();
  UpdateFixture f;
  std::vector<Day> file = msp::days_range(1260401, 10);
  file.erase(file.begin() + 3);
  std::string d0 = f.make_directory("d0", {{"IBM", file}});
  f.open({d0});
  // A first pass makes the summary current, so the batch below is merged
  // from its rewrite position and not by a full rescan.
  ASSERT_EQ(f.update(quote_line("IBM", 1260410, 19, 1009)), 0);
  std::string lines;
  for (int date : c.batch) lines += quote_line("IBM", date, 500, 7);
  f.console.cells.clear();
  ASSERT_EQ(f.update(lines), 0);
  EXPECT_EQ(f.run->rewrite_start, c.rewrite_start);
  const bool sorted = std::is_sorted(c.batch.begin(), c.batch.end());
  EXPECT_EQ(f.console.text().find("\r\nASCII input not in date order. Will re-sort.\r\n") != std::string::npos,
            !sorted);
  // The summary was current: no full rescan.
  EXPECT_EQ(f.console.text().find("RE-SCAN in progress"), std::string::npos);
  std::vector<Day> days = f.days_of(d0, 1);
  EXPECT_EQ(dates_of(days), c.expected);
  for (const Day& d : days) {
    bool in_batch = std::find(c.batch.begin(), c.batch.end(), static_cast<int>(d.date)) != c.batch.end();
    EXPECT_EQ(d.close == 500, in_batch) << d.date;
  }
}

std::vector<float> dates(std::initializer_list<int> list) { return {list.begin(), list.end()}; }

INSTANTIATE_TEST_SUITE_P(
    Batches, MergeCases,
    ::testing::Values(
        MergeCase{"append", {1260411},
                  dates({1260401, 1260402, 1260403, 1260405, 1260406, 1260407, 1260408, 1260409, 1260410, 1260411}), 9},
        MergeCase{"replace and append", {1260409, 1260411},
                  dates({1260401, 1260402, 1260403, 1260405, 1260406, 1260407, 1260408, 1260409, 1260410, 1260411}), 7},
        MergeCase{"older than every record", {1260331},
                  dates({1260331, 1260401, 1260402, 1260403, 1260405, 1260406, 1260407, 1260408, 1260409, 1260410}), 0},
        MergeCase{"a missing day inserted", {1260404},
                  dates({1260401, 1260402, 1260403, 1260404, 1260405, 1260406, 1260407, 1260408, 1260409, 1260410}), 3},
        MergeCase{"batch out of order", {1260412, 1260405, 1260411},
                  dates({1260401, 1260402, 1260403, 1260405, 1260406, 1260407, 1260408, 1260409, 1260410, 1260411, 1260412}), 3}),
    [](const auto& param_info) {
      std::string name = param_info.param.what;
      for (char& ch : name) if (ch == ' ') ch = '_';
      return name;
    });

// A security the index has no figures for is read whole: its file comes
// out in date order, one record a day, the later record of a day kept.
TEST(SecurityMerge, FullRescanSortsAndKeepsTheLaterRecordOfADay) {
  UpdateFixture f;
  std::vector<Day> days = {msp::day(1260402, 11, 100), msp::day(1260401, 10, 100), msp::day(1260402, 12, 100)};
  std::string d0 = f.make_directory("d0", {{"IBM", days}});
  f.open({d0});
  ASSERT_EQ(f.update(quote_line("IBM", 1260403, 13, 100)), 0);
  EXPECT_NE(f.console.text().find("RE-SCAN in progress High and Low for IBM\r"), std::string::npos);
  std::vector<Day> after = f.days_of(d0, 1);
  ASSERT_EQ(dates_of(after), dates({1260401, 1260402, 1260403}));
  EXPECT_EQ(after[1].close, 12);
}

TEST(SecurityMerge, VolumeAverageOverTheLastDays) {
  struct Case { int records; int days; float sum; };
  // 100 records: the volumes of records 50..99 of the 101; 40 records: none.
  for (Case c : {Case{100, 50, 0}, Case{40, 0, 0}}) {
    UpdateFixture f;
    std::vector<Day> days;
    for (int i = 0; i < c.records - 1; ++i) days.push_back(msp::day(static_cast<float>(1000000 + i), 10, static_cast<float>(1000 + i)));
    std::string d0 = f.make_directory("d0", {{"IBM", days}});
    f.open({d0});
    ASSERT_EQ(f.update(quote_line("IBM", 1000000 + c.records - 1, 10, static_cast<float>(1000 + c.records - 1))), 0);
    ASSERT_EQ(f.update(quote_line("IBM", 1100000, 10, 99999)), 0);
    SymbolSummary s = f.summary_of("IBM");
    float expected = 0;
    for (int i = 50; i < 100 && c.records == 100; ++i) expected += static_cast<float>(1000 + i);
    EXPECT_EQ(s.volume_days, c.days) << c.records;
    EXPECT_FLOAT_EQ(s.volume_sum, expected) << c.records;
    EXPECT_EQ(s.last_record, c.records + 2);
  }
}

TEST(SecurityMerge, FullBufferStopsTheRun) {
  EXPECT_EXIT(
      {
        UpdateFixture f(3);
        std::string d0 = f.make_directory("d0", {{"IBM", msp::days_range(1260401, 3)}});
        f.open({d0});
        f.update(quote_line("IBM", 1260402, 1, 1));
      },
      ::testing::ExitedWithCode(255), "");
}

TEST(SecurityMerge, CompareSlotsPutsTheGreaterVolumeFirst) {
  PriceRecord a{1, 0, 0, 0, 5, 0, 0}, b{1, 0, 0, 0, 9, 0, 0}, c{2, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(compare_slots(a, b), 1);
  EXPECT_EQ(compare_slots(b, a), -1);
  EXPECT_EQ(compare_slots(a, c), -1);
  EXPECT_EQ(compare_dates(c, a), 1);
  EXPECT_EQ(compare_dates(a, b), 0);
}

}  // namespace

namespace {

// Verify setting 2: a security whose figures are current is still read and
// rewritten whole, but no field is checked.
TEST(SecurityMerge, VerifySettingTwoRereadsWithoutChecking) {
  UpdateFixture f;
  std::string d0 = f.make_directory("d0", {{"IBM", msp::days_range(1260401, 3)}});
  f.open({d0});
  ASSERT_EQ(f.update(quote_line("IBM", 1260404, 13, 100)), 0);
  f.settings.VERIFY_MSP_FILES = 2;
  f.console.cells.clear();
  ASSERT_EQ(f.update(quote_line("IBM", 1260405, 1.0e38f, 100)), 0);
  EXPECT_EQ(f.run->rewrite_start, 0);
  EXPECT_NE(f.console.text().find("RE-VERIFY in progress for IBM\r"), std::string::npos);
  EXPECT_EQ(f.console.text().find("Numeric error"), std::string::npos);
  std::vector<Day> days = f.days_of(d0, 1);
  ASSERT_EQ(days.size(), 5u);
  EXPECT_EQ(days[4].close, 1.0e38f);  // setting 1 would make it 0
}

}  // namespace
