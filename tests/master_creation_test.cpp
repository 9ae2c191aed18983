// The directory files are whole before they have their names: the MASTER
// and EMASTER that zanrun --init makes, and the XMASTER that the 256th
// security of a directory with EMASTER brings.  zanrun runs under ptrace
// and is killed on entry to, or has fail, each of its calls that change a
// file (a create, a write, a rename, an fsync); after every one a plain
// re-run must make the bytes of an uninterrupted run.  A failed call ends
// the run with 255 and a message naming the system's error (never
// "Success", which a short write used to give).  What older runs left (a
// header-less XMASTER or MASTER) is completed where nothing can be lost,
// and told with 255 where something could; and a directory file whose
// close reports a lost write (as NFS does) ends the run with 255.
#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/support/msp_bytes.h"
#include "tests/support/msp_extended_bytes.h"
#include "tests/support/test_files.h"
#include "tests/support/traced_run.h"

namespace {

#if defined(ZAN_TRACED_RUN)

using Files = std::map<std::string, std::string>;

// The files of directory, none when it is not there: a failed --init
// leaves no DATA.
Files files_if_any(const std::string& directory) {
  return std::filesystem::is_directory(directory) ? directory_files(directory) : Files{};
}

// A path a traced call names, from the process's current directory.
std::string traced_path(pid_t pid, uint64_t address) {
  const std::string path = crash::traced_text(pid, address);
  if (path.empty() || path[0] == '/') return path;
  char cwd[PATH_MAX + 1] = {};
  const std::string link = "/proc/" + std::to_string(pid) + "/cwd";
  const ssize_t n = readlink(link.c_str(), cwd, PATH_MAX);
  return n > 0 ? std::string(cwd, static_cast<size_t>(n)) + "/" + path : path;
}

// The file that a call makes or changes: the descriptor's for a write or
// an fsync, the named one for a create or a rename; "" for other calls.
std::string changed_file(pid_t pid, const __ptrace_syscall_info& info) {
  const auto& args = info.entry.args;
  const uint64_t call = info.entry.nr;
  if (crash::writes_to_descriptor(call) || call == SYS_fsync || call == SYS_fdatasync ||
      call == SYS_ftruncate)
    return args[0] > 2 ? crash::traced_fd_path(pid, args[0]) : "";
  if (call == SYS_openat) return (args[2] & O_CREAT) ? traced_path(pid, args[1]) : "";
  if (call == SYS_open) return (args[1] & O_CREAT) ? traced_path(pid, args[0]) : "";
  if (call == SYS_rename) return traced_path(pid, args[0]);
  if (call == SYS_renameat || call == SYS_renameat2) return traced_path(pid, args[1]);
  return "";
}

// The names of the files in which two data bases differ, with the places.
std::string differing(const Files& expected, const Files& found) {
  std::string out;
  for (const auto& [name, bytes] : expected) {
    auto at = found.find(name);
    if (at == found.end())
      out += name + " missing; ";
    else if (at->second != bytes)
      out += name + ": " + msx::differences(bytes, at->second) + "; ";
  }
  for (const auto& [name, bytes] : found)
    if (expected.count(name) == 0) out += name + " not expected; ";
  return out;
}

bool within(const std::string& path, const std::string& directory) {
  return path == directory || path.rfind(directory + "/", 0) == 0;
}

// Every call that makes or changes a file of directory (the directory's
// own fsync too), but for the F<n>.DOP field lists, whose failed writes
// are a matter of their own.
crash::TraceOptions changes_in(const std::string& directory) {
  crash::TraceOptions trace;
  trace.any_call = true;
  trace.counts = [directory](pid_t pid, const __ptrace_syscall_info& info) {
    const std::string path = changed_file(pid, info);
    return within(path, directory) &&
           (path.size() < 4 || path.compare(path.size() - 4, 4, ".DOP") != 0);
  };
  return trace;
}

// The closes of the descriptors of one file.
crash::TraceOptions closes_of(const std::string& path) {
  crash::TraceOptions trace;
  trace.any_call = true;
  trace.counts = [path](pid_t pid, const __ptrace_syscall_info& info) {
    return info.entry.nr == SYS_close && info.entry.args[0] > 2 &&
           crash::traced_fd_path(pid, info.entry.args[0]) == path;
  };
  return trace;
}

// How a failure is made: a call that fails, or a disk that fills up in the
// middle of a write (half of it written, every call after it failing).
struct Failure {
  const char* name;
  int error_number;
  bool fills;
  const char* told;  // the system's description of the error
};

const Failure kFailures[] = {
    {"FailingDevice", EIO, false, "Input/output error"},
    {"DiskFillsUp", ENOSPC, true, "No space left on device"},
};

// Runs zanrun in dir with args and input, the k-th call that trace counts
// failing as failure has it: the run ends with 255 and a message naming
// the error, never "Success".  out is what the run printed.
void fail_call(const TempDir& dir, const std::vector<std::string>& args, const std::string& input,
               crash::TraceOptions trace, const Failure& failure, int k, std::string& out) {
  trace.stop_at = k;
  trace.fail_errno = failure.error_number;
  trace.fills = failure.fills;
  trace.output_file = dir.file("OUTPUT");
  const crash::TracedRun failed = crash::run_traced(dir.path(), args, input, trace);
  ASSERT_TRUE(failed.failed) << k;
  out = read_file(dir.file("OUTPUT"));
  EXPECT_EQ(failed.status, 255) << "call " << k << "\n" << out;
  EXPECT_NE(out.find(failure.told), std::string::npos) << "call " << k << "\n" << out;
  EXPECT_EQ(out.find("Success"), std::string::npos) << "call " << k << "\n" << out;
}

// ---------------------------------------------------------------- --init

const Files kEmptyDataBase = {{"EMASTER", std::string(192, '\0')},
                              {"MASTER", std::string(53, '\0')}};

TEST(InitStopped, EveryStopLeavesWhatTheNextInitCompletes) {
  TempDir whole;
  const crash::TracedRun whole_run =
      crash::run_traced(whole.path(), {"--init", "DATA"}, "/dev/null", 0);
  ASSERT_EQ(whole_run.status, 0);
  ASSERT_EQ(differing(kEmptyDataBase, directory_files(whole.file("DATA"))), "");
  ASSERT_GE(whole_run.changes, 4);

  for (int k = 1; k <= whole_run.changes; ++k) {
    TempDir dir;
    ASSERT_TRUE(crash::run_traced(dir.path(), {"--init", "DATA"}, "/dev/null", k).killed) << k;
    RunResult again = run_program(ZANRUN_PATH, {"--init", "DATA"}, zanrun_options(dir.path()));
    EXPECT_EQ(again.status, 0) << "stopped at file change " << k << "\n" << again.err;
    EXPECT_EQ(differing(kEmptyDataBase, directory_files(dir.file("DATA"))), "")
        << "stopped at file change " << k;
  }
}

class InitFails : public ::testing::TestWithParam<Failure> {};

TEST_P(InitFails, EveryFailureEndsWith255NamingTheErrorAndWritesNothing) {
  const Failure& failure = GetParam();
  // The files of DATA, and DATA itself as its parent holds it.
  TempDir whole;
  crash::TraceOptions count = changes_in(whole.path());
  const crash::TracedRun whole_run =
      crash::run_traced(whole.path(), {"--init", "DATA"}, "/dev/null", count);
  ASSERT_EQ(whole_run.status, 0);
  // Two files made, written and flushed at the least.
  ASSERT_GE(whole_run.changes, 6);

  for (int k = 1; k <= whole_run.changes; ++k) {
    TempDir dir;
    std::string out;
    ASSERT_NO_FATAL_FAILURE(
        fail_call(dir, {"--init", "DATA"}, "/dev/null", changes_in(dir.path()), failure, k, out));
    // Whole or nothing: not one file of it is left.
    EXPECT_EQ(differing(Files{}, files_if_any(dir.file("DATA"))), "") << "call " << k;

    RunResult again = run_program(ZANRUN_PATH, {"--init", "DATA"}, zanrun_options(dir.path()));
    EXPECT_EQ(again.status, 0) << "call " << k << "\n" << again.err;
    EXPECT_EQ(differing(kEmptyDataBase, directory_files(dir.file("DATA"))), "") << "call " << k;
  }
}

INSTANTIATE_TEST_SUITE_P(Failures, InitFails, ::testing::ValuesIn(kFailures),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// ------------------------------------------------- XMASTER's creation

// A MASTER of count securities with its EMASTER and no XMASTER; AAA has
// a data file.  The interchange file updates AAA and adds NEW: into a new
// XMASTER as F256.MWD when MASTER is full (255), else into MASTER and
// EMASTER.
void extended_start(const TempDir& start, int count = 255) {
  std::filesystem::create_directory(start.file("D0"));
  msx::write_masters(start.file("D0"), count);
  write_file(start.file("D0/F1.DAT"), msp::data_file(msp::days_range(1260301, 5), 5));
  write_file(start.file("zan.cnf"), crlf("DATA_FORMAT 0\nASCII_OUTPUT_FORMAT 2\nSAVE_ASCII_OUTPUT "
                                         "0\nMSP_DATA_DIR0 D0\n"));
  ASSERT_EQ(run_program(ZANRUN_PATH, {"-r"}, zanrun_options(start.path())).status, 0);
  write_file(start.file("ZANASC.PRN"), crlf("AAA,1260306,11,9,10,500\nNEW,1260306,6,4,5,50\n"));
  write_file(start.file("ANSWERS"), "NEW COMPANY\n1\n");
}

const char* const kAnswers = "NEW COMPANY\n1\n";

// The data base an uninterrupted run makes from the start.
Files whole_update(const TempDir& start, int& changes, int count = 255) {
  TempDir whole;
  crash::copy_directory(start.path(), whole.path());
  const crash::TracedRun run = crash::run_traced(whole.path(), {}, whole.file("ANSWERS"), 0);
  EXPECT_EQ(run.status, 0);
  EXPECT_FALSE(path_exists(whole.file("ZANASC.PRN")));
  changes = run.changes;
  const Files files = directory_files(whole.file("D0"));
  EXPECT_EQ(msp::read_days(files.at("F1.DAT"), 5).size(), 6u);
  const std::string added = count == 255 ? "F256.MWD" : "F" + std::to_string(count + 1) + ".DAT";
  EXPECT_EQ(files.count(added), 1u);
  if (files.count(added) == 1) {
    EXPECT_EQ(msp::read_days(files.at(added), 5).size(), 1u);
  }
  if (count == 255) {
    EXPECT_EQ(get_u16(files.at("XMASTER"), 10), 1);
    EXPECT_EQ(files.at("XMASTER").substr(150 + 1, 4), std::string("NEW\0", 4));
  } else {
    EXPECT_EQ(get_u16(files.at("MASTER"), 0), count + 1);
    EXPECT_EQ(get_u16(files.at("EMASTER"), 0), count + 1);
  }
  return files;
}

TEST(XmasterCreationStopped, EveryStopLeavesADataBaseTheNextRunCompletes) {
  TempDir start;
  extended_start(start);
  int changes = 0;
  const Files expected = whole_update(start, changes);
  ASSERT_GT(changes, 10);

  for (int k = 1; k <= changes; ++k) {
    TempDir dir;
    crash::copy_directory(start.path(), dir.path());
    ASSERT_TRUE(crash::run_traced(dir.path(), {}, dir.file("ANSWERS"), k).killed) << k;
    RunResult again = run_program(ZANRUN_PATH, {}, zanrun_options(dir.path(), kAnswers));
    EXPECT_EQ(again.status, 0) << "stopped at file change " << k << "\n" << again.out;
    EXPECT_EQ(differing(expected, directory_files(dir.file("D0"))), "")
        << "stopped at file change " << k;
  }
}

// A security added to XMASTER (made for it) or to MASTER and EMASTER.
struct AdditionFailure {
  const char* name;
  int master_count;
  Failure failure;
};

class AdditionFails : public ::testing::TestWithParam<AdditionFailure> {};

TEST_P(AdditionFails, EveryFailureEndsWith255AndTheNextRunCompletes) {
  const Failure& failure = GetParam().failure;
  const int count = GetParam().master_count;
  TempDir start;
  extended_start(start, count);
  int changes = 0;
  const Files expected = whole_update(start, changes, count);
  TempDir counting;
  crash::copy_directory(start.path(), counting.path());
  const crash::TracedRun counted = crash::run_traced(counting.path(), {}, counting.file("ANSWERS"),
                                                     changes_in(counting.file("D0")));
  ASSERT_EQ(counted.status, 0);
  ASSERT_GT(counted.changes, 8);

  for (int k = 1; k <= counted.changes; ++k) {
    TempDir dir;
    crash::copy_directory(start.path(), dir.path());
    std::string out;
    ASSERT_NO_FATAL_FAILURE(
        fail_call(dir, {}, dir.file("ANSWERS"), changes_in(dir.file("D0")), failure, k, out));
    ASSERT_TRUE(path_exists(dir.file("ZANASC.PRN"))) << "call " << k << "\n" << out;

    RunResult again = run_program(ZANRUN_PATH, {}, zanrun_options(dir.path(), kAnswers));
    EXPECT_EQ(again.status, 0) << "call " << k << "\n" << again.out;
    EXPECT_EQ(differing(expected, directory_files(dir.file("D0"))), "") << "call " << k << "\n"
                                                                        << out << again.out;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Failures, AdditionFails,
    ::testing::Values(AdditionFailure{"NewXmaster_FailingDevice", 255, kFailures[0]},
                      AdditionFailure{"NewXmaster_DiskFillsUp", 255, kFailures[1]},
                      AdditionFailure{"MasterWithRoom_FailingDevice", 2, kFailures[0]},
                      AdditionFailure{"MasterWithRoom_DiskFillsUp", 2, kFailures[1]}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// A directory file whose close tells of a write that was lost: the run
// ends with 255 and keeps the interchange file, and the next run makes
// what an uninterrupted run makes.
TEST(DirectoryFileClose, ALostWriteToldByCloseEndsWith255) {
  TempDir start;
  extended_start(start);
  int changes = 0;
  const Files expected = whole_update(start, changes);
  for (const char* name : {"MASTER", "EMASTER", "XMASTER"}) {
    SCOPED_TRACE(name);
    TempDir dir;
    crash::copy_directory(start.path(), dir.path());
    const std::string path = dir.file("D0/") + name;
    TempDir counting;
    crash::copy_directory(start.path(), counting.path());
    const crash::TracedRun closes = crash::run_traced(counting.path(), {}, counting.file("ANSWERS"),
                                                      closes_of(counting.file("D0/") + name));
    ASSERT_EQ(closes.status, 0);
    ASSERT_GE(closes.changes, 1);

    // The last close is the one after the update's writes.
    crash::TraceOptions fail = closes_of(path);
    fail.stop_at = closes.changes;
    fail.fail_errno = EIO;
    fail.output_file = dir.file("OUTPUT");
    const crash::TracedRun failed = crash::run_traced(dir.path(), {}, dir.file("ANSWERS"), fail);
    ASSERT_TRUE(failed.failed);
    const std::string out = read_file(dir.file("OUTPUT"));
    EXPECT_EQ(failed.status, 255) << out;
    EXPECT_NE(out.find(std::string("D0/") + name + ": Input/output error"), std::string::npos)
        << out;
    EXPECT_TRUE(path_exists(dir.file("ZANASC.PRN"))) << out;

    RunResult again = run_program(ZANRUN_PATH, {}, zanrun_options(dir.path(), kAnswers));
    EXPECT_EQ(again.status, 0) << again.out;
    EXPECT_EQ(differing(expected, directory_files(dir.file("D0"))), "");
  }
}

// ------------------------------------------- what older runs left behind

// The header a new XMASTER of the start directory gets: its mark, the
// stamp of EMASTER, the next file number 256.
std::string new_xmaster_header() {
  std::string header(150, '\0');
  header.replace(0, 4, "\x5D\xFE\x58\x4D");
  header.replace(6, 4, msx::kStamp);
  put_u16(header, 18, 256);
  return header;
}

// An XMASTER cut short by a creation that stopped before its header was
// whole holds nothing: the 256th security makes it whole and goes in.
// One that may have held securities (data files of its numbers stand
// beside it) or that is no such beginning is told, kept as it is, and the
// run ends with 255 keeping the interchange file, the other securities
// updated.
TEST(LeftByOlderRuns, AHeaderlessXmasterIsCompletedOrTold) {
  TempDir start;
  extended_start(start);
  int changes = 0;
  Files expected = whole_update(start, changes);
  struct Case {
    const char* what;
    const char* name;  // the XMASTER's spelling
    std::string bytes;
    std::string beside;  // another file of D0 ("" none)
    bool completed;
  };
  const Case cases[] = {
      {"empty", "XMASTER", "", "", true},
      {"header begun", "XMASTER", new_xmaster_header().substr(0, 75), "", true},
      {"mixed case", "Xmaster", "", "", true},
      {"data file beside", "XMASTER", "", "F300.MWD", false},
      {"not a header", "XMASTER", "garbage", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    crash::copy_directory(start.path(), dir.path());
    write_file(dir.file("D0/") + c.name, c.bytes);
    const std::string stray = msp::data_file(msp::days_range(1260301, 2), 5);
    if (!c.beside.empty()) write_file(dir.file("D0/" + c.beside), stray);
    RunResult run = run_program(ZANRUN_PATH, {}, zanrun_options(dir.path(), kAnswers));
    Files files = directory_files(dir.file("D0"));
    if (c.completed) {
      EXPECT_EQ(run.status, 0) << run.out;
      Files wanted = expected;
      wanted.erase("XMASTER");
      wanted[c.name] = expected.at("XMASTER");
      EXPECT_EQ(differing(wanted, files), "") << run.out;
      EXPECT_FALSE(path_exists(dir.file("ZANASC.PRN")));
      continue;
    }
    EXPECT_EQ(run.status, 255) << run.out;
    EXPECT_NE(run.out.find("D0/XMASTER is left alone (it lacks the XMASTER mark)"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("NEW not added to D0: MASTER holds 255 securities"), std::string::npos)
        << run.out;
    EXPECT_TRUE(path_exists(dir.file("ZANASC.PRN")));
    EXPECT_EQ(files.at("XMASTER"), c.bytes);
    if (!c.beside.empty()) {
      EXPECT_EQ(files.at(c.beside), stray);
    }
    EXPECT_EQ(files.count("F256.MWD"), 0u);
    EXPECT_EQ(files.at("F1.DAT"), expected.at("F1.DAT"));  // AAA is updated all the same
  }
}

// A MASTER shorter than its header lists nothing: with no data file beside
// it the first addition writes its header; with data files beside it,
// what it listed is not known, and nothing is added to it.
TEST(LeftByOlderRuns, AHeaderlessMasterIsCompletedOrTold) {
  for (const bool with_data_file : {false, true}) {
    SCOPED_TRACE(with_data_file);
    TempDir dir;
    std::filesystem::create_directory(dir.file("D0"));
    write_file(dir.file("D0/MASTER"), std::string(with_data_file ? 0 : 20, '\0'));
    const std::string data = msp::data_file(msp::days_range(1260301, 3), 5);
    if (with_data_file) write_file(dir.file("D0/F1.DAT"), data);
    write_file(dir.file("zan.cnf"), crlf("DATA_FORMAT 0\nASCII_OUTPUT_FORMAT 2\nSAVE_ASCII_OUTPUT "
                                         "0\nMSP_DATA_DIR0 D0\n"));
    write_file(dir.file("ZANASC.PRN"), crlf("NEW,1260306,6,4,5,50\n"));
    RunResult run = run_program(ZANRUN_PATH, {}, zanrun_options(dir.path(), kAnswers));
    const std::string master = read_file(dir.file("D0/MASTER"));
    if (!with_data_file) {
      EXPECT_EQ(run.status, 0) << run.out;
      ASSERT_EQ(master.size(), 2u * 53);
      EXPECT_EQ(get_u16(master, 0), 1);
      EXPECT_EQ(master.substr(53 + 36, 8), "NEW     ");
      EXPECT_EQ(msp::read_days(read_file(dir.file("D0/F1.DAT")), 5).size(), 1u);
      continue;
    }
    EXPECT_EQ(run.status, 255) << run.out;
    EXPECT_NE(run.out.find("D0/MASTER is shorter than its header while data files stand beside "
                           "it: no security is added to it"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("NEW not added to D0: MASTER has no header"), std::string::npos)
        << run.out;
    EXPECT_EQ(master, "");
    EXPECT_EQ(read_file(dir.file("D0/F1.DAT")), data);
    EXPECT_FALSE(path_exists(dir.file("D0/F2.DAT")));
    EXPECT_TRUE(path_exists(dir.file("ZANASC.PRN")));
  }
}

#else
TEST(MasterCreation, NeedsPtraceOnX86_64) { GTEST_SKIP(); }
#endif

}  // namespace
