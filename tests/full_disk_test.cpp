// An update on a real full file system: a small tmpfs mounted for the
// test (root only; skipped with a message otherwise).  The data file ends
// exactly at a page, so that rewriting its records in place needs no new
// page while the day appended after them does: without a journal on the
// disk first, the rewrite would go ahead and the append fail, and the
// file's last day would be gone.  The run must end with 255 and leave the
// data base as it was; once space is freed, the next run makes exactly
// what an uninterrupted run makes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/msp_bytes.h"
#include "tests/support/pro_bytes.h"
#include "tests/support/small_file_system.h"
#include "tests/support/test_files.h"

namespace {

namespace chr = std::chrono;

using msp::stored_date;

struct Format {
  const char* name;
  int data_format;
  // The starting data directory in dir/D0 and the names of its files.
  std::vector<std::string> (*make)(const std::string& dir, std::string& quotes);
};

// A failure names its case, not the bytes of the struct.
void PrintTo(const Format& c, std::ostream* os) { *os << c.name; }

// 1,023 days of IBM from 1 January 2020 but the 500th: with its header the
// F1.DAT is 1,024 records of 20 bytes, five pages.
std::vector<std::string> make_metastock(const std::string& dir, std::string& quotes) {
  const chr::sys_days first = chr::sys_days{chr::year{2020} / 1 / 1};
  std::vector<msp::Day> days;
  for (int i = 0; i < 1024; ++i)
    if (i != 500)
      days.push_back(msp::day(static_cast<float>(stored_date(first + chr::days{i})),
                              10.0f + static_cast<float>(i % 50), 1000.0f + static_cast<float>(i)));
  write_file(dir + "/D0/MASTER",
             msp::master_header(1, 1) +
                 msp::master_record(1, "IBM", "IBM", 5, days.front().date, days.back().date));
  write_file(dir + "/D0/F1.DAT", msp::data_file(days, 5));
  EXPECT_EQ(read_file(dir + "/D0/F1.DAT").size(), 5u * 4096u);
  quotes = quote_line("IBM", stored_date(first + chr::days{500}), 77, 7700) +
           quote_line("IBM", stored_date(first + chr::days{1024}), 78, 7800);
  return {"MASTER", "F1.DAT"};
}

// 2,047 days of IBM.PRO but one: 2,048 records of 26 bytes, 13 pages.
std::vector<std::string> make_pro(const std::string& dir, std::string& quotes) {
  const chr::sys_days origin = chr::sys_days{chr::year{1982} / 12 / 31};
  const int first_day = 13514;  // 1 January 2020
  std::string bytes;
  for (int i = 0; i < 2049; ++i) {
    if (i == 700) continue;
    const float close = 10.0f + static_cast<float>(i % 50);
    const float reals[6] = {close, close + 1, close - 1, close, 100.0f + static_cast<float>(i), 0};
    bytes += pro::record(static_cast<uint16_t>(first_day + i), reals);
  }
  write_file(dir + "/D0/IBM.PRO", bytes);
  EXPECT_EQ(bytes.size(), 13u * 4096u);
  quotes = quote_line("IBM", stored_date(origin + chr::days{first_day + 700}), 77, 7700) +
           quote_line("IBM", stored_date(origin + chr::days{first_day + 2049}), 78, 7800);
  return {"IBM.PRO"};
}

std::map<std::string, std::string> files_of(const std::string& dir,
                                            const std::vector<std::string>& names) {
  std::map<std::string, std::string> files;
  for (const std::string& name : names) files[name] = read_file(dir + "/D0/" + name);
  return files;
}

// The data directory, zan.cnf and the quotes in dir, indexed by a
// reports-only run; zan.rpt removed, so that the update needs a new page
// for nothing before the journal.
std::vector<std::string> prepare(const std::string& dir, const Format& format) {
  std::filesystem::create_directory(dir + "/D0");
  std::string quotes;
  std::vector<std::string> names = format.make(dir, quotes);
  write_file(dir + "/zan.cnf", crlf("DATA_FORMAT " + std::to_string(format.data_format) +
                                    "\nASCII_OUTPUT_FORMAT 2\nMSP_DATA_DIR0 D0\n"));
  write_file(dir + "/QUOTES.PRN", crlf(quotes));
  EXPECT_EQ(run_program(ZANRUN_PATH, {"-r"}, zanrun_options(dir)).status, 0);
  std::filesystem::remove(dir + "/zan.rpt");
  return names;
}

class FullDisk : public ::testing::TestWithParam<Format> {};

TEST_P(FullDisk, RewriteInPlaceLosesNoDayAndTheNextRunCompletes) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root";
  const Format& format = GetParam();
  const std::vector<std::string> args = {"-a", "QUOTES.PRN"};

  TempDir whole;
  const std::vector<std::string> names = prepare(whole.path(), format);
  ASSERT_EQ(run_program(ZANRUN_PATH, args, zanrun_options(whole.path())).status, 0);
  const auto expected = files_of(whole.path(), names);

  TempDir top;
  SmallFileSystem disk(top.file("fs"), 1024 * 1024);
  if (!disk.mounted()) GTEST_SKIP() << "tmpfs could not be mounted here";
  const std::string dir = top.file("fs/run");
  std::filesystem::create_directory(dir);
  prepare(dir, format);
  const auto before = files_of(dir, names);
  disk.fill();

  RunResult full = run_program(ZANRUN_PATH, args, zanrun_options(dir));
  EXPECT_EQ(full.status, 255) << full.out;
  EXPECT_NE(full.out.find("ZANRUN - Unable to write D0/ZANUPD.JNL: No space left on device"),
            std::string::npos)
      << full.out;
  EXPECT_NE(full.out.find("ZANRUN - update stopped; IBM left as it was"), std::string::npos)
      << full.out;
  EXPECT_TRUE(files_of(dir, names) == before) << "the full disk changed the data base";

  disk.free_space();
  RunResult again = run_program(ZANRUN_PATH, args, zanrun_options(dir));
  EXPECT_EQ(again.status, 0) << again.out;
  EXPECT_TRUE(files_of(dir, names) == expected) << "the next run did not complete the update";
}

// A .PRO file of 157 records (4,082 bytes, one page) but its 100th day:
// putting the day in rewrites the records after it and makes the file 26
// bytes longer, into a second page.  With every amount of free space, from
// none to enough, a run that says the file was left as it was left it so
// byte for byte, and the next run, with space, makes what one
// uninterrupted run makes.
TEST(FullDiskPro, ARewriteThatTellsTheFileLeftAsItWasLeftItSo) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root";
  const int first_day = 13514;  // 1 January 2020
  const chr::sys_days origin = chr::sys_days{chr::year{1982} / 12 / 31};
  auto prepare_pro = [&](const std::string& dir) {
    std::filesystem::create_directory(dir + "/D0");
    std::string bytes;
    for (int i = 0; i < 158; ++i) {
      if (i == 100) continue;
      const float close = 10.0f + static_cast<float>(i % 50);
      const float reals[6] = {close, close + 1, close - 1, close, 100.0f + static_cast<float>(i),
                              0};
      bytes += pro::record(static_cast<uint16_t>(first_day + i), reals);
    }
    EXPECT_EQ(bytes.size(), 4082u);
    write_file(dir + "/D0/IBM.PRO", bytes);
    write_file(dir + "/zan.cnf", crlf("DATA_FORMAT 1\nASCII_OUTPUT_FORMAT 2\nMSP_DATA_DIR0 D0\n"));
    write_file(dir + "/QUOTES.PRN",
               crlf(quote_line("IBM", stored_date(origin + chr::days{first_day + 100}), 77, 7700)));
    EXPECT_EQ(run_program(ZANRUN_PATH, {"-r"}, zanrun_options(dir)).status, 0);
  };
  const std::vector<std::string> args = {"-a", "QUOTES.PRN"};
  TempDir whole;
  prepare_pro(whole.path());
  ASSERT_EQ(run_program(ZANRUN_PATH, args, zanrun_options(whole.path())).status, 0);
  const std::string expected = read_file(whole.file("D0/IBM.PRO"));
  ASSERT_EQ(expected.size(), 4108u);

  TempDir top;
  SmallFileSystem disk(top.file("fs"), 1024 * 1024);
  if (!disk.mounted()) GTEST_SKIP() << "tmpfs could not be mounted here";
  int told_as_it_was = 0;
  for (int pages = 0; pages <= 4; ++pages) {
    SCOPED_TRACE(pages);
    const std::string dir = top.file("fs/run");
    std::filesystem::remove_all(dir);
    std::filesystem::create_directory(dir);
    prepare_pro(dir);
    const std::string before = read_file(dir + "/D0/IBM.PRO");
    disk.fill();
    disk.leave_free(pages);
    RunResult run = run_program(ZANRUN_PATH, args, zanrun_options(dir));
    disk.free_space();
    if (run.out.find("ZANRUN - update stopped; IBM left as it was") != std::string::npos) {
      ++told_as_it_was;
      EXPECT_EQ(run.status, 255) << run.out;
      EXPECT_TRUE(read_file(dir + "/D0/IBM.PRO") == before)
          << "told as it was, but changed to " << read_file(dir + "/D0/IBM.PRO").size()
          << " bytes\n"
          << run.out;
    }
    if (run.status != 0) {
      RunResult again = run_program(ZANRUN_PATH, args, zanrun_options(dir));
      EXPECT_EQ(again.status, 0) << again.out;
    }
    EXPECT_TRUE(read_file(dir + "/D0/IBM.PRO") == expected) << run.out;
  }
  EXPECT_GT(told_as_it_was, 0);
}

INSTANTIATE_TEST_SUITE_P(Formats, FullDisk,
                         ::testing::Values(Format{"MetaStock", 0, make_metastock},
                                           Format{"Pro", 1, make_pro}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
