// Pieces the fuzz targets share: a console that drops what it is given, a
// temporary directory of its own for each input, the writing of input bytes
// into files there, and the run of the MetaStock operations over such a
// directory.
#pragma once

#include <dirent.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>

#include "io/data_store.h"
#include "io/metastock/metastock_data_format.h"
#include "loader/report/directory_listing.h"
#include "platform/console.h"

class DiscardConsole : public Console {
 public:
  void write(std::string_view) override {}
};

// A directory /tmp/<name>.XXXXXX of its own, removed with the files it holds.
class WorkDirectory {
 public:
  explicit WorkDirectory(const char* name) {
    std::string pattern = std::string("/tmp/") + name + ".XXXXXX";
    if (!mkdtemp(pattern.data())) std::abort();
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
  WorkDirectory(const WorkDirectory&) = delete;
  WorkDirectory& operator=(const WorkDirectory&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Writes the bytes as the whole of the file; a file that cannot be made is
// left out.
inline void write_bytes(const std::string& path, const uint8_t* data, size_t size) {
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (!out) return;
  if (size) std::fwrite(data, 1, size, out);
  std::fclose(out);
}

// Takes a two-byte little-endian length off the input, cut to what is left.
inline size_t take_length(const uint8_t*& data, size_t& size) {
  if (size < 2) return 0;
  size_t length = static_cast<size_t>(data[0] | (data[1] << 8));
  data += 2;
  size -= 2;
  return length < size ? length : size;
}

// Runs the MetaStock operations over the directory: the listing, MASTER
// opened twice, each of the first `most` securities opened, read through
// and one more day written after its last, then each of `additions` added
// with a day of its own; `reopen`, when given, is opened once more by name.
inline void exercise_metastock_directory(const std::string& dir, int most,
                                         std::initializer_list<const char*> additions,
                                         const char* reopen) {
  DiscardConsole console;
  auto ops = kMetaStockDataFormat.make_store(console);
  list_directory(dir.c_str(), ops.get(), console);

  MasterHandle* master = ops->open_master(dir.c_str());
  if (!master) return;
  MasterHandle* again = ops->open_master(dir.c_str());
  SecurityRecord security;
  int securities = 0;
  while (ops->next_security(master, security) && securities < most) {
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
  std::strcpy(added.name, "FUZZ NEW");
  added.field_count = 7;
  added.first_date = 1260409;
  added.last_date = 1260409;
  for (const char* symbol : additions) {
    std::strcpy(added.symbol, symbol);
    if (FileHandle* file = ops->create_security(master, added)) {
      PriceRecord price;
      price.date = 1260409;
      price.close = 12.5f;
      ops->write_price(file, price);
      ops->close_security(file);
    }
  }
  if (reopen) {
    if (FileHandle* file = ops->open_security(master, reopen, 0)) ops->close_security(file);
  }
  ops->close_master(again);
  ops->close_master(master);
}
