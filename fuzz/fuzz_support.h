// Pieces the fuzz targets share: a console that drops what it is given, a
// temporary directory of its own for each input, and the writing of input
// bytes into files there.
#pragma once

#include <dirent.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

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
