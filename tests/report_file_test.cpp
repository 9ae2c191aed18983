// zan.rpt end to end: the report of the last run that updated stays until
// a new one is written whole; a run that fails before it reports any
// security (nothing to import) leaves it byte for byte.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/msp_bytes.h"
#include "tests/support/test_files.h"

namespace {

TEST(ReportFile, ARunWithNothingToImportKeepsTheLastReport) {
  TempDir dir;
  ASSERT_TRUE(std::filesystem::create_directory(dir.file("D0")));
  write_file(dir.file("D0/MASTER"),
             msp::master_header(1, 1) + msp::master_record(1, "IBM", "IBM", 5, 1260401, 1260405));
  write_file(dir.file("D0/F1.DAT"), msp::data_file(msp::days_range(1260401, 5), 5));
  write_file(dir.file("zan.cnf"), crlf("DATA_FORMAT 0\nASCII_OUTPUT_FORMAT 2\n"
                                       "SAVE_ASCII_OUTPUT 0\nMSP_DATA_DIR0 D0\n"));
  write_file(dir.file("ZANASC.PRN"), crlf(quote_line("IBM", 1260406, 20, 2000)));

  RunResult updated = run_program(ZANRUN_PATH, {}, zanrun_options(dir.path()));
  ASSERT_EQ(updated.status, 0) << updated.out << updated.err;
  const std::string report = read_file(dir.file("zan.rpt"));
  ASSERT_NE(report.find("\r\nIBM "), std::string::npos) << report;
  ASSERT_FALSE(path_exists(dir.file("ZANASC.PRN")));  // SAVE_ASCII_OUTPUT 0

  // Nothing to import: the run fails, and the report stays.
  RunResult nothing = run_program(ZANRUN_PATH, {}, zanrun_options(dir.path()));
  EXPECT_EQ(nothing.status, 255) << nothing.out << nothing.err;
  EXPECT_NE(nothing.err.find("ZANRUN - Unable to open ZANASC.PRN: No such file or directory\n"),
            std::string::npos)
      << nothing.err;
  EXPECT_EQ(read_file(dir.file("zan.rpt")), report);

  // The next run that updates writes its own report.
  write_file(dir.file("ZANASC.PRN"), crlf(quote_line("IBM", 1260407, 21, 2100)));
  RunResult next = run_program(ZANRUN_PATH, {}, zanrun_options(dir.path()));
  ASSERT_EQ(next.status, 0) << next.out << next.err;
  EXPECT_NE(read_file(dir.file("zan.rpt")), report);
  EXPECT_NE(read_file(dir.file("zan.rpt")).find("\r\nIBM "), std::string::npos);
}

}  // namespace
