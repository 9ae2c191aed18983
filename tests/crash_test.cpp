// A run stopped at any moment leaves a data base from which the next run
// of the same interchange file makes exactly what an uninterrupted run
// makes.  zanrun runs under ptrace and is killed on entry to its k-th
// system call that changes a file (a write to a file, a create or
// truncate, a rename or an unlink), for every k up to the number an
// uninterrupted run makes; then it runs again to its end, and MASTER and
// every F<n>.DAT are compared byte for byte with those of the
// uninterrupted run.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/support/msp_bytes.h"
#include "tests/support/test_files.h"
#include "tests/support/traced_run.h"

namespace {

#if defined(ZAN_TRACED_RUN)

using crash::copy_directory;
using crash::run_traced_in_turn;

// MASTER and the data files of D0, by name.
std::map<std::string, std::string> data_base(const std::string& directory) {
  std::map<std::string, std::string> files;
  files["MASTER"] = read_file(directory + "/D0/MASTER");
  for (int n = 1; n <= 8; ++n) {
    std::string name = "F" + std::to_string(n) + ".DAT";
    if (path_exists(directory + "/D0/" + name)) files[name] = read_file(directory + "/D0/" + name);
  }
  return files;
}

// The starting point: three securities, indexed by a reports-only run or
// not indexed at all (the index is then made by the run that is stopped).
class CrashEndToEnd : public ::testing::TestWithParam<bool> {};

TEST_P(CrashEndToEnd, EveryStopLeavesADataBaseTheNextRunCompletes) {
  const bool indexed = GetParam();
  TempDir start;
  ASSERT_TRUE(std::filesystem::create_directory(start.file("D0")));
  std::vector<msp::Day> ibm = msp::days_range(1260301, 30), t = msp::days_range(1260301, 5);
  ibm.erase(ibm.begin() + 10);  // 1260311 missing
  std::vector<msp::Day> xon = msp::days_range(1260301, 8);
  std::swap(xon[2], xon[5]);  // out of date order: a re-sort rewrites it whole
  write_file(start.file("D0/MASTER"), msp::master_header(3, 3) +
                                          msp::master_record(1, "IBM", "IBM", 5, 1260301, 1260330) +
                                          msp::master_record(2, "T", "T", 5, 1260301, 1260305) +
                                          msp::master_record(3, "XON", "XON", 5, 1260301, 1260308));
  write_file(start.file("D0/F1.DAT"), msp::data_file(ibm, 5));
  write_file(start.file("D0/F2.DAT"), msp::data_file(t, 5));
  write_file(start.file("D0/F3.DAT"), msp::data_file(xon, 5));
  // A file of no number: F04.DAT is not F4.DAT, which the new security gets.
  write_file(start.file("D0/F04.DAT"), "stray");
  write_file(start.file("zan.cnf"),
             crlf("DATA_FORMAT 0\nASCII_OUTPUT_FORMAT 2\nMSP_DATA_DIR0 D0\n"));
  // A missing day inserted and days appended, a day replaced, a new
  // security, and a file re-verified in full.
  write_file(start.file("QUOTES.PRN"),
             crlf(quote_line("IBM", 1260311, 50, 500) + quote_line("IBM", 1260331, 51, 510) +
                  quote_line("IBM", 1260401, 52, 520) + quote_line("NEW", 1260401, 5, 50) +
                  quote_line("T", 1260305, 60, 600) + quote_line("T", 1260306, 61, 610)));
  write_file(start.file("ANSWERS"), "NEW COMPANY\n1\n");
  if (indexed) {
    ASSERT_EQ(run_program(ZANRUN_PATH, {"-r"}, zanrun_options(start.path())).status, 0);
  }
  // XON is rewritten in date order by a verifying run of its own.
  write_file(start.file("XON.PRN"), crlf(quote_line("XON", 1260309, 9, 90)));

  const std::vector<std::string> update = {"-a", "QUOTES.PRN"};
  const std::vector<std::string> verify = {"-v", "-a", "XON.PRN"};
  const std::vector<std::vector<std::string>> both = {update, verify};

  TempDir whole;
  copy_directory(start.path(), whole.path());
  const crash::TracedRun whole_run =
      run_traced_in_turn(whole.path(), both, whole.file("ANSWERS"), 0);
  ASSERT_FALSE(whole_run.killed);
  const int changes = whole_run.changes;
  ASSERT_GT(changes, 10);
  const auto expected = data_base(whole.path());
  ASSERT_EQ(expected.count("F4.DAT"), 1u);
  ASSERT_EQ(msp::read_days(expected.at("F1.DAT"), 5).size(), 32u);

  for (int k = 1; k <= changes; ++k) {
    TempDir dir;
    copy_directory(start.path(), dir.path());
    ASSERT_TRUE(run_traced_in_turn(dir.path(), both, dir.file("ANSWERS"), k).killed) << k;
    // The next runs of the same files, uninterrupted.
    const RunOptions options = zanrun_options(dir.path(), "NEW COMPANY\n1\n");
    RunResult again = run_program(ZANRUN_PATH, update, options);
    EXPECT_EQ(again.status, 0) << k << again.out;
    RunResult verified = run_program(ZANRUN_PATH, verify, options);
    EXPECT_EQ(verified.status, 0) << k << verified.out;
    for (const std::string& out : {again.out, verified.out}) {
      EXPECT_EQ(out.find("INDEX FILE ERROR"), std::string::npos) << k << out;
      EXPECT_EQ(out.find("Error building symbol index"), std::string::npos) << k << out;
    }
    EXPECT_EQ(data_base(dir.path()), expected) << "stopped at file change " << k;
  }
}

INSTANTIATE_TEST_SUITE_P(StartingPoints, CrashEndToEnd, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Indexed" : "NotIndexed"; });

#else
TEST(CrashEndToEnd, NeedsPtraceOnX86_64) { GTEST_SKIP(); }
#endif

}  // namespace
