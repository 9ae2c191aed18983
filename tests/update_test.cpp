// The update end to end: the built zanrun merges interchange files into a
// MetaStock directory in a temporary directory; the files it leaves are
// read back byte by byte.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/journal_bytes.h"
#include "tests/support/msp_bytes.h"
#include "tests/support/test_files.h"

namespace {

using msp::Day;

class DataBase {
 public:
  explicit DataBase(const std::string& extra_config = "", int directories = 1) {
    std::string config =
        "DATA_FORMAT 0\nASCII_OUTPUT_FORMAT 2\nAVERAGE_VOLUME_DAYS 50\n" + extra_config;
    for (int i = 0; i < directories; ++i) {
      std::string name = "D" + std::to_string(i);
      EXPECT_TRUE(std::filesystem::create_directory(dir.file(name))) << name;
      write_file(dir.file(name + "/MASTER"), msp::master_header(0, 0));
      config += "MSP_DATA_DIR" + std::to_string(i) + " " + name + "\n";
    }
    write_file(dir.file("zan.cnf"), crlf(config));
  }

  RunResult run(const std::string& quotes, const std::string& answers = "",
                std::vector<std::string> options = {}) {
    write_file(dir.file("QUOTES.PRN"), crlf(quotes));
    options.push_back("-a");
    options.push_back("QUOTES.PRN");
    return run_args(options, answers);
  }

  RunResult run_args(const std::vector<std::string>& args, const std::string& answers = "",
                     const std::string& free_memory = "") {
    RunOptions options = zanrun_options(dir.path(), answers);
    if (!free_memory.empty()) options.env.push_back({"ZAN_FREE_MEMORY", free_memory});
    return run_program(ZANRUN_PATH, args, options);
  }

  std::vector<Day> days(int file_number = 1, int fields = 5, const std::string& d = "D0") {
    return msp::read_days(read_file(dir.file(d + "/F" + std::to_string(file_number) + ".DAT")),
                          fields);
  }
  std::string bytes(const std::string& name) { return read_file(dir.file(name)); }
  std::string data_base() { return bytes("D0/MASTER") + "|" + bytes("D0/F1.DAT"); }
  std::vector<std::string> report_lines() { return lines_of(bytes("zan.rpt"), "\r\n"); }
  // Summary record k (from 1) of ZANSYM1.DB.
  std::string summary(int k) { return bytes("ZANSYM1.DB").substr((k - 1) * 44, 44); }

  TempDir dir;
};

std::string line(const char* symbol, int date, float high, float low, float close, float volume) {
  char text[128];
  std::snprintf(text, sizeof text, "%s,%d,%g,%g,%g,%g\n", symbol, date, high, low, close, volume);
  return text;
}

TEST(UpdateEndToEnd, NewSecurityThenDayByDay) {
  DataBase db;
  // Day one: IBM is new; the user names it and puts it in directory 1.
  RunResult r =
      db.run(line("IBM", 1260409, 101.5f, 99.25f, 100.125f, 12345), "INTL BUS MACHINES\n1\n");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("The symbol 'IBM' was not found in the MSP data base\n"), std::string::npos);
  std::string master = db.bytes("D0/MASTER");
  ASSERT_EQ(master.size(), 106u);
  EXPECT_EQ(get_u16(master, 0), 1);  // records
  EXPECT_EQ(get_u16(master, 2), 1);  // highest file number
  std::string record = master.substr(53);
  EXPECT_EQ(record[0], 1);
  EXPECT_EQ(record[3], 20);
  EXPECT_EQ(record[4], 5);
  EXPECT_EQ(record.substr(7, 16), "INTL BUS MACHIN ");
  EXPECT_EQ(record.substr(36, 8), "IBM     ");
  EXPECT_EQ(record[33], 'D');
  EXPECT_EQ(msp::from_mbf(get_u32(record, 25)), 1260409);
  EXPECT_EQ(msp::from_mbf(get_u32(record, 29)), 1260409);
  EXPECT_EQ(db.days(), (std::vector<Day>{{1260409, 101.5f, 99.25f, 100.125f, 12345}}));
  std::vector<std::string> report = db.report_lines();
  ASSERT_EQ(report.size(), 6u);
  EXPECT_EQ(report[1], "                     Summary Report for 04/09/26");
  // The only record, passed from record 0, is compared with zeros.
  EXPECT_EQ(report[5],
            "INTL BUS MACHIN 101.500  99.250 100.125    12345    +0% +100.125    +0% NL NH");

  // Day two appended; no earlier day was averaged yet.
  r = db.run(line("IBM", 1260410, 102, 100, 101, 20000));
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out.find("was not found"), std::string::npos);
  ASSERT_EQ(db.days().size(), 2u);
  EXPECT_EQ(db.report_lines()[5],
            "INTL BUS MACHIN 102.000 100.000 101.000    20000    +0% +0.875    +1%  NH");

  // A missing earlier day inserted, a day replaced.
  r = db.run(line("IBM", 1260408, 99, 98, 98.5f, 5000));
  ASSERT_EQ(r.status, 0);
  r = db.run(line("IBM", 1260410, 103, 100, 102, 21000));
  ASSERT_EQ(r.status, 0);
  std::vector<Day> days = db.days();
  ASSERT_EQ(days.size(), 3u);
  EXPECT_EQ(days[0], (Day{1260408, 99, 98, 98.5f, 5000}));
  EXPECT_EQ(days[1].date, 1260409);
  EXPECT_EQ(days[2], (Day{1260410, 103, 100, 102, 21000}));
  EXPECT_EQ(msp::from_mbf(get_u32(db.bytes("D0/MASTER"), 53 + 25)), 1260408);
  EXPECT_EQ(msp::from_mbf(get_u32(db.bytes("D0/MASTER"), 53 + 29)), 1260410);

  // Running the same file again changes nothing; -r changes no byte.
  const std::string before = db.data_base();
  ASSERT_EQ(db.run(line("IBM", 1260410, 103, 100, 102, 21000)).status, 0);
  EXPECT_EQ(db.data_base(), before);
  r = db.run_args({"-r"});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(db.data_base(), before);
  EXPECT_EQ(db.report_lines()[5],
            "INTL BUS MACHIN 103.000 100.000 102.000    21000    +0% +1.875    +2%  NH");

  // The summary: directory 0, high and low of every record passed.
  std::string s = db.summary(1);
  EXPECT_EQ(s.substr(0, 4), std::string("IBM\0", 4));
  EXPECT_EQ(s[9], 0);
  EXPECT_EQ(get_u32(s, 10), 53u);
  EXPECT_EQ(get_u16(s, 14), 4);
  EXPECT_EQ(ieee_at(s, 22), 103);
  EXPECT_EQ(ieee_at(s, 26), 1260410);
  EXPECT_EQ(ieee_at(s, 30), 98);
  EXPECT_EQ(ieee_at(s, 34), 1260408);
}

TEST(UpdateEndToEnd, VerifyRepairsAndDividesVolumes) {
  DataBase db;
  // 1.0E38 is as large as an MBF real gets; four times it is beyond a
  // 32-bit real.
  std::vector<Day> file = {{1260408, 1.0e38f, 1, 2, 500}, {1260409, 3, 1, 2, 700}};
  write_file(db.dir.file("D0/MASTER"),
             msp::master_header(1, 1) + msp::master_record(1, "IBM", "IBM", 5, 1260408, 1260409));
  write_file(db.dir.file("D0/F1.DAT"), msp::data_file(file, 5));
  RunResult r = db.run("IBM,1260410,3.0E38,2,3,900\n", "", {"-v"});
  ASSERT_EQ(r.status, 0) << r.out;
  for (const char* date : {"1260408", "1260410"}) {
    EXPECT_NE(
        r.out.find(
            std::string("Numeric error OVERFLOW\t (132) occurred while processsing ticker for \n"
                        "IBM for date ") +
            date +
            ". Field in error was HIGH.\n"
            "Run MSU TEST on symbol.\n"
            "\nSetting HIGH field to 0\n"),
        std::string::npos)
        << r.out;
  }
  EXPECT_NE(r.out.find("RE-VERIFY in progress for IBM\n"), std::string::npos);
  std::vector<Day> days = db.days();
  ASSERT_EQ(days.size(), 3u);
  EXPECT_EQ(days[0], (Day{1260408, 0, 1, 2, 500}));
  EXPECT_EQ(days[2], (Day{1260410, 0, 2, 3, 900}));

  // -H after -v: the quote's volume is divided by 100 as it is written; the
  // history that the verify setting rewrites keeps its volumes, run after run.
  for (int run_number = 1; run_number <= 3; ++run_number) {
    r = db.run(line("IBM", 1260410, 4, 2, 3, 900), "", {"-v", "-H"});
    ASSERT_EQ(r.status, 0) << r.out;
    days = db.days();
    ASSERT_EQ(days.size(), 3u);
    EXPECT_EQ(days[0].volume, 500) << run_number;
    EXPECT_EQ(days[1].volume, 700) << run_number;
    EXPECT_EQ(days[2].volume, 9) << run_number;
    // The report and the average use the volumes as the slots hold them,
    // before the division: 500 and 700 before the latest day.
    EXPECT_NE(db.report_lines()[5].find("     900 "), std::string::npos);
    EXPECT_EQ(get_u16(db.summary(1), 16), 2);
    EXPECT_EQ(ieee_at(db.summary(1), 18), 1200) << run_number;
  }
}

// A history longer than ten thousand days (daily since 1950 is about
// 19,000) is read whole and rewritten by -v and by a first run without an
// index, with the days the file holds and the new one.
TEST(UpdateEndToEnd, LongHistoryIsRescannedWhole) {
  constexpr int kDays = 20000;
  const struct {
    std::vector<std::string> options;
    const char* notice;
  } cases[] = {
      {{"-v"}, "RE-VERIFY in progress for LONG\n"},
      {{}, "RE-SCAN in progress High and Low for LONG\n"},
  };
  for (const auto& c : cases) {
    DataBase db;
    std::vector<Day> file = msp::days_range(1000000, kDays);
    write_file(db.dir.file("D0/MASTER"),
               msp::master_header(1, 1) +
                   msp::master_record(1, "LONG", "LONG HISTORY", 5, 1000000, 1000000 + kDays - 1));
    write_file(db.dir.file("D0/F1.DAT"), msp::data_file(file, 5));
    write_file(db.dir.file("QUOTES.PRN"), crlf(line("LONG", 1260410, 4, 2, 3, 900)));
    std::vector<std::string> args = c.options;
    args.insert(args.end(), {"-a", "QUOTES.PRN"});
    RunResult r = db.run_args(args, "", "1000000000");
    ASSERT_EQ(r.status, 0) << r.out.substr(0, 2000);
    EXPECT_EQ(r.out.find("Too many quotes"), std::string::npos);
    EXPECT_NE(r.out.find("ZANRUN - memory available for 32767 quotes per stock symbol\n"),
              std::string::npos);
    EXPECT_NE(r.out.find(c.notice), std::string::npos);
    file.push_back({1260410, 4, 2, 3, 900});
    EXPECT_EQ(db.days(), file);
  }
}

TEST(UpdateEndToEnd, StaleIndexAndSkippedSymbols) {
  DataBase db("SKIP_MISSING_SYMBOLS 1\n", 2);
  write_file(db.dir.file("D1/MASTER"),
             msp::master_header(1, 1) + msp::master_record(1, "IBM", "IBM", 5, 1260409, 1260409));
  write_file(db.dir.file("D1/F1.DAT"), msp::data_file({{1260409, 3, 1, 2, 700}}, 5));
  ASSERT_EQ(db.run_args({"-r"}).status, 0);
  std::string summaries = db.bytes("ZANSYM1.DB");
  ASSERT_EQ(summaries.size(), 44u);
  ASSERT_EQ(summaries[9], 1);
  summaries[9] = 0;  // the index names the wrong directory
  write_file(db.dir.file("ZANSYM1.DB"), summaries);
  const std::string empty_master = db.bytes("D0/MASTER");

  RunResult r = db.run(line("NEW", 1260410, 4, 2, 3, 900) + line("IBM", 1260410, 4, 2, 3, 900));
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out.find("was not found"), std::string::npos);
  EXPECT_EQ(db.bytes("D0/MASTER"), empty_master);
  EXPECT_EQ(db.days(1, 5, "D1").size(), 2u);
  EXPECT_EQ(db.summary(1)[9], 1);
  EXPECT_EQ(get_u16(db.bytes("ZANSYM1.IX"), 0), 1);
}

TEST(UpdateEndToEnd, VolumeAverageOverAverageVolumeDays) {
  // N = 10 from zan.cnf; 12 records (from 1 March 2026) and one new day: the
  // average is of the 10 records before the latest, file indices 2 to 11.
  DataBase db("AVERAGE_VOLUME_DAYS 10\n");
  std::vector<Day> file;
  for (int i = 0; i < 12; ++i)
    file.push_back({static_cast<float>(1260301 + i), 2, 1, 1.5f, static_cast<float>(100 + i)});
  write_file(db.dir.file("D0/MASTER"),
             msp::master_header(1, 1) + msp::master_record(1, "IBM", "IBM", 5, 1260301, 1260312));
  write_file(db.dir.file("D0/F1.DAT"), msp::data_file(file, 5));
  // A reports-only pass makes the summary current without a rewrite.
  ASSERT_EQ(db.run_args({"-r"}).status, 0);
  ASSERT_EQ(db.run(line("IBM", 1260313, 2, 1, 1.5f, 99999)).status, 0);
  std::string s = db.summary(1);
  float expected = 0;
  for (int i = 2; i < 12; ++i) expected += static_cast<float>(100 + i);
  EXPECT_EQ(get_u16(s, 16), 10);
  EXPECT_EQ(ieee_at(s, 18), expected);
  EXPECT_EQ(db.days().size(), 13u);
}

// One MASTER holding what real directories hold: a weekly security before
// the daily one of the same symbol, a record whose name begins with NUL
// before another security, and two symbols of 10 characters alike in
// their first 8.
TEST(UpdateEndToEnd, SecuritiesBehindWeeklyNulAndLongSymbolRecordsAreFoundAsThemselves) {
  DataBase db;
  const std::vector<Day> old_days = {{1260408, 3, 1, 2, 700}};
  std::string weekly = msp::master_record(1, "IBM", "IBM WEEKLY", 5, 1260408, 1260408, 'W');
  std::string daily = msp::master_record(2, "IBM", "IBM DAILY", 5, 1260408, 1260408);
  std::string hidden = msp::master_record(3, "GONE", "", 5, 1260408, 1260408);
  hidden.replace(7, 16, std::string(16, '\0'));
  std::string msft = msp::master_record(4, "MSFT", "MICROSOFT", 5, 1260408, 1260408);
  std::string long_one = msp::master_record(5, "ASRLONGS", "LONG ONE", 5, 1260408, 1260408);
  long_one.replace(44, 2, "YM");
  std::string long_two = msp::master_record(6, "ASRLONGS", "LONG TWO", 5, 1260408, 1260408);
  long_two.replace(44, 2, "YX");
  write_file(db.dir.file("D0/MASTER"),
             msp::master_header(6, 6) + weekly + daily + hidden + msft + long_one + long_two);
  for (int n = 1; n <= 6; ++n)
    write_file(db.dir.file("D0/F" + std::to_string(n) + ".DAT"), msp::data_file(old_days, 5));
  const std::string quotes = line("IBM", 1260409, 4, 2, 3, 900) +
                             line("MSFT", 1260409, 4, 2, 3, 800) +
                             line("ASRLONGS", 1260409, 4, 2, 3, 600);
  const std::string told =
      "ZANRUN - symbol ASRLONGSYM in D0 is longer than 8 characters..the security is passed over\n";
  for (int run_number = 1; run_number <= 2; ++run_number) {
    RunResult r = db.run(quotes, "ASR SHORT\n1\n");
    ASSERT_EQ(r.status, 0) << r.out;
    // Only ASRLONGS is new, and only on the first run.
    EXPECT_EQ(r.out.find("The symbol 'IBM' was not found"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("The symbol 'MSFT' was not found"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("The symbol 'ASRLONGS' was not found") != std::string::npos,
              run_number == 1)
        << r.out;
    // Each long symbol is told once per run.
    size_t at = r.out.find(told);
    EXPECT_NE(at, std::string::npos) << r.out;
    if (at != std::string::npos) {
      EXPECT_EQ(r.out.find(told, at + 1), std::string::npos) << r.out;
    }
    EXPECT_NE(r.out.find("ZANRUN - symbol ASRLONGSYX in D0"), std::string::npos) << r.out;
  }
  const std::string master = db.bytes("D0/MASTER");
  EXPECT_EQ(get_u16(master, 0), 7);
  EXPECT_EQ(master.substr(7 * 53 + 36, 8), "ASRLONGS");
  EXPECT_EQ(master.substr(7 * 53 + 44, 6), "      ");
  EXPECT_EQ(db.days(1), old_days);
  EXPECT_EQ(db.days(2), (std::vector<Day>{old_days[0], {1260409, 4, 2, 3, 900}}));
  EXPECT_EQ(db.days(3), old_days);
  EXPECT_EQ(db.days(4), (std::vector<Day>{old_days[0], {1260409, 4, 2, 3, 800}}));
  EXPECT_EQ(db.days(5), old_days);
  EXPECT_EQ(db.days(6), old_days);
  EXPECT_EQ(db.days(7), (std::vector<Day>{{1260409, 4, 2, 3, 600}}));

  // -p lists the long symbols whole.
  RunResult p = db.run_args({"-p"});
  EXPECT_NE(p.out.find("LONG ONE            ASRLONGSYM  1260408   1260408  F5.DAT"),
            std::string::npos)
      << p.out;
  EXPECT_NE(p.out.find("LONG TWO            ASRLONGSYX  1260408   1260408  F6.DAT"),
            std::string::npos)
      << p.out;
}

// A security that MASTER holds but whose data file is damaged, missing or
// no regular file is skipped with its quotes, told once a run, and never
// asked about or added; the run fails, since those quotes are not stored.
TEST(UpdateEndToEnd, DamagedSecuritiesAreToldOnceAndNeverAskedAbout) {
  DataBase db("SKIP_MISSING_SYMBOLS 1\n");
  std::string damaged = msp::data_file(msp::days_range(1260401, 3), 5);
  put_u16(damaged, 2, 50);  // the header and three records are there
  write_file(db.dir.file("D0/MASTER"),
             msp::master_header(3, 3) + msp::master_record(1, "IBM", "IBM", 5, 1260401, 1260404) +
                 msp::master_record(2, "MSFT", "MSFT", 5, 1260401, 1260404) +
                 msp::master_record(3, "GM", "GM", 5, 1260401, 1260404));
  write_file(db.dir.file("D0/F1.DAT"), damaged);
  ASSERT_EQ(mkfifo(db.dir.file("D0/F3.DAT").c_str(), 0600), 0);
  const std::string master = db.bytes("D0/MASTER");
  // IBM in two batches is one symbol whose quotes were not stored.
  RunResult r = db.run(line("GM", 1260410, 4, 2, 3, 900) + line("IBM", 1260410, 4, 2, 3, 900) +
                           line("MSFT", 1260410, 4, 2, 3, 900) + line("IBM", 1260411, 4, 2, 3, 900),
                       "GM CORP\n1\nIBM CORP\n1\nMSFT CORP\n1\n", {"-S"});
  ASSERT_EQ(r.status, 255) << r.out;
  EXPECT_NE(r.out.find("ZANRUN - the quotes of 3 symbols were not stored; QUOTES.PRN is kept\n"),
            std::string::npos)
      << r.out;
  const std::string told = "ZAN - IBM skipped: D0/F1.DAT counts 50 records, the file holds 4\n";
  const size_t at = r.out.find(told);
  ASSERT_NE(at, std::string::npos) << r.out;
  EXPECT_EQ(r.out.find(told, at + 1), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("ZANRUN - the data file of MSFT in D0 cannot be opened: No such file or "
                       "directory..its quotes are skipped\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("ZANRUN - the data file of GM in D0 cannot be opened: not a regular "
                       "file..its quotes are skipped\n"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(r.out.find("the data file of IBM"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("was not found"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("cannot be added"), std::string::npos) << r.out;
  EXPECT_EQ(db.bytes("D0/MASTER"), master);
  EXPECT_EQ(db.bytes("D0/F1.DAT"), damaged);
  EXPECT_FALSE(path_exists(db.dir.file("D0/F2.DAT")));
}

// A reports-only pass writes no data file.  It leaves a summary's directory
// as it is when the security is met in another directory too; it reads a
// file whole only when the file holds two or more records past its summary;
// with the verify setting it checks every field it reads.
TEST(UpdateEndToEnd, ReportsOnlyPassesKeepTheSummaryAndCheckWhatTheyRead) {
  DataBase db("", 2);
  std::vector<Day> days = msp::days_range(1260401, 5);
  for (const char* d : {"D0", "D1"}) {
    write_file(db.dir.file(std::string(d) + "/MASTER"),
               msp::master_header(1, 1) + msp::master_record(1, "IBM", "IBM", 5, 1260401, 1260405));
    write_file(db.dir.file(std::string(d) + "/F1.DAT"), msp::data_file(days, 5));
  }
  ASSERT_EQ(db.run_args({"-r"}).status, 0);
  EXPECT_EQ(db.summary(1)[9], 0);  // met first in D0
  ASSERT_EQ(db.run_args({"-r"}).status, 0);
  EXPECT_EQ(db.summary(1)[9], 0);  // and still after D1's walk

  // One record more than the summary counts: read from the last record on.
  std::vector<Day> longer = days;
  longer.push_back(msp::day(1260406, 15, 1005));
  write_file(db.dir.file("D0/F1.DAT"), msp::data_file(longer, 5));
  write_file(db.dir.file("D1/F1.DAT"), msp::data_file(longer, 5));
  RunResult r = db.run_args({"-r"});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out.find("RE-SCAN in progress"), std::string::npos) << r.out;
  // Two more: read whole.
  longer.push_back(msp::day(1260407, 16, 1006));
  longer.push_back(msp::day(1260408, 17, 1007));
  write_file(db.dir.file("D0/F1.DAT"), msp::data_file(longer, 5));
  r = db.run_args({"-r"});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("RE-SCAN in progress High and Low for IBM\n"), std::string::npos) << r.out;

  // A field beyond a 32-bit real is told, and nothing is written.
  std::vector<Day> bad = {{1260408, 1.0e38f, 1, 2, 500}, {1260409, 3, 1, 2, 700}};
  write_file(db.dir.file("D0/F1.DAT"), msp::data_file(bad, 5));
  const std::string before = db.bytes("D0/F1.DAT") + db.bytes("D0/MASTER");
  r = db.run_args({"-r", "-v"});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("Numeric error OVERFLOW\t (132) occurred while processsing ticker for \n"
                       "IBM for date 1260408. Field in error was HIGH.\n"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(db.bytes("D0/F1.DAT") + db.bytes("D0/MASTER"), before);
}

TEST(UpdateEndToEnd, SecondLoaderIsRefused) {
  DataBase db;
  ASSERT_EQ(db.run_args({"-r"}).status, 0);
  const std::string before = db.bytes("D0/MASTER") + db.bytes("ZANSYM1.IX") + db.bytes("zan.rpt");
  int fd = ::open(db.dir.file("ZANSYM1.IX").c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
  RunResult r = db.run(line("IBM", 1260410, 4, 2, 3, 900), "IBM CORP\n1\n");
  ::close(fd);
  EXPECT_EQ(r.status, 255);
  EXPECT_NE(r.out.find("in use by another ZANRUN run"), std::string::npos) << r.out;
  EXPECT_EQ(db.bytes("D0/MASTER") + db.bytes("ZANSYM1.IX") + db.bytes("zan.rpt"), before);
  EXPECT_TRUE(path_exists(db.dir.file("QUOTES.PRN")));
}

TEST(UpdateEndToEnd, FailedWriteLeavesHeaderAndMasterRecord) {
  DataBase db;
  std::vector<Day> file;
  for (int i = 0; i < 200; ++i) file.push_back({static_cast<float>(1000000 + i), 2, 1, 1.5f, 100});
  write_file(db.dir.file("D0/MASTER"),
             msp::master_header(1, 1) + msp::master_record(1, "IBM", "IBM", 5, 1000000, 1000199));
  write_file(db.dir.file("D0/F1.DAT"), msp::data_file(file, 5));  // 4020 bytes
  ASSERT_EQ(db.run_args({"-r"}).status, 0);
  const std::string master = db.bytes("D0/MASTER"), header = db.bytes("D0/F1.DAT").substr(0, 20);
  std::string quotes;
  for (int i = 0; i < 10; ++i) quotes += line("IBM", 1100101 + i, 2, 1, 1.5f, 100);
  write_file(db.dir.file("QUOTES.PRN"), crlf(quotes));
  // Files may not grow past 4096 bytes: the data file fills up.
  RunResult r = run_program("/bin/sh",
                            {"-c", "trap '' XFSZ; ulimit -f 8; exec " ZANRUN_PATH " -a QUOTES.PRN"},
                            zanrun_options(db.dir.path()));
  EXPECT_EQ(r.status, 255) << r.out;
  EXPECT_NE(r.out.find("ZANRUN - Unable to write IBM to D0/F1.DAT"), std::string::npos) << r.out;
  EXPECT_EQ(db.bytes("D0/MASTER"), master);
  EXPECT_EQ(db.bytes("D0/F1.DAT").substr(0, 20), header);
}

}  // namespace

namespace {

// -s and -S override SKIP_MISSING_SYMBOLS; a symbol-less file named after
// its symbol creates the security without a question even when skipping.
TEST(UpdateEndToEnd, SkipOptionsAndSymbolFromFileName) {
  struct Case {
    const char* config;
    std::vector<std::string> options;
    bool asked;
    bool created;
  };
  for (const Case& c : {Case{"SKIP_MISSING_SYMBOLS 1\n", {"-S"}, true, true},
                        Case{"SKIP_MISSING_SYMBOLS 0\n", {"-s"}, false, false},
                        Case{"SKIP_MISSING_SYMBOLS 0\n", {}, true, true}}) {
    DataBase db(c.config);
    RunResult r = db.run(line("IBM", 1260410, 4, 2, 3, 900), "IBM CORP\n1\n", c.options);
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out.find("The symbol 'IBM' was not found") != std::string::npos, c.asked) << r.out;
    EXPECT_EQ(get_u16(db.bytes("D0/MASTER"), 0), c.created ? 1 : 0);
  }
  DataBase db("SKIP_MISSING_SYMBOLS 1\nASCII_OUTPUT_FORMAT 8\n");
  write_file(db.dir.file("XON.PRN"),
             crlf("260409,57.125,56.5,57,13988\n260410,58,57,57.5,12000\n"));
  RunResult r = db.run_args({"-a", "XON.PRN"});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out.find("was not found"), std::string::npos);
  std::string master = db.bytes("D0/MASTER");
  ASSERT_EQ(get_u16(master, 0), 1);
  EXPECT_EQ(master.substr(53 + 7, 16), "XON             ");
  EXPECT_EQ(db.days(), (std::vector<Day>{{1260409, 57.125f, 56.5f, 57, 13988},
                                         {1260410, 58, 57, 57.5f, 12000}}));
}

}  // namespace

namespace {

// A journal left by a stopped run that names a directory no longer
// configured: nothing is updated until the user deals with it.
TEST(UpdateEndToEnd, JournalThatCannotBeCompletedStopsTheUpdate) {
  DataBase db;
  const std::string journal = journal_file::rewrite("OLD", "IBM", 0, {});
  write_file(db.dir.file("ZANUPD.JNL"), journal);
  const std::string master = db.bytes("D0/MASTER");
  RunResult r = db.run(line("IBM", 1260410, 4, 2, 3, 900), "IBM CORP\n1\n");
  EXPECT_EQ(r.status, 255);
  EXPECT_NE(r.out.find("ZANRUN - the interrupted update of IBM in OLD cannot be completed\n"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(db.bytes("D0/MASTER"), master);
  EXPECT_EQ(db.bytes("ZANUPD.JNL"), journal);
  // Without it the update goes on.
  std::remove(db.dir.file("ZANUPD.JNL").c_str());
  EXPECT_EQ(db.run(line("IBM", 1260410, 4, 2, 3, 900), "IBM CORP\n1\n").status, 0);
  EXPECT_EQ(get_u16(db.bytes("D0/MASTER"), 0), 1);
}

}  // namespace

namespace {

// -N sets the days of the volume average, -C the volume change flagged.
TEST(UpdateEndToEnd, AverageDaysAndChangeFromTheCommandLine) {
  DataBase db;
  std::vector<Day> file;
  for (int i = 0; i < 10; ++i)
    file.push_back({static_cast<float>(1260401 + i), 2, 1, 1.5f, static_cast<float>(100 + i)});
  write_file(db.dir.file("D0/MASTER"),
             msp::master_header(1, 1) + msp::master_record(1, "IBM", "IBM", 5, 1260401, 1260410));
  write_file(db.dir.file("D0/F1.DAT"), msp::data_file(file, 5));
  ASSERT_EQ(db.run_args({"-r"}).status, 0);
  // The average of records 7, 8 and 9 is 108; 120 is 11 % above it.
  for (const char* change : {"10", "12"}) {
    RunResult r = db.run(line("IBM", 1260411, 2, 1, 1.5f, 120), "", {"-N", "3", "-C", change});
    ASSERT_EQ(r.status, 0) << r.out;
    std::string s = db.summary(1);
    EXPECT_EQ(get_u16(s, 16), 3);
    EXPECT_EQ(ieee_at(s, 18), 107 + 108 + 109);
    const std::string report = db.report_lines()[5];
    EXPECT_EQ(report.find("    120   +11% +0.000    +0%") != std::string::npos, true) << report;
    EXPECT_EQ(report.find(" V ") != std::string::npos, std::string(change) == "10") << report;
  }
}

}  // namespace

namespace {

// What stops the update and what does not: an interchange file that does
// not open, a layout that cannot be read (only once a line is read), and
// a slot buffer that is full.
TEST(UpdateEndToEnd, StopsAndTheirMessages) {
  {
    DataBase db;
    RunResult r = db.run_args({"-a", "NONE.PRN"});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, "\aZANRUN - Unable to open NONE.PRN: No such file or directory\n");
  }
  for (const char* quotes : {"", "IBM,1260410,4,2,3,900\n"}) {
    DataBase db("ASCII_OUTPUT_FORMAT 4\n");
    RunResult r = db.run(quotes);
    const bool stopped = *quotes != '\0';
    EXPECT_EQ(r.status, stopped ? 255 : 0) << r.out;
    EXPECT_EQ(r.out.find("ZANRUN - error in ASCII_FILE_FORMAT parm of ZAN.CNF (4) \n") !=
                  std::string::npos,
              stopped)
        << r.out;
  }
  {
    // A layout-6 file takes its date from its name: one that is no date
    // ends the run with 236 before any line is read, nothing changed.
    DataBase db("ASCII_OUTPUT_FORMAT 6\n");
    const std::string before = db.data_base();
    RunResult r = db.run("IBM,4,2,3,900\n");
    EXPECT_EQ(r.status, 236);
    EXPECT_NE(r.out.find("HDS format-filename must be YYDDMM.* format\n"), std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find("finished in"), std::string::npos) << r.out;
    EXPECT_EQ(db.data_base(), before);
  }
  {
    // 280 bytes of memory hold 9 slots: the file's 9 days fill them, and
    // the quote for a day already held finds no room.
    DataBase db;
    std::vector<Day> file;
    for (int i = 0; i < 9; ++i) file.push_back({static_cast<float>(1260401 + i), 2, 1, 1.5f, 100});
    write_file(
        db.dir.file("D0/MASTER"),
        msp::master_header(1, 1) + msp::master_record(1, "BIG", "BIG CO", 5, 1260401, 1260409));
    write_file(db.dir.file("D0/F1.DAT"), msp::data_file(file, 5));
    const std::string data = db.bytes("D0/F1.DAT");
    write_file(db.dir.file("QUOTES.PRN"), crlf("BIG,1260405,3,1,2,700\n"));
    RunResult r = db.run_args({"-a", "QUOTES.PRN"}, "", "280");
    EXPECT_EQ(r.status, 255);
    std::string expected =
        "\aToo many quotes in MSP file (9)\n"
        "DATE 1260405 HI   3.000 LO   1.000 CL   2.000 VOL      700\n";
    for (int i = 0; i < 9; ++i)
      expected += "000" + std::to_string(i) + "/DATE " + std::to_string(1260401 + i) +
                  " HI   2.000 LO   1.000 CL   1.500 VOL      100\n";
    expected += "Run MSP and edit the file to delete entries\n";
    EXPECT_NE(r.out.find("RE-SCAN in progress High and Low for BIG\n" + expected),
              std::string::npos)
        << r.out;
    EXPECT_EQ(db.bytes("D0/F1.DAT"), data);
  }
}

}  // namespace

namespace {

// A reports-only run skips a security whose data file does not open: with
// the system's description of the error, or, for a file its store refused
// for its contents (and said why), without one.
TEST(UpdateEndToEnd, ReportsOnlySkipsDataFilesThatDoNotOpen) {
  DataBase db;
  std::string damaged = msp::data_file({{1260401, 2, 1, 1.5f, 100}, {1260402, 3, 1, 2, 200}}, 5);
  put_u16(damaged, 2, 50);  // counts 50 records, holds 2
  write_file(db.dir.file("D0/MASTER"),
             msp::master_header(3, 3) + msp::master_record(1, "AAA", "AAA", 5, 1260401, 1260402) +
                 msp::master_record(2, "BBB", "BBB", 5, 1260401, 1260402) +
                 msp::master_record(3, "CCC", "CCC", 5, 1260401, 1260402));
  write_file(db.dir.file("D0/F1.DAT"), damaged);
  write_file(db.dir.file("D0/F3.DAT"),
             msp::data_file({{1260401, 2, 1, 1.5f, 100}, {1260402, 3, 1, 2, 200}}, 5));
  RunResult r = db.run_args({"-r"});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.err,
            "Unable to open file for symbol AAA\n"
            "Unable to open file for symbol BBB: No such file or directory\n");
  std::vector<std::string> report = db.report_lines();
  ASSERT_EQ(report.size(), 6u);
  EXPECT_EQ(report[5].substr(0, 4), "CCC ");
}

}  // namespace

namespace {

// Files from elsewhere: a layout-99 file whose close is the second number
// after the date, named by -c, and a layout-6 file dated by its name.
TEST(UpdateEndToEnd, ColumnFileAndFileNamedByItsDate) {
  DataBase db;
  write_file(db.dir.file("dji.txt"), crlf("04/09/26 1.5 2.25 3\n04/10/26 -1.5 2.5\n"));
  RunResult r = db.run_args({"-f", "99", "-a", "dji.txt", "-c", "2", "DJI"}, "DOW JONES\n1\n");
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("The symbol 'DJI' was not found in the MSP data base\n"), std::string::npos)
      << r.out;
  EXPECT_EQ(db.bytes("D0/MASTER").substr(53 + 36, 8), "DJI     ");
  EXPECT_EQ(db.days(),
            (std::vector<Day>{{1260409, 2.25f, 2.25f, 2.25f, 0}, {1260410, 2.5f, 2.5f, 2.5f, 0}}));

  write_file(db.dir.file("260411.PRN"), crlf("DJI,3,1,2,900\n"));
  r = db.run_args({"-f", "6", "-a", "260411.PRN"});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(db.days().back(), (Day{1260411, 3, 1, 2, 900}));
}

// A line longer than 511 characters is read as its first 511; the rest is
// no line of its own, so the tail of a garbage line is never a quote.
TEST(UpdateEndToEnd, TheTailOfAnOverLongLineIsNoQuote) {
  DataBase db;
  const std::string garbage(511, '#');
  RunResult r = db.run(garbage + line("IBM", 1260409, 4, 2, 3, 900) + garbage + "," +
                           line("GM", 1260409, 4, 2, 3, 900) + line("T", 1260409, 4, 2, 3, 900),
                       "AT&T\n1\n");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.out.find("'IBM' was not found"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("'GM' was not found"), std::string::npos) << r.out;
  const std::string told =
      "ZANRUN - a line of QUOTES.PRN is longer than 511 characters..read as its first 511, the "
      "rest skipped (told once a run)\n";
  ASSERT_NE(r.out.find(told), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("longer than 511", r.out.find(told) + told.size()), std::string::npos);
  const std::string master = db.bytes("D0/MASTER");
  ASSERT_EQ(get_u16(master, 0), 1);
  EXPECT_NE(r.out.find("The symbol 'T' was not found"), std::string::npos) << r.out;
  EXPECT_EQ(master.substr(53 + 7, 16), "AT&T            ");
  EXPECT_EQ(db.days(), (std::vector<Day>{{1260409, 4, 2, 3, 900}}));
}

}  // namespace
