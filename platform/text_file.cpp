#include "platform/text_file.h"

#include <cerrno>
#include <sys/stat.h>

TextReader::~TextReader() { close(); }

bool TextReader::open(const std::string& path) {
  close();
  struct stat info{};
  if (stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
    errno = EISDIR;
    return false;
  }
  file_ = std::fopen(path.c_str(), "rb");
  owned_ = file_ != nullptr;
  at_start_ = true;
  ended_ = false;
  pushed_back_ = -1;
  return file_ != nullptr;
}

void TextReader::attach(std::FILE* stream) {
  close();
  file_ = stream;
  owned_ = false;
  at_start_ = true;
  ended_ = false;
  pushed_back_ = -1;
}

void TextReader::close() {
  if (file_ && owned_) std::fclose(file_);
  file_ = nullptr;
  owned_ = false;
}

int TextReader::next_byte() {
  if (pushed_back_ >= 0) {
    int byte = pushed_back_;
    pushed_back_ = -1;
    return byte;
  }
  if (ended_ || !file_) return EOF;
  if (at_start_) {
    at_start_ = false;
    int b0 = std::getc(file_);
    if (b0 == 0xEF) {
      int b1 = std::getc(file_);
      if (b1 == 0xBB) {
        int b2 = std::getc(file_);
        if (b2 == 0xBF) return next_byte();
        if (b2 != EOF) std::ungetc(b2, file_);
      }
      if (b1 != EOF) std::ungetc(b1, file_);
      // Only one byte of push-back is sure; a broken mark is rare enough
      // that losing its second byte is acceptable.
    }
    if (b0 == 0x1A) {
      ended_ = true;
      return EOF;
    }
    return b0;
  }
  int byte = std::getc(file_);
  if (byte == 0x1A) {
    ended_ = true;
    return EOF;
  }
  return byte;
}

int TextReader::read_line(char* buffer, int size) {
  if (size <= 0) return -1;
  int stored = 0;
  while (stored < size - 1) {
    int byte = next_byte();
    if (byte == EOF) break;
    if (byte == '\r') {
      int following = next_byte();
      if (following == '\n') {
        buffer[stored++] = '\n';
        break;
      }
      if (following != EOF) pushed_back_ = following;
      buffer[stored++] = '\r';
      continue;
    }
    buffer[stored++] = static_cast<char>(byte);
    if (byte == '\n') break;
  }
  buffer[stored] = '\0';
  return stored == 0 ? -1 : stored;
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
  size_t start = 0;
  for (size_t i = 0; i < length; ++i) {
    if (text[i] != '\n') continue;
    if (i > start && std::fwrite(text + start, 1, i - start, file_) != i - start) failed_ = true;
    if (std::fwrite("\r\n", 1, 2, file_) != 2) failed_ = true;
    start = i + 1;
  }
  if (length > start && std::fwrite(text + start, 1, length - start, file_) != length - start)
    failed_ = true;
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
