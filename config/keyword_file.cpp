#include "config/keyword_file.h"

#include <strings.h>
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

bool is_keyword_end(char ch) { return ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n' || ch == '\0'; }
bool is_value_gap(char ch) { return ch == ' ' || ch == '=' || ch == '\t'; }
bool is_value_end(char ch) { return is_value_gap(ch) || ch == '\r' || ch == '\n' || ch == '\0'; }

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

// The file's directory and base name, for the lookup without case.
void split_directory(const std::string& name, std::string& directory, std::string& base) {
  size_t slash = name.rfind('/');
  if (slash == std::string::npos) {
    directory.clear();
    base = name;
  } else {
    directory = name.substr(0, slash + 1);
    base = name.substr(slash + 1);
  }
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
  std::string directory, base;
  split_directory(name, directory, base);
  std::string path = find_file_nocase(directory, base);
  TextReader reader;
  if (path.empty() || !reader.open(path)) return 0;

  char line[kLineBufferSize];
  int length;
  while ((length = reader.read_line(line, sizeof line)) >= 0) {
    int at = 0;
    while (at < length && (line[at] == ' ' || line[at] == '\t')) ++at;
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
  reader.close();
  return 1;
}

bool write_keyword_file(const std::string& name, KeywordTable table) {
  std::string directory, base;
  split_directory(name, directory, base);
  std::string target = resolve_file_nocase(directory, base);
  std::string temporary = target + ".new";

  TextWriter writer;
  if (!writer.open(temporary, "w")) return false;
  for (const KeywordEntry& entry : table) {
    if (!entry.keyword) break;
    // "\t%s = <format> \n": a tab, the keyword, " = ", the value, a blank.
    if (std::strcmp(entry.format, "%d") == 0) {
      writer.print("\t%s = %d \n", entry.keyword, static_cast<int>(*entry.number));
    } else {
      const char* text = entry.text;
      while (*text == ' ') ++text;
      if (*text == '\0') continue;
      writer.print("\t%s = %s \n", entry.keyword, text);
    }
  }
  bool written = writer.close();
  if (written) {
    if (FILE* check = std::fopen(temporary.c_str(), "rb")) {
      written = fsync(fileno(check)) == 0 || errno == EINVAL;
      std::fclose(check);
    }
  }
  if (!written || std::rename(temporary.c_str(), target.c_str()) != 0) {
    std::remove(temporary.c_str());
    return false;
  }
  return true;
}
