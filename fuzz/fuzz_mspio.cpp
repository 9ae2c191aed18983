// Feeds arbitrary MASTER and F<n>.DAT contents to the MetaStock operations.
// Input: two bytes of MASTER length, the MASTER bytes, then data files,
// each one byte of file number, two bytes of length and the bytes.  The
// files are written into a temporary directory of their own; the walk,
// the listing, opening, reading, writing and adding securities all run on
// them and never touch anything outside it.
#include <dirent.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "io/data_store.h"
#include "loader/report/directory_listing.h"
#include "platform/console.h"

namespace {

class DiscardConsole : public Console {
 public:
  void write(std::string_view) override {}
};

// A directory of its own for each input, removed with all it holds.
class WorkDirectory {
 public:
  WorkDirectory() {
    char pattern[] = "/tmp/fuzz_mspio.XXXXXX";
    if (!mkdtemp(pattern)) std::abort();
    path_ = pattern;
  }
  ~WorkDirectory() {
    if (DIR* dir = opendir(path_.c_str())) {
      while (dirent* entry = readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
        unlink((path_ + "/" + entry->d_name).c_str());
      }
      closedir(dir);
    }
    rmdir(path_.c_str());
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

void write_bytes(const std::string& path, const uint8_t* data, size_t size) {
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (!out) return;
  if (size) std::fwrite(data, 1, size, out);
  std::fclose(out);
}

size_t take_length(const uint8_t*& data, size_t& size) {
  if (size < 2) return 0;
  size_t length = static_cast<size_t>(data[0] | (data[1] << 8));
  data += 2;
  size -= 2;
  return length < size ? length : size;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  WorkDirectory work;
  const std::string& dir = work.path();
  size_t master_size = take_length(data, size);
  write_bytes(dir + "/MASTER", data, master_size);
  data += master_size;
  size -= master_size;
  while (size >= 3) {
    int file_number = data[0];
    ++data;
    --size;
    size_t length = take_length(data, size);
    write_bytes(dir + "/F" + std::to_string(file_number) + ".DAT", data, length);
    data += length;
    size -= length;
  }

  DiscardConsole console;
  auto ops = select_data_store(0, console);
  list_directory(dir.c_str(), ops.get(), console);

  MasterHandle* master = ops->open_master(dir.c_str());
  if (!master) return 0;
  MasterHandle* again = ops->open_master(dir.c_str());
  SecurityRecord security;
  int securities = 0;
  while (ops->next_security(master, security) && securities < 300) {
    ++securities;
    FileHandle* file = ops->open_security(master, security.symbol, security.master_offset);
    if (!file) continue;
    SecurityRecord held;
    ops->get_security(file, held);
    PriceRecord price;
    while (ops->read_price(file, price) == 1) {
    }
    ops->seek_price(file, -1, kSeekEnd);
    if (ops->read_price(file, price) == 1) {
      price.date += 1;
      ops->seek_price(file, 0, kSeekEnd);
      ops->write_price(file, price);
    }
    ops->close_security(file);
  }
  ops->seek_master(master, 0, kSeekStart);

  SecurityRecord added;
  std::strcpy(added.symbol, "FUZZNEW");
  std::strcpy(added.name, "FUZZ NEW");
  added.field_count = 7;
  added.first_date = 1260409;
  added.last_date = 1260409;
  if (FileHandle* file = ops->create_security(master, added)) {
    PriceRecord price;
    price.date = 1260409;
    price.close = 12.5f;
    ops->write_price(file, price);
    ops->close_security(file);
  }
  ops->close_master(again);
  ops->close_master(master);
  return 0;
}
