// Downloaded quote files end to end: CSV files and MetaStock ASCII files
// written here are handed to the built zanrun as captures and loaded into
// a MetaStock directory, whose MASTER and F<n>.DAT bytes are read back.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/msp_bytes.h"
#include "tests/support/test_files.h"

namespace {

using msp::Day;

// A MetaStock directory D0 with an empty MASTER, and the zan.cnf that points to it. load() runs
// zanrun on captures in the same temporary directory; days() and symbol() then read the resulting
// bytes from disk, so they show what the program stored and not what it printed.
class DataBase {
 public:
  DataBase() {
    // EXPECT and not ASSERT: a fatal gtest assertion returns from its function, which a
    // constructor does not allow.
    EXPECT_TRUE(std::filesystem::create_directory(dir.file("D0")));
    write_file(dir.file("D0/MASTER"), msp::master_header(0, 0));
    write_file(
        dir.file("zan.cnf"),
        crlf("DATA_FORMAT 0\nASCII_OUTPUT_FORMAT 3\nMSP_DATA_DIR0 D0\nSKIP_MISSING_SYMBOLS 0\n"));
  }

  // Writes the files and loads them as captures; every new symbol is named
  // after itself and put in directory 1.
  RunResult load(const std::vector<std::pair<std::string, std::string>>& files, int new_symbols) {
    std::vector<std::string> args;
    for (const auto& [name, text] : files) {
      write_file(dir.file(name), text);
      // The names stay relative and in the order given, since the tests look for them, in upper
      // case, in the program's messages.
      args.push_back(name);
    }
    std::string answers;
    // The answers are complete before the program starts, so the caller has to know how many
    // symbols are new.
    for (int i = 0; i < new_symbols; ++i) answers += "NEW\n1\n";
    return run_program(ZANRUN_PATH, args, zanrun_options(dir.path(), answers));
  }

  std::vector<Day> days(int file_number) {
    // Seven fields a record, the width that holds the open and the open interest too.
    return msp::read_days(read_file(dir.file("D0/F" + std::to_string(file_number) + ".DAT")), 7);
  }
  // The symbol of MASTER record k (from 1), trailing blanks removed.
  std::string symbol(int k) {
    // Records are 53 bytes and the header takes the place of record 0, so record k starts at 53 *
    // k. The symbol is 8 bytes at offset 36: for record 2 that is byte 106 + 36 = 142.
    std::string s = read_file(dir.file("D0/MASTER")).substr(53 * k + 36, 8);
    // For a symbol of blanks only, find_last_not_of gives npos, npos + 1 wraps to 0 and the result
    // is empty.
    return s.erase(s.find_last_not_of(' ') + 1);
  }

  // The constructor body uses this already, which works because members are constructed before the
  // body runs.
  TempDir dir;
};

struct StyleCase {
  const char* what;
  // File name of the capture. Where the text has no symbol column, the expected symbol comes from
  // this name: aapl.us.csv gives AAPL.
  std::string name;
  std::string text;
  std::string service;
  std::string symbol;
  // Days are compared exactly, so prices are picked that a float holds without rounding, such as
  // 171.125. Dates are (year - 1900) * 10000 + month * 100 + day: 9 April 2026 is 126 * 10000 +
  // 409 = 1260409.
  std::vector<Day> days;  // date, high, low, close, volume, open, open interest 0
};

TEST(DownloadEndToEnd, EachHeaderStyleLoadsIntoAMetaStockDirectory) {
  // The first case has an Adj Close column that must not replace Close: 171.125 is expected, not
  // 170.1. The last has only a Last price, which must fill open, high, low and close alike.
  const StyleCase cases[] = {
      {"a web site's CSV, named after its symbol",
       "aapl.us.csv",
       "Date,Open,High,Low,Close,Adj Close,Volume\r\n"
       "2026-04-09,170.5,172.25,169.75,171.125,170.1,52341200\r\n"
       "2026-04-10,171,173.5,170,173,172.9,48000000\r\n",
       "CSV",
       "AAPL",
       {{1260409, 172.25f, 169.75f, 171.125f, 52341200, 170.5f, 0},
        {1260410, 173.5f, 170, 173, 48000000, 171, 0}}},
      {"semicolons, decimal commas and DD.MM.YYYY",
       "sap.csv",
       "Datum;Eröffnung;Date;Open;High;Low;Close;Volume\n"
       "x;y;09.04.2026;\"120,5\";121,75;119,25;121;\"1.234.567\"\n"
       "x;y;10.04.2026;121;122,5;120,5;122,25;1000\n",
       "CSV",
       "SAP",
       {{1260409, 121.75f, 119.25f, 121, 1234567, 120.5f, 0},
        {1260410, 122.5f, 120.5f, 122.25f, 1000, 121, 0}}},
      {"MetaStock ASCII tags",
       "vendor.txt",
       "<TICKER>,<PER>,<DTYYYYMMDD>,<TIME>,<OPEN>,<HIGH>,<LOW>,<CLOSE>,<VOL>,<OPENINT>\n"
       "MSFT.US,D,20260409,000000,400.5,405,399,404.25,21000000,0\n",
       "METASTOCK ASCII",
       "MSFT.US",
       {{1260409, 405, 399, 404.25f, 21000000, 400.5f, 0}}},
      {"tabs, month-first dates, quoted thousands",
       "ibm.tsv",
       "\"Date\"\t\"Last\"\t\"Vol\"\n\"04/09/2026\"\t\"1,001.5\"\t\"12345\"\n",
       "CSV",
       "IBM",
       {{1260409, 1001.5f, 1001.5f, 1001.5f, 12345, 1001.5f, 0}}},
  };
  for (const StyleCase& c : cases) {
    // A new data base for each case, so the security is record 1 and F1.DAT every time.
    DataBase db;
    RunResult r = db.load({{c.name, c.text}}, 1);
    ASSERT_EQ(r.status, 0) << c.what << "\n" << r.out << r.err;
    std::string shown = c.name;
    // toupper takes a value of unsigned char; a negative char passed as it is would be undefined
    // behaviour.
    for (char& ch : shown) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    EXPECT_NE(r.out.find("ZAN - scanned " + std::to_string(c.days.size()) + " quotes in " +
                         c.service + " file " + shown + "\n"),
              std::string::npos)
        << c.what << "\n"
        << r.out;
    EXPECT_EQ(db.symbol(1), c.symbol) << c.what;
    EXPECT_EQ(db.days(1), c.days) << c.what;
  }
}

TEST(DownloadEndToEnd, AFileOfSeveralSymbols) {
  DataBase db;
  // The rows are out of order on purpose: IBM comes before GM, and its 10 April before its 9
  // April. Both orders must be put right on the way into the directory.
  RunResult r = db.load({{"mixed.csv",
                          "Symbol,Date,Open,High,Low,Close,Volume\n"
                          "IBM,2026-04-10,101,102,100,101.5,2000\n"
                          "GM,2026-04-09,40,41,39.5,40.5,3000\n"
                          "IBM,2026-04-09,100,101,99,100.5,1000\n"}},
                        2);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  // New securities are made in the interchange file's order: GM, then IBM.
  EXPECT_EQ(db.symbol(1), "GM");
  EXPECT_EQ(db.symbol(2), "IBM");
  EXPECT_EQ(db.days(1), (std::vector<Day>{{1260409, 41, 39.5f, 40.5f, 3000, 40, 0}}));
  EXPECT_EQ(db.days(2), (std::vector<Day>{{1260409, 101, 99, 100.5f, 1000, 100, 0},
                                          {1260410, 102, 100, 101.5f, 2000, 101, 0}}));
}

TEST(DownloadEndToEnd, ACaptureOfAnOldServiceGivesTheSameQuotesBesideADownload) {
  // A //HQ capture and a CSV file on one command line: each is its own.
  DataBase db;
  // The //HQ columns: the date, then high, low, close and volume standing
  // right-aligned before columns 20, 31, 42 and 54.
  std::string quote_line(60, ' ');
  quote_line.replace(0, 8, "04/08/26");
  // Each number is the column just after the text, so the start is end minus length: "99 1/2" has
  // 6 characters and fills columns 14 to 19, counted from 0. Replacing as many blanks as the text
  // is long keeps the line at 60 characters and the other columns in place.
  for (const auto& [end, text] :
       {std::pair<int, std::string>{20, "99 1/2"}, {31, "98"}, {42, "99"}, {54, "12345"}})
    quote_line.replace(end - text.size(), text.size(), text);
  const std::string hq = "STOCK IBM\n DATE  HIGH  LOW  CLOSE\n" + quote_line + "\n";
  // One new symbol for two files: the capture names IBM in its STOCK line and the CSV file by its
  // file name, so both must reach the same security.
  RunResult r = db.load({{"hq.cap", hq}, {"ibm.csv", "Date,Close,Volume\n2026-04-09,100,5\n"}}, 1);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("ZAN - scanned 1 quotes in DOW JONES //HQ file HQ.CAP\n"), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("ZAN - scanned 1 quotes in CSV file IBM.CSV\n"), std::string::npos) << r.out;
  // The fraction 99 1/2 becomes 99.5. Neither file gives an open, so the close stands in for it:
  // 99 and 100.
  EXPECT_EQ(db.days(1), (std::vector<Day>{{1260408, 99.5f, 98, 99, 12345, 99, 0},
                                          {1260409, 100, 100, 100, 5, 100, 0}}));
}

TEST(DownloadEndToEnd, BadInputIsToldAndLosesNothing) {
  std::string nul_row = "Date,Close\n2026-04-09,1";
  // Added as a single char, because a string built from a literal would end at the NUL.
  nul_row += '\0';
  nul_row += "9\n2026-04-10,2\n";
  std::string ten_megabytes =
      "Date,Close\n2026-04-09,1\n" + std::string(10 << 20, '7') + "\n2026-04-10,2\n";
  std::string binary;
  // 131 is odd, so the sequence runs through all 256 byte values before it repeats: 7, 138, 13 and
  // so on. The bytes are the same in every run of the test.
  for (int i = 0; i < 65536; ++i) binary += static_cast<char>((i * 131 + 7) % 256);
  struct Case {
    const char* what;
    std::string text;
    // Floats, as the date field of a Day is, so that the two lists compare directly.
    std::vector<float> dates;  // of the quotes loaded
    const char* told;          // a message the user sees, or ""
  };
  // clang-format off
  const Case cases[] = {
      {"a header only", "Date,Open,High,Low,Close,Volume\n", {}, "scanned 0 quotes in CSV file"},
      {"a BOM, CR LF, no last line end", "\xEF\xBB\xBF" "Date,Close\r\n2026-04-09,1\r\n2026-04-10,2",
       {1260409, 1260410}, ""},
      {"short and long rows", "Date,Open,Close\n2026-04-09,1\n2026-04-10,1,2,3\n2026-04-13,1,2\n",
       {1260413}, "2 rows of file BAD.CSV have more or fewer fields"},
      {"quotes in the wrong places", "Date,Close\n2026-04-09,1\"2\n\"2026-04-10\",\"2\"\n", {1260410},
       "1 rows of file BAD.CSV have more or fewer fields than its header, or quotes out of place"},
      {"a NUL byte in a row", nul_row, {1260410}, "1 rows of file BAD.CSV"},
      {"a 10 MB line", ten_megabytes, {1260409, 1260410}, "1 rows of file BAD.CSV"},
      {"binary garbage", binary, {}, "scanned 0 quotes in UNKNOWN file BAD.CSV"},
  };
  // clang-format on
  for (const Case& c : cases) {
    DataBase db;
    RunResult r = db.load({{"bad.csv", c.text}}, 1);
    ASSERT_EQ(r.status, 0) << c.what << "\n" << r.out.substr(0, 2000) << r.err;
    // An empty told is found at position 0, so cases without a message pass here. The output is
    // cut to 2000 characters to keep a failure readable.
    EXPECT_NE(r.out.find(c.told), std::string::npos) << c.what << "\n" << r.out.substr(0, 2000);
    std::vector<float> dates;
    // F1.DAT is read only where quotes are expected; a case without any rests on its message.
    if (!c.dates.empty())
      for (const Day& d : db.days(1)) dates.push_back(d.date);
    EXPECT_EQ(dates, c.dates) << c.what;
  }
}

}  // namespace
