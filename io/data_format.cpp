#include "io/data_format.h"

#include <iterator>

#include "io/metastock/metastock_data_format.h"
#include "io/pro/pro_data_format.h"

namespace {

// A directory that holds a MASTER and .PRO files is a MetaStock data base:
// MetaStock comes first.
const DataFormat* const kDataFormats[] = {
    &kMetaStockDataFormat,
    &kProDataFormat,
};

}  // namespace

std::span<const DataFormat* const> data_formats() { return kDataFormats; }

const DataFormat* find_data_format(int number) {
  for (const DataFormat* format : kDataFormats)
    if (format->number == number) return format;
  return nullptr;
}

const DataFormat* directory_data_format(const std::string& directory) {
  for (const DataFormat* format : kDataFormats)
    if (format->holds_data_base(directory)) return format;
  return empty_directory_data_format();
}

const DataFormat* empty_directory_data_format() {
  for (const DataFormat* format : kDataFormats)
    if (format->takes_any_directory) return format;
  return nullptr;
}

const DataFormat& data_format_at(size_t selector) {
  return *kDataFormats[selector % std::size(kDataFormats)];
}

std::string known_data_formats() {
  std::string known;
  for (const DataFormat* format : kDataFormats) {
    if (!known.empty()) known += ", ";
    known += std::to_string(format->number) + " is " + format->name;
  }
  return known;
}
