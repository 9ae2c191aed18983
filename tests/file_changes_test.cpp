// The writes of an update do not grow with the length of a history: a
// whole-file rewrite goes to the file in one or a few large writes, and
// records the file holds already are not written again.  zanrun runs under
// ptrace (as the crash tests run it) and its file-changing system calls are
// counted for a short and a long history of the same update.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/msp_bytes.h"
#include "tests/support/pro_bytes.h"
#include "tests/support/test_files.h"
#include "tests/support/traced_run.h"

namespace {

#if defined(ZAN_TRACED_RUN)

// The .PRO day number of a calendar day: days after 31 December 1982.
int pro_day(int year, unsigned month, unsigned day) {
  using namespace std::chrono;
  const sys_days base =
      year_month_day{std::chrono::year{1982}, std::chrono::month{12}, std::chrono::day{31}};
  const sys_days date =
      year_month_day{std::chrono::year{year}, std::chrono::month{month}, std::chrono::day{day}};
  return static_cast<int>((date - base).count());
}

struct Case {
  const char* what;
  bool pro;
  bool indexed;  // a reports-only run has made the index
  std::vector<std::string> options;
  const char* quotes;
};

// A history of days whose last one is 31 March 2026 (the days before it
// are older still), so quotes of April append and one of 31 March replaces
// the last record in place.
void make_data_base(const TempDir& dir, bool pro, int days) {
  ASSERT_TRUE(std::filesystem::create_directory(dir.file("D0")));
  if (pro) {
    std::string bytes;
    const int last = pro_day(2026, 3, 31);
    for (int i = 0; i < days; ++i) {
      const float close = 10.0f + static_cast<float>(i % 7);
      const float reals[6] = {close, close + 1, close - 1, close, 100, 0};
      bytes += pro::record(static_cast<uint16_t>(last - days + 1 + i), reals);
    }
    write_file(dir.file("D0/IBM.PRO"), bytes);
  } else {
    std::vector<msp::Day> history = msp::days_range(1000000, days - 1);
    history.push_back(msp::day(1260331, 20, 5000));
    write_file(dir.file("D0/MASTER"),
               msp::master_header(1, 1) + msp::master_record(1, "IBM", "IBM", 5, 1000000, 1260331));
    write_file(dir.file("D0/F1.DAT"), msp::data_file(history, 5));
  }
  write_file(dir.file("zan.cnf"), crlf(std::string("DATA_FORMAT ") + (pro ? "1" : "0") +
                                       "\nASCII_OUTPUT_FORMAT 2\nSKIP_MISSING_SYMBOLS 1\n"
                                       "MSP_DATA_DIR0 D0\n"));
}

int file_changes(const Case& c, int days) {
  TempDir dir;
  make_data_base(dir, c.pro, days);
  if (c.indexed) {
    crash::TracedRun indexing = crash::run_traced(dir.path(), {"-r"}, "/dev/null", 0);
    EXPECT_EQ(indexing.status, 0) << c.what;
  }
  write_file(dir.file("QUOTES.PRN"), crlf(c.quotes));
  std::vector<std::string> args = c.options;
  args.insert(args.end(), {"-a", "QUOTES.PRN"});
  crash::TracedRun run = crash::run_traced(dir.path(), args, "/dev/null", 0);
  EXPECT_EQ(run.status, 0) << c.what << " over " << days << " days";
  return run.changes;
}

std::string days_of_april(int count) {
  std::string lines;
  for (int d = 1; d <= count; ++d) {
    char line[64];
    std::snprintf(line, sizeof line, "IBM,1260%02d%02d,12,10,11,%d\n", 4, d, 1000 + d);
    lines += line;
  }
  return lines;
}

TEST(FileChanges, DoNotGrowWithTheHistory) {
  const std::string one_day = days_of_april(1);
  const std::string thirty_days = days_of_april(30);
  const std::string replaced = "IBM,1260331,21,19,20,6000\n";
  const Case cases[] = {
      {"-v, nothing to repair", false, true, {"-v"}, one_day.c_str()},
      {"first run without an index", false, false, {}, one_day.c_str()},
      {"thirty new days", false, true, {}, thirty_days.c_str()},
      {"the last day replaced in place", false, true, {}, replaced.c_str()},
      {".PRO -v, nothing to repair", true, true, {"-v"}, one_day.c_str()},
      {".PRO first run without an index", true, false, {}, one_day.c_str()},
      {".PRO thirty new days", true, true, {}, thirty_days.c_str()},
      {".PRO the last day replaced in place", true, true, {}, replaced.c_str()},
  };
  for (const Case& c : cases) {
    const int short_history = file_changes(c, 100);
    const int long_history = file_changes(c, 4000);
    EXPECT_EQ(long_history, short_history) << c.what;
  }
}

#else

TEST(FileChanges, NeedsPtraceOnX86_64) { GTEST_SKIP(); }

#endif

}  // namespace
