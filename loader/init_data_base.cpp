#include "loader/init_data_base.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "io/metastock/emaster.h"
#include "io/metastock/msp_format.h"
#include "loader/loader_messages.h"
#include "platform/file_lookup.h"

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

// The first MetaStock file in the directory, or empty when it holds none.
// An unreadable directory gives its error in error_number.
std::string first_metastock_file(const char* directory, int& error_number) {
  error_number = 0;
  DIR* listing = opendir(directory);
  if (!listing) {
    error_number = errno;
    return "";
  }
  std::string found;
  while (dirent* entry = readdir(listing)) {
    if (is_metastock_file_name(entry->d_name)) {
      found = entry->d_name;
      break;
    }
  }
  closedir(listing);
  return found;
}

// A new file of the given bytes, never over an existing one; a file it
// made but could not write whole is removed again.
bool create_file(const std::string& path, const uint8_t* bytes, size_t size) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  bool written = ::write(fd, bytes, size) == static_cast<ssize_t>(size) && ::fsync(fd) == 0;
  int saved = errno;
  if (::close(fd) != 0 && written) {
    saved = errno;
    written = false;
  }
  if (!written) ::unlink(path.c_str());
  errno = saved;
  return written;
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
  if (!made) {
    int error_number = 0;
    std::string existing = first_metastock_file(directory, error_number);
    if (error_number != 0) {
      std::fprintf(err, kDirectoryNotRead, directory, std::strerror(error_number));
      return 255;
    }
    if (!existing.empty()) {
      std::fprintf(err, kDataBaseAlreadyThere, directory, existing.c_str());
      return 255;
    }
  }
  // MASTER: the header alone, no record counted, no file number used.
  // EMASTER: its header alone, the same counts.
  const uint8_t master[kMasterHeaderSize] = {};
  const uint8_t emaster[kEmasterHeaderSize] = {};
  const std::string master_path = join_path(directory, kMasterName);
  const std::string emaster_path = join_path(directory, kEmasterName);
  if (!create_file(master_path, master, sizeof master)) {
    std::fprintf(err, kInitFileNotWritten, master_path.c_str(), std::strerror(errno));
    return 255;
  }
  if (!create_file(emaster_path, emaster, sizeof emaster)) {
    std::fprintf(err, kInitFileNotWritten, emaster_path.c_str(), std::strerror(errno));
    ::unlink(master_path.c_str());  // made above: the directory is left as it was found
    return 255;
  }
  std::fprintf(out, kEmptyDataBaseMade, directory);
  return 0;
}
