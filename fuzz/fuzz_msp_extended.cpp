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
#include <cstring>
#include <string>

#include "fuzz/fuzz_support.h"
#include "io/data_store.h"
#include "loader/report/directory_listing.h"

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

  DiscardConsole console;
  auto ops = select_data_store(0, console);
  list_directory(dir.c_str(), ops.get(), console);

  MasterHandle* master = ops->open_master(dir.c_str());
  if (!master) return 0;
  MasterHandle* again = ops->open_master(dir.c_str());
  SecurityRecord security;
  int securities = 0;
  while (ops->next_security(master, security) && securities < 600) {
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
  for (const char* symbol : {"FUZZNEW", "FUZZTWO"}) {
    std::strcpy(added.symbol, symbol);
    if (FileHandle* file = ops->create_security(master, added)) {
      PriceRecord price;
      price.date = 1260409;
      price.close = 12.5f;
      ops->write_price(file, price);
      ops->close_security(file);
    }
  }
  if (FileHandle* file = ops->open_security(master, "FUZZTWO", 0)) ops->close_security(file);
  ops->close_master(again);
  ops->close_master(master);
  return 0;
}
