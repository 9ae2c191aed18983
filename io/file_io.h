// Whole-record reads and writes at a byte position of a file descriptor,
// and the error report of the data-store operations.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Bytes read (fewer at the end of the file), or -1 on an error.
ssize_t read_at(int fd, void* buffer, size_t size, off_t position);
// Bytes written, or -1 with errno: the error that stopped it, ENOSPC for
// a write that took no byte (as write_whole in platform/output_file.h).
ssize_t write_at(int fd, const void* buffer, size_t size, off_t position);
// Reserves the disk space of bytes from .. to - 1 of a file without
// changing its size, so that a write there cannot meet a full disk: false
// (errno ENOSPC or EDQUOT) only when the space is not there.  A file
// system that cannot reserve counts as having it.
bool reserve_space(int fd, off_t from, off_t to);

// Fixed-length records of a file read ahead in blocks, so that reading a
// file through costs one system call per block, not per record.  Records
// are numbered from the start of the file; the block mirrors the file as
// read, and a record written through the same descriptor is put into it
// too (or the block is dropped when the write failed).
class RecordBlock {
 public:
  static constexpr int32_t kRecords = 1024;

  // The bytes of record, reading the block that holds it when it is not
  // held already: forward from it, or back from it when the record just
  // before the held ones is asked for (a walk back from the end).  Records
  // at or past end are never read.  nullptr with got 0 when the file
  // ends before the record, with got -1 on a read error.
  const uint8_t* find(int fd, int32_t record, int32_t end, int length, ssize_t& got);
  // The bytes of records record .. record + want - 1 (none at or past end),
  // those the block does not hold read with one read: after the held ones
  // when they follow them, so that a file read through stays held whole
  // for the comparison of a rewrite, else in their place.  held receives
  // how many records stand at the result (fewer when the file ends
  // first); nullptr with got -1 on a read error, with got 0 at the end.
  const uint8_t* span(int fd, int32_t record, int32_t end, int length, int32_t want, int32_t& held,
                      ssize_t& got);
  // Reads the count records before end (not below first) into the block in
  // one read: the tail that an update walks back through.  The records
  // read, or -1 on a read error.
  int32_t read_tail(int fd, int32_t first, int32_t end, int length, int32_t count);
  // Record written with bytes: the held copy, if any, follows.
  void written(int32_t record, const uint8_t* bytes, int length);
  void drop() { count_ = 0; }
  // The bytes of records record .. record + count - 1 of this length when
  // the block holds them all, else nullptr.
  const uint8_t* holding(int32_t record, int32_t count, int length) const {
    if (length != length_ || record < first_ || record + count > first_ + count_) return nullptr;
    return bytes_.get() + static_cast<size_t>(record - first_) * static_cast<size_t>(length);
  }
  // How many records the block holds from record on (0 when not held).
  int32_t held_from(int32_t record) const {
    return record >= first_ && record < first_ + count_ ? first_ + count_ - record : 0;
  }
  // The memory of another block, taken over empty: a store that opens one
  // file after another keeps one buffer for all of them.
  void take_storage(RecordBlock& other);

 private:
  // Room for size bytes, the first keep of them kept.
  void reserve(size_t size, size_t keep);

  std::unique_ptr<uint8_t[]> bytes_;  // not cleared: only what was read is used
  size_t capacity_ = 0;
  int32_t first_ = 0;
  int32_t count_ = 0;
  int length_ = 0;
};

// Opens an existing file for reading and writing, or for reading alone when
// only that is allowed (a read-only directory can still be listed).  A
// symbolic link or a file with other hard links is refused (errno
// kSymbolicLinkFile or kHardLinkedFile): a write would reach another file.
int open_existing(const std::string& path);
// The same for a file that the directory's listing of this run shows as a
// regular file: it is not asked again (a file put in its place since then
// opens without waiting, and a FIFO refuses every positioned read and
// write); links are refused as open_existing refuses them.
int open_listed_regular(const std::string& path);
// Whether a descriptor was opened for writing.
bool opened_for_writing(int fd);

// "text: description of errno" on standard error.
void report_error(const char* text);
