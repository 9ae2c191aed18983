// A run stopped at any moment leaves a data base from which the next runs
// of the same interchange files make exactly what uninterrupted runs make.
// zanrun runs under ptrace and is killed on entry to its k-th system call
// that changes a file (a write to a file, a create or truncate, a rename or
// an unlink), for every k up to the number the uninterrupted runs make;
// then the runs are made again to their end, and the files of the data
// base are compared byte for byte with those of the uninterrupted runs.
// One test over the starting data bases: a MetaStock directory, one with
// EMASTER and XMASTER, and a .PRO directory.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "platform/file_lookup.h"
#include "tests/support/msp_bytes.h"
#include "tests/support/msp_extended_bytes.h"
#include "tests/support/pro_bytes.h"
#include "tests/support/test_files.h"
#include "tests/support/traced_run.h"

namespace {

#if defined(ZAN_TRACED_RUN)

using crash::copy_directory;
using Files = std::map<std::string, std::string>;
using crash::run_traced_in_turn;
using Runs = std::vector<std::vector<std::string>>;

const std::vector<std::string> kUpdate = {"-a", "QUOTES.PRN"};
const std::vector<std::string> kVerify = {"-v", "-a", "XON.PRN"};

// A missing day inserted and days appended, a new security, a day
// replaced; then XON, out of date order, re-sorted by a verifying run.
void write_quotes(const TempDir& start) {
  write_file(start.file("QUOTES.PRN"),
             crlf(quote_line("IBM", 1260311, 50, 500) + quote_line("IBM", 1260331, 51, 510) +
                  quote_line("IBM", 1260401, 52, 520) + quote_line("NEW", 1260401, 5, 50) +
                  quote_line("T", 1260305, 60, 600) + quote_line("T", 1260306, 61, 610)));
  write_file(start.file("XON.PRN"), crlf(quote_line("XON", 1260309, 9, 90)));
  write_file(start.file("ANSWERS"), "NEW COMPANY\n1\n");
}

// MetaStock: three securities, and a file of no number beside them
// (F04.DAT is not F4.DAT, which the new security gets).
void metastock_start(const TempDir& start) {
  std::filesystem::create_directory(start.file("D0"));
  std::vector<msp::Day> ibm = msp::days_range(1260301, 30), t = msp::days_range(1260301, 5);
  ibm.erase(ibm.begin() + 10);  // 1260311 missing
  std::vector<msp::Day> xon = msp::days_range(1260301, 8);
  std::swap(xon[2], xon[5]);
  write_file(start.file("D0/MASTER"), msp::master_header(3, 3) +
                                          msp::master_record(1, "IBM", "IBM", 5, 1260301, 1260330) +
                                          msp::master_record(2, "T", "T", 5, 1260301, 1260305) +
                                          msp::master_record(3, "XON", "XON", 5, 1260301, 1260308));
  write_file(start.file("D0/F1.DAT"), msp::data_file(ibm, 5));
  write_file(start.file("D0/F2.DAT"), msp::data_file(t, 5));
  write_file(start.file("D0/F3.DAT"), msp::data_file(xon, 5));
  write_file(start.file("D0/F04.DAT"), "stray");
  write_file(start.file("zan.cnf"),
             crlf("DATA_FORMAT 0\nASCII_OUTPUT_FORMAT 2\nMSP_DATA_DIR0 D0\n"));
  write_quotes(start);
}

// MASTER of count securities with its EMASTER, and an XMASTER of one
// security: a new security goes into a full MASTER's XMASTER, or into
// MASTER and EMASTER while MASTER has room.
void extended_start(const TempDir& start, int count) {
  std::filesystem::create_directory(start.file("D0"));
  msx::write_masters(start.file("D0"), count);
  write_file(
      start.file("D0/XMASTER"),
      msx::xmaster_header(1, 257) + msx::xmaster_record(256, "XA", "XA", 5, 1260301, 1260305));
  write_file(start.file("D0/F1.DAT"), msp::data_file(msp::days_range(1260301, 5), 5));
  write_file(start.file("D0/F256.MWD"), msp::data_file(msp::days_range(1260301, 5), 5));
  write_file(start.file("zan.cnf"),
             crlf("DATA_FORMAT 0\nASCII_OUTPUT_FORMAT 2\nMSP_DATA_DIR0 D0\n"));
  write_file(start.file("QUOTES.PRN"), crlf("AAA,1260306,11,9,10,500\n"
                                            "NEW,1260306,6,4,5,50\n"
                                            "XA,1260306,21,19,20,700\n"));
  write_file(start.file("ANSWERS"), "NEW COMPANY\n1\n");
}

constexpr int k1260301 = 15766;  // the .PRO day number of 1 March 2026

// Days first_day, first_day + 1, ... as 26-byte records, one day left out
// and two swapped on request.
std::string pro_file(int first_day, int count, int left_out = -1, int swap_a = -1,
                     int swap_b = -1) {
  std::vector<int> days;
  for (int i = 0; i < count; ++i)
    if (i != left_out) days.push_back(first_day + i);
  if (swap_a >= 0) std::swap(days[swap_a], days[swap_b]);
  std::string bytes;
  for (int day : days) {
    const float close = 10.0f + static_cast<float>(day % 7);
    const float reals[6] = {close, close + 1, close - 1, close, 100, 0};
    bytes += pro::record(static_cast<uint16_t>(day), reals);
  }
  return bytes;
}

void pro_start(const TempDir& start) {
  std::filesystem::create_directory(start.file("P0"));
  write_file(start.file("P0/IBM.PRO"), pro_file(k1260301, 30, 10));  // 1260311 missing
  write_file(start.file("P0/T.PRO"), pro_file(k1260301, 5));
  write_file(start.file("P0/XON.PRO"), pro_file(k1260301, 8, -1, 2, 5));
  write_file(start.file("zan.cnf"),
             crlf("DATA_FORMAT 1\nASCII_OUTPUT_FORMAT 2\nMSP_DATA_DIR0 P0\n"));
  write_quotes(start);
}

enum class Store { metastock, extended, pro };

struct CrashCase {
  const char* name;
  Store store;
  bool indexed;      // a reports-only run indexes the start; else the stopped run does
  int master_count;  // Store::extended: securities of MASTER
};

// A failure names its case, not the bytes of the struct.
void PrintTo(const CrashCase& c, std::ostream* os) { *os << c.name; }

void write_start(const CrashCase& c, const TempDir& start) {
  switch (c.store) {
    case Store::metastock:
      metastock_start(start);
      break;
    case Store::extended:
      extended_start(start, c.master_count);
      break;
    case Store::pro:
      pro_start(start);
      break;
  }
}

Runs runs_of(const CrashCase& c) {
  if (c.store == Store::extended) return {kUpdate};
  return {kUpdate, kVerify};
}

Files data_base(const CrashCase& c, const std::string& directory) {
  return directory_files(directory + (c.store == Store::pro ? "/P0" : "/D0"));
}

// What the uninterrupted runs made, so that the comparison is with a
// result worth having.
void check_whole(const CrashCase& c, const Files& files) {
  switch (c.store) {
    case Store::metastock:
      ASSERT_EQ(files.count("F4.DAT"), 1u);
      ASSERT_EQ(files.count("F5.DAT"), 0u);
      ASSERT_EQ(msp::read_days(files.at("F1.DAT"), 5).size(), 32u);
      break;
    case Store::extended:
      ASSERT_EQ(msp::read_days(files.at("F256.MWD"), 5).size(), 6u);
      if (c.master_count == 255) {
        ASSERT_EQ(files.count("F257.MWD"), 1u);
        ASSERT_EQ(get_u16(files.at("XMASTER"), 10), 2);
      } else {
        ASSERT_EQ(files.count("F3.DAT"), 1u);
        ASSERT_EQ(get_u16(files.at("EMASTER"), 0), 3);
      }
      break;
    case Store::pro:
      ASSERT_EQ(files.count("NEW.PRO"), 1u);
      ASSERT_EQ(files.at("IBM.PRO").size(), 32u * 26);
      ASSERT_EQ(files.at("XON.PRO").size(), 9u * 26);
      EXPECT_EQ(files.at("XON.PRO").substr(0, 8 * 26), pro_file(k1260301, 8));
      break;
  }
}

class CrashEndToEnd : public ::testing::TestWithParam<CrashCase> {};

TEST_P(CrashEndToEnd, EveryStopLeavesADataBaseTheNextRunsComplete) {
  const CrashCase& c = GetParam();
  TempDir start;
  write_start(c, start);
  if (c.indexed) {
    ASSERT_EQ(run_program(ZANRUN_PATH, {"-r"}, zanrun_options(start.path())).status, 0);
  }
  const Runs runs = runs_of(c);
  const std::string answers = read_file(start.file("ANSWERS"));

  TempDir whole;
  copy_directory(start.path(), whole.path());
  const crash::TracedRun whole_run =
      run_traced_in_turn(whole.path(), runs, whole.file("ANSWERS"), 0);
  ASSERT_FALSE(whole_run.killed);
  const int changes = whole_run.changes;
  ASSERT_GT(changes, 10);
  const Files expected = data_base(c, whole.path());
  check_whole(c, expected);

  for (int k = 1; k <= changes; ++k) {
    TempDir dir;
    copy_directory(start.path(), dir.path());
    ASSERT_TRUE(run_traced_in_turn(dir.path(), runs, dir.file("ANSWERS"), k).killed) << k;
    // The same runs again, uninterrupted.
    const RunOptions options = zanrun_options(dir.path(), answers);
    for (const std::vector<std::string>& args : runs) {
      RunResult again = run_program(ZANRUN_PATH, args, options);
      EXPECT_EQ(again.status, 0) << k << again.out;
      EXPECT_EQ(again.out.find("INDEX FILE ERROR"), std::string::npos) << k << again.out;
      EXPECT_EQ(again.out.find("Error building symbol index"), std::string::npos) << k << again.out;
    }
    EXPECT_EQ(data_base(c, dir.path()), expected) << "stopped at file change " << k;
  }
}

INSTANTIATE_TEST_SUITE_P(
    StartingPoints, CrashEndToEnd,
    ::testing::Values(CrashCase{"MetaStockIndexed", Store::metastock, true, 0},
                      CrashCase{"MetaStockNotIndexed", Store::metastock, false, 0},
                      CrashCase{"ExtendedMasterFull", Store::extended, true, 255},
                      CrashCase{"ExtendedMasterWithRoom", Store::extended, true, 2},
                      CrashCase{"ProIndexed", Store::pro, true, 0},
                      CrashCase{"ProNotIndexed", Store::pro, false, 0}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// What reaches the disk before what: every data base file a run writes is
// flushed after its last write before the journal that could restore it
// is removed, and before the run ends (or deletes its interchange file).
class DurableUpdate : public ::testing::TestWithParam<CrashCase> {};

TEST_P(DurableUpdate, FilesReachTheDiskBeforeTheJournalGoes) {
  const CrashCase& c = GetParam();
  TempDir dir;
  write_start(c, dir);
  ASSERT_EQ(run_program(ZANRUN_PATH, {"-r"}, zanrun_options(dir.path())).status, 0);
  std::vector<std::string> events;
  crash::TraceOptions trace;
  trace.observe = [&](pid_t pid, const __ptrace_syscall_info& info) {
    const auto& args = info.entry.args;
    if (crash::writes_to_descriptor(info.entry.nr) && args[0] > 2)
      events.push_back("write " + base_name(crash::traced_fd_path(pid, args[0])));
    else if (info.entry.nr == SYS_fsync || info.entry.nr == SYS_fdatasync)
      events.push_back("sync " + base_name(crash::traced_fd_path(pid, args[0])));
    else if (info.entry.nr == SYS_unlink)
      events.push_back("unlink " + base_name(crash::traced_text(pid, args[0])));
    else if (info.entry.nr == SYS_unlinkat)
      events.push_back("unlink " + base_name(crash::traced_text(pid, args[1])));
  };
  const crash::TracedRun run = crash::run_traced(dir.path(), kUpdate, dir.file("ANSWERS"), trace);
  ASSERT_EQ(run.status, 0);
  auto data_base_file = [](const std::string& name) {
    return name == "MASTER" || name == "EMASTER" || name == "XMASTER" || name.ends_with(".DAT") ||
           name.ends_with(".MWD") || name.ends_with(".PRO");
  };
  // Before each point, every data base file written is flushed after its
  // last write.
  auto check_flushed_before = [&](size_t point, const std::string& what) {
    std::map<std::string, bool> flushed;
    for (size_t i = 0; i < point; ++i) {
      const std::string& e = events[i];
      const std::string name = e.substr(e.find(' ') + 1);
      if (!data_base_file(name)) continue;
      if (e.starts_with("write ")) flushed[name] = false;
      if (e.starts_with("sync ")) flushed[name] = true;
    }
    for (const auto& [name, done] : flushed)
      EXPECT_TRUE(done) << name << " not on the disk before " << what;
  };
  int journals = 0;
  for (size_t i = 0; i < events.size(); ++i) {
    if (events[i] != "unlink ZANUPD.JNL") continue;
    ++journals;
    check_flushed_before(i, "the journal was removed");
  }
  EXPECT_GT(journals, 0) << "no journal was written";
  const auto quotes = std::find(events.begin(), events.end(), "unlink QUOTES.PRN");
  check_flushed_before(static_cast<size_t>(quotes - events.begin()), "the run ended");
}

INSTANTIATE_TEST_SUITE_P(
    StartingPoints, DurableUpdate,
    ::testing::Values(CrashCase{"MetaStock", Store::metastock, true, 0},
                      CrashCase{"ExtendedMasterFull", Store::extended, true, 255},
                      CrashCase{"ExtendedMasterWithRoom", Store::extended, true, 2},
                      CrashCase{"Pro", Store::pro, true, 0}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// A run stopped in A, then a run on the same data directory from another
// current directory or under another spelling of its path, then A's run
// again: the second run finds what the first left and completes it, and
// the data base is what the two runs make uninterrupted.
struct SpellingCase {
  const char* name;
  bool own_directory;  // the second run in a current directory of its own
  // The data directory as the second run names it, given A's path.
  std::string (*spelling)(const std::string& a);
};

// A failure names its case, not the bytes of the struct.
void PrintTo(const SpellingCase& c, std::ostream* os) { *os << c.name; }

class JournalFollowsTheDirectory : public ::testing::TestWithParam<SpellingCase> {};

TEST_P(JournalFollowsTheDirectory, EveryStopIsCompletedByARunOnTheDirectory) {
  const SpellingCase& c = GetParam();
  TempDir top;
  const std::string a = top.file("A"), b = top.file("B");
  std::filesystem::create_directory(a);
  TempDir start;
  metastock_start(start);
  copy_directory(start.path(), a);
  const std::string own_config = read_file(a + "/zan.cnf");
  // The second run, on the data directory of the first run's directory:
  // a later day of IBM and of T.
  const std::string later =
      crlf(quote_line("IBM", 1260402, 53, 530) + quote_line("T", 1260309, 62, 620));
  auto second_run = [&](const std::string& first_cwd) {
    const std::string cwd = c.own_directory
                                ? std::filesystem::path(first_cwd).parent_path().string() + "/B"
                                : first_cwd;
    std::filesystem::create_directory(cwd);
    write_file(cwd + "/zan.cnf", crlf("DATA_FORMAT 0\nASCII_OUTPUT_FORMAT 2\nMSP_DATA_DIR0 " +
                                      c.spelling(first_cwd) + "\n"));
    write_file(cwd + "/LATER.PRN", later);
    RunResult r = run_program(ZANRUN_PATH, {"-a", "LATER.PRN"}, zanrun_options(cwd));
    if (cwd == first_cwd) write_file(first_cwd + "/zan.cnf", own_config);
    return r;
  };
  const std::string answers = read_file(a + "/ANSWERS");

  TempDir whole_top;
  const std::string whole = whole_top.file("A");
  std::filesystem::create_directory(whole);
  copy_directory(start.path(), whole);
  ASSERT_EQ(run_program(ZANRUN_PATH, {"-r"}, zanrun_options(whole)).status, 0);
  const crash::TracedRun whole_run = run_traced_in_turn(whole, {kUpdate}, whole + "/ANSWERS", 0);
  ASSERT_FALSE(whole_run.killed);
  ASSERT_EQ(second_run(whole).status, 0);
  const Files expected = directory_files(whole + "/D0");
  ASSERT_EQ(msp::read_days(expected.at("F1.DAT"), 5).size(), 33u);

  for (int k = 1; k <= whole_run.changes; ++k) {
    std::filesystem::remove_all(a);
    std::filesystem::create_directory(a);
    copy_directory(start.path(), a);
    ASSERT_EQ(run_program(ZANRUN_PATH, {"-r"}, zanrun_options(a)).status, 0);
    std::filesystem::remove_all(b);
    ASSERT_TRUE(run_traced_in_turn(a, {kUpdate}, a + "/ANSWERS", k).killed) << k;
    RunResult other = second_run(a);
    EXPECT_EQ(other.status, 0) << "stopped at file change " << k << "\n" << other.out;
    RunResult again = run_program(ZANRUN_PATH, kUpdate, zanrun_options(a, answers));
    EXPECT_EQ(again.status, 0) << "stopped at file change " << k << "\n" << again.out;
    EXPECT_EQ(directory_files(a + "/D0"), expected) << "stopped at file change " << k;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Spellings, JournalFollowsTheDirectory,
    ::testing::Values(SpellingCase{"AnotherDirectoryAbsolutePath", true,
                                   [](const std::string& a) { return a + "/D0"; }},
                      SpellingCase{"AnotherDirectoryRelativePath", true,
                                   [](const std::string&) { return std::string("../A/D0"); }},
                      SpellingCase{"SameDirectoryDotSlash", false,
                                   [](const std::string&) { return std::string("./D0"); }},
                      SpellingCase{"SameDirectoryAbsolutePath", false,
                                   [](const std::string& a) { return a + "/D0"; }}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

#else
TEST(CrashEndToEnd, NeedsPtraceOnX86_64) { GTEST_SKIP(); }
#endif

}  // namespace
