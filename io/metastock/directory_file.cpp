#include "io/metastock/directory_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/file_lookup.h"
#include "platform/output_file.h"

namespace {

constexpr const char* kUnfinishedSuffix = ".zannew";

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

std::string unfinished_file_name(const std::string& path) { return path + kUnfinishedSuffix; }

int make_directory_file(const std::string& path, const void* bytes, size_t size, bool replace) {
  const std::string unfinished = unfinished_file_name(path);
  // What a stopped run left goes first; the file is then made anew, never
  // through a link put in its place.
  ::unlink(unfinished.c_str());
  const int fd =
      ::open(unfinished.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return -1;
  bool made = write_whole(fd, bytes, size) && ::fsync(fd) == 0;
  int error = errno;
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
    if (!replace) ::unlink(path.c_str());
    errno = error;
    return -1;
  }
  return fd;
}
