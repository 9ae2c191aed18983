#include "io/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/output_file.h"
#include "platform/text_file.h"

ssize_t read_at(int fd, void* buffer, size_t size, off_t position) {
  size_t done = 0;
  while (done < size) {
    ssize_t got = pread(fd, static_cast<char*>(buffer) + done, size - done,
                        position + static_cast<off_t>(done));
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
    if (put < 0) return -1;
    if (put == 0) {
      errno = ENOSPC;  // a regular file that takes no byte has no room for it
      return -1;
    }
    done += static_cast<size_t>(put);
  }
  return static_cast<ssize_t>(done);
}

bool reserve_space(int fd, off_t from, off_t to) {
  if (to <= from) return true;
  int result;
  do {
    result = fallocate(fd, FALLOC_FL_KEEP_SIZE, from, to - from);
  } while (result != 0 && errno == EINTR);
  return result == 0 || (errno != ENOSPC && errno != EDQUOT);
}

void RecordBlock::reserve(size_t size, size_t keep) {
  if (size <= capacity_) return;
  const size_t room = std::max(size, capacity_ * 2);
  auto grown = std::make_unique_for_overwrite<uint8_t[]>(room);
  if (keep > 0) std::memcpy(grown.get(), bytes_.get(), keep);
  bytes_ = std::move(grown);
  capacity_ = room;
}

void RecordBlock::take_storage(RecordBlock& other) {
  if (other.capacity_ > capacity_) {
    bytes_ = std::move(other.bytes_);
    capacity_ = other.capacity_;
    other.capacity_ = 0;
  }
  count_ = 0;
  other.count_ = 0;
}

const uint8_t* RecordBlock::find(int fd, int32_t record, int32_t end, int length, ssize_t& got) {
  got = 0;
  if (record < 0 || record >= end || length <= 0) return nullptr;
  const size_t size = static_cast<size_t>(length);
  if (length == length_ && record >= first_ && record < first_ + count_) {
    got = length;
    return bytes_.get() + static_cast<size_t>(record - first_) * size;
  }
  int32_t first = record;
  if (length == length_ && count_ > 0 && record == first_ - 1)
    first = record >= kRecords - 1 ? record - (kRecords - 1) : 0;
  const int32_t count = std::min(kRecords, end - first);
  count_ = 0;
  length_ = length;
  reserve(static_cast<size_t>(count) * size, 0);
  got = read_at(fd, bytes_.get(), static_cast<size_t>(count) * size,
                static_cast<off_t>(first) * static_cast<off_t>(length));
  if (got < 0) {
    // The record alone, as an unbuffered read would have it: an error
    // further on in the block is not this record's.
    got = read_at(fd, bytes_.get(), size, static_cast<off_t>(record) * static_cast<off_t>(length));
    if (got < 0) return nullptr;
    first = record;
  }
  first_ = first;
  count_ = static_cast<int32_t>(got / length);
  if (record >= first_ + count_) {
    got = 0;
    return nullptr;
  }
  got = length;
  return bytes_.get() + static_cast<size_t>(record - first_) * size;
}

const uint8_t* RecordBlock::span(int fd, int32_t record, int32_t end, int length, int32_t want,
                                 int32_t& held, ssize_t& got) {
  held = 0;
  got = 0;
  if (record < 0 || record >= end || length <= 0 || want <= 0) return nullptr;
  const size_t size = static_cast<size_t>(length);
  const int32_t last = static_cast<int32_t>(std::min<int64_t>(end, int64_t{record} + want));
  if (length != length_ || record < first_ || record > first_ + count_) {
    count_ = 0;
    first_ = record;
    length_ = length;
  }
  if (first_ + count_ < last) {
    const int32_t from = first_ + count_;
    reserve(static_cast<size_t>(last - first_) * size, static_cast<size_t>(count_) * size);
    const ssize_t read = read_at(fd, bytes_.get() + static_cast<size_t>(count_) * size,
                                 static_cast<size_t>(last - from) * size,
                                 static_cast<off_t>(from) * static_cast<off_t>(length));
    if (read < 0 && record >= from) {
      // The record alone, as find reads it after an error.
      const uint8_t* one = find(fd, record, end, length, got);
      if (one) held = 1;
      return one;
    }
    if (read > 0) {
      count_ += static_cast<int32_t>(static_cast<size_t>(read) / size);
    }
  }
  held = std::min(first_ + count_, last) - record;
  if (held <= 0) {
    held = 0;
    return nullptr;
  }
  got = static_cast<ssize_t>(static_cast<size_t>(held) * size);
  return bytes_.get() + static_cast<size_t>(record - first_) * size;
}

int32_t RecordBlock::read_tail(int fd, int32_t first, int32_t end, int length, int32_t count) {
  count_ = 0;
  const int32_t start = std::max(first, end - count);
  if (length <= 0 || start >= end) return 0;
  const size_t size = static_cast<size_t>(end - start) * static_cast<size_t>(length);
  reserve(size, 0);
  const ssize_t got =
      read_at(fd, bytes_.get(), size, static_cast<off_t>(start) * static_cast<off_t>(length));
  if (got < 0) return -1;
  first_ = start;
  length_ = length;
  count_ = static_cast<int32_t>(got / length);
  return count_;
}

void RecordBlock::written(int32_t record, const uint8_t* bytes, int length) {
  if (length != length_ || record < first_ || record >= first_ + count_) return;
  std::memcpy(bytes_.get() + static_cast<size_t>(record - first_) * static_cast<size_t>(length),
              bytes, static_cast<size_t>(length));
}

int open_existing(const std::string& path) {
  // Without waiting on the file: a FIFO or a device of that name is
  // refused, never read; a file to be written is never reached through a
  // link, nor one with other hard links (the write would change the file
  // of another name too).
  int fd = open_for_update(path, O_RDWR);
  if (fd < 0 && (errno == EACCES || errno == EROFS || errno == EPERM))
    fd = open_regular_file(path, O_RDONLY);
  return fd;
}

int open_listed_regular(const std::string& path) {
  int fd = open(path.c_str(), O_RDWR | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0 && errno == ELOOP) errno = kSymbolicLinkFile;
  if (fd < 0 && (errno == EACCES || errno == EROFS || errno == EPERM))
    return open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  struct stat info {};
  if (fd >= 0 && fstat(fd, &info) == 0 && info.st_nlink > 1) {
    close(fd);
    errno = kHardLinkedFile;
    fd = -1;
  }
  return fd;
}

bool opened_for_writing(int fd) {
  int flags = fcntl(fd, F_GETFL);
  return flags >= 0 && (flags & O_ACCMODE) != O_RDONLY;
}

void report_error(const char* text) {
  int error = errno;
  std::fflush(stdout);
  std::fprintf(stderr, "%s: %s\n", text, file_error_text(error));
}
