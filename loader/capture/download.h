// Quote files as they are downloaded today: a CSV file with a header row
// of named columns (Date, Open, High, Low, Close, Volume, ...), or a
// MetaStock ASCII file with a header of tags (<TICKER>, <DTYYYYMMDD>, ...).
// The header line makes the file this service's (CSV, or METASTOCK ASCII
// for the tags); it is tried only while a file's service is unknown and
// only on a line that every other service declined.  Each following row is
// one daily quote of the symbol of its symbol column, or of the symbol the
// file is named after.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "loader/capture/capture_service.h"
#include "loader/capture/download_fields.h"

// What a header column holds.
enum class DownloadColumn : uint8_t {
  symbol,
  period,
  date,
  time,
  open,
  high,
  low,
  close,  // Close, Last or Price, else Adj Close: the header decides
  volume,
  open_interest,
  count,  // the number of kinds
};

constexpr int kDownloadColumnKinds = static_cast<int>(DownloadColumn::count);

// The columns of one header line.
struct DownloadLayout {
  DownloadLayout() {
    for (int& field : field_of) field = -1;
  }
  char separator = ',';
  bool decimal_comma = false;  // separated by semicolons or tabs
  bool tagged = false;         // MetaStock ASCII tags
  int field_count = 0;
  int field_of[kDownloadColumnKinds];  // the field of each kind, -1 when none

  int field(DownloadColumn column) const { return field_of[static_cast<int>(column)]; }
  bool operator==(const DownloadLayout& other) const {
    if (separator != other.separator || decimal_comma != other.decimal_comma ||
        tagged != other.tagged || field_count != other.field_count)
      return false;
    for (int kind = 0; kind < kDownloadColumnKinds; ++kind)
      if (field_of[kind] != other.field_of[kind]) return false;
    return true;
  }
};

// Reads a header line (without its line end): true when it names a date
// and a close column.  The separator is the one of comma, semicolon and
// tab that makes it such a header.
bool read_download_header(const char* line, int length, DownloadLayout& layout);

// A stored quote of a file whose NN/NN/YYYY dates were read month first,
// kept until the file shows a first number above 12 (then day first).
struct MonthFirstQuote {
  uint32_t index = 0;  // in the quote table
  int year = 0;
  int first = 0;
  int second = 0;
};

// The rows of one symbol and day in a file with a time column: rows whose
// times differ are intraday quotes, and none of them is a daily quote.
struct DownloadDay {
  std::string time;
  std::vector<uint32_t> stored;  // table indices of the quotes kept so far
  bool intraday = false;
};

// The state of the file being read; a header taking a new file starts it
// afresh.
struct DownloadState {
  DownloadLayout layout;
  uint32_t file_first = 0;    // the quote table index of the file's first quote
  char file_symbol[64] = {};  // from the file name; empty when it makes none
  bool file_symbol_fits = false;
  bool day_first = false;  // NN/NN/YYYY dates are day first
  std::vector<MonthFirstQuote> month_first;
  std::vector<uint32_t> dropped;                      // stored quotes that turned out to be none
  std::unordered_map<std::string, DownloadDay> days;  // only with a time column
  std::unordered_set<std::string> told_symbols;
  bool told_no_symbol = false;
  uint32_t unreadable_rows = 0;  // an empty or unreadable field, or no calendar date
  uint32_t malformed_rows = 0;   // field count or quotes out of place
  uint32_t not_daily_rows = 0;   // a period other than daily, or intraday times
  uint32_t price_rows = 0;       // refused by the price check
};

// A row's fields as read ahead of the scan with the columns of the file's
// header then: its date as written, its numbers, and where its symbol is
// (within the text that was read ahead).
struct DownloadRowColumns {
  DownloadLayout layout;
  DateParts parts;
  float close = 0, open = 0, high = 0, low = 0, volume = 0;
  bool has_symbol = false;
  FieldText symbol{};
};

// Reads a row (its line end included) as the scan would with the layout,
// without changing anything: true when the field count, the date, the
// period and every number read, so that only the symbol, the date's
// order and the final check are left for the scan.  False for any other
// row, and for every row of a layout with a time column.
bool read_download_columns(const DownloadLayout& layout, const char* line, int length,
                           DownloadRowColumns& columns);

// Every line of a file that a header made this service's.
int parse_download_row(CaptureRun& run, char* line, int length, QuoteRecord& scratch);

// The end of such a file: the quotes that turned out to be none leave the
// table, and the rows that gave no quote are told.  shown_name is the
// file's name as the messages show it.
void finish_download_file(CaptureRun& run, const char* shown_name);

// The symbol a file name gives: its base name up to the first dot,
// upper-cased ("aapl.us.txt" and "AAPL.csv" give "AAPL"); cut to size - 1.
void file_name_symbol(const char* path, char* symbol, int size);

// A header line of named columns makes a file CSV, one of tags METASTOCK
// ASCII; the two share their parser and their state.
extern const CaptureServiceEntry kCsvService;
extern const CaptureServiceEntry kMetastockAsciiService;
