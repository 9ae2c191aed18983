/*
 * Splits an argument text into words and looks for the loader's program file. The search first
 * builds its candidate paths in order of preference, then returns the first that passes the file
 * check.
 */
#include "setup/loader_process.h"

#include <sys/stat.h>
#include <unistd.h>

#include "platform/file_lookup.h"

namespace {

// The regular file test matters because directories usually carry execute permission too.
bool is_executable_file(const std::string& path) {
  struct stat status;
  return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
         access(path.c_str(), X_OK) == 0;
}

// A path that names the file in directory and still reads as a path when
// directory is relative (posix_spawn does no PATH search of its own).
std::string program_path(const std::string& directory) {
  if (directory.empty() || directory == ".") return std::string("./") + kLoaderProgram;
  return join_path(directory, kLoaderProgram);
}

}  // namespace

std::vector<std::string> command_tail_words(const std::string& text) {
  std::vector<std::string> words;
  size_t at = 0;
  while (at < text.size()) {
    while (at < text.size() && text[at] == ' ') ++at;
    // Trailing blanks bring the scan to the end with start equal to at, so no empty word is added.
    size_t start = at;
    while (at < text.size() && text[at] != ' ') ++at;
    if (at > start) words.push_back(text.substr(start, at - start));
  }
  return words;
}

std::string find_loader_program(const std::string& current_directory,
                                const std::string& program_directory, const char* path_variable) {
  std::vector<std::string> candidates{program_path(current_directory)};
  // An empty directory is skipped here because program_path would turn it into the current one.
  if (!program_directory.empty()) candidates.push_back(program_path(program_directory));
  if (path_variable) {
    std::string path = path_variable;
    size_t start = 0;
    while (true) {
      size_t colon = path.find(':', start);
      std::string entry =
          path.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
      candidates.push_back(program_path(entry));
      if (colon == std::string::npos) break;
      // After a final colon start equals the length, which substr accepts; "p1:" thus gives p1 and
      // then "./zanrun".
      start = colon + 1;
    }
  }
  for (const std::string& candidate : candidates) {
    if (is_executable_file(candidate)) return candidate;
  }
  return std::string();
}
