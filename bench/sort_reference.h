// The reference program of the import benchmarks: `LC_ALL=C sort` of a
// file of comma-separated lines, run as a child in the same run, and the
// peak memory of this process.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "bench/bench_support.h"

extern char** environ;

// Peak resident memory of this process so far, in kilobytes.
inline long peak_kilobytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// Seconds that a program (args[0], found on PATH) takes with LC_ALL=C;
// -1 when it cannot be started.  With discard_errors its standard error
// goes to /dev/null.
inline double time_program(std::vector<std::string> args, bool discard_errors = false) {
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_strings = {"LC_ALL=C"};
  for (char** e = environ; *e; ++e)
    if (std::string(*e).rfind("LC_ALL=", 0) != 0) env_strings.push_back(*e);
  std::vector<char*> envp;
  for (std::string& entry : env_strings) envp.push_back(entry.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (discard_errors) posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  double start = now_seconds();
  pid_t pid = 0;
  int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return now_seconds() - start;
}

// Seconds that `LC_ALL=C sort csv_path -o out_path` takes (with one
// thread when one_thread); -1 when sort cannot be started.
inline double time_sort(const std::string& csv_path, const std::string& out_path, bool one_thread) {
  std::vector<std::string> args = {"sort", csv_path, "-o", out_path};
  if (one_thread) args.insert(args.begin() + 1, "--parallel=1");
  return time_program(args);
}
