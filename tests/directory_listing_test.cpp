// zanrun -p: the securities of the first data directory on standard output.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/msp_bytes.h"
#include "tests/support/test_files.h"

namespace {

// The listing test joins these three lines directly to the rows it expects, so blanks count here,
// trailing ones included.
const char kHeading[] =
    "                              Start    End         \n"
    "COMPANY             SYMBOL    Date     Date    File\n"
    "----------------    ------    ------   ------  --------\n";

TEST(DirectoryListingProgram, ListsTheValidSecuritiesOfTheGivenDirectory) {
  TempDir work;
  std::string data = work.file("Data");
  ASSERT_TRUE(std::filesystem::create_directory(data));
  // Two of the four records must be left out of the listing: DEL has the status byte 0x00 and LOW
  // has the period 'd'. Record 7 has no symbol and must appear as GENERAL, taken from its name,
  // with F7.DAT after its file number rather than its place in MASTER.
  std::string master = msp::master_header(4, 7) +
                       msp::master_record(1, "IBM", "INTL BUS MACH", 5, 920409, 920413) +
                       msp::master_record(2, "DEL", "DELETED", 5, 920409, 920413, 0x00) +
                       msp::master_record(7, "", "GENERAL MOTORS", 5, 920409, 1260409) +
                       msp::master_record(3, "LOW", "LOWER PERIOD", 5, 920409, 920413, 'd');
  write_file(data + "/master", master);

  RunOptions options;
  options.directory = work.path();
  RunResult result = run_program(ZANRUN_PATH, {"-d", data, "-p"}, options);
  EXPECT_EQ(result.status, 0) << result.err;
  std::string expected = std::string(kHeading) +
                         "INTL BUS MACH       IBM       920409   920413  F1.DAT  \n"
                         "GENERAL MOTORS      GENERAL   920409   1260409  F7.DAT  \n";
  EXPECT_NE(result.out.find(expected), std::string::npos) << result.out;
  // DEL would match the symbol as well as the name DELETED, so neither column of the dropped
  // record may show.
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
  write_file(work.file("MASTER"), msp::master_header(0, 0));
  std::string missing = work.file("none");
  const std::vector<std::string> runs[] = {{"-d", missing, "-p"}, {"-p"}};
  // Runs in step with runs. For -p alone the name is empty, so the message must end in "master ",
  // one blank and the line end.
  const std::string shown[] = {missing, ""};
  for (int i = 0; i < 2; ++i) {
    RunResult result = run_program(ZANRUN_PATH, runs[i], options);
    EXPECT_EQ(result.status, 255);
    EXPECT_NE(result.out.find("unable to find master " + shown[i] + "\n"), std::string::npos)
        << result.out;
    // COMPANY stands in the heading, so a failed run must not print even that.
    EXPECT_EQ(result.out.find("COMPANY"), std::string::npos);
  }
}

}  // namespace
