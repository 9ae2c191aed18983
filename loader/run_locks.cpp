#include "loader/run_locks.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

#include "loader/loader_messages.h"
#include "platform/console.h"

namespace {

// The directory as the user knows it: the configured path, or the full
// path of the current directory.
std::string shown_directory(const std::string& directory) {
  if (!directory.empty()) return directory;
  char cwd[PATH_MAX];
  return getcwd(cwd, sizeof cwd) ? std::string(cwd) : std::string(".");
}

}  // namespace

RunLocks::~RunLocks() { release(); }

void RunLocks::release() {
  for (int fd : fds_) ::close(fd);  // closing releases the lock
  fds_.clear();
  held_.clear();
}

bool RunLocks::take(const std::vector<std::string>& directories, Console& console) {
  for (const std::string& directory : directories)
    if (!take_one(directory.empty() ? "." : directory, shown_directory(directory), console))
      return false;
  return true;
}

bool RunLocks::take_for_file(const std::string& file, Console& console) {
  const size_t slash = file.rfind('/');
  const std::string directory = slash == std::string::npos ? "."
                                : slash == 0               ? "/"
                                                           : file.substr(0, slash);
  return take_one(directory, file, console);
}

bool RunLocks::take_one(const std::string& path, const std::string& shown, Console& console) {
  int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return true;  // opening the file or directory tells what is wrong
  struct stat info {};
  if (fstat(fd, &info) != 0 || std::find(held_.begin(), held_.end(),
                                         std::make_pair(info.st_dev, info.st_ino)) != held_.end()) {
    ::close(fd);
    return true;
  }
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    ::close(fd);
    release();
    if (error == EWOULDBLOCK)
      console.print(kDirectoryInUse, shown.c_str());
    else
      console.print(kDirectoryNotLocked, shown.c_str(), std::strerror(error));
    console.print(kNothingChanged);
    return false;
  }
  fds_.push_back(fd);
  held_.emplace_back(info.st_dev, info.st_ino);
  return true;
}
