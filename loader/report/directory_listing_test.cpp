#include "loader/report/directory_listing.h"

#include <gtest/gtest.h>

#include "io/data_store.h"
#include "platform/console.h"
#include "tests/support/test_files.h"

namespace {

const std::string kHeading =
    "                              Start    End         \n"
    "COMPANY             SYMBOL    Date     Date    File\n"
    "----------------    ------    ------   ------  --------\n";

// One MASTER record, byte by byte: file number, field count, name, MBF
// dates, period and symbol.
std::string record(int file_number, const std::string& name, const std::string& symbol, char period,
                   const std::string& first, const std::string& last) {
  std::string r(53, '\0');
  r[0] = static_cast<char>(file_number);
  r[3] = 28;
  r[4] = 7;
  std::string padded_name = name;
  padded_name.resize(16, ' ');
  r.replace(7, 16, padded_name);
  r.replace(25, 4, first);
  r.replace(29, 4, last);
  r[33] = period;
  std::string padded_symbol = symbol;
  padded_symbol.resize(8, ' ');
  r.replace(36, 8, padded_symbol);
  return r;
}

const std::string k920409("\x90\xB5\x60\x94", 4);
const std::string k920413("\xD0\xB5\x60\x94", 4);
const std::string k1260409("\xC8\xDB\x19\x95", 4);

std::string header(int count) {
  std::string h(53, '\0');
  put_u16(h, 0, static_cast<uint16_t>(count));
  put_u16(h, 2, static_cast<uint16_t>(count));
  return h;
}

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
  for (const std::string& path : {dir.path(), std::string()}) {
    console.cells.clear();
    EXPECT_EQ(list_directory(path.c_str(), ops.get(), console), 255);
    EXPECT_EQ(console.text(), "unable to find master " + path + "\r\n");
  }
  console.cells.clear();
  EXPECT_EQ(list_directory(dir.path().c_str(), nullptr, console), 255);
}

}  // namespace
