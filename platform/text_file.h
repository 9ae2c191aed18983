// Text files as DOS text mode read and wrote them.
//
// Reading: CR LF and LF alike become a single "\n"; a Ctrl-Z byte (0x1A)
// ends the file; a UTF-8 byte-order mark at the start is skipped; a last
// line without a line end is handed on whole.
// Writing: every "\n" goes out as CR LF.  Write errors are remembered, so
// that a full disk is reported and never passes as a file written.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "platform/output_file.h"

// The description of an errno value for messages, kNotRegularFile and the
// refusals of platform/output_file.h too.
const char* file_error_text(int error);

// Opens a regular file without blocking on it (a FIFO with no writer opens
// at once and is then refused): the descriptor, or -1 with errno (EISDIR,
// kNotRegularFile or the system's).  flags are open(2)'s (O_RDONLY, or
// O_RDWR with O_CREAT and create_mode, ...); O_NONBLOCK and O_CLOEXEC are
// added and stay, as they change nothing for a regular file.  info, when
// given, receives the file's status.
int open_regular_file(const std::string& path, int flags = O_RDONLY, mode_t create_mode = 0,
                      struct stat* info = nullptr);

class TextReader {
 public:
  TextReader();
  TextReader(const TextReader&) = delete;
  TextReader& operator=(const TextReader&) = delete;
  ~TextReader();

  // False when the file cannot be opened (errno tells why; file_error_text
  // describes it).  Only a regular file is read: a directory gives errno
  // EISDIR, a FIFO or a device kNotRegularFile, and nothing ever waits for
  // a writer.
  bool open(const std::string& path);
  // Reads from a stream the caller owns; the reader takes it in blocks,
  // so nothing else should read the stream meanwhile.
  void attach(std::FILE* stream);
  // Right after open, for a regular file: the file's blocks are read and
  // put in text mode's form by a thread of its own while the lines are
  // read.  The lines are the same; without a thread to be had (or for a
  // pipe), reading goes on as before.
  void read_ahead();
  void close();
  bool is_open() const { return file_ != nullptr; }

  // Like fgets: at most size - 1 bytes, up to and including "\n", then a
  // NUL.  Returns the number of bytes stored (NUL bytes of the file count),
  // or -1 at the end of the file when nothing was read.  Memory stays
  // bounded whatever the length of a line.
  int read_line(char* buffer, int size);
  // False while no NUL byte has come from the file: every line read so far
  // is as long as read_line said.
  bool may_hold_nul() const { return seen_nul_; }

  // The text not yet handed out, in text mode's form, after reading on
  // until it holds at least bytes (less only at the end of the file).  The
  // view holds until the next read_line or peek.
  std::string_view peek(size_t bytes);
  // Bytes of text handed out by read_line since the file was opened.
  uint64_t position() const { return passed_ + text_at_; }
  // True when the next read_line begins a line: nothing was read yet, or
  // the last piece ended with "\n".
  bool at_line_start() const { return line_start_; }

 private:
  // Reads the next block onto the end of the text, in text mode's form;
  // false when nothing more could be added.
  bool refill();
  // Room for bytes more at the end of the text: what is left moves to the
  // front only when the end has no room, so that text held for peek is not
  // moved for every block.
  bool make_room(size_t bytes);
  bool take_read_ahead();
  void reset();
  struct ReadAhead;
  std::unique_ptr<ReadAhead> ahead_;
  std::FILE* file_ = nullptr;
  bool owned_ = false;
  bool at_start_ = true;    // the byte-order mark is still to be looked for
  bool at_end_ = false;     // end of file or Ctrl-Z reached
  bool held_cr_ = false;    // a CR at the end of a block, waiting for its LF
  bool seen_nul_ = false;   // a NUL byte has been read
  bool line_start_ = true;  // the last piece handed out ended a line
  char* text_ = nullptr;    // text mode's form of the bytes read
  size_t text_capacity_ = 0;
  size_t text_at_ = 0;   // bytes of text_ handed out
  size_t text_end_ = 0;  // bytes of text_ in use
  uint64_t passed_ = 0;  // bytes handed out before text_[0]
  // Bytes read from the file at a time; a line longer than this is handed
  // on in pieces all the same, since no piece is ever longer than the
  // caller's buffer.
  size_t block_size_ = 64 * 1024;
};

class TextWriter {
 public:
  TextWriter() = default;
  TextWriter(const TextWriter&) = delete;
  TextWriter& operator=(const TextWriter&) = delete;
  ~TextWriter();

  // mode "w" makes the file anew: written beside under a temporary name,
  // it takes the name at close when every byte was written (synced: and
  // is on the disk first), so the old file stays whole until then.  Mode
  // "a" appends to a regular file with no other hard link, or makes it.
  // Nothing is written through a link, and a FIFO or a device is refused,
  // never opened (errno as open_for_update and replaceable give it).
  bool open(const std::string& path, const char* mode, bool synced = false);
  // Writes to a stream the caller owns (standard output); close flushes it.
  void attach(std::FILE* stream);
  void write(const char* text, size_t length);
  void write(const std::string& text) { write(text.data(), text.size()); }
  // Writes bytes already in the file's form (lines ended with CR LF) as
  // they are; a large piece goes out in one system call.
  void write_file_form(const char* bytes, size_t length);
  void print(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void vprint(const char* format, va_list args);
  // False when any write (or the close itself) failed; a file made anew
  // then keeps its old bytes.
  bool close();
  // Ends a file made anew without replacing the old one (whatever was
  // written is dropped); an appended file is closed as it stands.
  void abandon();
  bool failed() const { return failed_; }
  bool is_open() const { return file_ != nullptr; }

 private:
  // A write that did not go through: failed, and errno kept for close.
  void write_failed();

  std::FILE* file_ = nullptr;
  bool owned_ = false;
  ReplacementFile replacement_;  // open while a file is made anew
  bool failed_ = false;
  int write_error_ = 0;  // errno of the first write that failed
};

// Reads one answer line from a stream (a question's reply).  The line end
// is removed.  False at the end of input when nothing was read.
bool read_answer_line(std::FILE* in, std::string& answer);
