// Feeds arbitrary MASTER, EMASTER and XMASTER contents, with F<n>.DAT and
// F<n>.MWD data files, to the MetaStock operations.  Input: for each of the
// three directory files two bytes of length and the bytes (length 0xFFFF:
// no such file), then data files, each two bytes of file number, two bytes
// of length and the bytes.  The files are written into a temporary
// directory of their own; the walk, the listing, opening, reading, writing
// and adding securities (also past a full MASTER) run on them and never
// touch anything outside it.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"

namespace {

constexpr size_t kNoFile = 0xFFFF;

size_t take_u16(const uint8_t*& data, size_t& size) {
  if (size < 2) return kNoFile;
  size_t value = static_cast<size_t>(data[0] | (data[1] << 8));
  data += 2;
  size -= 2;
  return value;
}

// Writes the next length-prefixed file unless its length says there is none.
void take_file(const uint8_t*& data, size_t& size, const std::string& path) {
  size_t length = take_u16(data, size);
  if (length == kNoFile) return;
  if (length > size) length = size;
  write_bytes(path, data, length);
  data += length;
  size -= length;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  WorkDirectory work("fuzz_msp_extended");
  const std::string& dir = work.path();
  take_file(data, size, dir + "/MASTER");
  take_file(data, size, dir + "/EMASTER");
  take_file(data, size, dir + "/XMASTER");
  while (size >= 4) {
    size_t file_number = take_u16(data, size);
    const char* extension = file_number >= 256 ? ".MWD" : ".DAT";
    take_file(data, size, dir + "/F" + std::to_string(file_number) + extension);
  }

  exercise_metastock_directory(dir, 600, {"FUZZNEW", "FUZZTWO"}, "FUZZTWO");
  return 0;
}
