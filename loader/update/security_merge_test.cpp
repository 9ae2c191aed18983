#include "loader/update/security_merge.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/update_test_fixture.h"

namespace {

using msp::Day;

std::vector<float> dates_of(const std::vector<Day>& days) {
  std::vector<float> dates;
  for (const Day& d : days) dates.push_back(d.date);
  return dates;
}

struct MergeCase {
  const char* what;
  std::vector<int> batch;       // dates of the batch, in file order
  std::vector<float> expected;  // dates of the file afterwards
  int32_t rewrite_start;        // after the batch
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
  EXPECT_EQ(f.console.text().find("\r\nASCII input not in date order. Will re-sort.\r\n") !=
                std::string::npos,
            !sorted);
  // The summary was current: no full rescan.
  EXPECT_EQ(f.console.text().find("RE-SCAN in progress"), std::string::npos);
  std::vector<Day> days = f.days_of(d0, 1);
  EXPECT_EQ(dates_of(days), c.expected);
  for (const Day& d : days) {
    bool in_batch =
        std::find(c.batch.begin(), c.batch.end(), static_cast<int>(d.date)) != c.batch.end();
    EXPECT_EQ(d.close == 500, in_batch) << d.date;
  }
}

std::vector<float> dates(std::initializer_list<int> list) { return {list.begin(), list.end()}; }

INSTANTIATE_TEST_SUITE_P(
    Batches, MergeCases,
    ::testing::Values(MergeCase{"append",
                                {1260411},
                                dates({1260401, 1260402, 1260403, 1260405, 1260406, 1260407,
                                       1260408, 1260409, 1260410, 1260411}),
                                9},
                      MergeCase{"replace and append",
                                {1260409, 1260411},
                                dates({1260401, 1260402, 1260403, 1260405, 1260406, 1260407,
                                       1260408, 1260409, 1260410, 1260411}),
                                7},
                      MergeCase{"older than every record",
                                {1260331},
                                dates({1260331, 1260401, 1260402, 1260403, 1260405, 1260406,
                                       1260407, 1260408, 1260409, 1260410}),
                                0},
                      MergeCase{"a missing day inserted",
                                {1260404},
                                dates({1260401, 1260402, 1260403, 1260404, 1260405, 1260406,
                                       1260407, 1260408, 1260409, 1260410}),
                                3},
                      MergeCase{"batch out of order",
                                {1260412, 1260405, 1260411},
                                dates({1260401, 1260402, 1260403, 1260405, 1260406, 1260407,
                                       1260408, 1260409, 1260410, 1260411, 1260412}),
                                3}),
    [](const auto& param_info) {
      std::string name = param_info.param.what;
      for (char& ch : name)
        if (ch == ' ') ch = '_';
      return name;
    });

// A security the index has no figures for is read whole: its file comes
// out in date order, one record a day, the later record of a day kept.
TEST(SecurityMerge, FullRescanSortsAndKeepsTheLaterRecordOfADay) {
  UpdateFixture f;
  std::vector<Day> days = {msp::day(1260402, 11, 100), msp::day(1260401, 10, 100),
                           msp::day(1260402, 12, 100)};
  std::string d0 = f.make_directory("d0", {{"IBM", days}});
  f.open({d0});
  ASSERT_EQ(f.update(quote_line("IBM", 1260403, 13, 100)), 0);
  EXPECT_NE(f.console.text().find("RE-SCAN in progress High and Low for IBM\r"), std::string::npos);
  std::vector<Day> after = f.days_of(d0, 1);
  ASSERT_EQ(dates_of(after), dates({1260401, 1260402, 1260403}));
  EXPECT_EQ(after[1].close, 12);
}

// Day j of a run of calendar days from 1 January 2026 (28 days a month).
int calendar_day(int j) {
  return 1000000 + (26 + j / 336) * 10000 + (1 + j / 28 % 12) * 100 + 1 + j % 28;
}

struct AverageCase {
  int average_days;  // AVERAGE_VOLUME_DAYS, N
  int file_records;  // records of the file before the run
  int appended;      // new days of the batch, W
  int days;          // volume_days afterwards
  int first, last;   // file indices whose volumes make volume_sum (none when first > last)
};

// Record j of the file holds the volume 1000 + j; the batch appends days
// file_records .. with the same rule.  With R records afterwards, the
// average is of the days before the latest: W <= N and R >= N + 2 takes the
// N records R - N - 1 .. R - 2; W <= N and R <= N + 1 the W - 1 records of
// the batch before the latest; W > N the records R - N .. R - 2.
// clang-format off
const AverageCase kAverageCases[] = {
    {50, 100, 1, 50, 50, 99},
    {50, 40, 1, 0, 1, 0},
    {10, 10, 1, 0, 1, 0},     // R = N + 1: nothing older is read
    {10, 11, 1, 10, 1, 10},   // R = N + 2: from record 1
    {10, 20, 10, 10, 19, 28},  // W = N: one older record read
    {10, 5, 20, 10, 15, 23},  // W > N: N - 1 records, the slot N from the end the first
    {10, 5, 11, 10, 6, 14},   // W = N + 1
    {3, 2, 2, 1, 2, 2},
};
// clang-format on

void PrintTo(const AverageCase& c, std::ostream* os) {
  *os << "N " << c.average_days << ", " << c.file_records << " records, " << c.appended
      << " appended";
}

class VolumeAverage : public ::testing::TestWithParam<AverageCase> {};

TEST_P(VolumeAverage, CountsTheDaysBeforeTheLatest) {
  const AverageCase& c = GetParam();
  UpdateFixture f;
  f.settings.AVERAGE_VOLUME_DAYS = static_cast<short>(c.average_days);
  std::vector<Day> days;
  for (int j = 0; j + 1 < c.file_records; ++j)
    days.push_back(msp::day(static_cast<float>(calendar_day(j)), 10, static_cast<float>(1000 + j)));
  std::string d0 = f.make_directory("d0", {{"IBM", days}});
  f.open({d0});
  // The file's last record comes by an update of its own, so that the
  // summary is current and the batch is an append, not a rescan.
  const int last = c.file_records - 1;
  ASSERT_EQ(f.update(quote_line("IBM", calendar_day(last), 10, static_cast<float>(1000 + last))),
            0);
  std::string batch;
  for (int j = c.file_records; j < c.file_records + c.appended; ++j)
    batch += quote_line("IBM", calendar_day(j), 10, static_cast<float>(1000 + j));
  ASSERT_EQ(f.update(batch), 0);
  SymbolSummary s = f.summary_of("IBM");
  float expected = 0;
  for (int j = c.first; j <= c.last; ++j) expected += static_cast<float>(1000 + j);
  EXPECT_EQ(s.volume_days, c.days);
  EXPECT_EQ(s.volume_sum, expected);
  EXPECT_EQ(s.last_record, c.file_records + c.appended + 1);
}

INSTANTIATE_TEST_SUITE_P(Runs, VolumeAverage, ::testing::ValuesIn(kAverageCases));

// A full buffer stops the run with 255: the message ends what the update
// told, and the data file is as it was.
void expect_full_buffer_stop(UpdateFixture& f, const std::string& d0, const std::string& line) {
  const std::string before = read_file(d0 + "/F1.DAT");
  EXPECT_EQ(f.update(line), -1);
  EXPECT_TRUE(f.run->stop.stopped());
  EXPECT_EQ(f.run->stop.exit_status(), 255);
  const std::string text = f.console.text();
  EXPECT_NE(text.find("\r\n\aToo many quotes in MSP file ("), std::string::npos) << text;
  const std::string last = "Run MSP and edit the file to delete entries\r\n";
  ASSERT_GE(text.size(), last.size());
  EXPECT_EQ(text.substr(text.size() - last.size()), last) << text;
  EXPECT_EQ(read_file(d0 + "/F1.DAT"), before);
}

TEST(SecurityMerge, FullBufferStopsTheRun) {
  UpdateFixture f(3);
  std::string d0 = f.make_directory("d0", {{"IBM", msp::days_range(1260401, 3)}});
  f.open({d0});
  expect_full_buffer_stop(f, d0, quote_line("IBM", 1260402, 1, 1));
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
// The summary's high and low are the first day's that reaches them: a
// later day of the same high or low, or a running figure that stays
// ahead, leaves the date as it was.  After a full rescan, then after a
// daily update that carries the figures on, with and without -v.
TEST(SecurityMerge, TheHighAndTheLowAreTheFirstDaysThatReachThem) {
  struct Case {
    const char* what;
    std::vector<float> highs, lows;  // of days 1260401, 1260402, ...
    float high, high_date, low, low_date;
  };
  const Case cases[] = {
      {"ties", {5, 9, 7, 9, 9}, {3, 1, 2, 1, 4}, 9, 1260402, 1, 1260402},
      {"first and last", {9, 5, 5, 5, 9}, {1, 3, 3, 3, 1}, 9, 1260401, 1, 1260401},
      {"last", {1, 2, 3, 4, 5}, {9, 8, 7, 6, 5}, 5, 1260405, 5, 1260405},
      {"alone", {1, 8, 2, 3, 4}, {5, 6, 7, 2, 9}, 8, 1260402, 2, 1260404},
      {"zeros", {0, 0, 0, -1, 0}, {0, 0, 0, 1, 0}, 0, 0, 0, 1260401},
      {"below the start", {-3, -2, -2, -5, -4}, {-3, -6, -6, -1, -2}, 0, 0, -6, 1260402},
  };
  for (const Case& c : cases) {
    for (int verify : {1, 0}) {
      SCOPED_TRACE(std::string(c.what) + (verify ? " with -v" : ""));
      UpdateFixture f;
      std::vector<Day> days;
      for (size_t i = 0; i < c.highs.size(); ++i)
        days.push_back(
            Day{static_cast<float>(1260401 + i), c.highs[i], c.lows[i], c.lows[i], 100, 0, 0});
      std::string d0 = f.make_directory("d0", {{"IBM", days}});
      f.open({d0});
      f.settings.VERIFY_MSP_FILES = static_cast<uint8_t>(verify);
      // New days whose high and low stand inside all the others.
      const float high = *std::min_element(c.highs.begin(), c.highs.end()) - 1;
      const float low = *std::max_element(c.lows.begin(), c.lows.end()) + 1;
      for (int date : {1260410, 1260411}) {
        ASSERT_EQ(f.update(quote_line("IBM", date, high, low, low, 100)), 0);
        const SymbolSummary summary = f.summary_of("IBM");
        EXPECT_EQ(summary.high, c.high) << date;
        EXPECT_EQ(summary.high_date, c.high_date) << date;
        EXPECT_EQ(summary.low, c.low) << date;
        EXPECT_EQ(summary.low_date, c.low_date) << date;
      }
    }
  }
}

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

// A long file read in full under -v: records out of order, a day held
// twice and damaged fields anywhere in it come out as one record at a time
// through the buffer would leave them, the faults told in file order.
TEST(SecurityMerge, ALongFileReadWholeComesOutAsRecordByRecord) {
  UpdateFixture f(2000);
  std::vector<Day> days;
  for (int j = 0; j < 1500; ++j)
    days.push_back(msp::day(static_cast<float>(calendar_day(j)), 10, static_cast<float>(1000 + j)));
  std::swap(days[900], days[901]);                // out of order
  days[1200] = msp::day(days[1199].date, 20, 5);  // a day held twice: the later record wins
  days[400].high = 1.0e38f;                       // told first
  days[1300].volume = 1.0e38f;                    // told last
  std::string d0 = f.make_directory("d0", {{"IBM", days}});
  f.open({d0});
  f.settings.VERIFY_MSP_FILES = 1;
  ASSERT_EQ(f.update(quote_line("IBM", calendar_day(1500), 13, 100)), 0);
  const std::string text = f.console.text();
  const size_t high = text.find("Field in error was HIGH.");
  const size_t volume = text.find("Field in error was VOLUME.");
  ASSERT_NE(high, std::string::npos);
  ASSERT_NE(volume, std::string::npos);
  EXPECT_LT(high, volume);
  std::vector<Day> expected;
  for (int j = 0; j < 1500; ++j) {
    if (j == 1199) continue;  // replaced by the record after it
    Day d = days[static_cast<size_t>(j)];
    if (j == 400) d.high = 0;
    if (j == 1300) d.volume = 0;
    expected.push_back(d);
  }
  std::swap(expected[900], expected[901]);
  expected.push_back(msp::day(static_cast<float>(calendar_day(1500)), 13, 100));
  const std::vector<Day> after = f.days_of(d0, 1);
  ASSERT_EQ(after.size(), expected.size());
  for (size_t i = 0; i < after.size(); ++i) ASSERT_EQ(after[i], expected[i]) << i;
}

// A file longer than the buffer fills it record by record before the stop.
// Under -v, one damaged field or one pair of days out of order at every
// place of a file (the loading tests many records at a time): the fault
// is told and mended, and the days come out in date order.
TEST(SecurityMerge, AFaultAnywhereInTheFileIsFoundUnderVerify) {
  constexpr int kDays = 80;
  const char* const names[] = {"HIGH", "LOW", "CLOSE", "VOLUME"};
  for (int at = 0; at < kDays; ++at) {
    SCOPED_TRACE(at);
    UpdateFixture f;
    std::vector<Day> days;
    for (int j = 0; j < kDays; ++j)
      days.push_back(
          msp::day(static_cast<float>(calendar_day(j)), 10, static_cast<float>(1000 + j)));
    std::vector<Day> expected = days;
    float* fields[] = {&days[at].high, &days[at].low, &days[at].close, &days[at].volume};
    *fields[at % 4] = 1.0e38f;
    float* mended[] = {&expected[at].high, &expected[at].low, &expected[at].close,
                       &expected[at].volume};
    *mended[at % 4] = 0;
    const int swapped = (at * 37 + 5) % (kDays - 1);  // with the day after it
    std::swap(days[swapped], days[swapped + 1]);
    std::string d0 = f.make_directory("d0", {{"IBM", days}});
    f.open({d0});
    f.settings.VERIFY_MSP_FILES = 1;
    ASSERT_EQ(f.update(quote_line("IBM", calendar_day(kDays), 13, 100)), 0);
    const std::string text = f.console.text();
    EXPECT_NE(text.find(std::string("Field in error was ") + names[at % 4] + "."),
              std::string::npos);
    EXPECT_EQ(text.find("Numeric error"), text.rfind("Numeric error"));
    expected.push_back(msp::day(static_cast<float>(calendar_day(kDays)), 13, 100));
    const std::vector<Day> after = f.days_of(d0, 1);
    ASSERT_EQ(after.size(), expected.size());
    for (size_t i = 0; i < after.size(); ++i) ASSERT_EQ(after[i], expected[i]) << i;
  }
}

TEST(SecurityMerge, AFileLongerThanTheBufferStopsTheRun) {
  UpdateFixture f(300);
  std::vector<Day> days;
  for (int j = 0; j < 500; ++j)
    days.push_back(msp::day(static_cast<float>(calendar_day(j)), 10, 1000));
  std::string d0 = f.make_directory("d0", {{"IBM", days}});
  f.open({d0});
  expect_full_buffer_stop(f, d0, quote_line("IBM", calendar_day(500), 1, 1));
}

}  // namespace
