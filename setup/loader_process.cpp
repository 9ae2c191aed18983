#include "setup/loader_process.h"

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "platform/file_lookup.h"

extern char** environ;

namespace {

bool is_executable_file(const std::string& path) {
  struct stat status;
  return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
         access(path.c_str(), X_OK) == 0;
}

// A path that names the file in directory and still reads as a path when
// directory is relative (posix_spawn does no PATH search of its own).
std::string program_path(const std::string& directory) {
  if (directory.empty() || directory == ".") return std::string("./") + kLoaderProgram;
  return join_path(directory, kLoaderProgram);
}

}  // namespace

std::vector<std::string> command_tail_words(const std::string& text) {
  std::vector<std::string> words;
  size_t at = 0;
  while (at < text.size()) {
    while (at < text.size() && text[at] == ' ') ++at;
    size_t start = at;
    while (at < text.size() && text[at] != ' ') ++at;
    if (at > start) words.push_back(text.substr(start, at - start));
  }
  return words;
}

std::string find_loader_program(const std::string& current_directory,
                                const std::string& program_directory,
                                const char* path_variable) {
  std::vector<std::string> candidates{program_path(current_directory)};
  if (!program_directory.empty()) candidates.push_back(program_path(program_directory));
  if (path_variable) {
    std::string path = path_variable;
    size_t start = 0;
    while (true) {
      size_t colon = path.find(':', start);
      std::string entry = path.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
      candidates.push_back(program_path(entry));
      if (colon == std::string::npos) break;
      start = colon + 1;
    }
  }
  for (const std::string& candidate : candidates) {
    if (is_executable_file(candidate)) return candidate;
  }
  return std::string();
}

std::string running_program_directory() {
  char buffer[PATH_MAX];
  ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (length <= 0) return std::string();
  std::string path(buffer, static_cast<size_t>(length));
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return std::string();
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

int spawn_and_wait(const std::string& program, const std::vector<std::string>& words) {
  if (program.empty()) return -1;
  std::vector<std::string> arguments{program};
  arguments.insert(arguments.end(), words.begin(), words.end());
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);

  // As system() does: the parent ignores the terminal's interrupt and quit
  // keys while it waits, and the child starts with their defaults.
  struct sigaction ignore {}, old_interrupt {}, old_quit {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGINT, &ignore, &old_interrupt);
  sigaction(SIGQUIT, &ignore, &old_quit);

  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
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

  int result = -1;
  if (started == 0) {
    int status = 0;
    pid_t waited;
    do {
      waited = waitpid(child, &status, 0);
    } while (waited < 0 && errno == EINTR);
    if (waited == child) {
      if (WIFEXITED(status)) {
        result = WEXITSTATUS(status);
      } else if (WIFSIGNALED(status)) {
        result = 128 + WTERMSIG(status);
      }
    }
  }
  sigaction(SIGINT, &old_interrupt, nullptr);
  sigaction(SIGQUIT, &old_quit, nullptr);
  return result;
}
