#include "loader/export/database_export.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "interchange/layouts.h"
#include "loader/capture/capture.h"
#include "loader/capture/download.h"
#include "loader/capture/download_fields.h"
#include "loader/export/csv_number.h"
#include "loader/interchange/interchange_writer.h"
#include "platform/console.h"

namespace {

constexpr const char* kCsvHeader = "Date,Open,High,Low,Close,Volume,OpenInt";
constexpr const char* kSymbolColumn = ",Symbol";
constexpr const char* kCsvExtension = ".csv";
constexpr const char* kStandardOutput = "-";

constexpr const char* kNoDirectory =
    "ZANRUN - no data directory to export: set MSP_DATA_DIR0 in zan.cnf or give -d DIR\n";
constexpr const char* kNoDataBase = "ZANRUN - no data base in %s: nothing exported\n";
constexpr const char* kBadLayout =
    "ZANRUN - --export writes the interchange layouts %s, not %d (set -f)\n";
constexpr const char* kNoCalendarDate =
    "ZANRUN - %u price records of %s have no calendar date and are not exported\n";
constexpr const char* kSafeName =
    "ZANRUN - symbol %s cannot name its file: written to %s with a Symbol column\n";
constexpr const char* kExported = "ZANRUN - exported %zu price records of %zu securities to %s\n";

// One price record of the data base with its security's symbol and its
// date as the capture import holds it (packed BCD) and as CSV shows it.
struct ExportedDay {
  char symbol[9] = {};
  uint32_t date = 0;  // packed BCD
  int year = 0, month = 0, day = 0;
  PriceRecord price;
};

void tell_system_error(Console& console, const char* what, const std::string& name, int error) {
  console.flush();
  std::fprintf(stderr, "ZANRUN - %s %s: %s\n", what, name.c_str(), std::strerror(error));
  std::fflush(stderr);
}

// Every price record of every security of the first data directory, sorted
// by symbol and date; the number of securities read, or -1 (told) when
// there is no data base.
long read_data_base(const Settings& settings, DataStoreOps& ops, Console& console,
                    std::vector<ExportedDay>& days) {
  const char* path = settings.MSP_DATA_DIR[0];
  if (path[0] == '\0') {
    console.print(kNoDirectory);
    return -1;
  }
  MasterHandle* master = ops.open_master(path);
  if (!master) {
    console.print(kNoDataBase, path);
    return -1;
  }
  long securities = 0;
  SecurityRecord walked;
  while (ops.next_security(master, walked)) {
    FileHandle* file = ops.open_security(master, walked.symbol, walked.master_offset);
    if (!file) continue;  // its store has told why
    SecurityRecord security;
    ops.get_security(file, security);
    ++securities;
    uint32_t undated = 0;
    PriceRecord price;
    if (ops.seek_price(file, 0, kSeekStart) == 0) {
      while (ops.read_price(file, price) == 1) {
        ExportedDay day;
        std::memcpy(day.symbol, security.symbol, sizeof day.symbol - 1);
        const long yymmdd = std::lround(static_cast<double>(price.date));
        day.year = static_cast<int>(yymmdd / 10000) + 1900;
        day.month = static_cast<int>(yymmdd / 100 % 100);
        day.day = static_cast<int>(yymmdd % 100);
        if (yymmdd <= 0 || static_cast<double>(yymmdd) != static_cast<double>(price.date) ||
            !calendar_quote_date(day.year, day.month, day.day, day.date)) {
          ++undated;
          continue;
        }
        day.price = price;
        days.push_back(day);
      }
    }
    ops.close_security(file);
    if (undated != 0) console.print(kNoCalendarDate, undated, security.symbol);
  }
  ops.close_master(master);
  std::stable_sort(days.begin(), days.end(), [](const ExportedDay& a, const ExportedDay& b) {
    const int by_symbol = std::strcmp(a.symbol, b.symbol);
    return by_symbol != 0 ? by_symbol < 0 : a.date < b.date;
  });
  return securities;
}

// A layout the export writes: one that the update reads back as written.
bool exported_layout(int number) { return layout_writable(number) && layout_readable(number); }

// Those layouts as a list ("0, 1, 2, 3 and 9").
std::string exported_layout_list() {
  std::vector<int> numbers;
  for (const InterchangeLayout& layout : interchange_layouts())
    if (exported_layout(layout.number)) numbers.push_back(layout.number);
  std::string list;
  for (size_t i = 0; i < numbers.size(); ++i) {
    if (i > 0) list += i + 1 == numbers.size() ? " and " : ", ";
    list += std::to_string(numbers[i]);
  }
  return list;
}

QuoteRecord quote_of(const ExportedDay& day) {
  QuoteRecord quote{};
  std::memcpy(quote.symbol, day.symbol, sizeof quote.symbol);
  quote.date = day.date;
  quote.high = day.price.high;
  quote.low = day.price.low;
  quote.close = day.price.close;
  quote.open = day.price.open;
  quote.volume = day.price.volume;
  return quote;
}

bool write_all(std::FILE* out, const std::string& text) {
  return std::fwrite(text.data(), 1, text.size(), out) == text.size();
}

// Symbols whose text a file name holds as the CSV service reads it back.
bool carried_character(unsigned char ch) {
  if (ch < 0x20 || ch >= 0x7F) return false;
  if (ch >= 'a' && ch <= 'z') return false;
  return std::strchr("/. \"\\~", ch) == nullptr;
}

// A file name for a symbol that cannot name its file: its letters, digits,
// "-" and "_", every other character as "_", and "~" with a number that no
// other file of the export uses (no carried symbol holds "~").
std::string safe_file_name(const char* symbol, int number) {
  std::string name;
  for (const char* p = symbol; *p; ++p) {
    const unsigned char ch = static_cast<unsigned char>(*p);
    const bool plain = (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') ||
                       (ch >= '0' && ch <= '9') || ch == '-' || ch == '_';
    name.push_back(plain ? static_cast<char>(ch) : '_');
  }
  return name + "~" + std::to_string(number);
}

// A field of the Symbol column: quoted when it holds a separator.
std::string csv_symbol_field(const char* symbol) {
  if (!std::strpbrk(symbol, ",\"") && symbol[0] != ' ') return symbol;
  std::string field = "\"";
  for (const char* p = symbol; *p; ++p) {
    if (*p == '"') field.push_back('"');
    field.push_back(*p);
  }
  return field + "\"";
}

void append_csv_day(std::string& text, const ExportedDay& day, const std::string& symbol_field) {
  char date[16];
  std::snprintf(date, sizeof date, "%04d-%02d-%02d", day.year, day.month, day.day);
  text += date;
  for (float value : {day.price.open, day.price.high, day.price.low, day.price.close,
                      day.price.volume, day.price.open_interest}) {
    text.push_back(',');
    text += csv_number(value);
  }
  if (!symbol_field.empty()) {
    text.push_back(',');
    text += symbol_field;
  }
  text.push_back('\n');
}

}  // namespace

bool file_name_carries(const char* symbol) {
  if (symbol[0] == '\0') return false;
  for (const char* p = symbol; *p; ++p)
    if (!carried_character(static_cast<unsigned char>(*p))) return false;
  return true;
}

int export_interchange(const Settings& settings, DataStoreOps& ops, const char* target,
                       Console& console) {
  const short layout = settings.ASCII_OUTPUT_FORMAT;
  if (!exported_layout(layout)) {
    console.print(kBadLayout, exported_layout_list().c_str(), layout);
    return 255;
  }
  std::vector<ExportedDay> days;
  const long securities = read_data_base(settings, ops, console, days);
  if (securities < 0) return 255;

  const bool to_standard_output = std::strcmp(target, kStandardOutput) == 0;
  std::FILE* out = to_standard_output ? stdout : std::fopen(target, "wb");
  if (!out) {
    tell_system_error(console, "Unable to open", target, errno);
    return 255;
  }
  // Interchange files are DOS text: every line ends with CR LF.
  std::string text;
  bool written = true;
  for (const ExportedDay& day : days) {
    append_interchange_line(text, quote_of(day), layout);
    text.insert(text.size() - 1, 1, '\r');
    if (text.size() >= (1u << 16)) {
      written = written && write_all(out, text);
      text.clear();
    }
  }
  written = written && write_all(out, text);
  written = std::fflush(out) == 0 && written;
  const int error = errno;
  if (!to_standard_output) written = std::fclose(out) == 0 && written;
  if (!written) {
    tell_system_error(console, "Unable to write", target, error != 0 ? error : EIO);
    return 255;
  }
  console.print(kExported, days.size(), static_cast<size_t>(securities),
                to_standard_output ? "standard output" : target);
  console.flush();
  return 0;
}

int export_csv_files(const Settings& settings, DataStoreOps& ops, const char* directory,
                     Console& console) {
  std::vector<ExportedDay> days;
  const long securities = read_data_base(settings, ops, console, days);
  if (securities < 0) return 255;
  struct stat info {};
  if (stat(directory, &info) != 0 && mkdir(directory, 0777) != 0) {
    tell_system_error(console, "Unable to make the directory", directory, errno);
    return 255;
  }
  int safe_names = 0;
  size_t files = 0;
  for (size_t first = 0; first < days.size();) {
    size_t last = first;
    while (last < days.size() && std::strcmp(days[last].symbol, days[first].symbol) == 0) ++last;
    const char* symbol = days[first].symbol;
    std::string base = symbol;
    std::string symbol_field;
    if (!file_name_carries(symbol)) {
      base = safe_file_name(symbol, ++safe_names);
      symbol_field = csv_symbol_field(symbol);
    }
    const std::string path = std::string(directory) + "/" + base + kCsvExtension;
    if (!symbol_field.empty()) console.print(kSafeName, symbol, path.c_str());

    std::string text = kCsvHeader;
    if (!symbol_field.empty()) text += kSymbolColumn;
    text.push_back('\n');
    for (size_t i = first; i < last; ++i) append_csv_day(text, days[i], symbol_field);
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) {
      tell_system_error(console, "Unable to open", path, errno);
      return 255;
    }
    bool written = write_all(out, text);
    written = std::fflush(out) == 0 && written;
    const int error = errno;
    written = std::fclose(out) == 0 && written;
    if (!written) {
      tell_system_error(console, "Unable to write", path, error != 0 ? error : EIO);
      return 255;
    }
    ++files;
    first = last;
  }
  console.print(kExported, days.size(), static_cast<size_t>(securities), directory);
  console.print("ZANRUN - %zu files written\n", files);
  console.flush();
  return 0;
}
