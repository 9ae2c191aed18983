// Feeds arbitrary lines to the interchange reader in every layout it
// knows.  Whatever the bytes, a line is read or refused, the symbol fits
// its buffer and is never longer than a symbol may be.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "config/settings.h"
#include "fuzz/fuzz_support.h"
#include "interchange/layouts.h"
#include "loader/interchange/interchange_reader.h"

namespace {

// Every layout the reader reads.
std::vector<short> readable_layouts() {
  std::vector<short> numbers;
  for (const InterchangeLayout& layout : interchange_layouts())
    if (layout.readable()) numbers.push_back(static_cast<short>(layout.number));
  return numbers;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  Settings settings;
  static const std::vector<short> layouts = readable_layouts();
  settings.ASCII_OUTPUT_FORMAT = layouts[data[0] % layouts.size()];
  DiscardConsole console;
  // The answer to a symbol question comes from the input too.
  std::string answer(reinterpret_cast<const char*>(data + 3),
                     std::min<size_t>(size - 3, data[2] % 24));
  std::FILE* answers = answer.empty() ? nullptr : fmemopen(answer.data(), answer.size(), "r");
  InterchangeReader reader(settings, console, answers);
  reader.column_number = data[1] % 6;
  reader.column_symbol_given = data[1] & 0x80;
  std::snprintf(reader.column_symbol, sizeof reader.column_symbol, "%s", "Col");
  std::string rest(reinterpret_cast<const char*>(data + 3 + answer.size()),
                   size - 3 - answer.size());
  // The first line names the file; its date serves layout 6.
  size_t name_end = rest.find('\n');
  std::string file_name = rest.substr(0, name_end == std::string::npos ? rest.size() : name_end);
  file_name = file_name.c_str();  // a name ends at its first NUL
  start_interchange_file(reader, file_name.c_str());
  reader.file_name_date = leading_name_date(file_name.c_str());
  FileNameParts parts = split_file_name(file_name.c_str());
  if (std::strlen(parts.base) > 8 || std::strlen(parts.extension) > 3) std::abort();

  size_t at = name_end == std::string::npos ? rest.size() : name_end + 1;
  while (at < rest.size()) {
    size_t end = rest.find('\n', at);
    size_t length = (end == std::string::npos ? rest.size() : end + 1) - at;
    length = std::min<size_t>(length, kInterchangeLineSize - 1);
    std::string line = rest.substr(at, length);
    at += length;
    char symbol[kSymbolBufferSize] = {};
    PriceRecord price;
    if (parse_interchange_line(reader, line.c_str(), symbol, price) == 1 &&
        strnlen(symbol, sizeof symbol) > static_cast<size_t>(kMaxSymbolLength))
      std::abort();
    float close = 0;
    find_column_number(line.c_str(), data[1] % 6, close);
  }
  if (answers) std::fclose(answers);
  return 0;
}
