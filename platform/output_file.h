// How the programs put bytes into files, so that nothing they write goes
// through a link someone planted, into a file that has other names, or
// into a FIFO or a device that would hold the run for ever.
//
// A file made anew is written beside its name, as a file with no name yet
// (O_TMPFILE) or under a temporary name of its own (created exclusively,
// through no link), and takes the name only when every byte is written: a
// reader sees the old file or the whole new one, a failure or a kill
// leaves the old file as it was, and a link or a second hard link in the
// place of the name is replaced, never written through.
//
// A file changed in place (appended to or rewritten record by record) is
// opened only when it is a regular file with no other hard link, and never
// through a symbolic link.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>

#include <cstddef>
#include <string>

// The errno values of a file refused for what it is (file_error_text in
// platform/text_file.h describes them): one that is there but neither a
// regular file nor a directory (a FIFO, a device, a socket), never read as
// text nor written; a symbolic link, never written through; a file with
// other hard links, never written in place.
constexpr int kNotRegularFile = 0x7f01;
constexpr int kSymbolicLinkFile = 0x7f02;
constexpr int kHardLinkedFile = 0x7f03;

// Opens an existing file, or one that flags (O_CREAT) make, for changing
// it in place: the descriptor, or -1 with errno (kSymbolicLinkFile,
// kHardLinkedFile, kNotRegularFile, EISDIR or the system's).  A name that
// is no regular file is refused before it is opened, so a FIFO or a device
// is never opened at all; O_NOFOLLOW, O_NONBLOCK and O_CLOEXEC are added.
// info, when given, receives the file's status.
int open_for_update(const std::string& path, int flags, mode_t create_mode = 0666,
                    struct stat* info = nullptr);

// Whether a name may be replaced by a new file: it is free, a regular file
// or a link (which the new file replaces); false with errno (kNotRegularFile
// or EISDIR) for a FIFO, a device, a socket or a directory.
bool replaceable(const std::string& path);

// Every byte to fd from its position on, a write that stops short taken
// up again, or false with errno: the error that stopped it, ENOSPC for a
// file that took no byte.
bool write_whole(int fd, const void* bytes, size_t length);

// Writes size bytes as the file path, whole or not at all: under the
// name unfinished beside it (what a stopped run left there removed first,
// the file made exclusively and through no link), flushed to the disk,
// renamed into place, and the directory flushed after it, so that a run
// stopped at any moment leaves no file of the name, or the whole one.
// With replace, path may name a file already, which the new one takes the
// place of; without it an existing file there is left alone (EEXIST).  The
// caller holds the directory, so that no other run makes the same file at
// once.  The result: a read-write descriptor of the new file, in place
// under its name, or -1 with errno telling why (a short write names the
// error that stopped it), nothing at path then changed (a file the new one
// replaced stays replaced, being whole) and no unfinished file left.
int make_whole_file(const std::string& path, const std::string& unfinished, const void* bytes,
                    size_t size, bool replace);

// A file written anew under a temporary name beside path and renamed into
// place by commit.  Dropped without commit, the temporary file goes and the
// file of that name stays as it was.
class ReplacementFile {
 public:
  ReplacementFile() = default;
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;
  ~ReplacementFile() { abandon(); }

  // False with errno when path may not be replaced (see replaceable) or no
  // temporary file can be made beside it.  synced: commit puts the bytes on
  // the disk before the new file takes the name, and the name after it.
  bool open(const std::string& path, bool synced);
  // The temporary file's descriptor while open, else -1.
  int fd() const { return fd_; }
  bool is_open() const { return fd_ >= 0; }
  // Every byte or false (errno tells why).
  bool write(const void* bytes, size_t length);
  // Closes the temporary file and renames it into place; false with errno
  // when any step failed, the temporary file then removed and the old file
  // left as it was.
  bool commit();
  // Removes the temporary file; the old file stays.
  void abandon();

 private:
  // After the rename: the directory's fsync when synced.
  bool sync_directory();

  std::string path_;
  std::string temporary_;  // the temporary name, while the file has one
  int fd_ = -1;
  bool unnamed_ = false;  // made with no name (O_TMPFILE), linked in at commit
  bool synced_ = false;
};
