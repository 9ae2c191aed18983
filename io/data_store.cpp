#include "io/data_store.h"

#include <string>

#include "io/data_format.h"

std::unique_ptr<DataStoreOps> select_data_store(int data_format, Console& console) {
  // No format of that number: the run control tells the user so.
  const DataFormat* format = find_data_format(data_format);
  return format ? format->make_store(console) : nullptr;
}

std::string DataStoreOps::date_refusal(float) const { return std::string(); }

DataFileSet DataStoreOps::present_data_files(MasterHandle*) const { return {}; }

bool DataStoreOps::remove_data_file(MasterHandle*, int) { return false; }

bool DataStoreOps::data_file_holds_no_price(MasterHandle*, int) const { return false; }

int DataStoreOps::sync_directory_files(MasterHandle*) { return 0; }

bool DataStoreOps::complete_addition(FileHandle*) { return true; }

int32_t DataStoreOps::read_prices(FileHandle* file, PriceRecord* prices, int32_t max) {
  int32_t count = 0;
  while (count < max && read_price(file, prices[count]) == 1) ++count;
  return count;
}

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
