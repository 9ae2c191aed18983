#include "io/mspio/file_io.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

ssize_t read_at(int fd, void* buffer, size_t size, off_t position) {
  size_t done = 0;
  while (done < size) {
    ssize_t got = pread(fd, static_cast<char*>(buffer) + done, size - done,
                        position + static_cast<off_t>(done));
    // A signal that interrupts the call costs nothing: done still counts the bytes already read.
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return -1;
    if (got == 0) break;
    done += static_cast<size_t>(got);
  }
  return static_cast<ssize_t>(done);
}

ssize_t write_at(int fd, const void* buffer, size_t size, off_t position) {
  size_t done = 0;
  while (done < size) {
    ssize_t put = pwrite(fd, static_cast<const char*>(buffer) + done, size - done,
                         position + static_cast<off_t>(done));
    if (put < 0 && errno == EINTR) continue;
    // A write of 0 bytes counts as a failure, as trying again could loop for ever.
    if (put <= 0) return -1;
    done += static_cast<size_t>(put);
  }
  return static_cast<ssize_t>(done);
}

int open_existing(const std::string& path) {
  int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0 && (errno == EACCES || errno == EROFS || errno == EPERM))
    fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  return fd;
}

bool opened_for_writing(int fd) {
  int flags = fcntl(fd, F_GETFL);
  return flags >= 0 && (flags & O_ACCMODE) != O_RDONLY;
}

void report_error(const char* text) {
  int error = errno;
  std::fflush(stdout);
  std::fprintf(stderr, "%s: %s\n", text, std::strerror(error));
}
