// zanrun on directories of .PRO files: Prodigy captures imported into an
// empty .PRO directory and a second one that holds a security already; the
// files it leaves are read back here byte by byte.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/pro_bytes.h"
#include "tests/support/test_files.h"

namespace {

// A record read back by hand: day number, then the six reals.
struct ProDay {
  // Days are counted from 31 December 1982 as day 0, so 10 April 1992 is 3388. The defaulted
  // comparison is exact on the floats, so expected prices must be values a float holds exactly,
  // such as quarters and halves.
  int day = 0;
  float open = 0, high = 0, low = 0, close = 0, volume = 0, open_interest = 0;
  bool operator==(const ProDay&) const = default;
};

// Undoes day_bytes. A tail shorter than one record is silently ignored, so a test that cares about
// stray bytes must also check the file's size.
std::vector<ProDay> read_days(const std::string& bytes) {
  std::vector<ProDay> days;
  // A record is 26 bytes: a 2-byte day at offset 0, then six 4-byte reals at offsets 2, 6, 10, 14,
  // 18 and 22.
  for (size_t at = 0; at + 26 <= bytes.size(); at += 26) {
    // The day is read as signed 16-bit, so a day before 31 December 1982 would show up as a
    // negative number and not as a large one.
    days.push_back({static_cast<int16_t>(get_u16(bytes, at)), ieee_at(bytes, at + 2),
                    ieee_at(bytes, at + 6), ieee_at(bytes, at + 10), ieee_at(bytes, at + 14),
                    ieee_at(bytes, at + 18), ieee_at(bytes, at + 22)});
  }
  return days;
}

// Used to plant a file before zanrun runs; the reals must stay in the order read_days takes them.
std::string day_bytes(const ProDay& d) {
  const float reals[6] = {d.open, d.high, d.low, d.close, d.volume, d.open_interest};
  return pro::record(static_cast<uint16_t>(d.day), reals);
}

// A Prodigy stock screen line, each text at its column.
std::string stock(const std::string& symbol, const std::string& last, const std::string& open,
                  const std::string& high, const std::string& low, const std::string& volume) {
  std::string line(75, ' ');
  // Places text so that it ends just before column end: with end 18, "98" fills columns 16 and 17.
  // The text must not be longer than end, or the unsigned subtraction wraps. Each replacement
  // keeps its length, so the line stays 75 wide.
  auto right = [&line](int end, const std::string& text) {
    line.replace(static_cast<size_t>(end) - text.size(), text.size(), text);
  };
  line.replace(0, symbol.size(), symbol);
  right(18, last);
  right(38, open);
  right(49, high);
  right(61, low);
  right(75, volume);
  return line + "\n";
}

// One banner with its date, the column heading, then the stock lines. Calls can be joined to make
// a capture holding screens of several dates.
std::string screen(const std::string& when, const std::string& lines) {
  return crlf("PRODIGY (R) interactive personal service " + when + "\n" +
              "Stock        Last/    Change     Open       High       Low      Volume\n" + lines);
}

class ProDataBase : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directory(dir.file("P0"));
    std::filesystem::create_directory(dir.file("P1"));
    write_file(dir.file("zan.cnf"),
               crlf("DATA_FORMAT 1\nASCII_OUTPUT_FORMAT 3\nMSP_DATA_DIR0 P0\nMSP_DATA_DIR1 P1\n"));
  }

  // Each call is a separate process, so only the files in dir carry anything from one run to the
  // next.
  RunResult run(const std::vector<std::string>& args) {
    return run_program(ZANRUN_PATH, args, zanrun_options(dir.path()));
  }

  std::string bytes(const std::string& name) { return read_file(dir.file(name)); }

  // The security lines of zan.rpt (its page header left out).
  std::vector<std::string> report_lines() {
    // The first five lines are the header; a report with no more than that gives an empty list, so
    // the size checks in the tests fail cleanly before any line is indexed.
    const std::vector<std::string> lines = lines_of(bytes("zan.rpt"), "\r\n");
    return lines.size() > 5 ? std::vector<std::string>(lines.begin() + 5, lines.end())
                            : std::vector<std::string>{};
  }

  // googletest builds a new fixture for each test, so no test sees another's files.
  TempDir dir;
};

TEST_F(ProDataBase, CapturesBecomeProFilesInTheirOwnDirectories) {
  // MSFT is kept in the second directory already, with 9 April 1992.
  const ProDay msft_old{3387, 74, 75, 73, 74.5f, 4000, 0};
  // The planted day gives the import something to append to and the report something to compare
  // with.
  write_file(dir.file("P1/MSFT.PRO"), day_bytes(msft_old));

  // BRK/A has a slash that a file name cannot hold; the import turns it into a dash. Its 1200
  // shares become a volume of 12.
  write_file(
      dir.file("DAY1.CAP"),
      screen("4/10/92 4:35 PM", stock("IBM", "98", "97 1/2", "98 1/4", "97", "1234500") +
                                    stock("BRK/A", "8700", "8650", "8725", "8600", "1200") +
                                    stock("MSFT", "75 1/4", "74", "76", "73 1/2", "500000")));
  RunResult r = run({"DAY1.CAP"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.out.find("was not found"), std::string::npos);  // no question for .PRO files

  // New securities go to the first directory, 10 April 1992 being day 3388;
  // the screens show volumes that the import counts in hundreds.
  EXPECT_EQ(read_days(bytes("P0/IBM.PRO")),
            (std::vector<ProDay>{{3388, 97.5f, 98.25f, 97, 98, 12345, 0}}));
  EXPECT_EQ(bytes("P0/IBM.PRO").size(), 26u);
  EXPECT_EQ(read_days(bytes("P0/BRK-A.PRO")),
            (std::vector<ProDay>{{3388, 8650, 8725, 8600, 8700, 12, 0}}));
  EXPECT_FALSE(std::filesystem::exists(dir.file("P0/MSFT.PRO")));
  EXPECT_EQ(read_days(bytes("P1/MSFT.PRO")),
            (std::vector<ProDay>{msft_old, {3388, 74, 76, 73.5f, 75.25f, 5000, 0}}));
  EXPECT_FALSE(std::filesystem::exists(dir.file("P1/IBM.PRO")));

  std::vector<std::string> report = report_lines();
  ASSERT_EQ(report.size(), 3u) << bytes("zan.rpt");
  EXPECT_EQ(report[0],
            "BRK-A           8725.000 8600.000 8700.000       12    +0% +8700.000    +0% NL NH");
  EXPECT_EQ(report[1],
            "IBM              98.250  97.000  98.000    12345    +0% +98.000    +0% NL NH");
  // Compared with the planted day: volume 5000 against 4000 is +25%, close 75.25 against 74.5 is
  // +0.750 or about 1%. The high of 76 passes 75, but the low of 73.5 stays above 73, so there is
  // NH and no NL.
  EXPECT_EQ(report[2], "MSFT             76.000  73.500  75.250     5000   +25% +0.750    +1%  NH");

  // Monday: a second day appended to IBM, in 2000 a day for MSFT.
  write_file(dir.file("DAY2.CAP"),
             screen("4/13/92 4:35 PM", stock("IBM", "99", "98", "99 1/2", "97 3/4", "2000000")) +
                 screen("2/29/2000 4:35 PM", stock("MSFT", "100", "99", "101", "98", "700000")));
  r = run({"DAY2.CAP"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(read_days(bytes("P0/IBM.PRO")),
            (std::vector<ProDay>{{3388, 97.5f, 98.25f, 97, 98, 12345, 0},
                                 {3391, 98, 99.5f, 97.75f, 99, 20000, 0}}));
  // 29 February 2000 is day 6269, which holds only if 2000 is counted as a leap year. Three
  // records of 26 bytes make the 78.
  std::vector<ProDay> msft = read_days(bytes("P1/MSFT.PRO"));
  ASSERT_EQ(msft.size(), 3u);
  EXPECT_EQ(msft[2].day, 6269);
  EXPECT_EQ(bytes("P1/MSFT.PRO").size(), 78u);
  report = report_lines();
  // BRK-A got no quote in this run, so it is left out of the report.
  ASSERT_EQ(report.size(), 2u) << bytes("zan.rpt");
  EXPECT_EQ(report[0], "IBM              99.500  97.750  99.000    20000    +0% +1.000    +1%  NH");

  // A reports-only run reports every security of both directories and
  // changes no byte.
  const std::string before = bytes("P0/IBM.PRO") + bytes("P0/BRK-A.PRO") + bytes("P1/MSFT.PRO");
  // No interchange file is named here, so the report must come from what the .PRO files already
  // hold.
  r = run({"-r"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(bytes("P0/IBM.PRO") + bytes("P0/BRK-A.PRO") + bytes("P1/MSFT.PRO"), before);
  report = report_lines();
  ASSERT_EQ(report.size(), 3u) << bytes("zan.rpt");
  EXPECT_EQ(report[0].substr(0, 6), "BRK-A ");
  EXPECT_EQ(report[1], "IBM              99.500  97.750  99.000    20000    +0% +1.000    +1%  NH");
  EXPECT_EQ(report[2].substr(0, 6), "MSFT  ");

  // -p lists the first directory: its files with their dates.
  r = run({"-p"});
  // MSFT is absent because it lives in P1. The two dates are the first and last days in each file.
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.substr(r.out.find("COMPANY")),
            "COMPANY             SYMBOL    Date     Date    File\n"
            "----------------    ------    ------   ------  --------\n"
            "BRK-A               BRK-A     920410   920410  BRK-A.PRO\n"
            "IBM                 IBM       920410   920413  IBM.PRO \n");
}

TEST_F(ProDataBase, SymbolsAndDatesThatNoFileCanHoldAreSkipped) {
  // OLD has one date too early and one that fits, which shows that a bad date costs only its own
  // quote and not the security. The slash of X/Y comes straight from an interchange file here and
  // is refused, unlike the one in a capture.
  write_file(dir.file("ODD.PRN"), crlf("X/Y,920410,1,2,1,2,100,0\n"
                                       "..,920410,1,2,1,2,100,0\n"
                                       "OLD,821130,1,2,1,2,100,0\n"
                                       "OLD,920410,1,2,1,2,100,0\n"));
  RunResult r = run({"-a", "ODD.PRN"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("ZANRUN - symbol X/Y cannot be a file name..its quotes are skipped\n"),
            std::string::npos);
  EXPECT_NE(r.out.find("ZANRUN - symbol .. cannot be a file name..its quotes are skipped\n"),
            std::string::npos);
  // The limits are day 0 and day 32767, the largest a signed 16-bit number holds.
  EXPECT_NE(r.out.find("ZANRUN - OLD 821130: a .PRO file holds dates from 821231 to 1720916..the "
                       "quote is skipped\n"),
            std::string::npos)
      << r.out;
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir.file("P0")))
    files.push_back(entry.path().filename().string());
  // Exactly one file proves that the refused symbols left nothing behind, not even an empty file.
  EXPECT_EQ(files, std::vector<std::string>{"OLD.PRO"});
  EXPECT_EQ(read_days(bytes("P0/OLD.PRO")), (std::vector<ProDay>{{3388, 1, 2, 1, 2, 100, 0}}));
  EXPECT_TRUE(std::filesystem::is_empty(dir.file("P1")));
}

TEST_F(ProDataBase, AFileNamedInLowerCaseIsTheSecurityOfItsUpperCaseSymbol) {
  const ProDay old{3387, 74, 75, 73, 74.5f, 4000, 0};
  write_file(dir.file("P0/abc.pro"), day_bytes(old));
  write_file(dir.file("ODD.PRN"), crlf("ABC,920410,1,2,1,2,100,0\n"));
  // The second run meets a quote the file already holds; two records afterwards show that it was
  // not appended again.
  for (int run_number = 0; run_number < 2; ++run_number) {
    RunResult r = run({"-a", "ODD.PRN"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out.find("not added"), std::string::npos) << r.out;
  }
  // The quote lands in the file as it is named; no second file is made.
  EXPECT_EQ(read_days(bytes("P0/abc.pro")), (std::vector<ProDay>{old, {3388, 1, 2, 1, 2, 100, 0}}));
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir.file("P0")))
    files.push_back(entry.path().filename().string());
  EXPECT_EQ(files, std::vector<std::string>{"abc.pro"});
  std::vector<std::string> report = report_lines();
  ASSERT_EQ(report.size(), 1u) << bytes("zan.rpt");
  EXPECT_EQ(report[0].substr(0, 4), "ABC ");
  // The listing gives the symbol in upper case but the file name as it stands on disk.
  RunResult p = run({"-p"});
  EXPECT_NE(p.out.find("ABC                 ABC       920409   920410  abc.pro"), std::string::npos)
      << p.out;
}

}  // namespace
