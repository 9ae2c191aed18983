#include "loader/update/update_driver.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "interchange/layouts.h"
#include "io/data_format.h"
#include "io/symbol_field.h"
#include "loader/update/new_security.h"
#include "loader/update/security_merge.h"
#include "loader/update/update_journal.h"
#include "loader/update/update_messages.h"
#include "platform/text_file.h"

namespace {

// What the update tells on standard error rather than the screen: the
// console's text goes out first, so that the two streams keep the order
// in which they were told.
__attribute__((format(printf, 2, 3))) void tell_on_standard_error(UpdateRun& run,
                                                                  const char* format, ...) {
  run.console.flush();
  va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
}

// The date of a line cut to an integer, kept in range for damaged input.
int32_t line_date(float date) {
  if (!(date > -2e9f && date < 2e9f)) return 0;
  return static_cast<int32_t>(date);
}

// The handle of the symbol from hint on when it is a daily security.
FileHandle* open_if_daily(UpdateRun& run, MasterHandle* master, const char* symbol, int32_t hint) {
  FileHandle* file = run.ops.open_security(master, symbol, hint);
  if (!file) return nullptr;
  run.ops.get_security(file, run.current_security);
  if (run.current_security.period == 'D') return file;
  run.ops.close_security(file);
  return nullptr;
}

// Opens the symbol in directory i; the handle when it is a daily security.
// A weekly or monthly security of the symbol does not end the search in
// its directory: a daily one may stand after it, and the walk finds it.
FileHandle* open_daily(UpdateRun& run, int i, const char* symbol, int32_t hint) {
  MasterHandle* master = run.directories.entries[i].master;
  FileHandle* file = run.ops.open_security(master, symbol, hint);
  if (!file) return nullptr;
  run.ops.get_security(file, run.current_security);
  if (run.current_security.period == 'D') return file;
  run.ops.close_security(file);
  run.ops.seek_master(master, 0, kSeekStart);
  SecurityRecord walked;
  while (run.ops.next_security(master, walked)) {
    if (walked.period != 'D' || walked.long_symbol[0] != '\0' ||
        std::strcmp(walked.symbol, symbol) != 0)
      continue;
    return open_if_daily(run, master, symbol, walked.master_offset);
  }
  return nullptr;
}

// The directory whose walk holds a daily security of the symbol, or -1: a
// security that is there but did not open is not a missing one.
int directory_holding(UpdateRun& run, const char* symbol) {
  for (int i = 0; i < run.directories.directory_count; ++i) {
    MasterHandle* master = run.directories.entries[i].master;
    run.ops.seek_master(master, 0, kSeekStart);
    SecurityRecord walked;
    while (run.ops.next_security(master, walked))
      if (walked.period == 'D' && walked.long_symbol[0] == '\0' &&
          std::strcmp(walked.symbol, symbol) == 0)
        return i;
  }
  return -1;
}

// A symbol whose quotes an error kept out of the data base, once however
// many batches it has in the file.
void not_stored(UpdateRun& run, const char* symbol) {
  std::vector<std::string>& symbols = run.symbols_not_stored;
  if (std::find(symbols.begin(), symbols.end(), symbol) == symbols.end())
    symbols.emplace_back(symbol);
}

// A date the format cannot hold would be written as another day.
bool date_is_storable(UpdateRun& run, const char* symbol, const PriceRecord& record) {
  const std::string refusal = run.ops.date_refusal(record.date);
  if (refusal.empty()) return true;
  run.console.print(kDateNotStorable, symbol, static_cast<double>(record.date), refusal.c_str());
  return false;
}

}  // namespace

bool symbol_is_usable(UpdateRun& run, const char* symbol) {
  if (std::strlen(symbol) > static_cast<size_t>(kMaxSymbolLength)) {
    run.console.print(kSymbolTooLongToStore, symbol, kMaxSymbolLength);
    return false;
  }
  if (!run.ops.accepts_symbol(symbol)) {
    run.console.print(kSymbolNotFileName, symbol);
    return false;
  }
  return true;
}

int locate_security(UpdateRun& run, const char* symbol, const PriceRecord& first) {
  const int indexed = index_lookup(run.index, run.current_symbol, run.current_summary);
  if (run_stopped(run)) return 0;
  if (!indexed) summary_init(run.current_summary, run.current_symbol);

  FileHandle* file = nullptr;
  int found = -1;
  errno = 0;
  if (indexed && run.current_summary.directory < run.directories.directory_count) {
    const int d = run.current_summary.directory;
    file = open_daily(run, d, symbol, run.current_summary.master_offset);
    if (file) found = d;
  }
  for (int i = 0; indexed && found < 0 && i < run.directories.directory_count; ++i) {
    file = open_daily(run, i, symbol, 0);
    if (file) found = i;
  }
  if (found >= 0) {
    run.current_summary.directory = static_cast<uint8_t>(found);
    run.current_summary.master_offset = run.current_security.master_offset;
    run.current_directory = static_cast<int16_t>(found);
    run.current_file = file;
    return 1;
  }
  if (indexed) {
    // Present but not opened: a damaged security was described by its
    // store; a system error is told here.  Never asked about or added.
    const int error = errno;
    const int holding = directory_holding(run, symbol);
    if (holding >= 0) {
      not_stored(run, symbol);
      if (error != 0)
        run.console.print(kDataFileNotOpened, symbol, run.directories.entries[holding].path,
                          file_error_text(error));
      return 0;
    }
  }

  if (!run.reader.file_symbol_set) {
    if (run.settings.SKIP_MISSING_SYMBOLS != 0) return 0;
    if (!ask_new_security(run, symbol, first)) return 0;
  } else {
    // The symbol came from the file's name or from the user: no question.
    fill_new_security(run, symbol, symbol, first);
    run.new_security_directory = 0;
  }
  run.current_directory = run.new_security_directory;
  const DirectoryState& directory = run.directories.entries[run.current_directory];
  // Should the run stop inside a journaled addition (MetaStock's), the
  // next run removes the data file it left and adds the security again
  // under the same number.  The format says whether it needs that.
  const DataFormat* format = find_data_format(run.settings.DATA_FORMAT);
  const bool journaled = !format || format->journals_additions;
  if (journaled) {
    UpdateJournal journal;
    journal.kind = kJournalAddition;
    journal.directory_path = directory.path;
    journal.symbol = run.current_security.symbol;
    journal.data_files = run.ops.present_data_files(directory.master);
    if (!write_update_journal(directory.path, journal)) {
      const int error = errno;
      run.console.print(kJournalNotWritten, journal_path(directory.path).c_str(),
                        std::strerror(error));
      run.console.print(kStoppedNotAdded, symbol);
      run.stop = RunStatus::stop(255);
      return 0;
    }
  }
  run.current_file = run.ops.create_security(directory.master, run.current_security);
  if (const int error = run.ops.take_write_failure()) {
    // A failed write, not a refusal: the journal stays, so that the next
    // run removes what the addition left and adds the security again.
    if (run.current_file) run.ops.close_security(run.current_file);
    run.current_file = nullptr;
    run.console.print(kSecurityNotAdded, symbol, directory.path, std::strerror(error));
    run.console.print(kStoppedNextRunAdds, symbol);
    run.stop = RunStatus::stop(255);
    return 0;
  }
  if (journaled && !remove_update_journal(directory.path)) {
    const int error = errno;
    if (run.current_file) run.ops.close_security(run.current_file);
    run.current_file = nullptr;
    run.console.print(kJournalNotRemoved, journal_path(directory.path).c_str(),
                      std::strerror(error));
    run.console.print(kStoppedNextRunAdds, symbol);
    run.stop = RunStatus::stop(255);
    return 0;
  }
  if (!run.current_file) {
    run.console.print(kCannotBeAdded, symbol, directory.path);
    not_stored(run, symbol);
    return 0;
  }
  run.ops.get_security(run.current_file, run.current_security);
  summary_init(run.current_summary, run.current_symbol);
  if (!index_add(run.index, run.current_symbol)) {
    if (run_stopped(run)) return 0;
    run.console.print(kNotAddedToIndex, symbol);
  }
  return 1;
}

short update_from_interchange(UpdateRun& run, const char* file_name) {
  run.console.print("Processing quote file '%s'\r\n", file_name);
  run.current_symbol[0] = '\0';
  start_interchange_file(run.reader, file_name);
  run.resort_needed = false;
  if (layout_dates_from_file_name(run.settings.ASCII_OUTPUT_FORMAT)) {
    run.stop = file_name_date(run.reader, file_name);
    if (run.stop.stopped()) return -1;
  }

  TextReader file;
  if (!file.open(file_name)) {
    const int error = errno;
    tell_on_standard_error(run, kInterchangeNotOpened, file_name, file_error_text(error));
    return -1;
  }

  bool batch_open = false;
  int32_t previous_date = 0;
  char line[kInterchangeLineSize];
  char symbol[kSymbolBufferSize];
  while (read_interchange_line(run.reader, file, line) >= 0) {
    PriceRecord record;
    if (!parse_interchange_line(run.reader, line, symbol, record)) {
      if (!run.reader.stop.stopped()) continue;
      run.stop = run.reader.stop;
      return -1;
    }
    if (!date_is_storable(run, symbol, record)) continue;
    if (std::strcmp(symbol, run.current_symbol) != 0) {
      previous_date = 0;
      if (batch_open) {
        if (run.debug) dump_slots(run);
        flush_security(run, run.current_symbol);
        if (run_stopped(run)) return -1;
        batch_open = false;
      }
      run.slots.slot_count = 0;
      copy_symbol(run.current_symbol, kSymbolBufferSize, symbol);
      if (!symbol_is_usable(run, symbol)) continue;
      if (!locate_security(run, symbol, record)) {
        if (run_stopped(run)) return -1;
        continue;
      }
      run.ops.get_security(run.current_file, run.current_security);
      load_security_tail(run, record);
      if (run_stopped(run)) return -1;
      batch_open = true;
    }
    if (!run.resort_needed && static_cast<float>(previous_date) > record.date) {
      run.resort_needed = true;
      run.console.print("\r\nASCII input not in date order. Will re-sort.\r\n");
    }
    previous_date = line_date(record.date);
    if (batch_open) merge_batch_quote(run, record);
    if (run_stopped(run)) return -1;
  }
  if (batch_open) {
    if (run.debug) dump_slots(run);
    flush_security(run, run.current_symbol);
    if (run_stopped(run)) return -1;
  }
  if (!run.symbols_not_stored.empty()) {
    const size_t count = run.symbols_not_stored.size();
    run.console.print(kQuotesNotStored, count, count == 1 ? "" : "s", file_name);
    return -1;
  }
  return 0;
}

short report_all_securities(UpdateRun& run) {
  for (int i = 0; i < run.directories.directory_count; ++i) {
    MasterHandle* master = run.directories.entries[i].master;
    run.current_directory = static_cast<int16_t>(i);
    run.ops.seek_master(master, 0, kSeekStart);
    SecurityRecord walked;
    while (run.ops.next_security(master, walked)) {
      // Never indexed (the verification told them): its first 8
      // characters may be another security's symbol.
      if (walked.long_symbol[0] != '\0') continue;
      run.slots.slot_count = 0;
      errno = 0;
      FileHandle* file = run.ops.open_security(master, walked.symbol, walked.master_offset);
      if (!file) {
        const int error = errno;
        // A file refused for its contents has been described by its store;
        // only a system error has a description to add.
        if (error != 0)
          tell_on_standard_error(run, kSecurityNotOpenedBecause, walked.symbol,
                                 std::strerror(error));
        else
          tell_on_standard_error(run, kSecurityNotOpened, walked.symbol);
        continue;
      }
      run.current_file = file;
      run.ops.get_security(file, run.current_security);
      copy_symbol(run.current_symbol, kSymbolBufferSize, run.current_security.symbol);
      PriceRecord last;
      if (run.current_security.last_record <= 1 || run.ops.seek_price(file, -1, kSeekEnd) != 0 ||
          run.ops.read_price(file, last) != 1) {
        run.ops.close_security(file);
        run.current_file = nullptr;
        continue;
      }
      run.keep_summary_location = false;
      if (!index_lookup(run.index, run.current_symbol, run.current_summary)) {
        if (run_stopped(run)) return -1;
        summary_init(run.current_summary, run.current_symbol);
        index_add(run.index, run.current_symbol);
        if (run_stopped(run)) return -1;
      } else if (run.current_summary.directory != i) {
        run.keep_summary_location = true;
        run.kept_directory = run.current_summary.directory;
        run.kept_master_offset = run.current_summary.master_offset;
      }
      load_security_tail(run, last);
      if (run_stopped(run)) return -1;
      flush_security(run, run.current_symbol);
      if (run_stopped(run)) return -1;
      run.keep_summary_location = false;
    }
  }
  return 0;
}
