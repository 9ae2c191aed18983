#include "platform/text_file.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

TextReader::~TextReader() {
  close();
  std::free(line_);
}

bool TextReader::open(const std::string& path) {
  close();
  struct stat info{};
  if (stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
    errno = EISDIR;
    return false;
  }
  file_ = std::fopen(path.c_str(), "rb");
  owned_ = file_ != nullptr;
  return file_ != nullptr;
}

void TextReader::attach(std::FILE* stream) {
  close();
  file_ = stream;
  owned_ = false;
}

void TextReader::close() {
  if (file_ && owned_) std::fclose(file_);
  file_ = nullptr;
  owned_ = false;
  at_start_ = true;
  ended_ = false;
  line_at_ = line_end_ = 0;
}

bool TextReader::next_line() {
  line_at_ = line_end_ = 0;
  while (!ended_ && file_) {
    // getdelim stops at the line end, so a stream shared with other
    // readers (standard input) loses nothing beyond this line.
    ssize_t got = getdelim(&line_, &line_capacity_, '\n', file_);
    if (got <= 0) return false;
    size_t length = static_cast<size_t>(got);
    if (at_start_) {
      at_start_ = false;
      if (length >= 3 && std::memcmp(line_, "\xEF\xBB\xBF", 3) == 0) {
        std::memmove(line_, line_ + 3, length - 3);
        length -= 3;
      }
    }
    if (void* stop = std::memchr(line_, 0x1A, length)) {
      length = static_cast<size_t>(static_cast<char*>(stop) - line_);
      ended_ = true;
    }
    if (length >= 2 && line_[length - 1] == '\n' && line_[length - 2] == '\r') {
      line_[length - 2] = '\n';
      --length;
    }
    if (length > 0) {
      line_end_ = length;
      return true;
    }
  }
  return false;
}

int TextReader::read_line(char* buffer, int size) {
  if (size <= 0) return -1;
  if (size == 1 || (line_at_ >= line_end_ && !next_line())) {
    buffer[0] = '\0';
    return -1;
  }
  size_t piece = line_end_ - line_at_;
  if (piece > static_cast<size_t>(size - 1)) piece = static_cast<size_t>(size - 1);
  std::memcpy(buffer, line_ + line_at_, piece);
  buffer[piece] = '\0';
  line_at_ += piece;
  return static_cast<int>(piece);
}

TextWriter::~TextWriter() { close(); }

bool TextWriter::open(const std::string& path, const char* mode) {
  close();
  failed_ = false;
  file_ = std::fopen(path.c_str(), mode[0] == 'a' ? "ab" : "wb");
  return file_ != nullptr;
}

void TextWriter::write(const char* text, size_t length) {
  if (!file_) return;
  // Line ends become CR LF in a buffer, so a long text is one write.
  char converted[8192];
  size_t used = 0;
  auto flush = [&] {
    if (used > 0 && std::fwrite(converted, 1, used, file_) != used) failed_ = true;
    used = 0;
  };
  const char* end = text + length;
  while (text < end) {
    const void* found = std::memchr(text, '\n', static_cast<size_t>(end - text));
    const char* stop = found ? static_cast<const char*>(found) : end;
    size_t part = static_cast<size_t>(stop - text);
    while (part > 0) {
      if (used == sizeof converted) flush();
      size_t room = sizeof converted - used;
      size_t chunk = part < room ? part : room;
      std::memcpy(converted + used, text, chunk);
      used += chunk;
      text += chunk;
      part -= chunk;
    }
    if (found) {
      if (sizeof converted - used < 2) flush();
      converted[used++] = '\r';
      converted[used++] = '\n';
      ++text;
    }
  }
  flush();
}

void TextWriter::print(const char* format, ...) {
  va_list args;
  va_start(args, format);
  vprint(format, args);
  va_end(args);
}

void TextWriter::vprint(const char* format, va_list args) {
  char small[512];
  va_list copy;
  va_copy(copy, args);
  int length = std::vsnprintf(small, sizeof small, format, copy);
  va_end(copy);
  if (length < 0) return;
  if (static_cast<size_t>(length) < sizeof small) {
    write(small, static_cast<size_t>(length));
    return;
  }
  std::string big(static_cast<size_t>(length) + 1, '\0');
  std::vsnprintf(big.data(), big.size(), format, args);
  write(big.data(), static_cast<size_t>(length));
}

bool TextWriter::close() {
  if (!file_) return !failed_;
  if (std::ferror(file_)) failed_ = true;
  if (std::fclose(file_) != 0) failed_ = true;
  file_ = nullptr;
  return !failed_;
}

bool read_answer_line(std::FILE* in, std::string& answer) {
  answer.clear();
  int byte;
  bool any = false;
  while ((byte = std::getc(in)) != EOF) {
    any = true;
    if (byte == '\n') break;
    answer.push_back(static_cast<char>(byte));
  }
  if (!answer.empty() && answer.back() == '\r') answer.pop_back();
  return any;
}
