// A run stopped at any moment in a directory with EMASTER and XMASTER
// leaves files from which the next run makes exactly what an uninterrupted
// run makes: zanrun runs under ptrace and is killed on entry to its k-th
// system call that changes a file, for every k, then runs again to its
// end; every file of the directory is compared byte for byte.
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
#include <filesystem>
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

// Runs zanrun in directory with the answers on standard input; kills it on
// entry to its kill_at-th file-changing call (0: never).  The number of
// such calls seen, and whether it was killed.
std::pair<int, bool> run_traced(const std::string& directory, const std::vector<std::string>& args,
                                int kill_at) {
  std::vector<std::string> words = {ZANRUN_PATH};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  const std::string answers = directory + "/ANSWERS";

  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(directory.c_str()) != 0) _exit(126);
    int in = open(answers.c_str(), O_RDONLY);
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
  int changes = 0;
  int status = 0;
  waitpid(pid, &status, 0);
  ptrace(PTRACE_SETOPTIONS, pid, nullptr,
         PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL | PTRACE_O_TRACEEXEC);
  ptrace(PTRACE_SYSCALL, pid, nullptr, nullptr);
  while (waitpid(pid, &status, 0) == pid) {
    if (WIFEXITED(status) || WIFSIGNALED(status)) break;
    int deliver = 0;
    const int stop = WSTOPSIG(status);
    if (stop == (SIGTRAP | 0x80)) {
      __ptrace_syscall_info info{};
      ptrace(PTRACE_GET_SYSCALL_INFO, pid, sizeof info, &info);
      if (info.op == PTRACE_SYSCALL_INFO_ENTRY && changes_files(info) && ++changes == kill_at) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        return {changes, true};
      }
    } else if (stop != SIGTRAP) {
      deliver = stop;
    }
    ptrace(PTRACE_SYSCALL, pid, nullptr, deliver);
  }
  return {changes, false};
}

void copy_directory(const std::string& from, const std::string& to) {
  std::filesystem::copy(from, to, std::filesystem::copy_options::recursive |
                                      std::filesystem::copy_options::overwrite_existing);
}

// Every file of the data directory, by name.
std::map<std::string, std::string> data_base(const std::string& directory) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(directory + "/D0"))
    files[entry.path().filename().string()] = read_file(entry.path().string());
  return files;
}

std::string ieee(float value) {
  std::string bytes(4, '\0');
  std::memcpy(bytes.data(), &value, 4);
  return bytes;
}

// MASTER of count securities with its EMASTER, and an XMASTER of one
// security; AAA (MASTER) and XA (XMASTER) have data files.
void write_start(const TempDir& start, int count) {
  std::filesystem::create_directory(start.file("D0"));
  std::string master = msp::master_header(count, count);
  std::string emaster(192, '\0');
  put_u16(emaster, 0, static_cast<uint16_t>(count));
  put_u16(emaster, 2, static_cast<uint16_t>(count));
  for (int n = 1; n <= count; ++n) {
    const std::string symbol = n == 1 ? "AAA" : "M" + std::to_string(n);
    master += msp::master_record(n, symbol, symbol, 5, 1260301, 1260305);
    std::string r(192, '\0');
    r[0] = r[1] = '6';
    r[2] = static_cast<char>(n);
    r[6] = 5;
    r[7] = 0x1F;
    r.replace(11, symbol.size(), symbol);
    r.replace(32, symbol.size(), symbol);
    r[60] = 'D';
    r.replace(64, 4, ieee(1260301));
    r.replace(72, 4, ieee(1260305));
    put_u32(r, 126, 20260301);
    emaster += r;
  }
  std::string xmaster(150, '\0');
  xmaster.replace(0, 4, "\x5D\xFE\x58\x4D");
  put_u16(xmaster, 10, 1);
  put_u16(xmaster, 14, 1);
  put_u16(xmaster, 18, 257);
  std::string r(150, '\0');
  r[0] = 1;
  r.replace(1, 2, "XA");
  r.replace(16, 2, "XA");
  r[62] = 'D';
  put_u16(r, 65, 256);
  r[70] = 0x1F;
  put_u32(r, 104, 20260301);
  put_u32(r, 108, 20260301);
  put_u32(r, 116, 20260305);
  xmaster += r;
  write_file(start.file("D0/MASTER"), master);
  write_file(start.file("D0/EMASTER"), emaster);
  write_file(start.file("D0/XMASTER"), xmaster);
  write_file(start.file("D0/F1.DAT"), msp::data_file(msp::days_range(1260301, 5), 5));
  write_file(start.file("D0/F256.MWD"), msp::data_file(msp::days_range(1260301, 5), 5));
  write_file(start.file("zan.cnf"), crlf("DATA_FORMAT 0\nASCII_OUTPUT_FORMAT 2\nMSP_DATA_DIR0 D0\n"));
  write_file(start.file("QUOTES.PRN"), crlf("AAA,1260306,11,9,10,500\n"
                                            "NEW,1260306,6,4,5,50\n"
                                            "XA,1260306,21,19,20,700\n"));
  write_file(start.file("ANSWERS"), "NEW COMPANY\n1\n");
}

// A new security goes into a full MASTER's XMASTER, or into MASTER and
// EMASTER while MASTER has room.
class ExtendedCrashEndToEnd : public ::testing::TestWithParam<int> {};

TEST_P(ExtendedCrashEndToEnd, EveryStopLeavesFilesTheNextRunCompletes) {
  const int count = GetParam();
  TempDir start;
  write_start(start, count);
  // Indexed first, so that the stopped run is the update alone.
  RunOptions quiet;
  quiet.directory = start.path();
  quiet.env = {{"NO_COLOR", "1"}};
  ASSERT_EQ(run_program(ZANRUN_PATH, {"-r"}, quiet).status, 0);
  const std::vector<std::string> update = {"-a", "QUOTES.PRN"};

  TempDir whole;
  copy_directory(start.path(), whole.path());
  auto [changes, killed] = run_traced(whole.path(), update, 0);
  ASSERT_FALSE(killed);
  ASSERT_GT(changes, 10);
  const auto expected = data_base(whole.path());
  ASSERT_EQ(msp::read_days(expected.at("F256.MWD"), 5).size(), 6u);
  if (count == 255) {
    ASSERT_EQ(expected.count("F257.MWD"), 1u);
    ASSERT_EQ(get_u16(expected.at("XMASTER"), 10), 2);
  } else {
    ASSERT_EQ(expected.count("F3.DAT"), 1u);
    ASSERT_EQ(get_u16(expected.at("EMASTER"), 0), 3);
  }

  for (int k = 1; k <= changes; ++k) {
    TempDir dir;
    copy_directory(start.path(), dir.path());
    ASSERT_TRUE(run_traced(dir.path(), update, k).second) << k;
    run_traced(dir.path(), update, 0);
    const auto got = data_base(dir.path());
    ASSERT_EQ(got.size(), expected.size()) << "stopped at change " << k;
    for (const auto& [name, bytes] : expected)
      EXPECT_EQ(got.at(name), bytes) << name << " after a stop at change " << k;
  }
}

INSTANTIATE_TEST_SUITE_P(MasterFullOrNot, ExtendedCrashEndToEnd, ::testing::Values(255, 2));

#endif

}  // namespace
