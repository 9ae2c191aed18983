// A run stopped at any moment in a directory with EMASTER and XMASTER
// leaves files from which the next run makes exactly what an uninterrupted
// run makes: zanrun runs under ptrace and is killed on entry to its k-th
// system call that changes a file, for every k, then runs again to its
// end; every file of the directory is compared byte for byte.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/support/msp_bytes.h"
#include "tests/support/msp_extended_bytes.h"
#include "tests/support/test_files.h"
#include "tests/support/traced_run.h"

namespace {

#if defined(ZAN_TRACED_RUN)

using crash::copy_directory;
using crash::run_traced;

// Every file of the data directory, by name.
std::map<std::string, std::string> data_base(const std::string& directory) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(directory + "/D0"))
    files[entry.path().filename().string()] = read_file(entry.path().string());
  return files;
}

// MASTER of count securities with its EMASTER, and an XMASTER of one
// security; AAA (MASTER) and XA (XMASTER) have data files.
void write_start(const TempDir& start, int count) {
  std::filesystem::create_directory(start.file("D0"));
  std::string master = msp::master_header(count, count);
  std::string emaster = msx::emaster_header(count, count);
  for (int n = 1; n <= count; ++n) {
    const std::string symbol = n == 1 ? "AAA" : "M" + std::to_string(n);
    master += msp::master_record(n, symbol, symbol, 5, 1260301, 1260305);
    emaster += msx::emaster_record(n, symbol, symbol, 5, 1260301, 1260305);
  }
  const std::string xmaster =
      msx::xmaster_header(1, 257) + msx::xmaster_record(256, "XA", "XA", 5, 1260301, 1260305);
  write_file(start.file("D0/MASTER"), master);
  write_file(start.file("D0/EMASTER"), emaster);
  write_file(start.file("D0/XMASTER"), xmaster);
  write_file(start.file("D0/F1.DAT"), msp::data_file(msp::days_range(1260301, 5), 5));
  write_file(start.file("D0/F256.MWD"), msp::data_file(msp::days_range(1260301, 5), 5));
  write_file(start.file("zan.cnf"),
             crlf("DATA_FORMAT 0\nASCII_OUTPUT_FORMAT 2\nMSP_DATA_DIR0 D0\n"));
  write_file(start.file("QUOTES.PRN"), crlf("AAA,1260306,11,9,10,500\n"
                                            "NEW,1260306,6,4,5,50\n"
                                            "XA,1260306,21,19,20,700\n"));
  write_file(start.file("ANSWERS"), "NEW COMPANY\n1\n");
}

// A new security goes into a full MASTER's XMASTER, or into MASTER and
// EMASTER while MASTER has room.
class ExtendedCrashEndToEnd : public ::testing::TestWithParam<int> {};

TEST_P(ExtendedCrashEndToEnd, EveryStopLeavesFilesTheNextRunCompletes) {
  const int count = GetParam();
  TempDir start;
  write_start(start, count);
  // Indexed first, so that the stopped run is the update alone.
  ASSERT_EQ(run_program(ZANRUN_PATH, {"-r"}, zanrun_options(start.path())).status, 0);
  const std::vector<std::string> update = {"-a", "QUOTES.PRN"};

  TempDir whole;
  copy_directory(start.path(), whole.path());
  const crash::TracedRun whole_run = run_traced(whole.path(), update, whole.file("ANSWERS"), 0);
  ASSERT_FALSE(whole_run.killed);
  ASSERT_EQ(whole_run.status, 0);
  const int changes = whole_run.changes;
  ASSERT_GT(changes, 10);
  const auto expected = data_base(whole.path());
  ASSERT_EQ(msp::read_days(expected.at("F256.MWD"), 5).size(), 6u);
  if (count == 255) {
    ASSERT_EQ(expected.count("F257.MWD"), 1u);
    ASSERT_EQ(get_u16(expected.at("XMASTER"), 10), 2);
  } else {
    ASSERT_EQ(expected.count("F3.DAT"), 1u);
    ASSERT_EQ(get_u16(expected.at("EMASTER"), 0), 3);
  }

  for (int k = 1; k <= changes; ++k) {
    TempDir dir;
    copy_directory(start.path(), dir.path());
    ASSERT_TRUE(run_traced(dir.path(), update, dir.file("ANSWERS"), k).killed) << k;
    EXPECT_EQ(run_traced(dir.path(), update, dir.file("ANSWERS"), 0).status, 0) << k;
    const auto got = data_base(dir.path());
    ASSERT_EQ(got.size(), expected.size()) << "stopped at change " << k;
    for (const auto& [name, bytes] : expected)
      EXPECT_EQ(got.at(name), bytes) << name << " after a stop at change " << k;
  }
}

INSTANTIATE_TEST_SUITE_P(MasterFullOrNot, ExtendedCrashEndToEnd, ::testing::Values(255, 2));

#endif

}  // namespace
