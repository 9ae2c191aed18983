// A run on a .PRO directory stopped at any moment leaves files from which
// the next run of the same interchange files makes exactly what an
// uninterrupted run makes: for every k, zanrun is killed on entry to its
// k-th system call that changes a file, then runs again to its end, and
// every .PRO file is compared byte for byte with the uninterrupted result.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/support/pro_bytes.h"
#include "tests/support/test_files.h"
#include "tests/support/traced_run.h"

namespace {

#if defined(ZAN_TRACED_RUN)

using crash::copy_directory;
using crash::run_traced_in_turn;

// Days first_day, first_day + 1, ... as 26-byte records, one day left out
// and two swapped on request.
std::string pro_file(int first_day, int count, int left_out = -1, int swap_a = -1,
                     int swap_b = -1) {
  std::vector<int> days;
  for (int i = 0; i < count; ++i)
    if (i != left_out) days.push_back(first_day + i);
  if (swap_a >= 0) std::swap(days[swap_a], days[swap_b]);
  std::string bytes;
  for (int day : days) {
    const float close = 10.0f + static_cast<float>(day % 7);
    const float reals[6] = {close, close + 1, close - 1, close, 100, 0};
    bytes += pro::record(static_cast<uint16_t>(day), reals);
  }
  return bytes;
}

std::map<std::string, std::string> data_base(const std::string& directory) {
  std::map<std::string, std::string> files;
  for (const char* name : {"IBM.PRO", "T.PRO", "XON.PRO", "NEW.PRO"})
    if (path_exists(directory + "/P0/" + name)) files[name] = read_file(directory + "/P0/" + name);
  return files;
}

// The starting point: three securities, indexed by a reports-only run or
// not indexed at all.
class ProCrashEndToEnd : public ::testing::TestWithParam<bool> {};

TEST_P(ProCrashEndToEnd, EveryStopLeavesFilesTheNextRunCompletes) {
  const bool indexed = GetParam();
  TempDir start;
  ASSERT_TRUE(std::filesystem::create_directory(start.file("P0")));
  constexpr int k1260301 = 15766;  // the day number of 1 March 2026
  write_file(start.file("P0/IBM.PRO"), pro_file(k1260301, 30, 10));  // 1260311 missing
  write_file(start.file("P0/T.PRO"), pro_file(k1260301, 5));
  // Out of date order: a verifying run re-sorts and rewrites it whole.
  write_file(start.file("P0/XON.PRO"), pro_file(k1260301, 8, -1, 2, 5));
  write_file(start.file("zan.cnf"),
             crlf("DATA_FORMAT 1\nASCII_OUTPUT_FORMAT 2\nMSP_DATA_DIR0 P0\n"));
  // A missing day inserted and days appended, a day replaced, a new security.
  write_file(start.file("QUOTES.PRN"),
             crlf(quote_line("IBM", 1260311, 50, 500) + quote_line("IBM", 1260331, 51, 510) +
                  quote_line("IBM", 1260401, 52, 520) + quote_line("NEW", 1260401, 5, 50) +
                  quote_line("T", 1260305, 60, 600) + quote_line("T", 1260306, 61, 610)));
  write_file(start.file("XON.PRN"), crlf(quote_line("XON", 1260309, 9, 90)));
  write_file(start.file("NO_ANSWERS"), "");
  if (indexed) {
    ASSERT_EQ(run_program(ZANRUN_PATH, {"-r"}, zanrun_options(start.path())).status, 0);
  }

  const std::vector<std::string> update = {"-a", "QUOTES.PRN"};
  const std::vector<std::string> verify = {"-v", "-a", "XON.PRN"};
  const std::vector<std::vector<std::string>> both = {update, verify};

  TempDir whole;
  copy_directory(start.path(), whole.path());
  const crash::TracedRun whole_run =
      run_traced_in_turn(whole.path(), both, whole.file("NO_ANSWERS"), 0);
  ASSERT_FALSE(whole_run.killed);
  const int changes = whole_run.changes;
  ASSERT_GT(changes, 10);
  const auto expected = data_base(whole.path());
  ASSERT_EQ(expected.count("NEW.PRO"), 1u);
  ASSERT_EQ(expected.at("IBM.PRO").size(), 32u * 26);
  ASSERT_EQ(expected.at("XON.PRO").size(), 9u * 26);
  EXPECT_EQ(expected.at("XON.PRO").substr(0, 8 * 26), pro_file(k1260301, 8));

  crash::expect_every_stop_recovers(start.path(), both, "NO_ANSWERS", "", changes, data_base,
                                    expected, [](const std::string&, int) {});
}

INSTANTIATE_TEST_SUITE_P(StartingPoints, ProCrashEndToEnd, ::testing::Values(true, false),
                         [](const auto& param_info) { return param_info.param ? "Indexed" : "NotIndexed"; });

#else
TEST(ProCrashEndToEnd, NeedsPtraceOnX86_64) { GTEST_SKIP(); }
#endif

}  // namespace
