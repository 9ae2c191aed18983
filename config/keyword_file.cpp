#include "config/keyword_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

// The configuration is linked into both programs and stands on its own:
// it reads and writes its files the way DOS text mode did (CR LF lines,
// Ctrl-Z ends the file, a UTF-8 byte-order mark is skipped) and finds an
// existing file without regard to the case of its name.

namespace {

constexpr int kCtrlZ = 0x1A;

// Lines of a text file, fgets-like: at most size - 1 bytes, up to and
// including the "\n" that a CR LF or an LF becomes.
class ConfigFileReader {
 public:
  explicit ConfigFileReader(std::FILE* file) : file_(file) {
    unsigned char mark[3];
    size_t got = std::fread(mark, 1, sizeof mark, file_);
    if (got == 3 && mark[0] == 0xEF && mark[1] == 0xBB && mark[2] == 0xBF) return;
    for (size_t i = 0; i < got; ++i) pending_[pending_count_++] = mark[i];
  }

  // The number of bytes stored, or -1 at the end of the file.
  int read_line(char* buffer, int size) {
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
        if (following != EOF) push_front(following);
      }
      buffer[stored++] = static_cast<char>(byte);
      if (byte == '\n') break;
    }
    buffer[stored] = '\0';
    return stored == 0 ? -1 : stored;
  }

 private:
  int next_byte() {
    if (ended_) return EOF;
    int byte;
    if (pending_at_ < pending_count_) {
      byte = pending_[pending_at_++];
    } else {
      byte = std::getc(file_);
    }
    if (byte == kCtrlZ) ended_ = true;
    return ended_ ? EOF : byte;
  }
  void push_front(int byte) {
    if (pending_at_ > 0) {
      pending_[--pending_at_] = static_cast<unsigned char>(byte);
    } else {
      std::ungetc(byte, file_);
    }
  }

  std::FILE* file_;
  unsigned char pending_[3] = {};
  int pending_count_ = 0;
  int pending_at_ = 0;
  bool ended_ = false;
};

// A line is read in pieces of at most this many characters.
constexpr int kLineBufferSize = 127;
// Room for the widest text setting on a written line.
constexpr int kFileNameLimit = 128;

bool is_keyword_end(char ch) { return ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n' || ch == '\0'; }
// What may stand before the keyword: blanks, tabs, and a carriage return
// that stands alone in a line; between keyword and value "=" as well.
bool is_word_gap(char ch) { return ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n'; }
bool is_value_gap(char ch) { return is_word_gap(ch) || ch == '='; }
bool is_value_end(char ch) { return is_value_gap(ch) || ch == '\0'; }

// "%d": optional sign, then decimal digits up to the first other character.
bool convert_number(const std::string& value, short& out) {
  size_t at = 0;
  bool negative = false;
  if (at < value.size() && (value[at] == '+' || value[at] == '-')) negative = value[at++] == '-';
  if (at >= value.size() || value[at] < '0' || value[at] > '9') return false;
  long number = 0;
  while (at < value.size() && value[at] >= '0' && value[at] <= '9') {
    number = number * 10 + (value[at++] - '0');
    if (number > 32768) return false;
  }
  if (negative) number = -number;
  if (number < SHRT_MIN || number > SHRT_MAX) return false;
  out = static_cast<short>(number);
  return true;
}

bool is_regular_file(const std::string& path) {
  struct stat info{};
  return stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

// The existing file that name means, its base name matched without regard
// to case (the first spelling in byte order when there are several); empty
// when there is none.
std::string find_existing(const std::string& name) {
  if (is_regular_file(name)) return name;
  size_t slash = name.rfind('/');
  std::string directory = slash == std::string::npos ? "" : name.substr(0, slash + 1);
  std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
  DIR* dir = opendir(directory.empty() ? "." : directory.c_str());
  if (!dir) return {};
  std::string found;
  while (dirent* entry = readdir(dir)) {
    if (strcasecmp(entry->d_name, base.c_str()) != 0) continue;
    std::string candidate = directory + entry->d_name;
    if (is_regular_file(candidate) && (found.empty() || candidate < found)) found = candidate;
  }
  closedir(dir);
  return found;
}

// Writes text with every "\n" as CR LF; false when a write failed.
bool write_text(std::FILE* file, const char* text) {
  for (; *text; ++text) {
    if (*text == '\n' && std::fputc('\r', file) == EOF) return false;
    if (std::fputc(*text, file) == EOF) return false;
  }
  return true;
}

}  // namespace

const KeywordEntry* find_keyword(KeywordTable table, const char* word) {
  for (const KeywordEntry& entry : table) {
    if (!entry.keyword) break;
    if (strcasecmp(entry.keyword, word) == 0) return &entry;
  }
  return nullptr;
}

int read_keyword_file(const std::string& name, KeywordTable table, const KeywordMessage& message) {
  auto report = [&](const char* format, const char* text) {
    if (message) {
      message(format, text);
    } else {
      std::printf(format, text);
    }
  };
  std::string path = find_existing(name);
  if (path.empty()) return 0;
  // Never waits on the file: a FIFO (or a device) in its place is told and
  // not read.
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return 0;
  struct stat info{};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    report("%s is not a regular file and was not read\n", path.c_str());
    return 0;
  }
  std::FILE* file = fdopen(fd, "rb");
  if (!file) {
    ::close(fd);
    return 0;
  }
  ConfigFileReader reader(file);

  char line[kLineBufferSize];
  int length;
  while ((length = reader.read_line(line, sizeof line)) >= 0) {
    int at = 0;
    while (at < length && is_word_gap(line[at])) ++at;
    int word_start = at;
    while (at < length && !is_keyword_end(line[at])) ++at;
    if (at == word_start) continue;  // a line without a word says nothing
    std::string word(line + word_start, at - word_start);

    const KeywordEntry* entry = find_keyword(table, word.c_str());
    if (!entry) {
      report("INVALID KEYWORD '%s'\n", word.c_str());
      continue;
    }
    while (at < length && is_value_gap(line[at])) ++at;
    int value_start = at;
    while (at < length && !is_value_end(line[at])) ++at;
    if (at == value_start) {
      report("KEYWORD '%s' HAS NO VALUE\n", entry->keyword);
      continue;
    }
    std::string value(line + value_start, at - value_start);

    if (std::strcmp(entry->format, "%d") == 0) {
      short number = 0;
      if (!convert_number(value, number)) {
        report("INVALID VALUE for %s\n", entry->keyword);
        continue;
      }
      *entry->number = number;
    } else {
      // A value longer than its setting is refused rather than cut, so a
      // directory never silently becomes another one.
      if (static_cast<int>(value.size()) >= entry->text_size) {
        report("INVALID VALUE for %s\n", entry->keyword);
        continue;
      }
      std::memcpy(entry->text, value.c_str(), value.size() + 1);
    }
  }
  std::fclose(file);
  return 1;
}

bool write_keyword_file(const std::string& name, KeywordTable table) {
  std::string existing = find_existing(name);
  std::string target = existing.empty() ? name : existing;
  std::string temporary = target + ".new";

  // The temporary file is made anew, never through a link put in its place.
  ::unlink(temporary.c_str());
  int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  std::FILE* file = fdopen(fd, "wb");
  if (!file) {
    ::close(fd);
    ::unlink(temporary.c_str());
    return false;
  }
  // The new file takes the place of the old one, permissions and all.
  struct stat old_info{};
  if (!existing.empty() && stat(existing.c_str(), &old_info) == 0)
    fchmod(fileno(file), old_info.st_mode & 07777);
  bool written = true;
  char line[kLineBufferSize + kFileNameLimit];
  for (const KeywordEntry& entry : table) {
    if (!entry.keyword) break;
    // "\t%s = <format> \n": a tab, the keyword, " = ", the value, a blank.
    if (std::strcmp(entry.format, "%d") == 0) {
      std::snprintf(line, sizeof line, "\t%s = %d \n", entry.keyword, static_cast<int>(*entry.number));
    } else {
      const char* text = entry.text;
      while (*text == ' ') ++text;
      if (*text == '\0') continue;
      std::snprintf(line, sizeof line, "\t%s = %.*s \n", entry.keyword, entry.text_size, text);
    }
    if (!write_text(file, line)) written = false;
  }
  if (std::fflush(file) != 0 || std::ferror(file)) written = false;
  if (written && fsync(fileno(file)) != 0 && errno != EINVAL) written = false;
  if (std::fclose(file) != 0) written = false;
  if (!written || std::rename(temporary.c_str(), target.c_str()) != 0) {
    std::remove(temporary.c_str());
    return false;
  }
  return true;
}
