// The import step of zanrun, run as a program on Prodigy captures written
// here column by column, with the interchange file read back byte for byte.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/small_file_system.h"
#include "tests/support/test_files.h"

namespace {

// A screen line with each text placed at its column (counted from 0).
std::string columns(const std::vector<std::pair<int, std::string>>& fields) {
  // Each text replaces as many blanks as it is long, so the columns after it do not shift: "
  // 98" placed at 10 puts its digits at 16 and 17. This holds while a text ends within the 90
  // columns.
  std::string line(90, ' ');
  for (const auto& [column, text] : fields) line.replace(column, text.size(), text);
  // Trailing blanks are cut. For a line of blanks alone the search gives npos, npos + 1 wraps to
  // 0, and the whole line is erased.
  line.erase(line.find_last_not_of(' ') + 1);
  return line + "\n";
}

std::string banner(const std::string& when) {
  return "PRODIGY (R) interactive personal service " + when + "\n";
}

const std::string kStockHeader =
    "Stock        Last/    Change     Open       High       Low      Volume\n";
const std::string kFundHeader = "Security      Net Asset     Offering    Change\n";

// A Friday afternoon screen.
std::string week_capture() {
  // The securities stand in the order IBM, GM, ABCDX, so the sorted output below is the program's
  // work. Fractions become decimals and volumes hundreds: GM's 40 1/8 is written as 40.125, IBM's
  // 1234500 as 12345.
  return crlf(banner("4/10/92 4:35 PM") + kStockHeader +
              columns({{0, "IBM"},
                       {10, "      98"},
                       {29, "   97 1/2"},
                       {40, "   98 1/4"},
                       {51, "        97"},
                       {64, "   1234500"}}) +
              columns({{0, "GM"},
                       {10, "  40 1/8"},
                       {29, "        40"},
                       {40, "   40 1/2"},
                       {51, "   39 7/8"},
                       {64, "    500000"}}) +
              "\f\n" + kFundHeader + "ABCDX  10.25*\n");
}

// A Saturday screen (Friday's quotes again), a Tuesday screen before the
// opening (Monday's), and a screen of 2026.
std::string later_capture() {
  // Saturday's two quotes fall on Friday's date and compete with the first capture. The expected
  // files keep the larger volume: IBM stays at 12345 against 10000, GM changes from 5000 to 6000
  // and so from 40.125 to 40.250. The last two banners bring no column heading of their own, and
  // the 2026 line has just a last price, which then serves as open, high and low with volume 0.
  return crlf(banner("4/11/92 2:00 PM") + kStockHeader +
              columns({{0, "IBM"},
                       {10, "  98 1/8"},
                       {29, "   97 1/2"},
                       {40, "   98 1/4"},
                       {51, "        97"},
                       {64, "   1000000"}}) +
              columns({{0, "GM"},
                       {10, "  40 1/4"},
                       {29, "        40"},
                       {40, "   40 1/2"},
                       {51, "   39 7/8"},
                       {64, "    600000"}}) +
              banner("4/14/92 8:35 AM") +
              columns({{0, "IBM"},
                       {10, "      99"},
                       {29, "        98"},
                       {40, "   99 1/2"},
                       {51, "        98"},
                       {64, "   2000000"}}) +
              banner("4/9/2026 4:00 PM") + columns({{0, "IBM"}, {10, "     100"}}));
}

// A working directory with a zan.cnf that names no data directory, so a successful import ends
// with 253 because there is nothing to update. The directory is a member and exists before the
// constructor body writes into it.
struct Loader {
  Loader() { write_file(dir.file("zan.cnf"), crlf("SAVE_ASCII_OUTPUT 1\n")); }
  // The default budget gives a fixed figure for the messages: 3300000 / 33 = 100000 records, of
  // which the table takes 90 %, or 90000. Without it the figure would depend on the machine.
  RunResult run(const std::vector<std::string>& args, const std::string& memory = "3300000") {
    RunOptions options;
    options.directory = dir.path();
    options.env = {{"ZAN_FREE_MEMORY", memory}};
    return run_program(ZANRUN_PATH, args, options);
  }
  TempDir dir;
};

TEST(Import, WritesEveryLayoutFromTwoCaptures) {
  struct Case {
    std::string layout;
    std::string expected;
  };
  // The layouts differ in fields and order: 1 adds the open after the volume, 3 puts it before the
  // high, 4 keeps symbol and close, and 9 is 3 with the volume repeated in the last field. The
  // 2026 row comes last although 1260409 would sort before 920410 as text, so dates are ordered by
  // value. In layouts 0 and 1 its year shrinks to 26.
  const Case cases[] = {
      {"0",
       "\"ABCDX\",\"04/10/92\",10.250,10.250,10.250,0\n"
       "\"GM\",\"04/10/92\",40.500,39.875,40.250,6000\n"
       "\"IBM\",\"04/10/92\",98.250,97.000,98.000,12345\n"
       "\"IBM\",\"04/13/92\",99.500,98.000,99.000,20000\n"
       "\"IBM\",\"04/09/26\",100.000,100.000,100.000,0\n"},
      {"1",
       "\"ABCDX\",\"04/10/92\",10.250,10.250,10.250,0,10.250,0\n"
       "\"GM\",\"04/10/92\",40.500,39.875,40.250,6000,40.000,0\n"
       "\"IBM\",\"04/10/92\",98.250,97.000,98.000,12345,97.500,0\n"
       "\"IBM\",\"04/13/92\",99.500,98.000,99.000,20000,98.000,0\n"
       "\"IBM\",\"04/09/26\",100.000,100.000,100.000,0,100.000,0\n"},
      {"2",
       "ABCDX,920410,10.250,10.250,10.250,0\n"
       "GM,920410,40.500,39.875,40.250,6000\n"
       "IBM,920410,98.250,97.000,98.000,12345\n"
       "IBM,920413,99.500,98.000,99.000,20000\n"
       "IBM,1260409,100.000,100.000,100.000,0\n"},
      {"3",
       "ABCDX,920410,10.250,10.250,10.250,10.250,0,0\n"
       "GM,920410,40.000,40.500,39.875,40.250,6000,0\n"
       "IBM,920410,97.500,98.250,97.000,98.000,12345,0\n"
       "IBM,920413,98.000,99.500,98.000,99.000,20000,0\n"
       "IBM,1260409,100.000,100.000,100.000,100.000,0,0\n"},
      {"4", "ABCDX,10.250\nGM,40.250\nIBM,98.000\nIBM,99.000\nIBM,100.000\n"},
      {"9",
       "ABCDX,920410,10.250,10.250,10.250,10.250,0,0\n"
       "GM,920410,40.000,40.500,39.875,40.250,6000,6000\n"
       "IBM,920410,97.500,98.250,97.000,98.000,12345,12345\n"
       "IBM,920413,98.000,99.500,98.000,99.000,20000,20000\n"
       "IBM,1260409,100.000,100.000,100.000,100.000,0,0\n"},
  };
  for (const Case& test : cases) {
    Loader loader;
    write_file(loader.dir.file("week.cap"), week_capture());
    write_file(loader.dir.file("later.cap"), later_capture());
    RunResult result = loader.run({"-f", test.layout, "-a", "quotes.prn", "week.cap", "later.cap"});
    EXPECT_EQ(result.status, 253) << result.out << result.err;
    EXPECT_EQ(read_file(loader.dir.file("quotes.prn")), crlf(test.expected)) << test.layout;
    // One unbroken text, so the order of the messages is tested too. The counts agree: 3 + 4 = 7
    // scanned, less 2 duplicates, makes 5 written. Capture names are shown in capitals, the output
    // name as it was typed.
    EXPECT_NE(result.out.find(
                  "ZAN - memory available for 90000 quotes\n"
                  "ZAN - scanning file WEEK.CAP for quotes\n"
                  "ZAN - scanned 3 quotes in PRODIGY QUOTE file WEEK.CAP\n"
                  "ZAN - scanning file LATER.CAP for quotes\n"
                  "ZAN - scanned 4 quotes in PRODIGY QUOTE file LATER.CAP\n"
                  "ZAN - sorting 7 quotes...\n"
                  "ZAN - writing quotes to quotes.prn...5 written (2 duplicates discarded)\n"),
              std::string::npos)
        << result.out;
    EXPECT_NE(result.out.find("NO MSP MASTER FILES DEFINED..ZAN UPDATE DONE\n"), std::string::npos);
  }
}

TEST(Import, AMissingCaptureFailsTheRunButTheOthersAreImported) {
  Loader loader;
  write_file(loader.dir.file("week.cap"), week_capture());
  RunResult result = loader.run({"-f", "4", "missing.cap", "week.cap"});
  EXPECT_EQ(result.status, 255);
  EXPECT_EQ(result.err, "ZAN - Unable to open MISSING.CAP: No such file or directory\n");
  EXPECT_NE(result.out.find("ZAN - scanned 0 quotes in UNKNOWN file MISSING.CAP\n"),
            std::string::npos);
  // No -a was given, so the quotes go to ZANASC.PRN. GM stands at Friday's 40.125 here, as no
  // second capture competes with it.
  EXPECT_EQ(read_file(loader.dir.file("ZANASC.PRN")),
            crlf("ABCDX,10.250\nGM,40.125\nIBM,98.000\n"));
  // The failed capture ends the run after the import: the message of the update stage must not
  // come.
  EXPECT_EQ(result.out.find("NO MSP MASTER FILES"), std::string::npos);
}

TEST(Import, ACaptureWithoutQuotesWritesAnEmptyFile) {
  Loader loader;
  write_file(loader.dir.file("notes"), crlf("Dear diary,\nnothing happened.\n"));
  RunResult result = loader.run({"notes"});
  EXPECT_EQ(result.status, 253) << result.err;
  EXPECT_EQ(read_file(loader.dir.file("ZANASC.PRN")), "");
  EXPECT_NE(
      result.out.find("ZAN - scanned 0 quotes in UNKNOWN file NOTES\n"
                      "ZAN - no quote service recognised this file; a file of your own in an "
                      "interchange layout\n"
                      "      is read with -a FILE and -f LAYOUT (see zanrun(1))\n"
                      "ZAN - sorting 0 quotes...\n"
                      "ZAN - writing quotes to ZANASC.PRN...0 written (0 duplicates discarded)\n"),
      std::string::npos)
      << result.out;
}

TEST(Import, ACaptureIsNeverOverwrittenByTheInterchangeFile) {
  Loader loader;
  // Replaces the setting written by the constructor: the refusal must hold with the value 0 as
  // well, and for the default output name that no option chose.
  write_file(loader.dir.file("zan.cnf"), crlf("SAVE_ASCII_OUTPUT 0\n"));
  write_file(loader.dir.file("ZANASC.PRN"), week_capture());
  RunResult result = loader.run({"ZANASC.PRN"});
  EXPECT_EQ(result.status, 255);
  EXPECT_EQ(result.err,
            "ZAN - ZANASC.PRN is also a capture file; quotes cannot be written to it\n");
  // The capture must still be there byte for byte, so the refusal has to come before the output
  // file is opened for writing.
  EXPECT_EQ(read_file(loader.dir.file("ZANASC.PRN")), week_capture());
}

TEST(Import, ADirectoryIsNoCapture) {
  Loader loader;
  // A directory can be opened for reading on POSIX systems, so a successful open is not enough to
  // take a name as a capture.
  RunResult result = loader.run({"."});
  EXPECT_EQ(result.status, 255);
  EXPECT_EQ(result.err, "ZAN - Unable to open .: Is a directory\n");
}

TEST(Import, ATableFullOfQuotesStopsTheRun) {
  // 33,000 bytes hold 1,000 records: the table takes 900.
  Loader loader;
  std::string capture = banner("4/10/92 4:35 PM") + kStockHeader;
  // 950 distinct symbols, S0 to S949, are 50 more than the table takes. The longest needs five
  // bytes with its terminator and fits the buffer of eight.
  for (int i = 0; i < 950; ++i) {
    char symbol[8];
    std::snprintf(symbol, sizeof symbol, "S%d", i);
    capture += columns({{0, symbol}, {10, "      10"}});
  }
  write_file(loader.dir.file("big"), crlf(capture));
  RunResult result = loader.run({"big"}, "33000");
  EXPECT_EQ(result.status, 255);
  EXPECT_NE(result.out.find("ZAN - memory available for 900 quotes\n"), std::string::npos);
  EXPECT_NE(result.out.find("ZAN - Too many quotes (900) in file BIG\n"
                            "     Split file and rerun with individual files\n"),
            std::string::npos)
      << result.out;
  // The 900 quotes already in the table are not written out: a partial import must not look like a
  // finished one.
  EXPECT_EQ(read_file(loader.dir.file("ZANASC.PRN")), "");
}

TEST(Import, AnInterchangeFileThatCannotBeWrittenFailsTheRun) {
  struct Case {
    std::string name;
    std::string error;
  };
  // A full disk: a small tmpfs, filled (root only).
  TempDir disk_place;
  SmallFileSystem disk(disk_place.file("full"), 64 * 1024);
  if (disk.mounted()) disk.fill();
  const std::string on_full_disk = disk_place.file("full/quotes.prn");
  std::vector<Case> cases = {
      {"/dev/full", "ZAN - Unable to open /dev/full: not a regular file\n"},
      {"none/quotes.prn", "ZAN - Unable to open none/quotes.prn: No such file or directory\n"},
  };
  if (disk.mounted())
    cases.push_back(
        {on_full_disk, "ZAN - Unable to write " + on_full_disk + ": No space left on device\n"});
  else
    std::printf("no tmpfs could be mounted here: the full disk is not tried\n");
  for (const Case& test : cases) {
    Loader loader;
    write_file(loader.dir.file("week.cap"), week_capture());
    RunResult result = loader.run({"-a", test.name, "week.cap"});
    EXPECT_EQ(result.status, 255) << test.name;
    EXPECT_EQ(result.err, test.error);
    EXPECT_EQ(result.out.find(" written ("), std::string::npos) << result.out;
  }
}

}  // namespace
