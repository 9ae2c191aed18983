// zanrun --export and --export-csv end to end: the real MetaStock
// directory of the fixtures (copied) and small data bases written here,
// exported, loaded into empty data bases and exported again.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/support/msp_bytes.h"
#include "tests/support/msp_extended_bytes.h"
#include "tests/support/pro_bytes.h"
#include "tests/support/small_file_system.h"
#include "tests/support/test_files.h"

namespace fs = std::filesystem;

namespace {

// The fixture directory beside the source tree, as the extended-directory
// tests find it.
std::string fixture_directory() {
  // Tried in this order: one level above the source tree, two levels above it, then a fixed path.
  const fs::path candidates[] = {
      fs::path(ZAN_SOURCE_DIR) / "../shared/fixtures/metastock-equis",
      fs::path(ZAN_SOURCE_DIR) / "../../shared/fixtures/metastock-equis",
      "/work/shared/fixtures/metastock-equis",
  };
  for (const auto& candidate : candidates)
    if (fs::exists(candidate / "Xmaster")) return candidate.string();
  // The empty string means not found; fixture_present() tests for it and the fixture tests skip
  // themselves.
  return {};
}

const std::string kFixture = fixture_directory();

// An empty MetaStock data base that can take more than 255 securities.
void make_empty_data_base(const std::string& directory) {
  fs::create_directories(directory);
  write_file(directory + "/MASTER", msp::master_header(0, 0));
  // The fixture has 462 securities, more than the 255 of a MASTER alone, so its round trips need
  // these two files as well.
  write_file(directory + "/EMASTER", msx::emaster_header(0, 0));
  write_file(directory + "/XMASTER", msx::xmaster_header(0, 256));
}

// One temporary directory in which zanrun is run several times. Exports, captures and data bases
// of earlier runs stay there, which is what lets a test export, load the result into another data
// base and export again.
struct Work {
  RunResult zanrun(const std::vector<std::string>& args, const std::string& answers = "") {
    return run_program(ZANRUN_PATH, args, zanrun_options(dir.path(), answers));
  }
  // Loads captures or an interchange file into directory D (made empty
  // here), naming every new security.
  RunResult load_into(const std::string& data_base, std::vector<std::string> args, int layout,
                      int new_symbols) {
    // The data base has to exist before the run, and a new name for each load keeps earlier data
    // bases untouched.
    make_empty_data_base(dir.file(data_base));
    // Replaces any earlier zan.cnf and stays in place for later runs, which choose their data base
    // with -d.
    write_file(dir.file("zan.cnf"), crlf("DATA_FORMAT 0\nMSP_DATA_DIR0 " + data_base +
                                         "\nASCII_OUTPUT_FORMAT " + std::to_string(layout) + "\n"));
    std::string answers;
    for (int i = 0; i < new_symbols; ++i) answers += "NEW\n1\n";
    return zanrun(args, answers);
  }
  std::string read(const std::string& name) { return read_file(dir.file(name)); }
  TempDir dir;
};

std::set<std::string> symbols_of(const std::string& interchange) {
  std::set<std::string> symbols;
  // The symbol is the text before the first comma; the set folds the many days of a security into
  // one entry.
  for (const std::string& line : lines_of(interchange, "\r\n"))
    symbols.insert(line.substr(0, line.find(',')));
  return symbols;
}

bool fixture_present() { return !kFixture.empty(); }

TEST(ExportEndToEnd, TheFixtureExportsEverySecurityAndChangesNoByte) {
  if (!fixture_present()) GTEST_SKIP() << "no fixture directory at " << kFixture;
  Work work;
  fs::copy(kFixture, work.dir.file("equis"));
  const auto before = directory_files(work.dir.file("equis"));
  RunResult r = work.zanrun({"-d", "equis", "-f", "3", "--export", "all.prn"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(directory_files(work.dir.file("equis")), before);
  EXPECT_FALSE(fs::exists(work.dir.file("ZANSYM1.IX")));  // the symbol index is not touched
  EXPECT_NE(r.out.find("ZANRUN - exported 48555 price records of 462 securities to all.prn\n"),
            std::string::npos)
      << r.out;

  const std::string all = work.read("all.prn");
  const std::vector<std::string> lines = lines_of(all, "\r\n");
  EXPECT_EQ(lines.size(), 48555u);
  EXPECT_EQ(symbols_of(all).size(), 462u);
  EXPECT_TRUE(symbols_of(all).count("AEX.X"));
  // Sorted by symbol, then date; layout 3 ends every line with ",0".
  for (size_t i = 1; i < lines.size(); ++i) {
    const std::string a = lines[i - 1].substr(0, lines[i - 1].find(','));
    const std::string b = lines[i].substr(0, lines[i].find(','));
    ASSERT_TRUE(a < b || (a == b && std::stol(lines[i - 1].substr(a.size() + 1)) <
                                        std::stol(lines[i].substr(b.size() + 1))))
        << lines[i - 1] << " / " << lines[i];
  }
  EXPECT_EQ(lines.front(), "A2A,1100104,1.477,1.480,1.453,1.469,7033717,0");

  // Standard output carries the same bytes; the messages go to standard error.
  r = work.zanrun({"-d", "equis", "-f", "3", "--export", "-"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, all);
  EXPECT_NE(r.err.find("to standard output"), std::string::npos) << r.err;
}

TEST(ExportEndToEnd, TheFixtureRoundTripsThroughAnInterchangeFile) {
  if (!fixture_present()) GTEST_SKIP() << "no fixture directory at " << kFixture;
  for (int layout : {3, 0}) {
    // A new directory for each layout, so both rounds can use the same file names.
    Work work;
    fs::copy(kFixture, work.dir.file("equis"));
    const std::string f = std::to_string(layout);
    ASSERT_EQ(work.zanrun({"-d", "equis", "-f", f, "--export", "first.prn"}).status, 0);
    RunResult r = work.load_into("D", {"-a", "first.prn"}, layout, 462);
    // Shows the last 3000 characters at most. The size is tested first because size() - 3000 would
    // wrap on a shorter text and substr would throw.
    ASSERT_EQ(r.status, 0) << r.out.substr(r.out.size() > 3000 ? r.out.size() - 3000 : 0) << r.err;
    r = work.zanrun({"-d", "D", "-f", f, "--export", "again.prn"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("of 462 securities"), std::string::npos) << r.out;
    // Compared inside EXPECT_TRUE, so a difference reports the layout and does not print two files
    // of 48555 lines.
    EXPECT_TRUE(work.read("first.prn") == work.read("again.prn")) << "layout " << layout;
  }
}

// The CSV files of a directory, each as its lines.
std::map<std::string, std::vector<std::string>> csv_files(const std::string& directory) {
  std::map<std::string, std::vector<std::string>> files;
  for (const auto& [name, bytes] : directory_files(directory)) files[name] = lines_of(bytes);
  return files;
}

// Fields of a CSV line.
std::vector<std::string> fields_of(const std::string& line) {
  std::vector<std::string> fields;
  size_t start = 0;
  // The loop condition both finds the next comma and ends the loop, and the text after the last
  // comma is added below it. "a,,b" gives "a", "" and "b"; an empty line gives one empty field.
  // Quotes have no meaning here.
  for (size_t comma; (comma = line.find(',', start)) != std::string::npos; start = comma + 1)
    fields.push_back(line.substr(start, comma - start));
  fields.push_back(line.substr(start));
  return fields;
}

TEST(ExportEndToEnd, TheFixtureRoundTripsThroughCsvFilesAndTheCsvService) {
  if (!fixture_present()) GTEST_SKIP() << "no fixture directory at " << kFixture;
  Work work;
  fs::copy(kFixture, work.dir.file("equis"));
  // The loader carries prices to three decimals (the interchange file's
  // "%.3f"); a data base it has loaded round-trips exactly.
  ASSERT_EQ(work.zanrun({"-d", "equis", "-f", "3", "--export", "first.prn"}).status, 0);
  // Data base A holds prices already rounded to three decimals. Comparing with the fixture itself
  // would report that rounding as a difference.
  ASSERT_EQ(work.load_into("A", {"-a", "first.prn"}, 3, 462).status, 0);
  RunResult r = work.zanrun({"-d", "A", "--export-csv", "csv_a"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("ZANRUN - 462 files written\n"), std::string::npos) << r.out;
  // AEX.X cannot name its file: it is told once and keeps its symbol in a column.
  EXPECT_NE(r.out.find("ZANRUN - symbol AEX.X cannot name its file: written to csv_a/AEX_X~1.csv "
                       "with a Symbol column\n"),
            std::string::npos)
      << r.out;
  const auto first = csv_files(work.dir.file("csv_a"));
  ASSERT_EQ(first.size(), 462u);
  EXPECT_EQ(first.at("AEX_X~1.csv").front(), "Date,Open,High,Low,Close,Volume,OpenInt,Symbol");
  EXPECT_EQ(first.at("A2A.csv").front(), "Date,Open,High,Low,Close,Volume,OpenInt");
  // The same day as the first line of the interchange export, but with 1.48 where that has 1.480:
  // CSV prices drop trailing zeros.
  EXPECT_EQ(first.at("A2A.csv")[1], "2010-01-04,1.477,1.48,1.453,1.469,7033717,0");

  std::vector<std::string> captures;
  // The directory is part of the capture's name, which is why the message checked at the end
  // speaks of CSV_A/AOI.CSV.
  for (const auto& [name, lines] : first) captures.push_back("csv_a/" + name);
  r = work.load_into("B", captures, 3, 462);
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_EQ(work.zanrun({"-d", "B", "--export-csv", "csv_b"}).status, 0);
  const auto again = csv_files(work.dir.file("csv_b"));

  // The same text, less the rows the CSV service refuses as any capture's
  // quote is refused: a close above the high or below the low.
  size_t refused = 0;
  // Builds what the second export should hold by applying the refusal rule to the first one, file
  // by file.
  for (const auto& [name, lines] : first) {
    std::vector<std::string> kept;
    for (const std::string& line : lines) {
      std::vector<std::string> f = fields_of(line);
      // The header is kept without a look at its fields, since stod would throw on words. In a
      // row, field 2 is the high, 3 the low and 4 the close, so it is dropped when close > high or
      // low > close.
      if (line.rfind("Date,", 0) != 0 &&
          (std::stod(f[4]) > std::stod(f[2]) || std::stod(f[3]) > std::stod(f[4]))) {
        ++refused;
        continue;
      }
      kept.push_back(line);
    }
    // Stops the test with the file's name; at() on a missing key would throw instead.
    ASSERT_TRUE(again.count(name)) << name;
    EXPECT_EQ(again.at(name), kept) << name;
  }
  EXPECT_EQ(refused, 1u);  // AOI on 26 January 2010: high and low 0
  EXPECT_NE(
      r.out.find("ZAN - 1 rows of file CSV_A/AOI.CSV have a low above the close, a close above "
                 "the high"),
      std::string::npos);
}

// A small data base of two securities written byte by byte: prices with at
// most three decimals, one security with open interest, symbols that
// cannot name files.
void write_small_data_base(const std::string& directory) {
  fs::create_directories(directory);
  std::string master = msp::master_header(3, 3);
  // The 5 or 7 is the number of fields in a data record and has to agree with the last argument of
  // data_file for the same security. With 5 there is no open and no open interest, and exports
  // show both as 0.
  master += msp::master_record(1, "IBM", "INTL BUS MACH", 5, 1260408, 1260409);
  master += msp::master_record(2, "BRK/A", "BERKSHIRE A", 7, 1260409, 1260409);
  master += msp::master_record(3, "ibm.x", "LOWER", 5, 1260410, 1260410);
  write_file(directory + "/MASTER", master);
  write_file(directory + "/F1.DAT", msp::data_file({{1260408, 99.5f, 97.125f, 98.25f, 12345, 0, 0},
                                                    {1260409, 101, 98, 100.1f, 50000, 0, 0}},
                                                   5));
  // At this size neighbouring floats are 0.0625 apart, so 690000.5 and 695000.25 are held exactly.
  write_file(directory + "/F2.DAT",
             msp::data_file({{1260409, 700000, 690000.5f, 695000.25f, 100, 691000, 12}}, 7));
  write_file(directory + "/F3.DAT", msp::data_file({{1260410, 2, 1, 1.5f, 0, 0, 0}}, 5));
}

TEST(ExportEndToEnd, CsvFilesOfASmallDataBaseAndTheirRoundTrip) {
  Work work;
  write_small_data_base(work.dir.file("S"));
  const auto before = directory_files(work.dir.file("S"));
  RunResult r = work.zanrun({"-d", "S", "--export-csv", "out"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(directory_files(work.dir.file("S")), before);
  const auto files = directory_files(work.dir.file("out"));
  ASSERT_EQ(files.size(), 3u);
  // LF line ends, ISO dates, the fewest decimals that give the float back.
  EXPECT_EQ(files.at("IBM.csv"),
            "Date,Open,High,Low,Close,Volume,OpenInt\n"
            "2026-04-08,0,99.5,97.125,98.25,12345,0\n"
            "2026-04-09,0,101,98,100.1,50000,0\n");
  EXPECT_EQ(files.at("BRK_A~1.csv"),
            "Date,Open,High,Low,Close,Volume,OpenInt,Symbol\n"
            "2026-04-09,691000,700000,690000.5,695000.25,100,12,BRK/A\n");
  EXPECT_EQ(files.at("ibm_x~2.csv"),
            "Date,Open,High,Low,Close,Volume,OpenInt,Symbol\n"
            "2026-04-10,0,2,1,1.5,0,0,ibm.x\n");
  for (const char* told :
       {"symbol BRK/A cannot name its file", "symbol ibm.x cannot name its file"}) {
    const size_t at = r.out.find(told);
    EXPECT_NE(at, std::string::npos) << told << "\n" << r.out;
    EXPECT_EQ(r.out.find(told, at + 1), std::string::npos) << told;
  }

  // Loaded back through the CSV service into an empty data base (layout 1
  // keeps the opens) and exported again: the same text, open interest
  // aside, which no capture carries.
  r = work.load_into("T", {"out/IBM.csv", "out/BRK_A~1.csv", "out/ibm_x~2.csv"}, 1, 3);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  ASSERT_EQ(work.zanrun({"-d", "T", "--export-csv", "again"}).status, 0);
  const auto again = directory_files(work.dir.file("again"));
  EXPECT_EQ(again.at("IBM.csv"), files.at("IBM.csv"));
  EXPECT_EQ(again.at("ibm_x~2.csv"), files.at("ibm_x~2.csv"));
  EXPECT_EQ(again.at("BRK_A~1.csv"),
            "Date,Open,High,Low,Close,Volume,OpenInt,Symbol\n"
            "2026-04-09,691000,700000,690000.5,695000.25,100,0,BRK/A\n");
}

TEST(ExportEndToEnd, EveryLayoutOfASmallDataBaseRoundTrips) {
  for (int layout : {0, 1, 2, 3, 9}) {
    Work work;
    write_small_data_base(work.dir.file("S"));
    const std::string f = std::to_string(layout);
    ASSERT_EQ(work.zanrun({"-d", "S", "-f", f, "--export", "first.prn"}).status, 0);
    const std::string first = work.read("first.prn");
    // Two days of IBM and one each of BRK/A and ibm.x.
    EXPECT_EQ(lines_of(first, "\r\n").size(), 4u) << first;
    ASSERT_EQ(work.load_into("D", {"-a", "first.prn"}, layout, 3).status, 0);
    ASSERT_EQ(work.zanrun({"-d", "D", "-f", f, "--export", "again.prn"}).status, 0);
    EXPECT_EQ(work.read("again.prn"), first) << "layout " << layout;
  }
  // A round trip alone would also pass if writer and reader shared a mistake, so layout 2 is
  // checked against fixed text as well: symbol, date, high, low, close, volume.
  Work work;
  write_small_data_base(work.dir.file("S"));
  ASSERT_EQ(work.zanrun({"-d", "S", "-f", "2", "--export", "two.prn"}).status, 0);
  // MASTER lists IBM first, but the export sorts by symbol. The order is by bytes, so the
  // lower-case ibm.x comes last.
  EXPECT_EQ(work.read("two.prn"),
            "BRK/A,1260409,700000.000,690000.500,695000.250,100\r\n"
            "IBM,1260408,99.500,97.125,98.250,12345\r\n"
            "IBM,1260409,101.000,98.000,100.100,50000\r\n"
            "ibm.x,1260410,2.000,1.000,1.500,0\r\n");
}

// Records of one symbol come out in date order whatever securities and
// order they were read from, those of one date in the order read.
TEST(ExportEndToEnd, RecordsOfOneSymbolComeOutInDateOrder) {
  Work work;
  const std::string s = work.dir.file("S");
  fs::create_directories(s);
  std::string master = msp::master_header(4, 4);
  master += msp::master_record(1, "DUP", "FIRST", 5, 1260410, 1260408);
  master += msp::master_record(2, "AAA", "ALONE", 5, 1260409, 1260409);
  master += msp::master_record(3, "DUP", "SECOND", 5, 1260409, 1260410);
  master += msp::master_record(4, "ZZZ", "BACKWARDS", 5, 1260410, 1260409);
  write_file(s + "/MASTER", master);
  write_file(s + "/F1.DAT",
             msp::data_file({msp::day(1260410, 11, 100), msp::day(1260408, 12, 200)}, 5));
  write_file(s + "/F2.DAT", msp::data_file({msp::day(1260409, 5, 300)}, 5));
  write_file(s + "/F3.DAT",
             msp::data_file({msp::day(1260409, 21, 400), msp::day(1260410, 22, 500)}, 5));
  write_file(s + "/F4.DAT",
             msp::data_file({msp::day(1260410, 31, 600), msp::day(1260409, 32, 700)}, 5));
  ASSERT_EQ(work.zanrun({"-d", "S", "-f", "2", "--export", "all.prn"}).status, 0);
  EXPECT_EQ(work.read("all.prn"),
            "AAA,1260409,6.000,4.000,5.000,300\r\n"
            "DUP,1260408,13.000,11.000,12.000,200\r\n"
            "DUP,1260409,22.000,20.000,21.000,400\r\n"
            "DUP,1260410,12.000,10.000,11.000,100\r\n"
            "DUP,1260410,23.000,21.000,22.000,500\r\n"
            "ZZZ,1260409,33.000,31.000,32.000,700\r\n"
            "ZZZ,1260410,32.000,30.000,31.000,600\r\n");
  ASSERT_EQ(work.zanrun({"-d", "S", "--export-csv", "out"}).status, 0);
  const auto files = directory_files(work.dir.file("out"));
  ASSERT_EQ(files.size(), 3u);
  EXPECT_EQ(files.at("DUP.csv"),
            "Date,Open,High,Low,Close,Volume,OpenInt\n"
            "2026-04-08,0,13,11,12,200,0\n"
            "2026-04-09,0,22,20,21,400,0\n"
            "2026-04-10,0,12,10,11,100,0\n"
            "2026-04-10,0,23,21,22,500,0\n");
  EXPECT_EQ(files.at("ZZZ.csv"),
            "Date,Open,High,Low,Close,Volume,OpenInt\n"
            "2026-04-09,0,33,31,32,700,0\n"
            "2026-04-10,0,32,30,31,600,0\n");
}

// A data base too large to be written in one piece: 70 securities of
// 4,000 calendar days each, walked in the reverse of their symbols' order,
// written whole and in order.
TEST(ExportEndToEnd, ALargeDataBaseIsWrittenWholeAndInOrder) {
  using namespace std::chrono;
  constexpr int kSecurities = 70, kDays = 4000;
  Work work;
  const std::string s = work.dir.file("S");
  fs::create_directories(s);
  std::vector<float> dates;
  std::vector<std::string> written_dates;  // YYYY-MM-DD
  for (sys_days day = sys_days{1990y / January / 1}; dates.size() < kDays; day += days{1}) {
    const year_month_day date{day};
    const int y = static_cast<int>(date.year()), m = static_cast<int>(unsigned{date.month()}),
              d = static_cast<int>(unsigned{date.day()});
    dates.push_back(static_cast<float>((y - 1900) * 10000 + m * 100 + d));
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", y, m, d);
    written_dates.push_back(text);
  }
  const auto close_of = [](int number, int i) {
    return static_cast<float>(number * 7 + i % 800) / 8;
  };
  std::string master = msp::master_header(kSecurities, kSecurities);
  std::map<std::string, std::string> interchange;  // by symbol
  std::string first_csv = "Date,Open,High,Low,Close,Volume,OpenInt\n";
  for (int number = 1; number <= kSecurities; ++number) {
    const std::string symbol = "S" + std::to_string(100 - number);
    master += msp::master_record(number, symbol, "SECURITY", 5, dates.front(), dates.back());
    std::vector<msp::Day> days;
    for (int i = 0; i < kDays; ++i) {
      const float close = close_of(number, i);
      days.push_back(msp::day(dates[static_cast<size_t>(i)], close, static_cast<float>(i)));
      char line[96];
      std::snprintf(line, sizeof line, "%s,%.0f,%.3f,%.3f,%.3f,%d\r\n", symbol.c_str(),
                    static_cast<double>(dates[static_cast<size_t>(i)]),
                    static_cast<double>(close + 1), static_cast<double>(close - 1),
                    static_cast<double>(close), i);
      interchange[symbol] += line;
      if (number == kSecurities) {
        // Eighths: their shortest text has at most three decimals.
        char csv_line[96];
        std::snprintf(csv_line, sizeof csv_line, "%s,0,%g,%g,%g,%d,0\n",
                      written_dates[static_cast<size_t>(i)].c_str(), static_cast<double>(close + 1),
                      static_cast<double>(close - 1), static_cast<double>(close), i);
        first_csv += csv_line;
      }
    }
    write_file(s + "/F" + std::to_string(number) + ".DAT", msp::data_file(days, 5));
  }
  write_file(s + "/MASTER", master);
  std::string expected;
  for (const auto& [symbol, lines] : interchange) expected += lines;

  ASSERT_EQ(work.zanrun({"-d", "S", "-f", "2", "--export", "all.prn"}).status, 0);
  EXPECT_TRUE(work.read("all.prn") == expected) << "the export differs from the data base";
  ASSERT_EQ(work.zanrun({"-d", "S", "--export-csv", "out"}).status, 0);
  const auto files = directory_files(work.dir.file("out"));
  ASSERT_EQ(files.size(), static_cast<size_t>(kSecurities));
  EXPECT_TRUE(files.at("S30.csv") == first_csv) << "S30.csv differs from the data base";
  for (const auto& [name, text] : files)
    EXPECT_EQ(lines_of(text).size(), static_cast<size_t>(kDays + 1)) << name;
}

TEST(ExportEndToEnd, ProDirectoriesExportAlike) {
  Work work;
  fs::create_directories(work.dir.file("P"));
  using std::chrono::sys_days;
  using namespace std::chrono;
  // Counts days from 31 December 1982 as day 0, so 1 January 1983 is day 1. 9 April 2026 is 15805:
  // 43 years with 11 leap days make 15706, and it is day 99 of its year.
  const auto day_number = [](year_month_day date) {
    return static_cast<uint16_t>((sys_days{date} - sys_days{1982y / December / 31}).count());
  };
  // The values stand in the order open, high, low, close, volume, open interest, and the symbol
  // comes from the file name.
  write_file(work.dir.file("P/MSFT.PRO"),
             pro::record(day_number(2026y / April / 9), {400.5f, 405, 399, 404.25f, 2100, 0}) +
                 pro::record(day_number(2026y / April / 10), {404, 406, 401, 402, 1800, 0}));
  // Without -d the directory comes from here, and DATA_FORMAT 1 has it read as .PRO files.
  write_file(work.dir.file("zan.cnf"), crlf("DATA_FORMAT 1\nMSP_DATA_DIR0 P\n"));
  RunResult r = work.zanrun({"-f", "3", "--export", "p.prn"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(work.read("p.prn"),
            "MSFT,1260409,400.500,405.000,399.000,404.250,2100,0\r\n"
            "MSFT,1260410,404.000,406.000,401.000,402.000,1800,0\r\n");
}

TEST(ExportEndToEnd, WhatCannotBeExportedIsTold) {
  // No zan.cnf is written in this test, so a run without -d has no data directory at all.
  Work work;
  write_small_data_base(work.dir.file("S"));
  fs::create_directories(work.dir.file("empty"));
  // A plain file where plain/x needs a directory, so making that directory must fail.
  write_file(work.dir.file("plain"), "a file, not a directory\n");
  struct Case {
    std::vector<std::string> args;
    // An unknown option is only reported and the run ends with 0; the other cases end with 255.
    int status;
    std::string told;  // on standard output, or on standard error with "err:"
  };
  // clang-format off
  const Case cases[] = {
      {{"-d", "empty", "--export", "x.prn"}, 255, "ZANRUN - no data base in empty: nothing exported\n"},
      {{"--export", "x.prn"}, 255, "ZANRUN - no data directory to export"},
      {{"-d", "S", "-f", "4", "--export", "x.prn"}, 255,
       "ZANRUN - --export writes the interchange layouts 0, 1, 2, 3 and 9, not 4"},
      {{"-d", "S", "--export", "no/such/dir/x.prn"}, 255, "err:ZANRUN - Unable to open no/such/dir/x.prn: "},
      {{"-d", "S", "--export-csv", "plain/x"}, 255, "err:ZANRUN - Unable to make the directory plain/x: "},
      {{"-d", "S", "--export"}, 255, "ZANRUN - --export needs a FILE"},
      {{"-d", "S", "--exports", "x"}, 0, "ZANRUN - unknown option --exports"},
  };
  // clang-format on
  for (const Case& c : cases) {
    RunResult r = work.zanrun(c.args);
    EXPECT_EQ(r.status, c.status) << c.told << "\n" << r.out << r.err;
    // The prefix selects the stream and is cut off, four characters, before the search.
    if (c.told.rfind("err:", 0) == 0)
      EXPECT_NE(r.err.find(c.told.substr(4)), std::string::npos) << r.err;
    else
      EXPECT_NE(r.out.find(c.told), std::string::npos) << r.out;
    // The cases share one directory, so this also shows that no earlier case has left a file
    // behind.
    EXPECT_FALSE(fs::exists(work.dir.file("x.prn")));
  }
}

TEST(ExportEndToEnd, ADirectoryThatAnotherRunHoldsIsNotRead) {
  Work work;
  write_small_data_base(work.dir.file("S"));
  int fd = ::open(work.dir.file("S").c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  // The lock is on the directory itself and belongs to this descriptor, so fd must stay open until
  // zanrun has ended. LOCK_NB makes the test fail at once rather than wait if the lock cannot be
  // had.
  ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
  RunResult r = work.zanrun({"-d", "S", "--export", "x.prn"});
  ::close(fd);
  EXPECT_EQ(r.status, 255);
  EXPECT_NE(r.out.find("ZANRUN - S is in use by another ZANRUN run"), std::string::npos) << r.out;
  EXPECT_FALSE(fs::exists(work.dir.file("x.prn")));
}

TEST(ExportEndToEnd, AFullDiskIsToldAndEndsWith255) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root";
  Work work;
  write_small_data_base(work.dir.file("S"));
  SmallFileSystem disk(work.dir.file("full"), 64 * 1024);
  if (!disk.mounted()) GTEST_SKIP() << "tmpfs could not be mounted here";
  const std::string target = work.dir.file("full/x.prn");
  write_file(target, "the last export\r\n");
  disk.fill();
  RunResult r = work.zanrun({"-d", "S", "--export", target});
  EXPECT_EQ(r.status, 255) << r.out << r.err;
  EXPECT_NE(r.err.find("ZANRUN - Unable to write " + target + ": No space left on device\n"),
            std::string::npos)
      << r.err;
  // The export that was there stays whole, and nothing is left beside it.
  EXPECT_EQ(read_file(target), "the last export\r\n");
  EXPECT_EQ(std::distance(fs::directory_iterator(work.dir.file("full")), fs::directory_iterator()),
            2);
}

TEST(ExportEndToEnd, AFullDiskUnderCsvFilesIsToldAndEndsWith255) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root";
  Work work;
  write_small_data_base(work.dir.file("S"));
  SmallFileSystem disk(work.dir.file("full"), 64 * 1024);
  if (!disk.mounted()) GTEST_SKIP() << "tmpfs could not be mounted here";
  const std::string first = work.dir.file("full") + "/BRK_A~1.csv";
  write_file(first, "the last export\n");
  disk.fill();
  RunResult r = work.zanrun({"-d", "S", "--export-csv", work.dir.file("full")});
  EXPECT_EQ(r.status, 255) << r.out << r.err;
  EXPECT_NE(r.err.find("ZANRUN - Unable to write " + first + ": No space left on device\n"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(r.out.find("files written"), std::string::npos) << r.out;
  // The file that was there stays whole, and nothing is left beside it.
  EXPECT_EQ(read_file(first), "the last export\n");
  EXPECT_EQ(std::distance(fs::directory_iterator(work.dir.file("full")), fs::directory_iterator()),
            2);
}

// Outputs are regular files: a device is refused, never opened.
TEST(ExportEndToEnd, ADeviceIsNoExportFile) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  Work work;
  write_small_data_base(work.dir.file("S"));
  RunResult r = work.zanrun({"-d", "S", "--export", "/dev/full"});
  EXPECT_EQ(r.status, 255) << r.out << r.err;
  EXPECT_NE(r.err.find("ZANRUN - Unable to open /dev/full: not a regular file\n"),
            std::string::npos)
      << r.err;
}

}  // namespace
