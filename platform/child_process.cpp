/*
 * Runs a program directly with posix_spawn, without a shell, and turns the way it ended into one
 * number. It also finds the running program's directory through the /proc/self/exe link. While
 * spawn_and_wait waits, the parent's SIGINT and SIGQUIT actions are changed, and they are put back
 * whether or not the child started.
 */
#include "platform/child_process.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

extern char** environ;

std::string running_program_directory() {
  char buffer[PATH_MAX];
  // readlink adds no NUL, so the string is built from the returned length.
  ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (length <= 0) return std::string();
  std::string path(buffer, static_cast<size_t>(length));
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return std::string();
  // A program in the root directory gives "/", because an empty result means unknown.
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

int spawn_and_wait(const std::string& program, const std::vector<std::string>& words) {
  if (program.empty()) return -1;
  std::vector<std::string> arguments{program};
  arguments.insert(arguments.end(), words.begin(), words.end());
  std::vector<char*> argv;
  // argv points into the strings of arguments, so that vector must be complete here and stay
  // unchanged until the spawn.
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);

  // As system() does: the parent ignores the terminal's interrupt and quit
  // keys while it waits, and the child starts with their defaults.
  struct sigaction ignore {
  }, old_interrupt{}, old_quit{};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGINT, &ignore, &old_interrupt);
  sigaction(SIGQUIT, &ignore, &old_quit);

  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  // Ignored signals stay ignored across exec. Without this set the child would inherit the SIG_IGN
  // installed above.
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGQUIT);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  sigset_t no_mask;
  sigemptyset(&no_mask);
  posix_spawnattr_setsigmask(&attributes, &no_mask);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  pid_t child = 0;
  int started = posix_spawn(&child, program.c_str(), nullptr, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);

  // Stays -1 when the spawn or the wait fails.
  int result = -1;
  if (started == 0) {
    int status = 0;
    pid_t waited;
    // A signal handled in the parent can interrupt waitpid; giving up then would leave the child
    // running unwaited.
    do {
      waited = waitpid(child, &status, 0);
    } while (waited < 0 && errno == EINTR);
    if (waited == child) {
      if (WIFEXITED(status)) {
        result = WEXITSTATUS(status);
      } else if (WIFSIGNALED(status)) {
        // For example, SIGTERM is 15 and gives 143.
        result = 128 + WTERMSIG(status);
      }
    }
  }
  sigaction(SIGINT, &old_interrupt, nullptr);
  sigaction(SIGQUIT, &old_quit, nullptr);
  return result;
}
