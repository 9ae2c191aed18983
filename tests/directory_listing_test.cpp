// zanrun -p: the securities of the first data directory on standard output.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/test_files.h"

namespace {

std::string master_record(int file_number, const std::string& name, const std::string& symbol,
                          char period, const std::string& first, const std::string& last) {
  std::string r(53, '\0');
  r[0] = static_cast<char>(file_number);
  r[1] = '\x65';
  r[3] = 20;
  r[4] = 5;
  std::string padded_name = name;
  padded_name.resize(16, ' ');
  r.replace(7, 16, padded_name);
  r.replace(25, 4, first);
  r.replace(29, 4, last);
  r[33] = period;
  std::string padded_symbol = symbol;
  padded_symbol.resize(8, ' ');
  r.replace(36, 8, padded_symbol);
  r.replace(44, 7, std::string(7, ' '));
  r[51] = ' ';
  return r;
}

// MBF dates: 920409, 920413 and 1260409 (9 April 2026).
const std::string k920409("\x90\xB5\x60\x94", 4);
const std::string k920413("\xD0\xB5\x60\x94", 4);
const std::string k1260409("\xC8\xDB\x19\x95", 4);

const char kHeading[] =
    "                              Start    End         \n"
    "COMPANY             SYMBOL    Date     Date    File\n"
    "----------------    ------    ------   ------  --------\n";

TEST(DirectoryListingProgram, ListsTheValidSecuritiesOfTheGivenDirectory) {
  TempDir work;
  std::string data = work.file("Data");
  ASSERT_TRUE(std::filesystem::create_directory(data));
  std::string master(53, '\0');
  put_u16(master, 0, 4);
  put_u16(master, 2, 7);
  master += master_record(1, "INTL BUS MACH", "IBM", 'D', k920409, k920413);
  master += master_record(2, "DELETED", "DEL", 0x00, k920409, k920413);
  master += master_record(7, "GENERAL MOTORS", "", 'D', k920409, k1260409);
  master += master_record(3, "LOWER PERIOD", "LOW", 'd', k920409, k920413);
  write_file(data + "/master", master);

  RunOptions options;
  options.directory = work.path();
  RunResult result = run_program(ZANRUN_PATH, {"-d", data, "-p"}, options);
  EXPECT_EQ(result.status, 0) << result.err;
  std::string expected = std::string(kHeading) +
                         "INTL BUS MACH       IBM       920409   920413  F1.DAT  \n"
                         "GENERAL MOTORS      GENERAL   920409   1260409  F7.DAT  \n";
  EXPECT_NE(result.out.find(expected), std::string::npos) << result.out;
  EXPECT_EQ(result.out.find("DEL"), std::string::npos);
  EXPECT_EQ(result.out.find("LOWER"), std::string::npos);
  EXPECT_EQ(read_file(data + "/master"), master);  // listing changes nothing
}

TEST(DirectoryListingProgram, AMissingMasterEndsWith255) {
  TempDir work;
  RunOptions options;
  options.directory = work.path();
  // No zan.cnf: with -p alone the first data directory is empty, and the
  // current directory is not looked at instead.
  write_file(work.file("MASTER"), std::string(53, '\0'));
  std::string missing = work.file("none");
  const std::vector<std::string> runs[] = {{"-d", missing, "-p"}, {"-p"}};
  const std::string shown[] = {missing, ""};
  for (int i = 0; i < 2; ++i) {
    RunResult result = run_program(ZANRUN_PATH, runs[i], options);
    EXPECT_EQ(result.status, 255);
    EXPECT_NE(result.out.find("unable to find master " + shown[i] + "\r\n"), std::string::npos)
        << result.out;
    EXPECT_EQ(result.out.find("COMPANY"), std::string::npos);
  }
}

}  // namespace
