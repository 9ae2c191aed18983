#include "platform/output_file.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "platform/file_lookup.h"

namespace {

// Tries of a temporary name before giving up: a name is taken only by a
// file left by a run of the same process number that was killed.
constexpr int kTemporaryNameTries = 100;

int refuse(int error) {
  errno = error;
  return -1;
}

// Why a file of this status is not changed in place, or 0.
int update_refusal(const struct stat& status) {
  if (S_ISLNK(status.st_mode)) return kSymbolicLinkFile;
  if (S_ISDIR(status.st_mode)) return EISDIR;
  if (!S_ISREG(status.st_mode)) return kNotRegularFile;
  if (status.st_nlink > 1) return kHardLinkedFile;
  return 0;
}

// The temporary files not yet renamed or removed.  A program that ends
// with exit() on a fatal stop leaves no half-written file beside its
// outputs: they go when it ends, and the old files stay.
class OpenTemporaries {
 public:
  static OpenTemporaries& all() {
    static OpenTemporaries* temporaries = [] {
      auto* made = new OpenTemporaries;  // kept to the very end of the program
      std::atexit([] { OpenTemporaries::all().remove_all(); });
      return made;
    }();
    return *temporaries;
  }
  void add(const std::string& path) {
    std::lock_guard<std::mutex> lock(mutex_);
    paths_.push_back(path);
  }
  void drop(const std::string& path) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = std::find(paths_.begin(), paths_.end(), path);
    if (found != paths_.end()) paths_.erase(found);
  }
  void remove_all() {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const std::string& path : paths_) ::unlink(path.c_str());
    paths_.clear();
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> paths_;
};

std::string temporary_name(const std::string& path, int attempt) {
  return path + "." + std::to_string(getpid()) + "-" + std::to_string(attempt) + ".tmp";
}

// Makes one of the temporary names beside path with make (a call that
// makes the name, failing with EEXIST where a file has it), trying the
// names in turn: true with name set, the name to go when the program
// ends; else false with errno, EEXIST when every name was taken.
template <typename Make>
bool take_temporary_name(const std::string& path, std::string& name, Make make) {
  for (int attempt = 0; attempt < kTemporaryNameTries; ++attempt) {
    std::string temporary = temporary_name(path, attempt);
    if (make(temporary)) {
      OpenTemporaries::all().add(temporary);
      name = std::move(temporary);
      return true;
    }
    if (errno != EEXIST) return false;
  }
  errno = EEXIST;
  return false;
}

// Makes a file of a temporary name beside path, exclusively and through no
// link; its descriptor (name receives the name), or -1 with errno.
int make_temporary_file(const std::string& path, std::string& name) {
  int fd = -1;
  const bool made = take_temporary_name(path, name, [&fd](const std::string& temporary) {
    fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    return fd >= 0;
  });
  return made ? fd : -1;
}

// Renames from onto to; without replace, never over a file that is there.
bool put_in_place(const std::string& from, const std::string& to, bool replace) {
  if (replace) return std::rename(from.c_str(), to.c_str()) == 0;
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return false;
  // A file system without the exclusive rename (NFS): the caller holds the
  // directory, so a look first is as good.
  struct stat info {};
  if (::lstat(to.c_str(), &info) == 0) {
    errno = EEXIST;
    return false;
  }
  return std::rename(from.c_str(), to.c_str()) == 0;
}

}  // namespace

int open_for_update(const std::string& path, int flags, mode_t create_mode, struct stat* info) {
  struct stat before {};
  if (::lstat(path.c_str(), &before) == 0) {
    if (int why = update_refusal(before)) return refuse(why);
  } else if (errno != ENOENT || (flags & O_CREAT) == 0) {
    return -1;
  }
  int fd = ::open(path.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, create_mode);
  if (fd < 0) {
    // Something put in the place of the name since it was looked at.
    if (errno == ELOOP) errno = kSymbolicLinkFile;
    if (errno == ENXIO) errno = kNotRegularFile;
    return -1;
  }
  struct stat own {};
  struct stat& status = info ? *info : own;
  int why = ::fstat(fd, &status) != 0 ? errno : update_refusal(status);
  if (why != 0) {
    ::close(fd);
    return refuse(why);
  }
  return fd;
}

bool replaceable(const std::string& path) {
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0) return true;  // free, or the making tells
  if (S_ISLNK(status.st_mode)) {
    // A link is replaced, never written through; one that stands for a
    // FIFO, a device or a directory (/dev/stdout) is no file to replace.
    if (::stat(path.c_str(), &status) != 0) return true;
  }
  if (S_ISREG(status.st_mode)) return true;
  errno = S_ISDIR(status.st_mode) ? EISDIR : kNotRegularFile;
  return false;
}

bool ReplacementFile::open(const std::string& path, bool synced) {
  abandon();
  if (!replaceable(path)) return false;
  path_ = path;
  synced_ = synced;
  // Unnamed first: a file that never had a name is never left behind, by
  // a failure or by a kill.  Where the file system cannot make one, a
  // temporary name beside the file serves.
  int fd = -1;
  if (::access("/proc/self/fd", X_OK) == 0)
    fd = ::open(directory_of(path).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  unnamed_ = fd >= 0;
  if (!unnamed_) {
    fd = make_temporary_file(path, temporary_);
    if (fd < 0) return false;
  }
  // The new file keeps the permissions of the one it replaces.
  struct stat old {};
  if (::lstat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode)) ::fchmod(fd, old.st_mode & 07777);
  fd_ = fd;
  return true;
}

bool write_whole(int fd, const void* bytes, size_t length) {
  const char* at = static_cast<const char*>(bytes);
  while (length > 0) {
    const ssize_t put = ::write(fd, at, length);
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) return false;
    if (put == 0) {
      errno = ENOSPC;  // a regular file that takes no byte has no room for it
      return false;
    }
    at += put;
    length -= static_cast<size_t>(put);
  }
  return true;
}

bool ReplacementFile::write(const void* bytes, size_t length) {
  return write_whole(fd_, bytes, length);
}

bool ReplacementFile::commit() {
  if (fd_ < 0) {
    errno = EBADF;
    return false;
  }
  bool done = !synced_ || ::fsync(fd_) == 0 || errno == EINVAL;
  int error = errno;
  if (done && unnamed_) {
    // Where no file has the name, the new one takes it in one step; else
    // it gets a temporary name first, and that name is renamed into place.
    const std::string self = "/proc/self/fd/" + std::to_string(fd_);
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path_.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      ::close(fd_);
      fd_ = -1;
      return sync_directory();
    }
    done = errno == EEXIST &&
           take_temporary_name(path_, temporary_, [&self](const std::string& temporary) {
             return ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, temporary.c_str(),
                             AT_SYMLINK_FOLLOW) == 0;
           });
    error = errno;
  }
  if (::close(fd_) != 0 && done) {
    done = false;
    error = errno;
  }
  fd_ = -1;
  if (done && std::rename(temporary_.c_str(), path_.c_str()) != 0) {
    done = false;
    error = errno;
  }
  if (!done) {
    abandon();
    errno = error;
    return false;
  }
  OpenTemporaries::all().drop(temporary_);
  temporary_.clear();
  return sync_directory();
}

bool ReplacementFile::sync_directory() {
  // The new name reaches the disk with its directory.
  return !synced_ || ::sync_directory(directory_of(path_));
}

void ReplacementFile::abandon() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temporary_.empty()) {
    ::unlink(temporary_.c_str());
    OpenTemporaries::all().drop(temporary_);
    temporary_.clear();
  }
}

int make_whole_file(const std::string& path, const std::string& unfinished, const void* bytes,
                    size_t size, bool replace) {
  // What a stopped run left goes first; the file is then made anew, never
  // through a link put in its place.
  ::unlink(unfinished.c_str());
  const int fd =
      ::open(unfinished.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return -1;
  bool made = write_whole(fd, bytes, size) && ::fsync(fd) == 0;
  int error = errno;
  struct stat before {};
  const bool replacing = replace && ::lstat(path.c_str(), &before) == 0;
  if (made && !put_in_place(unfinished, path, replace)) {
    made = false;
    error = errno;
  }
  if (!made) {
    ::close(fd);
    ::unlink(unfinished.c_str());
    errno = error;
    return -1;
  }
  // The rename reaches the disk with its directory.  Should that fail, a
  // new file goes again; one that replaced another stays, being whole.
  if (!sync_directory(directory_of(path))) {
    error = errno;
    ::close(fd);
    if (!replacing) ::unlink(path.c_str());
    errno = error;
    return -1;
  }
  return fd;
}
