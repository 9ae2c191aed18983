#include "config/keyword_file.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include "platform/file_lookup.h"
#include "platform/text_file.h"

namespace {

// A line is read in pieces of at most this many characters.
constexpr int kLineBufferSize = 127;
// Room for the widest text setting on a written line.
constexpr int kFileNameLimit = 128;

bool is_keyword_end(char ch) {
  return ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n' || ch == '\0';
}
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

// The existing file that name means, its base name matched without regard
// to case; empty when there is none.
std::string find_existing(const std::string& name) {
  size_t slash = name.rfind('/');
  if (slash == std::string::npos) return find_file_nocase("", name);
  return find_file_nocase(name.substr(0, slash + 1), name.substr(slash + 1));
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
  TextReader reader;
  if (!reader.open(path)) {
    if (errno == kNotRegularFile || errno == EISDIR)
      report("%s is not a regular file and was not read\n", path.c_str());
    return 0;
  }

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
  struct stat old_info {};
  if (!existing.empty() && stat(existing.c_str(), &old_info) == 0)
    fchmod(fileno(file), old_info.st_mode & 07777);
  bool written = true;
  char line[kLineBufferSize + kFileNameLimit];
  for (const KeywordEntry& entry : table) {
    if (!entry.keyword) break;
    // "\t%s = <format> \n": a tab, the keyword, " = ", the value, a blank.
    if (std::strcmp(entry.format, "%d") == 0) {
      std::snprintf(line, sizeof line, "\t%s = %d \n", entry.keyword,
                    static_cast<int>(*entry.number));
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
