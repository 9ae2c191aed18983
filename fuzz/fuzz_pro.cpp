// Feeds arbitrary .PRO file contents to the .PRO operations.  Input: one
// byte that picks a symbol and the bytes of its file, then more files the
// same way, each with two bytes of length.  The files go into a temporary
// directory of their own; the walk, the listing, opening, reading every
// record, seeking, merging a day in and adding a security run on them and
// never touch anything outside it.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz/fuzz_support.h"
#include "io/data_store.h"
#include "io/pro/pro_data_format.h"
#include "loader/report/directory_listing.h"

namespace {

// Symbols of every kind a directory may hold, cases mixed.
constexpr const char* kSymbols[] = {"IBM", "ibm", "BRK-A", "A_B", "ABCDEFGH", "X", "msft", "Q1"};
constexpr const char* kExtensions[] = {".PRO", ".pro", ".Pro", ".PRN"};

// Reads the file through, then puts a day in at the place the update would
// (after the last earlier day) and writes the rest back.
void merge_a_day(DataStoreOps& ops, FileHandle* file, float date) {
  SecurityRecord security;
  ops.get_security(file, security);
  PriceRecord record;
  int records = 0;
  while (ops.read_price(file, record) == 1 && records < 40000) ++records;
  ops.seek_price(file, 0, kSeekEnd);
  while (ops.tell_price(file) > 0) {
    ops.seek_price(file, -1, kSeekCurrent);
    if (ops.read_price(file, record) != 1 || date > record.date) break;
    ops.seek_price(file, -1, kSeekCurrent);
  }
  PriceRecord day;
  day.date = date;
  day.high = day.low = day.close = 10;
  ops.write_price(file, day);
  ops.seek_price(file, -1, kSeekEnd);
  ops.read_price(file, record);
  ops.get_security(file, security);
  ops.close_security(file);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  WorkDirectory work("fuzz_pro");
  const std::string& dir = work.path();
  while (size >= 1) {
    const char* symbol = kSymbols[data[0] % 8];
    const char* extension = kExtensions[(data[0] >> 3) % 4];
    ++data;
    --size;
    size_t length = take_length(data, size);
    write_bytes(dir + "/" + symbol + extension, data, length);
    data += length;
    size -= length;
  }

  DiscardConsole console;
  auto ops = kProDataFormat.make_store(console);
  list_directory(dir.c_str(), ops.get(), console);

  MasterHandle* master = ops->open_master(dir.c_str());
  if (!master) return 0;
  SecurityRecord security;
  float date = 1260409;
  while (ops->next_security(master, security)) {
    if (FileHandle* file = ops->open_security(master, security.symbol, security.master_offset)) {
      merge_a_day(*ops, file, security.last_date > 0 ? security.last_date : date);
    }
  }
  ops->seek_master(master, 0, kSeekStart);
  ops->next_security(master, security);

  SecurityRecord added;
  std::strcpy(added.symbol, "NEW");
  added.field_count = 7;
  if (FileHandle* file = ops->create_security(master, added)) merge_a_day(*ops, file, date);
  if (FileHandle* file = ops->open_security(master, "NEW", 0)) merge_a_day(*ops, file, 1000229);
  ops->close_master(master);
  return 0;
}
