// A run stopped at any moment leaves a data base from which the next run
// of the same interchange file makes exactly what an uninterrupted run
// makes.  zanrun runs under ptrace and is killed on entry to its k-th
// system call that changes a file (a write to a file, a create or
// truncate, a rename or an unlink), for every k up to the number an
// uninterrupted run makes; then it runs again to its end, and MASTER and
// every F<n>.DAT are compared byte for byte with those of the
// uninterrupted run.
#include <gtest/gtest.h>

#if defined(__x86_64__)
#include <fcntl.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "tests/support/msp_bytes.h"
#include "tests/support/test_files.h"

namespace {

#if defined(__x86_64__)

bool changes_files(const __ptrace_syscall_info& info) {
  const auto& args = info.entry.args;
  switch (info.entry.nr) {
    case SYS_write: case SYS_pwrite64: case SYS_writev: case SYS_pwritev: case SYS_pwritev2:
      return args[0] > 2;  // not the standard streams
    case SYS_open:
      return (args[1] & (O_CREAT | O_TRUNC)) != 0;
    case SYS_openat:
      return (args[2] & (O_CREAT | O_TRUNC)) != 0;
    case SYS_creat: case SYS_truncate: case SYS_ftruncate: case SYS_rename: case SYS_renameat:
    case SYS_renameat2: case SYS_unlink: case SYS_unlinkat:
      return true;
    default:
      return false;
  }
}

struct TracedRun {
  bool killed = false;
  int changes = 0;  // file-changing calls seen (the one killed at included)
  int status = -1;
};

// Runs zanrun in directory with standard input from input_file; kills it
// on entry to its kill_at-th file-changing call (0: never).
TracedRun run_traced(const std::string& directory, const std::vector<std::string>& args,
                     const std::string& input_file, int kill_at) {
  std::vector<std::string> words = {ZANRUN_PATH};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(directory.c_str()) != 0) _exit(126);
    int in = open(input_file.c_str(), O_RDONLY);
    int out = open("/dev/null", O_WRONLY);
    if (in < 0 || out < 0) _exit(126);
    dup2(in, 0);
    dup2(out, 1);
    dup2(out, 2);
    setenv("NO_COLOR", "1", 1);
    ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
    raise(SIGSTOP);
    execv(argv[0], argv.data());
    _exit(127);
  }
  TracedRun result;
  int status = 0;
  waitpid(pid, &status, 0);
  ptrace(PTRACE_SETOPTIONS, pid, nullptr,
         PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL | PTRACE_O_TRACEEXEC);
  ptrace(PTRACE_SYSCALL, pid, nullptr, nullptr);
  while (waitpid(pid, &status, 0) == pid) {
    if (WIFEXITED(status)) {
      result.status = WEXITSTATUS(status);
      break;
    }
    if (WIFSIGNALED(status)) {
      result.status = 128 + WTERMSIG(status);
      break;
    }
    int deliver = 0;
    const int stop = WSTOPSIG(status);
    if (stop == (SIGTRAP | 0x80)) {
      __ptrace_syscall_info info{};
      ptrace(PTRACE_GET_SYSCALL_INFO, pid, sizeof info, &info);
      if (info.op == PTRACE_SYSCALL_INFO_ENTRY && changes_files(info) && ++result.changes == kill_at) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        result.killed = true;
        break;
      }
    } else if (stop != SIGTRAP) {
      deliver = stop;  // the program's own signals go on
    }
    ptrace(PTRACE_SYSCALL, pid, nullptr, deliver);
  }
  return result;
}

void copy_directory(const std::string& from, const std::string& to) {
  std::string command = "cp -a '" + from + "/.' '" + to + "/'";
  ASSERT_EQ(std::system(command.c_str()), 0);
}

// MASTER and the data files of D0, by name.
std::map<std::string, std::string> data_base(const std::string& directory) {
  std::map<std::string, std::string> files;
  files["MASTER"] = read_file(directory + "/D0/MASTER");
  for (int n = 1; n <= 8; ++n) {
    std::string name = "F" + std::to_string(n) + ".DAT";
    if (path_exists(directory + "/D0/" + name)) files[name] = read_file(directory + "/D0/" + name);
  }
  return files;
}

std::string quote(const char* symbol, int date, float close, float volume) {
  char text[128];
  std::snprintf(text, sizeof text, "%s,%d,%g,%g,%g,%g\n", symbol, date, close + 1, close - 1, close, volume);
  return text;
}

// The starting point: three securities, indexed by a reports-only run or
// not indexed at all (the index is then made by the run that is stopped).
class CrashEndToEnd : public ::testing::TestWithParam<bool> {};

TEST_P(CrashEndToEnd, EveryStopLeavesADataBaseTheNextRunCompletes) {
  const bool indexed = GetParam();
  TempDir start;
  std::string command = "mkdir -p '" + start.file("D0") + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::vector<msp::Day> ibm = msp::days_range(1260301, 30), t = msp::days_range(1260301, 5);
  ibm.erase(ibm.begin() + 10);  // 1260311 missing
  std::vector<msp::Day> xon = msp::days_range(1260301, 8);
  std::swap(xon[2], xon[5]);  // out of date order: a re-sort rewrites it whole
  write_file(start.file("D0/MASTER"),
             msp::master_header(3, 3) + msp::master_record(1, "IBM", "IBM", 5, 1260301, 1260330) +
                 msp::master_record(2, "T", "T", 5, 1260301, 1260305) +
                 msp::master_record(3, "XON", "XON", 5, 1260301, 1260308));
  write_file(start.file("D0/F1.DAT"), msp::data_file(ibm, 5));
  write_file(start.file("D0/F2.DAT"), msp::data_file(t, 5));
  write_file(start.file("D0/F3.DAT"), msp::data_file(xon, 5));
  write_file(start.file("zan.cnf"), crlf("DATA_FORMAT 0\nASCII_OUTPUT_FORMAT 2\nMSP_DATA_DIR0 D0\n"));
  // A missing day inserted and days appended, a day replaced, a new
  // security, and a file re-verified in full.
  write_file(start.file("QUOTES.PRN"),
             crlf(quote("IBM", 1260311, 50, 500) + quote("IBM", 1260331, 51, 510) +
                  quote("IBM", 1260401, 52, 520) + quote("NEW", 1260401, 5, 50) +
                  quote("T", 1260305, 60, 600) + quote("T", 1260306, 61, 610)));
  write_file(start.file("ANSWERS"), "NEW COMPANY\n1\n");
  RunOptions quiet;
  quiet.directory = start.path();
  quiet.env = {{"NO_COLOR", "1"}};
  if (indexed) {
    ASSERT_EQ(run_program(ZANRUN_PATH, {"-r"}, quiet).status, 0);
  }
  // XON is rewritten in date order by a verifying run of its own.
  write_file(start.file("XON.PRN"), crlf(quote("XON", 1260309, 9, 90)));

  const std::vector<std::string> update = {"-a", "QUOTES.PRN"};
  const std::vector<std::string> verify = {"-v", "-a", "XON.PRN"};
  auto run_both = [&](const std::string& directory, int kill_at, bool& killed) {
    TracedRun first = run_traced(directory, update, directory + "/ANSWERS", kill_at);
    killed = first.killed;
    int changes = first.changes;
    if (first.killed) return changes;
    EXPECT_EQ(first.status, 0);
    TracedRun second = run_traced(directory, verify, directory + "/ANSWERS",
                                  kill_at > 0 ? kill_at - changes : 0);
    killed = second.killed;
    return changes + second.changes;
  };

  TempDir whole;
  copy_directory(start.path(), whole.path());
  bool killed = false;
  const int changes = run_both(whole.path(), 0, killed);
  ASSERT_FALSE(killed);
  ASSERT_GT(changes, 10);
  const auto expected = data_base(whole.path());
  ASSERT_EQ(expected.count("F4.DAT"), 1u);
  ASSERT_EQ(msp::read_days(expected.at("F1.DAT"), 5).size(), 32u);

  for (int k = 1; k <= changes; ++k) {
    TempDir dir;
    copy_directory(start.path(), dir.path());
    run_both(dir.path(), k, killed);
    ASSERT_TRUE(killed) << k;
    // The next runs of the same files, uninterrupted.
    RunOptions options = quiet;
    options.directory = dir.path();
    options.input = "NEW COMPANY\n1\n";
    RunResult again = run_program(ZANRUN_PATH, update, options);
    EXPECT_EQ(again.status, 0) << k << again.out;
    RunResult verified = run_program(ZANRUN_PATH, verify, options);
    EXPECT_EQ(verified.status, 0) << k << verified.out;
    for (const std::string& out : {again.out, verified.out}) {
      EXPECT_EQ(out.find("INDEX FILE ERROR"), std::string::npos) << k << out;
      EXPECT_EQ(out.find("Error building symbol index"), std::string::npos) << k << out;
    }
    EXPECT_EQ(data_base(dir.path()), expected) << "stopped at file change " << k;
  }
}

INSTANTIATE_TEST_SUITE_P(StartingPoints, CrashEndToEnd, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Indexed" : "NotIndexed"; });

#else
TEST(CrashEndToEnd, NeedsPtraceOnX86_64) { GTEST_SKIP(); }
#endif

}  // namespace
