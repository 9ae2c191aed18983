// Stopping zanrun at any moment, for the crash tests: zanrun runs under
// ptrace and is killed on entry to its k-th system call that changes a file
// (a write to a file, a create or truncate, a rename or an unlink).  The
// same count can instead make that one call fail with an error number, as
// a full disk or a failing device would, and let the program go on.  Only
// on x86-64 Linux, where the system call numbers below hold; elsewhere
// ZAN_TRACED_RUN is not defined.
#pragma once

#if defined(__x86_64__)
#define ZAN_TRACED_RUN 1

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/user.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/sanitizer.h"

namespace crash {

// The system calls that write to the file descriptor of their first
// argument.
inline bool writes_to_descriptor(uint64_t call) {
  switch (call) {
    case SYS_write:
    case SYS_pwrite64:
    case SYS_writev:
    case SYS_pwritev:
    case SYS_pwritev2:
      return true;
    default:
      return false;
  }
}

// The file a descriptor of the traced process names ("" if none).
inline std::string traced_fd_path(pid_t pid, unsigned long long fd) {
  char link[PATH_MAX + 1] = {};
  const std::string name = "/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd);
  ssize_t n = readlink(name.c_str(), link, PATH_MAX);
  return n > 0 ? std::string(link, static_cast<size_t>(n)) : std::string();
}

// A write that reaches a file: not to the standard streams, nor to a pipe
// or a socket (the sanitizers' runtimes write to pipes of their own).
inline bool writes_a_file(pid_t pid, unsigned long long fd) {
  if (fd <= 2) return false;
  const std::string path = traced_fd_path(pid, fd);
  return !path.starts_with("pipe:") && !path.starts_with("socket:") &&
         !path.starts_with("anon_inode:");
}

inline bool changes_files(pid_t pid, const __ptrace_syscall_info& info) {
  const auto& args = info.entry.args;
  if (writes_to_descriptor(info.entry.nr)) return writes_a_file(pid, args[0]);
  switch (info.entry.nr) {
    case SYS_open:
      return (args[1] & (O_CREAT | O_TRUNC)) != 0;
    case SYS_openat:
      return (args[2] & (O_CREAT | O_TRUNC)) != 0;
    case SYS_creat:
    case SYS_truncate:
    case SYS_ftruncate:
    case SYS_rename:
    case SYS_renameat:
    case SYS_renameat2:
    case SYS_unlink:
    case SYS_unlinkat:
      return true;
    default:
      return false;
  }
}

// Which file-changing calls count; all of them when empty.
using CallFilter = std::function<bool(pid_t, const __ptrace_syscall_info&)>;

struct TracedRun {
  bool killed = false;
  bool failed = false;  // the call counted at was made to fail
  int changes = 0;      // file-changing calls seen (the one killed at included)
  int status = -1;
};

// Sees every system call on its entry.
using CallObserver = std::function<void(pid_t, const __ptrace_syscall_info&)>;

struct TraceOptions {
  int stop_at = 0;     // the counted call to act on (0: none)
  int fail_errno = 0;  // 0 kills the program there; else that call fails with it
  CallFilter counts;
  // The filter is offered every system call, not only those that change
  // files (an open for reading that is to fail, for one).
  bool any_call = false;
  // With fail_errno: every counted call from stop_at on fails, as every
  // open does in a process out of descriptors.
  bool keep_failing = false;
  CallObserver observe;
  std::string output_file;  // where standard output and error go ("" /dev/null)
  // With fail_errno, a disk that fills up: the stop_at-th call, a write,
  // writes half its bytes and returns that short count, and every counted
  // call after it fails with fail_errno.
  bool fills = false;
};

// Runs zanrun in directory with standard input from input_file; kills it
// on entry to its stop_at-th counted file-changing call, or makes that
// call fail with fail_errno.
inline TracedRun run_traced(const std::string& directory, const std::vector<std::string>& args,
                            const std::string& input_file, const TraceOptions& trace) {
  std::vector<std::string> words = {ZANRUN_PATH};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(directory.c_str()) != 0) _exit(126);
    int in = open(input_file.c_str(), O_RDONLY);
    int out = trace.output_file.empty()
                  ? open("/dev/null", O_WRONLY)
                  : open(trace.output_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0) _exit(126);
    dup2(in, 0);
    dup2(out, 1);
    dup2(out, 2);
    setenv("NO_COLOR", "1", 1);
    // LeakSanitizer stops the program's threads with ptrace at its end,
    // which a traced program cannot have done: its leak check is left to
    // the runs of the other tests, which are not traced.
    if (under_address_sanitizer()) {
      const char* given = getenv("ASAN_OPTIONS");
      const std::string options = std::string(given ? given : "") + ":detect_leaks=0";
      setenv("ASAN_OPTIONS", options.c_str(), 1);
    }
    ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
    raise(SIGSTOP);
    execv(argv[0], argv.data());
    _exit(127);
  }
  TracedRun result;
  bool failing = false;  // the failed call's exit stop is still to come
  // Every counted call after the stop_at-th fails too.
  const bool fails_after =
      (trace.keep_failing || trace.fills) && trace.fail_errno != 0 && trace.stop_at > 0;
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
      if (failing && info.op == PTRACE_SYSCALL_INFO_EXIT) {
        user_regs_struct regs{};
        ptrace(PTRACE_GETREGS, pid, nullptr, &regs);
        regs.rax = static_cast<unsigned long long>(-static_cast<long long>(trace.fail_errno));
        ptrace(PTRACE_SETREGS, pid, nullptr, &regs);
        failing = false;
      } else if (info.op == PTRACE_SYSCALL_INFO_ENTRY) {
        if (trace.observe) trace.observe(pid, info);
        const bool counted = (trace.any_call || changes_files(pid, info)) &&
                             (!trace.counts || trace.counts(pid, info));
        if (counted && (++result.changes == trace.stop_at ||
                        (fails_after && result.changes > trace.stop_at))) {
          if (trace.fail_errno == 0) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            result.killed = true;
            break;
          }
          user_regs_struct regs{};
          ptrace(PTRACE_GETREGS, pid, nullptr, &regs);
          const bool counted_write = info.entry.nr == SYS_write || info.entry.nr == SYS_pwrite64;
          if (trace.fills && result.changes == trace.stop_at && counted_write &&
              info.entry.args[2] > 1) {
            regs.rdx = info.entry.args[2] / 2;  // the call is made, with half the bytes
          } else {
            // No system call -1: the kernel skips it, and its result is set
            // at the exit stop.
            regs.orig_rax = static_cast<unsigned long long>(-1);
            failing = true;
          }
          ptrace(PTRACE_SETREGS, pid, nullptr, &regs);
          result.failed = true;
        }
      }
    } else if (stop != SIGTRAP) {
      deliver = stop;  // the program's own signals go on
    }
    ptrace(PTRACE_SYSCALL, pid, nullptr, deliver);
  }
  return result;
}

inline TracedRun run_traced(const std::string& directory, const std::vector<std::string>& args,
                            const std::string& input_file, int kill_at) {
  TraceOptions trace;
  trace.stop_at = kill_at;
  return run_traced(directory, args, input_file, trace);
}

// Runs zanrun in directory once for each list of arguments in turn, as if
// they were one run: killed on entry to the kill_at-th file-changing call
// counted over all of them (0: never).  Each run that ends must exit 0.
inline TracedRun run_traced_in_turn(const std::string& directory,
                                    const std::vector<std::vector<std::string>>& runs,
                                    const std::string& input_file, int kill_at) {
  TracedRun total;
  for (const std::vector<std::string>& args : runs) {
    TracedRun one =
        run_traced(directory, args, input_file, kill_at > 0 ? kill_at - total.changes : 0);
    total.changes += one.changes;
    total.killed = one.killed;
    total.status = one.status;
    if (one.killed) break;
    EXPECT_EQ(one.status, 0) << "zanrun " << args.front() << " in " << directory;
  }
  return total;
}

// Whether a descriptor of the traced process was opened for writing.
inline bool traced_fd_writable(pid_t pid, unsigned long long fd) {
  const std::string name = "/proc/" + std::to_string(pid) + "/fdinfo/" + std::to_string(fd);
  std::FILE* info = std::fopen(name.c_str(), "r");
  if (!info) return false;
  char line[128];
  unsigned long flags = 0;
  while (std::fgets(line, sizeof line, info))
    if (std::sscanf(line, "flags: %lo", &flags) == 1) break;
  std::fclose(info);
  return (flags & O_ACCMODE) != O_RDONLY;
}

// The NUL-ended text at address in the traced process ("" if unreadable).
inline std::string traced_text(pid_t pid, unsigned long long address) {
  const std::string name = "/proc/" + std::to_string(pid) + "/mem";
  const int fd = open(name.c_str(), O_RDONLY);
  if (fd < 0) return std::string();
  char text[PATH_MAX + 1] = {};
  const ssize_t n = pread(fd, text, PATH_MAX, static_cast<off_t>(address));
  close(fd);
  return n > 0 ? std::string(text) : std::string();
}

inline void copy_directory(const std::string& from, const std::string& to) {
  std::string command = "cp -a '" + from + "/.' '" + to + "/'";
  ASSERT_EQ(std::system(command.c_str()), 0);
}

}  // namespace crash

#endif
