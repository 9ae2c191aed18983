#include "platform/file_lookup.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

std::string join_path(const std::string& directory, const std::string& name) {
  if (directory.empty()) return name;
  if (directory.back() == '/') return directory + name;
  return directory + "/" + name;
}

std::string find_file_nocase(const std::string& directory, const std::string& name) {
  std::string exact = join_path(directory, name);
  struct stat info{};
  if (stat(exact.c_str(), &info) == 0 && !S_ISDIR(info.st_mode)) return exact;
  DIR* dir = opendir(directory.empty() ? "." : directory.c_str());
  if (!dir) return {};
  std::string found;
  while (dirent* entry = readdir(dir)) {
    if (strcasecmp(entry->d_name, name.c_str()) != 0) continue;
    std::string candidate = join_path(directory, entry->d_name);
    if (stat(candidate.c_str(), &info) == 0 && !S_ISDIR(info.st_mode)) {
      // Several spellings of one name: take the first in byte order, so
      // the choice does not depend on the order of the directory.
      if (found.empty() || candidate < found) found = candidate;
    }
  }
  closedir(dir);
  return found;
}

std::string resolve_file_nocase(const std::string& directory, const std::string& name) {
  std::string found = find_file_nocase(directory, name);
  return found.empty() ? join_path(directory, name) : found;
}

bool is_directory(const std::string& path) {
  struct stat info{};
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool file_exists(const std::string& path) {
  struct stat info{};
  return stat(path.c_str(), &info) == 0;
}
