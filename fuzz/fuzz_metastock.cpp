// Feeds arbitrary MASTER and F<n>.DAT contents to the MetaStock operations.
// Input: two bytes of MASTER length, the MASTER bytes, then data files,
// each one byte of file number, two bytes of length and the bytes.  The
// files are written into a temporary directory of their own; the walk,
// the listing, opening, reading, writing and adding securities all run on
// them and never touch anything outside it.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  WorkDirectory work("fuzz_metastock");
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

  exercise_metastock_directory(dir, 300, {"FUZZNEW"}, nullptr);
  return 0;
}
