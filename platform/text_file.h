// Text files as DOS text mode read and wrote them.
//
// Reading: CR LF and LF alike become a single "\n"; a Ctrl-Z byte (0x1A)
// ends the file; a UTF-8 byte-order mark at the start is skipped; a last
// line without a line end is handed on whole.
// Writing: every "\n" goes out as CR LF.  Write errors are remembered, so
// that a full disk is reported and never passes as a file written.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <string>

class TextReader {
 public:
  TextReader() = default;
  TextReader(const TextReader&) = delete;
  TextReader& operator=(const TextReader&) = delete;
  ~TextReader();

  // False when the file cannot be opened (errno tells why).  A directory
  // cannot be opened as a text file (errno EISDIR).
  bool open(const std::string& path);
  // Reads from a stream the caller owns (standard input).
  void attach(std::FILE* stream);
  void close();
  bool is_open() const { return file_ != nullptr; }

  // Like fgets: at most size - 1 bytes, up to and including "\n", then a
  // NUL.  Returns the number of bytes stored (NUL bytes of the file count),
  // or -1 at the end of the file when nothing was read.
  int read_line(char* buffer, int size);

 private:
  // Reads the next line of the file into line_ and turns it into text
  // mode's form; false at the end.
  bool next_line();
  std::FILE* file_ = nullptr;
  bool owned_ = false;
  bool at_start_ = true;
  bool ended_ = false;   // Ctrl-Z seen
  char* line_ = nullptr;  // the line being handed out, from getdelim
  size_t line_capacity_ = 0;
  size_t line_at_ = 0;    // bytes of line_ handed out so far
  size_t line_end_ = 0;   // bytes of line_ in text mode's form
};

class TextWriter {
 public:
  TextWriter() = default;
  TextWriter(const TextWriter&) = delete;
  TextWriter& operator=(const TextWriter&) = delete;
  ~TextWriter();

  // mode "w" creates or truncates, "a" appends.
  bool open(const std::string& path, const char* mode);
  void write(const char* text, size_t length);
  void write(const std::string& text) { write(text.data(), text.size()); }
  void print(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void vprint(const char* format, va_list args);
  // False when any write (or the close itself) failed.
  bool close();
  bool failed() const { return failed_; }
  bool is_open() const { return file_ != nullptr; }

 private:
  std::FILE* file_ = nullptr;
  bool failed_ = false;
};

// Reads one answer line from a stream (a question's reply).  The line end
// is removed.  False at the end of input when nothing was read.
bool read_answer_line(std::FILE* in, std::string& answer);
