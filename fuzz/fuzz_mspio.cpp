// Feeds arbitrary MASTER and F<n>.DAT contents to the MetaStock operations.
// Input: two bytes of MASTER length, the MASTER bytes, then data files,
// each one byte of file number, two bytes of length and the bytes.  The
// files are written into a temporary directory of their own; the walk,
// the listing, opening, reading, writing and adding securities all run on
// them and never touch anything outside it.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz/fuzz_support.h"
#include "io/data_store.h"
#include "loader/report/directory_listing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  WorkDirectory work("fuzz_mspio");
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
