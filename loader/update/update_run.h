// The state of the data-base update for one run: what it works with (the
// settings, the data store, the opened directories, the symbol index, the
// report, the slot buffer) and the per-security state that the driver and
// the merge share.  Owned by one run, so a test builds a fresh one.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "config/settings.h"
#include "index/symbol_index.h"
#include "io/data_store.h"
#include "loader/interchange/interchange_reader.h"
#include "loader/report/summary_report.h"
#include "loader/slots.h"
#include "platform/console.h"
#include "platform/run_status.h"

struct UpdateRun {
  UpdateRun(Settings& settings_in, Console& console_in, DataStoreOps& ops_in,
            Directories& directories_in, SymbolIndex& index_in, SummaryReport& report_in,
            SlotBuffer& slots_in, InterchangeReader& reader_in)
      : settings(settings_in),
        console(console_in),
        ops(ops_in),
        directories(directories_in),
        index(index_in),
        report(report_in),
        slots(slots_in),
        reader(reader_in) {}

  Settings& settings;
  Console& console;
  DataStoreOps& ops;
  Directories& directories;
  SymbolIndex& index;
  SummaryReport& report;
  SlotBuffer& slots;
  InterchangeReader& reader;   // the interchange line reader (file symbol)
  std::FILE* answers = stdin;  // where the new-security questions are answered

  bool debug = false;          // -!
  bool reports_only = false;   // -r or ONLY_CREATE_RPTS
  bool divide_volume = false;  // -H after the verify setting

  // The security being updated.
  FileHandle* current_file = nullptr;
  SecurityRecord current_security;
  char current_symbol[kSymbolBufferSize] = {};
  int16_t current_directory = 0;
  SymbolSummary current_summary;

  int32_t rewrite_start = 0;    // first price record rewritten
  PriceRecord previous_record;  // the record just before the rewritten range
  bool full_rescan = false;     // whole file read, summary started afresh
  int32_t written_count = 0;    // slots passed to the file
  int32_t last_replaced = -1;   // slot the merge last overwrote, -1 none
  int32_t insert_hint = 0;
  bool resort_needed = false;  // the interchange file was out of date order
  // Slots 0 .. slots_as_read - 1 are the file's records from rewrite_start
  // on exactly as read, in strictly rising date order: the store need not
  // compare them to know that they are in place, nor the summary their
  // dates.  Whatever changes or moves a slot below it lowers it.
  int32_t slots_as_read = 0;
  // With divide_volume: the dates of this security's quotes from the
  // interchange file, the only volumes divided as they are written.
  std::vector<float> quote_dates;

  int16_t new_security_directory = 0;

  // Set by whatever stops the run (after telling why); the update then
  // returns at once, writing nothing more, and the run control ends the
  // program with its status.
  RunStatus stop;

  // Symbols whose quotes could not be stored for an error (a data file
  // that would not open or was damaged, an addition refused), as against
  // those the user chose to skip: the run fails, and its interchange file
  // stays for the next one.
  std::vector<std::string> symbols_not_stored;

  // A reports-only pass that found a security in another directory than
  // its summary names keeps the summary's directory and position hint.
  bool keep_summary_location = false;
  uint8_t kept_directory = 0;
  int32_t kept_master_offset = 0;

  // The field under check by check_quote_fields (6 high .. 1 open interest)
  // and the record it belongs to.
  int checked_field = 0;
  PriceRecord* checked_record = nullptr;

  // Where earlier builds kept the update journal ("" is the current
  // directory): one they left there is still completed.  The journals of
  // this build live in the data directories.
  std::string journal_directory;
};

// Whether the run has stopped, by the update or by the index or the data
// store below it (whose stop then becomes the run's).
inline bool run_stopped(UpdateRun& run) {
  if (!run.stop.stopped()) run.stop = run.index.stop;
  if (!run.stop.stopped()) run.stop = run.ops.stop_status();
  return run.stop.stopped();
}
