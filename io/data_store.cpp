#include "io/data_store.h"

#include <cstring>
#include <string>

#include "io/metastock/metastock_store.h"
#include "io/pro/pro_store.h"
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
  // Appended piece by piece: GCC 12 at -O3 warns, falsely, of overlapping
  // copies (-Wrestrict) in "F" + std::string.
  std::string name = "F";
  name += std::to_string(static_cast<unsigned>(security.file_number));
  name += ".DAT";
  return name;
}

std::string DataStoreOps::date_refusal(float) const { return std::string(); }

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

bool DataStoreOps::accepts_symbol(const char*) const { return true; }

void DataStoreOps::make_storable_symbol(char*, size_t) const {}

bool DataStoreOps::keeps_security_names() const { return true; }
