/*
 * Picks the store for a data format, supplies fallbacks for the optional operations, and opens and
 * closes the directories of a run. The batch fallbacks loop over the single-record virtuals, so a
 * store that implements just those still reads and writes in bulk. The store that opened the
 * directories must also close them, as the master handles are its own.
 */
#include "io/data_store.h"

#include <cctype>
#include <cstring>
#include <string>

#include "config/settings.h"
#include "io/cpio/cpio.h"
#include "io/mspio/mspio.h"
#include "platform/console.h"

std::unique_ptr<DataStoreOps> select_data_store(int data_format, Console& console) {
  switch (data_format) {
    case 0:
      return std::make_unique<MspStore>(console);
    case 1:
      return std::make_unique<ProStore>(console);
    default:
      // No format of that number: the run control tells the user so.
      return nullptr;
  }
}

std::string DataStoreOps::listed_file_name(MasterHandle*, const SecurityRecord& security) const {
  return "F" + std::to_string(static_cast<unsigned>(security.file_number)) + ".DAT";
}

DataFileSet DataStoreOps::present_data_files(MasterHandle*) const { return {}; }

bool DataStoreOps::remove_data_file(MasterHandle*, int) { return false; }

bool DataStoreOps::data_file_holds_no_price(MasterHandle*, int) const { return false; }

int32_t DataStoreOps::read_prices(FileHandle* file, PriceRecord* prices, int32_t max) {
  int32_t count = 0;
  while (count < max && read_price(file, prices[count]) == 1) ++count;
  return count;
}

// Claiming 0 records in place goes with the write_prices fallback, which ignores the held count
// and writes from the first record on.
int32_t DataStoreOps::held_prices(FileHandle*, const PriceRecord*, int32_t, int32_t) { return 0; }

int32_t DataStoreOps::write_prices(FileHandle* file, const PriceRecord* prices, int32_t count,
                                   int32_t) {
  for (int32_t i = 0; i < count; ++i)
    if (write_price(file, prices[i]) == 0) return i;
  return count;
}

void open_data_directories(Directories& directories, DataStoreOps& ops, const Settings& settings,
                           Console& console) {
  directories.directory_count = 0;
  for (int slot = 0; slot < kMaxDirectories; ++slot) {
    const char* path = settings.MSP_DATA_DIR[slot];
    if (path[0] == '\0') continue;
    // The count moves on only when a master opens, so entries stay packed: if slot 0 fails and
    // slot 1 opens, slot 1 becomes directory 0 and overwrites the failed path.
    DirectoryState& entry = directories.entries[directories.directory_count];
    std::memset(entry.path, 0, sizeof entry.path);
    // strncpy adds no NUL when the path fills its room; the memset has left one in the last byte.
    std::strncpy(entry.path, path, sizeof entry.path - 1);
    entry.master = ops.open_master(entry.path);
    if (entry.master) {
      ++directories.directory_count;
      continue;
    }
    std::string shown = entry.path;
    for (char& ch : shown) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    console.print("\r\nZANRUN - No MSP MASTER file found in (%s).\r\n", shown.c_str());
    console.print("      MSP updating will not take place.\r\n");
  }
}

void close_data_directories(Directories& directories, DataStoreOps& ops) {
  for (int i = 0; i < directories.directory_count; ++i) {
    ops.close_master(directories.entries[i].master);
    directories.entries[i].master = nullptr;
  }
  // With the count at 0, a second call closes nothing twice.
  directories.directory_count = 0;
}
