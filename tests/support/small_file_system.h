// A full disk for end-to-end tests: a small tmpfs mounted at a path (root
// only; mounted() tells whether it could be), unmounted at the end.
#pragma once

#include <sys/mount.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

class SmallFileSystem {
 public:
  SmallFileSystem(const std::string& path, size_t size) : path_(path) {
    std::filesystem::create_directory(path);
    const std::string options = "size=" + std::to_string(size);
    mounted_ = mount("tmpfs", path.c_str(), "tmpfs", 0, options.c_str()) == 0;
  }
  ~SmallFileSystem() {
    if (mounted_) umount2(path_.c_str(), MNT_DETACH);
  }
  SmallFileSystem(const SmallFileSystem&) = delete;
  SmallFileSystem& operator=(const SmallFileSystem&) = delete;
  bool mounted() const { return mounted_; }

  // Fills every free page with a file of its own.
  void fill() {
    std::ofstream out(path_ + "/FILLER", std::ios::binary);
    const std::string block(4096, 'x');
    while (out.write(block.data(), static_cast<std::streamsize>(block.size())) && out.flush()) {
    }
  }
  void free_space() { std::filesystem::remove(path_ + "/FILLER"); }
  // Gives back pages of the filler: that many pages free.
  void leave_free(int pages) {
    const std::string filler = path_ + "/FILLER";
    const auto size = std::filesystem::file_size(filler);
    const auto freed = static_cast<std::uintmax_t>(pages) * 4096;
    std::filesystem::resize_file(filler, size > freed ? size - freed : 0);
  }

 private:
  std::string path_;
  bool mounted_ = false;
};
