/*
 * Writes small MASTER files into a temporary directory, lists them through the data store that
 * select_data_store returns, and compares the console text and the return value. The cases are a
 * filled master, an empty one, and the ways in which no master can be opened.
 */
#include "loader/report/directory_listing.h"

#include <gtest/gtest.h>

#include "io/data_store.h"
#include "platform/console.h"
#include "tests/support/msp_bytes.h"
#include "tests/support/test_files.h"

namespace {

const std::string kHeading =
    "                              Start    End         \n"
    "COMPANY             SYMBOL    Date     Date    File\n"
    "----------------    ------    ------   ------  --------\n";

// One MASTER record of seven fields, with MBF dates.
std::string record(int file_number, const std::string& name, const std::string& symbol, char period,
                   const std::string& first, const std::string& last) {
  return msp::master_record(msp::MasterFields{file_number, name, symbol, period, 7, first, last});
}

const std::string k920409("\x90\xB5\x60\x94", 4);
const std::string k920413("\xD0\xB5\x60\x94", 4);
const std::string k1260409("\xC8\xDB\x19\x95", 4);

std::string header(int count) { return msp::master_header(count, count); }

// The record with the period 'd' must not appear. The third name is cut to 16 characters, and its
// seven-digit last date shifts the file name by one column. File number 12 shows as F12.DAT.
TEST(DirectoryListing, ListsTheValidSecuritiesInMasterOrder) {
  TempDir dir;
  write_file(dir.file("MASTER"),
             header(3) + record(12, "INTL BUS MACH", "IBM", 'D', k920409, k920413) +
                 record(2, "GONE", "GONE", 'd', k920409, k920413) +
                 record(3, "A LONG NAME OF A CO", "ABCDEFGH", 'D', k920409, k1260409));
  RecordingConsole console;
  auto ops = select_data_store(0, console);
  EXPECT_EQ(list_directory(dir.path().c_str(), ops.get(), console), 0);
  EXPECT_EQ(console.text(), kHeading +
                                "INTL BUS MACH       IBM       920409   920413  F12.DAT \n"
                                "A LONG NAME OF A    ABCDEFGH  920409   1260409  F3.DAT  \n");
}

TEST(DirectoryListing, AnEmptyMasterPrintsTheHeadingOnly) {
  TempDir dir;
  write_file(dir.file("MASTER"), header(0));
  RecordingConsole console;
  auto ops = select_data_store(0, console);
  EXPECT_EQ(list_directory(dir.path().c_str(), ops.get(), console), 0);
  EXPECT_EQ(console.text(), kHeading);
}

TEST(DirectoryListing, NoMasterIsReported) {
  TempDir dir;
  RecordingConsole console;
  auto ops = select_data_store(0, console);
  // Tries an existing directory without a MASTER and then the empty path.
  for (const std::string& path : {dir.path(), std::string()}) {
    // The recording console keeps adding to its text, so it is emptied before each call.
    console.cells.clear();
    EXPECT_EQ(list_directory(path.c_str(), ops.get(), console), 255);
    EXPECT_EQ(console.text(), "unable to find master " + path + "\r\n");
  }
  console.cells.clear();
  // Without a data format the same directory fails with 255 too.
  EXPECT_EQ(list_directory(dir.path().c_str(), nullptr, console), 255);
}

}  // namespace
