// Failures told as failures: a run whose quotes did not all reach the data
// base for an error, or whose report, index or output could not be
// written, ends with 255, and the interchange file stays for the next run
// when quotes are missing from the data base.  A skip the user chose is
// no failure.  zan -r hands on the loader's status and waits for a key
// only where someone can press one.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/ascii.h"
#include "platform/file_lookup.h"
#include "tests/support/msp_bytes.h"
#include "tests/support/test_files.h"
#include "tests/support/traced_run.h"

namespace {

using msp::Day;

const std::vector<Day> kOldDays = msp::days_range(1260301, 5);

// D0 holds IBM (F1.DAT) and T (F2.DAT), five days each, and a reports-only
// run has indexed them.  zan.cnf deletes the interchange file after use.
void make_data_base(const TempDir& dir) {
  ASSERT_TRUE(std::filesystem::create_directory(dir.file("D0")));
  write_file(dir.file("D0/MASTER"), msp::master_header(2, 2) +
                                        msp::master_record(1, "IBM", "IBM", 5, 1260301, 1260305) +
                                        msp::master_record(2, "T", "T", 5, 1260301, 1260305));
  write_file(dir.file("D0/F1.DAT"), msp::data_file(kOldDays, 5));
  write_file(dir.file("D0/F2.DAT"), msp::data_file(kOldDays, 5));
  write_file(dir.file("zan.cnf"), crlf("DATA_FORMAT 0\nASCII_OUTPUT_FORMAT 2\nSAVE_ASCII_OUTPUT 0\n"
                                       "SKIP_MISSING_SYMBOLS 0\nMSP_DATA_DIR0 D0\n"));
  RunResult indexed = run_program(ZANRUN_PATH, {"-r"}, zanrun_options(dir.path()));
  ASSERT_EQ(indexed.status, 0) << indexed.out << indexed.err;
}

// A sixth day of IBM and of T.
void write_quotes(const TempDir& dir) {
  write_file(dir.file("ZANASC.PRN"),
             crlf(quote_line("IBM", 1260306, 50, 500) + quote_line("T", 1260306, 60, 600)));
}

std::vector<Day> days_of(const TempDir& dir, int file_number) {
  return msp::read_days(read_file(dir.file("D0/F" + std::to_string(file_number) + ".DAT")), 5);
}

// The days of a security after the sixth day was merged.
std::vector<Day> with_sixth_day(float close, float volume) {
  std::vector<Day> days = kOldDays;
  days.push_back({1260306, close + 1, close - 1, close, volume});
  return days;
}

#if defined(ZAN_TRACED_RUN)

// The opens of a file of that name (any case), for reading or writing.
crash::CallFilter opens_of(const std::string& name) {
  return [name](pid_t pid, const __ptrace_syscall_info& info) {
    if (info.entry.nr == SYS_openat)
      return upper_cased(base_name(crash::traced_text(pid, info.entry.args[1]))) == name;
    if (info.entry.nr == SYS_open)
      return upper_cased(base_name(crash::traced_text(pid, info.entry.args[0]))) == name;
    return false;
  };
}

// The writes to a file whose name holds part (any case): a file written
// beside its place and renamed counts too.
crash::CallFilter writes_to(const std::string& part) {
  return [part](pid_t pid, const __ptrace_syscall_info& info) {
    if (!crash::writes_to_descriptor(info.entry.nr)) return false;
    return upper_cased(base_name(crash::traced_fd_path(pid, info.entry.args[0]))).find(part) !=
           std::string::npos;
  };
}

// The writes to a file that has no name yet: a file made anew is written
// unnamed and takes its name only when it is whole (zan.rpt is the one
// file such a run makes).
crash::CallFilter writes_to_unnamed() {
  return [](pid_t pid, const __ptrace_syscall_info& info) {
    if (!crash::writes_to_descriptor(info.entry.nr)) return false;
    const std::string path = crash::traced_fd_path(pid, info.entry.args[0]);
    return path.ends_with(" (deleted)") && base_name(path).starts_with("#");
  };
}

// Runs zanrun in dir without arguments, answers from answers; every call
// that filter counts fails with error (none when filter is empty).
RunResult run_failing(const TempDir& dir, const crash::CallFilter& filter, int error,
                      const std::string& answers = "") {
  write_file(dir.file("ANSWERS"), answers);
  crash::TraceOptions trace;
  trace.output_file = dir.file("OUTPUT");
  if (filter) {
    trace.counts = filter;
    trace.any_call = true;
    trace.stop_at = 1;
    trace.fail_errno = error;
    trace.keep_failing = true;
  }
  const crash::TracedRun traced = crash::run_traced(dir.path(), {}, dir.file("ANSWERS"), trace);
  EXPECT_EQ(traced.failed, static_cast<bool>(filter));
  RunResult result;
  result.status = traced.status;
  result.out = read_file(dir.file("OUTPUT"));
  return result;
}

// IBM's quotes kept out of the data base by an error.
struct NotStoredCase {
  const char* name;
  void (*damage)(const TempDir& dir);  // before the run (may be none)
  crash::CallFilter fail;              // the call that fails, if any
  int error;
  void (*mend)(const TempDir& dir);  // what makes the next run store IBM (may be none)
  std::string told;                  // in the run's output
  std::string answers;
};

void damage_header(const TempDir& dir) {
  std::string bytes = read_file(dir.file("D0/F1.DAT"));
  put_u16(bytes, 2, 99);  // the last record named is past the file
  write_file(dir.file("D0/F1.DAT"), bytes);
}
void mend_header(const TempDir& dir) {
  write_file(dir.file("D0/F1.DAT"), msp::data_file(kOldDays, 5));
}

// A weekly security named IBM2 stands in MASTER, so that a daily IBM2
// cannot be added; the quotes of IBM are those of IBM2 here.
void weekly_namesake(const TempDir& dir) {
  write_file(dir.file("D0/MASTER"),
             msp::master_header(3, 3) + msp::master_record(1, "IBM", "IBM", 5, 1260301, 1260305) +
                 msp::master_record(2, "T", "T", 5, 1260301, 1260305) +
                 msp::master_record(3, "IBM2", "IBM2", 5, 1260301, 1260305, 'W'));
  write_file(dir.file("D0/F3.DAT"), msp::data_file(kOldDays, 5));
  write_file(dir.file("ZANASC.PRN"),
             crlf(quote_line("IBM2", 1260306, 50, 500) + quote_line("T", 1260306, 60, 600)));
}

TEST(FailureStatus, QuotesNotStoredForAnErrorFailTheRunAndKeepTheInterchangeFile) {
  const NotStoredCase cases[] = {
      {"a data file that cannot be opened: too many open files", nullptr, opens_of("F1.DAT"),
       EMFILE, nullptr,
       "ZANRUN - the data file of IBM in D0 cannot be opened: Too many open files..its quotes "
       "are skipped",
       ""},
      {"a data file that cannot be opened: no permission", nullptr, opens_of("F1.DAT"), EACCES,
       nullptr,
       "ZANRUN - the data file of IBM in D0 cannot be opened: Permission denied..its quotes are "
       "skipped",
       ""},
      {"a damaged header", damage_header, nullptr, 0, mend_header,
       "ZAN - IBM skipped: D0/F1.DAT counts 99 records, the file holds 6", ""},
      {"an addition refused", weekly_namesake, nullptr, 0, nullptr,
       "ZANRUN - IBM2 cannot be added to D0..its quotes are skipped", "IBM TWO\n1\n"},
  };
  for (const NotStoredCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    make_data_base(dir);
    write_quotes(dir);
    if (c.damage) c.damage(dir);
    const std::string ibm = read_file(dir.file("D0/F1.DAT"));
    const std::string interchange = read_file(dir.file("ZANASC.PRN"));

    RunResult failed = run_failing(dir, c.fail, c.error, c.answers);
    EXPECT_EQ(failed.status, 255) << failed.out;
    EXPECT_NE(failed.out.find(c.told), std::string::npos) << failed.out;
    EXPECT_NE(
        failed.out.find("ZANRUN - the quotes of 1 symbol were not stored; ZANASC.PRN is kept"),
        std::string::npos)
        << failed.out;
    // The interchange file stays as it was; the other security is stored.
    EXPECT_TRUE(path_exists(dir.file("ZANASC.PRN")));
    if (!path_exists(dir.file("ZANASC.PRN"))) continue;
    EXPECT_EQ(read_file(dir.file("ZANASC.PRN")), interchange);
    EXPECT_EQ(read_file(dir.file("D0/F1.DAT")), ibm);
    EXPECT_EQ(days_of(dir, 2), with_sixth_day(60, 600));

    if (!c.mend && c.damage) continue;  // nothing the run can do about it
    if (c.mend) c.mend(dir);
    RunResult again = run_failing(dir, nullptr, 0, c.answers);
    EXPECT_EQ(again.status, 0) << again.out;
    EXPECT_EQ(days_of(dir, 1), with_sixth_day(50, 500));
    EXPECT_FALSE(path_exists(dir.file("ZANASC.PRN")));
  }
}

// zan.rpt and the first header of ZANSYM1.IX: a write that fails ends the
// run with 255 and says why.
struct WriteCase {
  const char* name;
  bool new_index;  // the index files are made by this run
  crash::CallFilter fail;
  int error;
  std::string told;
  bool interchange_kept;  // the quotes did not reach the data base
};

TEST(FailureStatus, AFailedWriteOfTheReportOrTheIndexFailsTheRun) {
  const WriteCase cases[] = {
      {"zan.rpt on a full disk", false, writes_to_unnamed(), ENOSPC, "No space left on device",
       false},
      {"the first header of ZANSYM1.IX", true, writes_to("ZANSYM1.IX"), EIO,
       "Unable to write ZANSYM1.IX: Input/output error", true},
  };
  for (const WriteCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    make_data_base(dir);
    write_quotes(dir);
    if (c.new_index) {
      ASSERT_EQ(unlink(dir.file("ZANSYM1.IX").c_str()), 0);
      ASSERT_EQ(unlink(dir.file("ZANSYM1.DB").c_str()), 0);
    }
    const std::string ibm = read_file(dir.file("D0/F1.DAT"));

    RunResult failed = run_failing(dir, c.fail, c.error);
    EXPECT_EQ(failed.status, 255) << failed.out;
    EXPECT_NE(failed.out.find(c.told), std::string::npos) << failed.out;
    EXPECT_EQ(path_exists(dir.file("ZANASC.PRN")), c.interchange_kept) << failed.out;
    if (!c.interchange_kept) continue;
    EXPECT_EQ(read_file(dir.file("D0/F1.DAT")), ibm);
    RunResult again = run_failing(dir, nullptr, 0);
    EXPECT_EQ(again.status, 0) << again.out;
    EXPECT_EQ(days_of(dir, 1), with_sixth_day(50, 500));
    EXPECT_EQ(get_u16(read_file(dir.file("ZANSYM1.IX")), 0), 2);
  }
}

#else
TEST(FailureStatus, NeedsPtraceOnX86_64) { GTEST_SKIP(); }
#endif

// IBM's entry names T's summary and T's IBM's.  The securities are found,
// never asked about as new, and the index is rebuilt instead of growing
// by two entries on every run.
TEST(FailureStatus, AnIndexThatDisagreesWithTheMastersIsRebuilt) {
  TempDir dir;
  make_data_base(dir);
  std::string ix = read_file(dir.file("ZANSYM1.IX"));
  ASSERT_EQ(ix.size(), 10u + 2 * 11);
  ASSERT_EQ(get_u16(ix, 19), 1);
  ASSERT_EQ(get_u16(ix, 30), 2);
  put_u16(ix, 19, 2);
  put_u16(ix, 30, 1);
  write_file(dir.file("ZANSYM1.IX"), ix);

  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    write_file(dir.file("ZANASC.PRN"), crlf(quote_line("IBM", 1260306 + run, 50, 500) +
                                            quote_line("T", 1260306 + run, 60, 600)));
    RunResult r = run_program(ZANRUN_PATH, {}, zanrun_options(dir.path(), "X\n1\nY\n1\n"));
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out.find("was not found"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("cannot be added"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("the symbol index is rebuilt") != std::string::npos, run == 0) << r.out;
    const std::string now = read_file(dir.file("ZANSYM1.IX"));
    EXPECT_EQ(now.size(), 10u + 2 * 11);
    EXPECT_EQ(get_u16(now, 0), 2);
    EXPECT_EQ(days_of(dir, 1).size(), kOldDays.size() + 1 + static_cast<size_t>(run));
    EXPECT_EQ(days_of(dir, 2).size(), kOldDays.size() + 1 + static_cast<size_t>(run));
    EXPECT_FALSE(path_exists(dir.file("ZANASC.PRN")));
  }
}

// Output to a device that takes nothing: the run says so on standard error
// and ends with 255.  The same commands to /dev/null end with 0.
TEST(FailureStatus, OutputThatCannotBeWrittenFailsTheCommand) {
  struct Case {
    const char* program;
    std::vector<std::string> args;
    const char* told;
  } cases[] = {
      {ZANRUN_PATH, {"-p"}, "ZANRUN - Unable to write standard output"},
      {ZANRUN_PATH, {"--help"}, "ZANRUN - Unable to write standard output"},
      {ZANRUN_PATH, {"-h"}, "ZANRUN - Unable to write standard output"},
      {ZANRUN_PATH, {"--version"}, "ZANRUN - Unable to write standard output"},
      {ZANRUN_PATH, {"--init", "NEW"}, "ZANRUN - Unable to write standard output"},
      {ZANRUN_PATH, {"--export", "-"}, "ZANRUN - Unable to write -"},
      {ZAN_PATH, {"--help"}, "zan: cannot write standard output"},
      {ZAN_PATH, {"--version"}, "zan: cannot write standard output"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.program) + " " + c.args[0]);
    for (const char* device : {"/dev/full", "/dev/null"}) {
      TempDir dir;
      make_data_base(dir);
      std::vector<std::string> words = {"-c", std::string("exec \"$0\" \"$@\" >") + device,
                                        c.program};
      words.insert(words.end(), c.args.begin(), c.args.end());
      RunResult r = run_program("/bin/sh", words, zanrun_options(dir.path()));
      const bool full = std::strcmp(device, "/dev/full") == 0;
      EXPECT_EQ(r.status, full ? 255 : 0) << device << "\n" << r.err;
      EXPECT_EQ(r.err.find(c.told) != std::string::npos, full) << device << "\n" << r.err;
    }
  }
}

// zan -r without a terminal: the loader's exit status is zan's, and no
// prompt is written into the pipe nor any key waited for.
TEST(FailureStatus, ZanRunGivesTheLoadersStatusAndNoPromptInAPipe) {
  struct Case {
    const char* name;
    bool quotes;  // an interchange file to update from
    int status;
  } cases[] = {{"nothing to update from", false, 255}, {"an update", true, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    make_data_base(dir);
    if (c.quotes) write_quotes(dir);
    RunOptions options;
    options.directory = dir.path();
    options.env = {{"NO_COLOR", "1"}};
    RunResult r = run_program(ZAN_PATH, {"-r"}, options);
    EXPECT_EQ(r.status, c.status) << r.out << r.err;
    EXPECT_NE(r.out.find("ZAN run complete\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("Press a key"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("\aZAN run complete"), std::string::npos) << r.out;
    if (c.quotes) {
      EXPECT_EQ(days_of(dir, 1), with_sixth_day(50, 500));
    }
  }
}

}  // namespace
