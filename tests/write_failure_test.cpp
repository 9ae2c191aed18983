// A write of the data base or the symbol index that fails (a full disk, a
// failing device) ends the run with 255, keeps the interchange file, and
// leaves what the next run completes: zanrun runs under ptrace and its
// k-th write to MASTER, a data file, a .DOP, a .PRO, the index or the
// journal is made to fail with EIO, for every k an uninterrupted run
// makes.  Then the run is made again, uninterrupted, from the interchange
// file that was kept, and the data base, the new security's .DOP with it,
// must be byte for byte what one uninterrupted run makes.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "platform/ascii.h"
#include "platform/file_lookup.h"
#include "tests/support/msp_bytes.h"
#include "tests/support/msp_extended_bytes.h"
#include "tests/support/pro_bytes.h"
#include "tests/support/test_files.h"
#include "tests/support/traced_run.h"

namespace {

#if defined(ZAN_TRACED_RUN)

using crash::copy_directory;

// A file of the data base, of the index or the journal.
bool data_base_file(const std::string& path) {
  const std::string name = upper_cased(base_name(path));
  for (const char* fixed :
       {"MASTER", "EMASTER", "XMASTER", "ZANSYM1.IX", "ZANSYM1.DB", "ZANUPD.TMP"})
    if (name == fixed) return true;
  if (name.ends_with(".PRO")) return true;
  return name[0] == 'F' &&
         (name.ends_with(".DAT") || name.ends_with(".DOP") || name.ends_with(".MWD"));
}

bool writes_data_base(pid_t pid, const __ptrace_syscall_info& info) {
  if (!crash::writes_to_descriptor(info.entry.nr) && info.entry.nr != SYS_ftruncate) return false;
  return data_base_file(crash::traced_fd_path(pid, info.entry.args[0]));
}

struct Scenario {
  const char* name;
  int data_format;
  void (*make)(const std::string& dir);
  std::vector<std::string> files;  // in D0, compared after the runs
  std::string extra_quotes;        // after the common ones
};

// A failure names its case, not the bytes of the struct.
void PrintTo(const Scenario& c, std::ostream* os) { *os << c.name; }

void make_metastock(const std::string& dir) {
  std::vector<msp::Day> ibm = msp::days_range(1260301, 30), t = msp::days_range(1260301, 5);
  ibm.erase(ibm.begin() + 10);  // 1260311 missing
  write_file(dir + "/D0/MASTER", msp::master_header(2, 2) +
                                     msp::master_record(1, "IBM", "IBM", 5, 1260301, 1260330) +
                                     msp::master_record(2, "T", "T", 5, 1260301, 1260305));
  write_file(dir + "/D0/F1.DAT", msp::data_file(ibm, 5));
  write_file(dir + "/D0/F2.DAT", msp::data_file(t, 5));
}

// MASTER and EMASTER of IBM and T, and XA in XMASTER: the directory
// records of EMASTER and XMASTER are written too.
void make_extended(const std::string& dir) {
  make_metastock(dir);
  write_file(dir + "/D0/EMASTER", msx::emaster_header(2, 2) +
                                      msx::emaster_record(1, "IBM", "IBM", 5, 1260301, 1260330) +
                                      msx::emaster_record(2, "T", "T", 5, 1260301, 1260305));
  write_file(dir + "/D0/XMASTER", msx::xmaster_header(1, 257) +
                                      msx::xmaster_record(256, "XA", "XA", 5, 1260301, 1260305));
  write_file(dir + "/D0/F256.MWD", msp::data_file(msp::days_range(1260301, 5), 5));
}

void make_pro(const std::string& dir) {
  constexpr int k1260301 = 15766;
  for (const auto& [name, count] : {std::pair{"IBM.PRO", 30}, std::pair{"T.PRO", 5}}) {
    std::string bytes;
    for (int i = 0; i < count; ++i) {
      if (count == 30 && i == 10) continue;
      const float close = 10.0f + static_cast<float>(i % 7);
      const float reals[6] = {close, close + 1, close - 1, close, 100, 0};
      bytes += pro::record(static_cast<uint16_t>(k1260301 + i), reals);
    }
    write_file(dir + "/D0/" + name, bytes);
  }
}

std::map<std::string, std::string> data_base(const std::string& dir, const Scenario& s) {
  std::map<std::string, std::string> files;
  for (const std::string& name : s.files)
    if (path_exists(dir + "/D0/" + name)) files[name] = read_file(dir + "/D0/" + name);
  return files;
}

// The starting data base of a scenario, indexed by a reports-only run,
// and the run to make: a missing day inserted and days appended, a day
// replaced, a new security.
void make_start(const Scenario& s, const TempDir& start) {
  ASSERT_TRUE(std::filesystem::create_directory(start.file("D0")));
  s.make(start.path());
  write_file(start.file("zan.cnf"),
             crlf("DATA_FORMAT " + std::to_string(s.data_format) +
                  "\nASCII_OUTPUT_FORMAT 2\nSAVE_ASCII_OUTPUT 0\nMSP_DATA_DIR0 D0\n"));
  ASSERT_EQ(run_program(ZANRUN_PATH, {"-r"}, zanrun_options(start.path())).status, 0);
  write_file(start.file("ZANASC.PRN"),
             crlf(quote_line("IBM", 1260311, 50, 500) + quote_line("IBM", 1260331, 51, 510) +
                  quote_line("NEW", 1260401, 5, 50) + quote_line("T", 1260305, 60, 600) +
                  quote_line("T", 1260306, 61, 610) + s.extra_quotes));
  write_file(start.file("ANSWERS"), "NEW COMPANY\n1\n");
}

// Fails each of the calls that count counts in turn, each in a copy of
// start: the run ends with 255, says the error and keeps the interchange
// file, and a plain run after it leaves the data base expected.
void fail_each_call(const Scenario& s, const TempDir& start, const crash::TraceOptions& count,
                    int calls, const std::map<std::string, std::string>& expected,
                    const char* what) {
  for (int k = 1; k <= calls; ++k) {
    TempDir dir;
    copy_directory(start.path(), dir.path());
    crash::TraceOptions fail = count;
    fail.stop_at = k;
    fail.fail_errno = EIO;
    fail.output_file = dir.file("OUTPUT");
    const crash::TracedRun failed = crash::run_traced(dir.path(), {}, dir.file("ANSWERS"), fail);
    ASSERT_TRUE(failed.failed) << what << " " << k;
    const std::string out = read_file(dir.file("OUTPUT"));
    EXPECT_EQ(failed.status, 255) << what << " " << k << "\n" << out;
    EXPECT_NE(out.find("Input/output error"), std::string::npos) << what << " " << k << "\n" << out;
    ASSERT_TRUE(path_exists(dir.file("ZANASC.PRN"))) << what << " " << k << "\n" << out;

    RunResult again = run_program(ZANRUN_PATH, {}, zanrun_options(dir.path(), "NEW COMPANY\n1\n"));
    EXPECT_EQ(again.status, 0) << what << " " << k << "\n" << again.out;
    EXPECT_TRUE(data_base(dir.path(), s) == expected)
        << "after the failed " << what << " " << k << "\n"
        << out;
  }
}

class WriteFailure : public ::testing::TestWithParam<Scenario> {};

TEST_P(WriteFailure, EveryFailedWriteEndsWith255AndTheNextRunCompletes) {
  const Scenario& s = GetParam();
  TempDir start;
  ASSERT_NO_FATAL_FAILURE(make_start(s, start));

  crash::TraceOptions count;
  count.counts = writes_data_base;
  TempDir whole;
  copy_directory(start.path(), whole.path());
  const crash::TracedRun whole_run =
      crash::run_traced(whole.path(), {}, whole.file("ANSWERS"), count);
  ASSERT_EQ(whole_run.status, 0);
  ASSERT_FALSE(path_exists(whole.file("ZANASC.PRN")));
  const int writes = whole_run.changes;
  ASSERT_GT(writes, 8);
  const auto expected = data_base(whole.path(), s);
  ASSERT_EQ(expected.size(), s.files.size());

  fail_each_call(s, start, count, writes, expected, "write");
}

// The last steps of a security's update fail: the flush of a data base
// file, or its close as a file system that writes back late tells it (a
// data file or journal written), or the journal whose work is done cannot
// be removed.  The run ends with 255 and keeps the interchange file, and
// the next run makes what one uninterrupted run makes.
bool finishes_data_base(pid_t pid, const __ptrace_syscall_info& info) {
  const auto& args = info.entry.args;
  if (info.entry.nr == SYS_fsync || info.entry.nr == SYS_fdatasync) {
    const std::string name = upper_cased(crash::traced_fd_path(pid, args[0]));
    return data_base_file(name) && !name.ends_with("/ZANSYM1.IX") && !name.ends_with("/ZANSYM1.DB");
  }
  if (info.entry.nr == SYS_close) {
    const std::string path = crash::traced_fd_path(pid, args[0]);
    const std::string name = upper_cased(path);
    return (name.ends_with(".DAT") || name.ends_with(".MWD") || name.ends_with(".PRO") ||
            name.ends_with("/ZANUPD.TMP")) &&
           crash::traced_fd_writable(pid, args[0]);
  }
  std::string removed;
  if (info.entry.nr == SYS_unlink) removed = crash::traced_text(pid, args[0]);
  if (info.entry.nr == SYS_unlinkat) removed = crash::traced_text(pid, args[1]);
  return removed.ends_with("/ZANUPD.JNL") || removed == "ZANUPD.JNL";
}

TEST_P(WriteFailure, EveryFailedFlushCloseOrJournalRemovalEndsWith255) {
  const Scenario& s = GetParam();
  TempDir start;
  ASSERT_NO_FATAL_FAILURE(make_start(s, start));

  crash::TraceOptions count;
  count.counts = finishes_data_base;
  count.any_call = true;
  TempDir whole;
  copy_directory(start.path(), whole.path());
  const crash::TracedRun whole_run =
      crash::run_traced(whole.path(), {}, whole.file("ANSWERS"), count);
  ASSERT_EQ(whole_run.status, 0);
  const int calls = whole_run.changes;
  ASSERT_GE(calls, 4);
  const auto expected = data_base(whole.path(), s);

  fail_each_call(s, start, count, calls, expected, "call");
}

INSTANTIATE_TEST_SUITE_P(
    Formats, WriteFailure,
    ::testing::Values(
        Scenario{
            "MetaStock", 0, make_metastock, {"MASTER", "F1.DAT", "F2.DAT", "F3.DAT", "F3.DOP"}, ""},
        Scenario{
            "Extended",
            0,
            make_extended,
            {"MASTER", "EMASTER", "XMASTER", "F1.DAT", "F2.DAT", "F3.DAT", "F3.DOP", "F256.MWD"},
            quote_line("XA", 1260305, 70, 700) + quote_line("XA", 1260306, 71, 710)},
        Scenario{"Pro", 1, make_pro, {"IBM.PRO", "T.PRO", "NEW.PRO"}, ""}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

#else
TEST(WriteFailure, NeedsPtraceOnX86_64) { GTEST_SKIP(); }
#endif

}  // namespace
