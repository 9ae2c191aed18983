#include "loader/init_data_base.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "io/metastock/directory_file.h"
#include "io/metastock/emaster.h"
#include "io/metastock/msp_format.h"
#include "loader/loader_messages.h"
#include "loader/run_locks.h"
#include "platform/console.h"
#include "platform/file_lookup.h"
#include "platform/text_file.h"

namespace {

constexpr const char* kMasterName = "MASTER";
constexpr const char* kEmasterName = "EMASTER";

bool same_nocase(const std::string& a, const char* b) { return strcasecmp(a.c_str(), b) == 0; }

// "F" digits "." and DAT or MWD, any case.
bool is_data_file(const std::string& name) {
  if (name.size() < 6 || (name[0] != 'F' && name[0] != 'f')) return false;
  size_t dot = name.find('.');
  if (dot == std::string::npos || dot < 2 || name.size() - dot != 4) return false;
  for (size_t i = 1; i < dot; ++i)
    if (name[i] < '0' || name[i] > '9') return false;
  const char* extension = name.c_str() + dot + 1;
  return strcasecmp(extension, "DAT") == 0 || strcasecmp(extension, "MWD") == 0;
}

// A MASTER or EMASTER that a stopped --init left: a regular file of at
// most its header's size, all of it zero.  It lists nothing, and making
// it whole loses nothing; whole tells whether it is the header already.
bool left_by_init(const std::string& path, size_t header_size, bool& whole) {
  struct stat info {};
  const int fd = open_regular_file(path, O_RDONLY | O_NOFOLLOW, 0, &info);
  if (fd < 0) return false;
  uint8_t bytes[kEmasterHeaderSize] = {};
  const auto size = static_cast<size_t>(info.st_size);
  bool zero = info.st_size >= 0 && size <= header_size && size <= sizeof bytes &&
              ::read(fd, bytes, size) == static_cast<ssize_t>(size);
  ::close(fd);
  for (size_t at = 0; zero && at < size; ++at) zero = bytes[at] == 0;
  whole = zero && size == header_size;
  return zero;
}

// The directory files of the directory as --init finds them.
struct Found {
  std::string master, emaster;  // their paths when a stopped --init left them
  bool master_whole = false, emaster_whole = false;
  std::string refused;   // the first file that makes the directory a data base
  int error_number = 0;  // the directory could not be read
};

Found look_at(const char* directory) {
  Found found;
  DIR* listing = opendir(directory);
  if (!listing) {
    found.error_number = errno;
    return found;
  }
  while (dirent* entry = readdir(listing)) {
    const std::string name = entry->d_name;
    if (!is_metastock_file_name(name)) continue;
    const std::string path = join_path(directory, name);
    if (same_nocase(name, kMasterName) && found.master.empty() &&
        left_by_init(path, kMasterHeaderSize, found.master_whole)) {
      found.master = path;
    } else if (same_nocase(name, kEmasterName) && found.emaster.empty() &&
               left_by_init(path, kEmasterHeaderSize, found.emaster_whole)) {
      found.emaster = path;
    } else {
      found.refused = name;
      break;
    }
  }
  closedir(listing);
  // Both whole: an empty data base, made already.
  if (found.refused.empty() && found.master_whole && found.emaster_whole)
    found.refused = base_name(found.master);
  return found;
}

// The directory file made whole under its name (with replace, over what a
// stopped --init left there): false with errno.
bool make_file(const std::string& path, const uint8_t* bytes, size_t size, bool replace) {
  const int fd = make_directory_file(path, bytes, size, replace);
  if (fd < 0) return false;
  if (::close(fd) == 0) return true;
  const int error = errno;
  if (!replace) ::unlink(path.c_str());
  errno = error;
  return false;
}

// The directory that holds a directory, however many slashes end its path.
std::string parent_of(const std::string& path) {
  const size_t end = path.find_last_not_of('/');
  return directory_of(end == std::string::npos ? path : path.substr(0, end + 1));
}

}  // namespace

bool is_metastock_file_name(const std::string& name) {
  return same_nocase(name, kMasterName) || same_nocase(name, kEmasterName) ||
         same_nocase(name, "XMASTER") || is_data_file(name);
}

int init_data_base(const char* directory, std::FILE* out, std::FILE* err) {
  if (!directory || !*directory) {
    std::fprintf(err, kInitNeedsDirectory);
    return 255;
  }
  bool made = false;
  if (::mkdir(directory, 0777) == 0) {
    made = true;
  } else if (errno != EEXIST || !is_directory(directory)) {
    std::fprintf(err, kDirectoryNotMade, directory, std::strerror(errno));
    return 255;
  }
  // Held as an update holds it: no run writes the directory meanwhile, and
  // what a stopped --init left there is no other run's work in progress.
  PlainConsole console(err);
  RunLocks locks;
  if (!locks.take({directory}, console)) {
    console.flush();
    return 255;
  }
  const Found found = look_at(directory);
  if (found.error_number != 0) {
    std::fprintf(err, kDirectoryNotRead, directory, std::strerror(found.error_number));
    return 255;
  }
  if (!found.refused.empty()) {
    std::fprintf(err, kDataBaseAlreadyThere, directory, found.refused.c_str());
    return 255;
  }
  // EMASTER first and MASTER last, each whole before it has its name: the
  // directory is a data base only once both are there.  MASTER: the header
  // alone, no record counted, no file number used; EMASTER: its header
  // alone, the same counts.
  const uint8_t master[kMasterHeaderSize] = {};
  const uint8_t emaster[kEmasterHeaderSize] = {};
  const std::string master_path =
      found.master.empty() ? join_path(directory, kMasterName) : found.master;
  const std::string emaster_path =
      found.emaster.empty() ? join_path(directory, kEmasterName) : found.emaster;
  const bool emaster_made = !found.emaster_whole;
  if (emaster_made && !make_file(emaster_path, emaster, sizeof emaster, !found.emaster.empty())) {
    std::fprintf(err, kInitFileNotWritten, emaster_path.c_str(), std::strerror(errno));
    if (made) ::rmdir(directory);
    return 255;
  }
  if (!found.master_whole &&
      !make_file(master_path, master, sizeof master, !found.master.empty())) {
    std::fprintf(err, kInitFileNotWritten, master_path.c_str(), std::strerror(errno));
    // The directory is left as it was found.
    if (emaster_made && found.emaster.empty()) ::unlink(emaster_path.c_str());
    if (made) ::rmdir(directory);
    return 255;
  }
  // A directory made here reaches the disk with its parent; if it cannot,
  // it goes again with what it holds, all of it made here.
  if (made && !sync_directory(parent_of(directory))) {
    std::fprintf(err, kInitFileNotWritten, directory, std::strerror(errno));
    ::unlink(master_path.c_str());
    ::unlink(emaster_path.c_str());
    ::rmdir(directory);
    return 255;
  }
  std::fprintf(out, kEmptyDataBaseMade, directory);
  return 0;
}
