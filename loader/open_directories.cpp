#include "loader/open_directories.h"

#include <cstring>
#include <string>

#include "config/settings.h"
#include "loader/loader_messages.h"
#include "platform/ascii.h"
#include "platform/console.h"

void open_data_directories(Directories& directories, DataStoreOps& ops, const Settings& settings,
                           Console& console) {
  directories.directory_count = 0;
  for (int slot = 0; slot < kMaxDirectories; ++slot) {
    const char* path = settings.MSP_DATA_DIR[slot];
    if (path[0] == '\0') continue;
    DirectoryState& entry = directories.entries[directories.directory_count];
    std::memset(entry.path, 0, sizeof entry.path);
    std::strncpy(entry.path, path, sizeof entry.path - 1);
    entry.master = ops.open_master(entry.path);
    if (entry.master) {
      ++directories.directory_count;
      continue;
    }
    const std::string shown = upper_cased(entry.path);
    console.print(kNoMasterFound, shown.c_str());
    console.print(kNoUpdatingThere);
  }
}

bool close_data_directories(Directories& directories, DataStoreOps& ops) {
  bool closed = true;
  for (int i = 0; i < directories.directory_count; ++i) {
    if (ops.close_master(directories.entries[i].master) != 0) closed = false;
    directories.entries[i].master = nullptr;
  }
  directories.directory_count = 0;
  return closed;
}
