// Two directory records that name one data file: writing the quotes of one
// security would go over the other's days.  The file is never written; the
// run tells which securities and which file, updates the others, keeps the
// interchange file and ends with 255.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/msp_bytes.h"
#include "tests/support/msp_extended_bytes.h"
#include "tests/support/test_files.h"

namespace {

struct SharedCase {
  const char* name;
  bool in_xmaster;  // the two records are XMASTER's, else MASTER's
};

class SharedDataFile : public ::testing::TestWithParam<SharedCase> {};

TEST_P(SharedDataFile, IsLeftAsItIsAndTheRunEndsWith255) {
  const SharedCase& c = GetParam();
  TempDir dir;
  std::filesystem::create_directory(dir.file("D0"));
  const std::string days = msp::data_file(msp::days_range(1260301, 5), 5);
  std::string master, shared;
  if (!c.in_xmaster) {
    master = msp::master_header(3, 2) + msp::master_record(1, "IBM", "IBM", 5, 1260301, 1260305) +
             msp::master_record(1, "T", "T", 5, 1260301, 1260305) +
             msp::master_record(2, "X", "X", 5, 1260301, 1260305);
    write_file(dir.file("D0/MASTER"), master);
    write_file(dir.file("D0/F2.DAT"), days);
    shared = "F1.DAT";
  } else {
    // MASTER full, with EMASTER, X its first security; IBM and T both in
    // XMASTER on F256.MWD.
    msx::write_masters(dir.file("D0"), 255, "X");
    write_file(dir.file("D0/XMASTER"),
               msx::xmaster_header(2, 257) +
                   msx::xmaster_record(256, "IBM", "IBM", 5, 1260301, 1260305) +
                   msx::xmaster_record(256, "T", "T", 5, 1260301, 1260305));
    write_file(dir.file("D0/F1.DAT"), days);
    shared = "F256.MWD";
  }
  write_file(dir.file("D0/" + shared), days);
  write_file(dir.file("zan.cnf"), crlf("DATA_FORMAT 0\nASCII_OUTPUT_FORMAT 2\nSAVE_ASCII_OUTPUT "
                                       "0\nMSP_DATA_DIR0 D0\n"));
  write_file(dir.file("ZANASC.PRN"),
             crlf(quote_line("IBM", 1260306, 50, 500) + quote_line("T", 1260306, 60, 600) +
                  quote_line("X", 1260306, 70, 700)));
  const std::string xmaster = c.in_xmaster ? read_file(dir.file("D0/XMASTER")) : "";

  RunResult run = run_program(ZANRUN_PATH, {}, zanrun_options(dir.path()));
  EXPECT_EQ(run.status, 255) << run.out;
  const std::string told =
      "ZAN - D0/" + shared + " is named by more than one security (IBM, T): they are not updated";
  const size_t at = run.out.find(told);
  EXPECT_NE(at, std::string::npos) << run.out;
  EXPECT_EQ(run.out.find(told, at + 1), std::string::npos) << "told once\n" << run.out;
  EXPECT_EQ(read_file(dir.file("D0/" + shared)), days);
  EXPECT_TRUE(path_exists(dir.file("ZANASC.PRN")));
  // The other security is updated, and nothing is added in their place.
  const std::string x_file = c.in_xmaster ? "D0/F1.DAT" : "D0/F2.DAT";
  EXPECT_EQ(msp::read_days(read_file(dir.file(x_file)), 5).size(), 6u);
  if (c.in_xmaster) {
    EXPECT_EQ(read_file(dir.file("D0/XMASTER")), xmaster);
  } else {
    const std::string after = read_file(dir.file("D0/MASTER"));
    EXPECT_EQ(after.substr(0, 3 * 53), master.substr(0, 3 * 53));
    EXPECT_EQ(after.size(), master.size());
  }
  EXPECT_FALSE(path_exists(dir.file("D0/F3.DAT")));
  EXPECT_FALSE(path_exists(dir.file("D0/F257.MWD")));
}

INSTANTIATE_TEST_SUITE_P(Directories, SharedDataFile,
                         ::testing::Values(SharedCase{"InMaster", false},
                                           SharedCase{"InXmaster", true}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
