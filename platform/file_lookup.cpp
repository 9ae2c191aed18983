#include "platform/file_lookup.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>

namespace {

std::string folded(const std::string& name) {
  std::string upper = name;
  // toupper is undefined for negative values other than EOF, so bytes above 127 pass through
  // unsigned char first.
  for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  return upper;
}

}  // namespace

std::string base_name(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string join_path(const std::string& directory, const std::string& name) {
  if (directory.empty()) return name;
  if (directory.back() == '/') return directory + name;
  return directory + "/" + name;
}

std::string directory_of(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

bool sync_directory(const std::string& directory) {
  const int fd =
      ::open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  // A file system that cannot flush a directory on its own (EINVAL) keeps
  // its names with its files.
  const bool synced = ::fsync(fd) == 0 || errno == EINVAL;
  const int error = errno;
  ::close(fd);
  errno = error;
  return synced;
}

std::string find_file_nocase(const std::string& directory, const std::string& name) {
  std::string exact = join_path(directory, name);
  struct stat info {};
  // An exact match needs no scan; a directory of that name does not count, and the scan may still
  // find a file spelled differently.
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
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool file_exists(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0;
}

bool DirectoryNames::list(const std::string& directory) {
  directory_ = directory;
  by_folded_.clear();
  // Cleared before opendir, so a failed second listing sends find() to the directory rather than
  // to an emptied map.
  listed_ = false;
  DIR* dir = opendir(directory.empty() ? "." : directory.c_str());
  if (!dir) return false;
  listed_ = true;
  while (dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    bool regular = entry->d_type == DT_REG;
    if (entry->d_type == DT_DIR) continue;
    // For a link, d_type describes the link itself, and some file systems report no type. stat
    // follows the link, so dangling links and links to directories are left out.
    if (entry->d_type == DT_UNKNOWN || entry->d_type == DT_LNK) {
      // Only what the listing cannot tell is asked of the file itself.
      struct stat info {};
      if (stat(join_path(directory, name).c_str(), &info) != 0 || S_ISDIR(info.st_mode)) continue;
      regular = S_ISREG(info.st_mode);
    }
    added(name, regular);
  }
  closedir(dir);
  return true;
}

std::string DirectoryNames::find(const std::string& name) const {
  if (!listed_) return find_file_nocase(directory_, name);
  auto held = by_folded_.find(folded(name));
  if (held == by_folded_.end() || held->second.empty()) return {};
  const std::string* chosen = nullptr;
  // With "F1.DAT" and "f1.dat" held, asking for "F1.dat" matches neither exactly and yields
  // "F1.DAT", since capitals sort first in ASCII.
  for (const Spelling& spelling : held->second) {
    if (spelling.name == name) return join_path(directory_, name);
    if (!chosen || spelling.name < *chosen) chosen = &spelling.name;
  }
  return join_path(directory_, *chosen);
}

bool DirectoryNames::is_regular(const std::string& spelling) const {
  auto held = by_folded_.find(folded(spelling));
  if (held == by_folded_.end()) return false;
  // The spelling must match exactly here, so pass the name as held, without its directory.
  for (const Spelling& s : held->second)
    if (s.name == spelling) return s.regular;
  return false;
}

void DirectoryNames::added(const std::string& spelling, bool regular) {
  std::vector<Spelling>& spellings = by_folded_[folded(spelling)];
  for (Spelling& s : spellings) {
    // A spelling already held only has its kind updated, which keeps names() free of duplicates.
    if (s.name == spelling) {
      s.regular = regular;
      return;
    }
  }
  spellings.push_back({spelling, regular});
}

void DirectoryNames::removed(const std::string& spelling) {
  auto held = by_folded_.find(folded(spelling));
  if (held == by_folded_.end()) return;
  std::erase_if(held->second, [&](const Spelling& s) { return s.name == spelling; });
  if (held->second.empty()) by_folded_.erase(held);
}

std::vector<std::string> DirectoryNames::names() const {
  std::vector<std::string> all;
  for (const auto& [key, spellings] : by_folded_)
    for (const Spelling& s : spellings) all.push_back(s.name);
  // The map has no useful order of its own, so the names are sorted after collecting.
  std::sort(all.begin(), all.end());
  return all;
}
