// The capture import: the quote record, the quote table, and the run-wide
// state that the capture parsers share.
#pragma once

#include <cstddef>
#include <cstdint>

#include "config/settings.h"
#include "loader/capture/capture_service.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/memory_budget.h"
#include "platform/text_file.h"

class DataStoreOps;
struct DownloadRowColumns;

// One quote of one security for one day: 33 bytes in the quote table.
struct __attribute__((packed)) QuoteRecord {
  char symbol[9];  // NUL-terminated, at most 8 characters
  uint32_t date;   // packed BCD 0x00YYMMDD, YY = year - 1900 (0x1260409 in 2026)
  float high;      // asked price for bid/asked quotes
  float low;       // bid price for bid/asked quotes
  float close;
  float open;    // the close where a service gives no open
  float volume;  // as the service's parser scales it
};
static_assert(sizeof(QuoteRecord) == 33);

// A Prodigy stock or bond line's columns, read ahead of the scan.
struct StockColumns {
  bool is_quote = false;  // false: the line is no quote line
  // The line holds no form feed and begins with no banner and no column
  // header: on a stock or bond screen only its columns matter.
  bool plain = false;
  QuoteRecord quote{};  // symbol, prices and volume; no date
};

// The name the summary line prints for a file's service: "UNKNOWN" for
// none.
const char* capture_service_name(const CaptureServiceEntry* service);

// Everything the import of one run keeps: owned by the run, so a test
// builds a fresh one and nothing leaks between runs.
struct CaptureRun {
  CaptureRun(Settings& settings_in, Console& console_in, const Clock& clock_in, TableHeap& heap_in)
      : settings(settings_in), console(console_in), clock(clock_in), heap(heap_in) {}

  Settings& settings;
  Console& console;
  const Clock& clock;
  TableHeap& heap;
  bool debug = false;
  // The data base the quotes are for: it may store symbols in a form of
  // its own.  None when no data format is known.
  const DataStoreOps* store = nullptr;

  // The table takes memory as it fills: quote_capacity records are held
  // now, and it grows (through heap) up to quote_limit, the records the
  // memory budget gives.
  QuoteRecord* quote_table = nullptr;
  uint32_t quote_capacity = 0;
  uint32_t quote_limit = 0;
  uint32_t quote_count = 0;

  uint32_t current_quote_date = 0;  // packed BCD, shared by all parsers
  int current_year = 0;             // years since 1900
  int current_month = 0;            // 1-12
  short screen_kind = 0;            // Prodigy screen kind, //HQ column mode

  const CaptureServiceEntry* service = nullptr;  // of the file being scanned; none: unknown
  TextReader* capture = nullptr;                 // the file being scanned
  const char* capture_name = nullptr;            // its name as given, while it is scanned

  // The line handed to the parsers: a piece of a line longer than the line
  // buffer (line_continues: not its first piece), or a line that holds a
  // NUL byte after its start (its length ends at that byte).
  bool line_is_piece = false;
  bool line_continues = false;
  bool line_holds_nul = false;
  // The columns of the line handed to the parsers, when they were read
  // ahead of the scan (the Prodigy parser then takes them as they are);
  // nullptr otherwise.
  const StockColumns* stock_columns_ahead = nullptr;
  const DownloadRowColumns* download_row_ahead = nullptr;  // likewise, for download rows
  // Captures of a service that reads ahead (Prodigy, the downloads) with
  // at least this much text still to scan once the service is known have
  // their lines read ahead by threads.
  size_t lookahead_from_bytes = 256 * 1024;
  unsigned lookahead_workers = 0;  // threads for it; 0: as the machine allows
  uint64_t lines_read_ahead = 0;   // lines whose columns the scan took as read ahead
  short result = 0;                // 0, or -1 once a file failed
  // Nonzero once the import has stopped (no memory for the table, the
  // table full, the heap damaged): the message is shown, nothing more is
  // scanned or written, and the program ends with this status.
  int stop_status = 0;

  ServiceStates services;  // what each service's parsers keep over the run
};

// The line reader for parsers that read on past the line they were given:
// at most size - 1 bytes; nullptr at the end of the file.
char* read_capture_line(CaptureRun& run, char* buffer, int size);

// The final check of a parsed quote in the table's free slot.
bool accept_quote(CaptureRun& run, QuoteRecord& quote);

// A fixed-width price field: "12 3/8", "3/8", "12.375"; -1 when blank or
// unreadable.
float parse_price_field(const char* field, int width);

// Reads today's date from the run's clock into current_year/current_month.
void read_current_date(CaptureRun& run);

// Makes room for one more record when the table is full but below its
// limit; false at the limit.  When the system refuses the memory it shows
// "Not enough memory" and stops the import (stop_status 255); false from
// then on.
bool grow_quote_table(CaptureRun& run);

// True when a record may still be stored at quote_table[quote_count];
// reading-ahead parsers test it before each record they store (no record
// at or past quote_limit).  The table may move: no reference into it is
// held across this call.
inline bool quote_table_has_room(CaptureRun& run) {
  return run.quote_count < run.quote_capacity || grow_quote_table(run);
}

// The import step of a run: scans every capture file in order, then sorts,
// de-duplicates and writes the interchange file.  interchange_name (a
// buffer of interchange_size bytes) is read and rewritten: empty means
// "ZANASC.PRN"; on return it holds the name written (empty when no file
// could be opened).  0, or -1 when a capture file could not be opened or
// the interchange file could not be opened or written completely (it
// stays -1 for the rest of the run).  When the import stopped
// (stop_status), the caller ends the program with that status.
short process_captures(CaptureRun& run, int count, char** names, char* interchange_name,
                       int interchange_size);

// The scan of one capture file: opened by the name as given, shown in
// upper case.  0, or -1 when it could not be opened.
short scan_capture_file(CaptureRun& run, const char* name);

// Dispatches every line of an open capture to the parsers, beginning in
// the given service (none: unknown); returns the service the capture ended
// in.  Shows "Too many quotes" and stops the import (stop_status 255)
// when the table fills up.
const CaptureServiceEntry* scan_capture_lines(CaptureRun& run, TextReader& capture,
                                              const CaptureServiceEntry* start,
                                              const char* shown_name);

// The quote table's capacity for a memory budget in bytes: 90 % of the
// records that fit, counted in whole tenths (33,000 bytes give 900).
uint32_t quote_limit_for(uint64_t budget_bytes);
