#include "loader/update/security_merge.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "loader/update/rising_extremes.h"
#include "loader/update/update_journal.h"
#include "loader/update/update_messages.h"
#include "loader/update/verify.h"
#include "platform/file_lookup.h"

namespace {

// Records taken from the data file per call while its tail is loaded.
constexpr int32_t kRecordsReadAtOnce = 256;

// Where the quote goes: replace a held day or insert in date order.  A
// record read from the file to widen the range never replaces a held day,
// since the batch's quote for that day is the later one.
void place_quote(UpdateRun& run, const PriceRecord& q, bool replace) {
  SlotBuffer& s = run.slots;
  PriceRecord* slots = s.slot_buffer;
  const int32_t count = s.slot_count;
  if (count == 0 || q.date > slots[count - 1].date) {
    slots[count] = q;
    ++s.slot_count;
    run.insert_hint = 0;
    return;
  }
  int32_t found = -1;
  if (run.last_replaced >= 0 && run.last_replaced + 1 < count &&
      compare_dates(slots[run.last_replaced + 1], q) == 0) {
    found = run.last_replaced + 1;
  } else {
    int32_t low = 0, high = count - 1;
    while (low <= high) {
      const int32_t middle = low + (high - low) / 2;
      const int order = compare_dates(slots[middle], q);
      if (order == 0) {
        found = middle;
        break;
      }
      if (order < 0)
        low = middle + 1;
      else
        high = middle - 1;
    }
  }
  if (found >= 0) {
    if (replace) {
      slots[found] = q;
      run.slots_as_read = std::min(run.slots_as_read, found);
    }
    run.last_replaced = found;
    return;
  }
  int32_t at;
  const int32_t hint = run.insert_hint;
  if (hint >= 0 && hint + 1 < count && slots[hint].date < q.date && slots[hint + 1].date > q.date) {
    at = hint + 1;
    run.insert_hint = at;
  } else {
    at = static_cast<int32_t>(std::upper_bound(slots, slots + count, q,
                                               [](const PriceRecord& a, const PriceRecord& b) {
                                                 return a.date < b.date;
                                               }) -
                              slots);
  }
  std::memmove(slots + at + 1, slots + at, static_cast<size_t>(count - at) * sizeof(PriceRecord));
  slots[at] = q;
  run.slots_as_read = std::min(run.slots_as_read, at);
  ++s.slot_count;
}

// False when the buffer is full: the run stops (run.stop).
bool check_room(UpdateRun& run, const PriceRecord& q) {
  if (run.slots.slot_count < run.slots.slot_capacity) return true;
  run.console.print(kTooManyQuotes, run.slots.slot_count);
  print_trace_line(run.console, q, '\r');
  dump_slots(run);
  run.console.print(kEditTheFile);
  run.stop = RunStatus::stop(255);
  return false;
}

// Room for the quote: the buffer grows as the security needs it, within
// its capacity; a budget that cannot be had after all stops the run.
bool take_room(UpdateRun& run, const PriceRecord& q) {
  if (!check_room(run, q)) return false;
  if (room_for_one_more(run.slots)) return true;
  run.console.print(kNoMemoryForQuotes);
  run.stop = RunStatus::stop(255);
  return false;
}

// The file's records from where it stands into the slot buffer, as
// merge_quote of each would put them.  The records read straight into the
// buffer are checked there, and those that come after the held ones in
// date order (every record of a file in order) stay where they were read;
// the first that does not, and those after it, are placed one by one.
// What does not fit goes through merge_quote, which stops the run as a
// full buffer or a short memory does.  A read that fails ends the loading
// there, as the end of the file does.
void load_file_records(UpdateRun& run) {
  SlotBuffer& s = run.slots;
  const int32_t expected = std::max(run.current_security.last_record - 1 - run.rewrite_start, 0);
  int32_t loaded = 0;
  std::vector<PriceRecord> out_of_order;
  for (;;) {
    const int32_t room = room_for_more(s, std::max(expected - loaded, kRecordsReadAtOnce));
    if (room <= 0) break;
    PriceRecord* read_to = s.slot_buffer + s.slot_count;
    const int32_t read = run.ops.read_prices(run.current_file, read_to, room);
    if (read <= 0) return;
    loaded += read;
    const int32_t unchanged = check_loaded_fields(run, read_to, read);
    const PriceRecord* slots = s.slot_buffer;
    const int32_t before = s.slot_count;
    int32_t count = before;
    int32_t in_order = 0;
    if (count == 0 && read > 0) {
      ++count;
      ++in_order;
    }
    // Eight at a time while all eight rise, then one by one.
    while (in_order + 8 <= read) {
      bool rising = true;
      const PriceRecord* next = slots + count;
      rising &= (next[0].date > next[-1].date) & (next[1].date > next[0].date) &
                (next[2].date > next[1].date) & (next[3].date > next[2].date) &
                (next[4].date > next[3].date) & (next[5].date > next[4].date) &
                (next[6].date > next[5].date) & (next[7].date > next[6].date);
      if (!rising) break;
      count += 8;
      in_order += 8;
    }
    while (in_order < read && (count == 0 || slots[count].date > slots[count - 1].date)) {
      ++count;
      ++in_order;
    }
    if (in_order > 0) run.insert_hint = 0;
    s.slot_count = static_cast<int16_t>(count);
    // The records stay as read up to the first the check changed.
    if (run.slots_as_read == before) run.slots_as_read = before + std::min(in_order, unchanged);
    if (in_order < read) {
      // Out of the buffer first: placing them moves its slots.
      out_of_order.assign(read_to + in_order, read_to + read);
      for (const PriceRecord& record : out_of_order) place_quote(run, record, true);
    }
  }
  PriceRecord record;
  while (!run.stop.stopped() && run.ops.read_prices(run.current_file, &record, 1) == 1)
    merge_quote(run, record);
}

// The summary's running figures held apart from it while a buffer is
// passed, so that they stay in registers: the summary could share memory
// with the records for all the compiler knows.
struct RunningFigures {
  explicit RunningFigures(const SymbolSummary& summary)
      : volume_sum(summary.volume_sum),
        high(summary.high),
        high_date(summary.high_date),
        low(summary.low),
        low_date(summary.low_date) {}
  void add(const PriceRecord& w, int32_t slots_to_end, int32_t average_days) {
    if (slots_to_end <= average_days) volume_sum += w.volume;
    if (!(w.low >= low)) {
      low = w.low;
      low_date = w.date;
    }
    if (w.high > high) {
      high = w.high;
      high_date = w.date;
    }
  }
  void store(SymbolSummary& summary) const {
    summary.volume_sum = volume_sum;
    summary.high = high;
    summary.high_date = high_date;
    summary.low = low;
    summary.low_date = low_date;
  }
  float volume_sum, high, high_date, low, low_date;
};

// The figures of a buffer whose dates rise strictly (no day twice) and
// whose high and low hold no NaN, as RunningFigures::add of every slot in
// turn makes them, without a test and a jump per slot: the high is the
// first slot's that reaches the largest high, when that is above the
// running one (the low likewise), and the volumes are added in order.
// The first known_rising slots are known to rise already (those as read,
// in the order the loading found).  False, nothing changed, for any
// other buffer.
bool add_rising_figures(RunningFigures& figures, const PriceRecord* slots, int32_t count,
                        int32_t known_rising, int32_t average_days) {
  if (count <= 0 || std::isnan(figures.high) || std::isnan(figures.low)) return false;
  float high = figures.high, low = figures.low;
  if (!rising_extremes(slots, count, known_rising, high, low)) return false;
  if (high > figures.high) {
    int32_t i = 0;
    while (!(slots[i].high == high)) ++i;
    figures.high = slots[i].high;
    figures.high_date = slots[i].date;
  }
  if (low < figures.low) {
    int32_t i = 0;
    while (!(slots[i].low == low)) ++i;
    figures.low = slots[i].low;
    figures.low_date = slots[i].date;
  }
  for (int32_t i = std::max(count - average_days, 0); i < count; ++i)
    figures.volume_sum += slots[i].volume;
  return true;
}

// Slots i, i + 1, ... that share slot i's date: written once, as slot i.
int32_t equal_date_run(const SlotBuffer& s, int32_t i) {
  int32_t n = 1;
  while (i + n < s.slot_count && s.slot_buffer[i + n].date == s.slot_buffer[i].date) ++n;
  return n;
}

// -H divides the volume of a quote from the interchange file; a record read
// back from the data file holds its volume as stored already.  quote_dates
// is sorted by then (flush_security).
PriceRecord record_to_write(const UpdateRun& run, const PriceRecord& slot) {
  PriceRecord w = slot;
  if (run.divide_volume &&
      std::binary_search(run.quote_dates.begin(), run.quote_dates.end(), slot.date))
    w.volume = w.volume / 100;
  return w;
}

// The data file's name, for messages, as its data store names it
// (F<n>.DAT, F<n>.MWD or SYMBOL.PRO).
std::string data_file_name(const UpdateRun& run) {
  const DirectoryState& directory = run.directories.entries[run.current_directory];
  return join_path(directory.path,
                   run.ops.listed_file_name(directory.master, run.current_security));
}

// Saves the records to be written from out[first] on (file record
// rewrite_start + first): all of them, since records the file held past
// the point may be moved beyond its old end.  False (errno set) when the
// journal is not safely on the disk.
bool journal_rewrite(UpdateRun& run, const PriceRecord* out, int32_t first, int32_t end) {
  UpdateJournal journal;
  journal.directory_path = run.directories.entries[run.current_directory].path;
  journal.symbol = run.current_symbol;
  journal.rewrite_start = run.rewrite_start + first;
  journal.records.assign(out + first, out + end);
  return write_update_journal(journal.directory_path, journal);
}

void stop_on_failed_write(UpdateRun& run, const char* symbol, int error) {
  // Not closed: closing would write the header and MASTER record of a
  // half-written file.  A journal, if any, stays for the next run.
  run.console.print(kRecordsNotWritten, symbol, data_file_name(run).c_str(),
                    error ? std::strerror(error) : "the record did not fit");
  // The store puts back what a failed write changed; when it could not,
  // the journal written before restores it.
  if (run.ops.take_file_left_changed())
    run.console.print(kStoppedNextRunCompletes, symbol);
  else
    run.console.print(kStoppedLeftAsItWas, symbol);
  run.stop = RunStatus::stop(255);
}

// Writes the records from the rewrite position: those the file holds there
// already are not written again, and a journal is written first only when
// some record the file counts is to be written over with other bytes (an
// append alone, or a full rewrite that changes nothing, needs none).  The
// last record is always written, so the file's bookkeeping (its last record, the directory's dates)
// comes out as a record-by-record rewrite leaves it.  True when journaled.
bool write_rewritten_range(UpdateRun& run, const char* symbol, const PriceRecord* out,
                           int32_t count, int32_t as_read, int32_t records_before) {
  DataStoreOps& ops = run.ops;
  const int32_t held = ops.held_prices(run.current_file, out, count, as_read);
  const int32_t overwritten_end = std::min(count, records_before - run.rewrite_start);
  bool journaled = false;
  if (held < overwritten_end) {
    // No record the file counts is written over unless the journal that
    // can restore it is on the disk.
    if (!journal_rewrite(run, out, held, count)) {
      const int error = errno;
      run.console.print(kJournalNotWrittenAtMerge,
                        journal_path(run.directories.entries[run.current_directory].path).c_str(),
                        std::strerror(error));
      ops.close_security(run.current_file);
      run.current_file = nullptr;
      run.console.print(kStoppedLeftAsItWas, symbol);
      run.stop = RunStatus::stop(255);
      return false;
    }
    journaled = true;
  }
  errno = 0;
  const int32_t written = ops.write_prices(run.current_file, out, count, std::min(held, count - 1));
  if (written != count) stop_on_failed_write(run, symbol, errno);
  return journaled;
}

}  // namespace

int compare_dates(const PriceRecord& a, const PriceRecord& b) {
  if (a.date > b.date) return 1;
  if (a.date < b.date) return -1;
  return 0;
}

int compare_slots(const PriceRecord& a, const PriceRecord& b) {
  if (a.date > b.date) return 1;
  if (a.date < b.date) return -1;
  return a.volume > b.volume ? -1 : 1;
}

void sort_slots(UpdateRun& run) {
  SlotBuffer& s = run.slots;
  run.slots_as_read = 0;
  if (s.slot_count == 0) return;
  std::stable_sort(
      s.slot_buffer, s.slot_buffer + s.slot_count,
      [](const PriceRecord& a, const PriceRecord& b) { return compare_slots(a, b) < 0; });
  if (run.debug) run.console.print("%d sorted entries\n", s.slot_count);
}

int32_t find_rewrite_position(UpdateRun& run, float date) {
  DataStoreOps& ops = run.ops;
  FileHandle* file = run.current_file;
  ops.seek_price(file, 0, kSeekEnd);
  while (ops.tell_price(file) > 0) {
    ops.seek_price(file, -1, kSeekCurrent);
    PriceRecord record;
    if (ops.read_price(file, record) != 1) break;  // an unreadable record ends the walk
    run.previous_record = record;
    if (date > record.date) break;
    ops.seek_price(file, -1, kSeekCurrent);
  }
  return ops.tell_price(file);
}

void load_security_tail(UpdateRun& run, const PriceRecord& first) {
  run.quote_dates.clear();
  run.slots_as_read = 0;
  run.rewrite_start = 0;
  run.full_rescan = run.settings.VERIFY_MSP_FILES != 0;
  const int16_t file_last = run.current_security.last_record;
  const int16_t summary_last = run.current_summary.last_record;
  if (run.reports_only) {
    if (summary_last + 1 < file_last) run.full_rescan = true;
  } else if (file_last != summary_last) {
    run.full_rescan = true;
  }
  if (run.full_rescan) {
    summary_init(run.current_summary, run.current_symbol);
    run.console.clear_to_eol();
    if (run.settings.VERIFY_MSP_FILES != 0)
      run.console.print("RE-VERIFY in progress for %s\r", run.current_symbol);
    else
      run.console.print("RE-SCAN in progress High and Low for %s\r", run.current_symbol);
  } else {
    run.rewrite_start = find_rewrite_position(run, first.date);
  }
  run.ops.seek_price(run.current_file, run.rewrite_start, kSeekStart);
  load_file_records(run);
}

void merge_quote(UpdateRun& run, const PriceRecord& q) {
  if (!take_room(run, q)) return;
  PriceRecord checked = q;
  check_quote_fields(run, checked);
  place_quote(run, checked, true);
}

void merge_batch_quote(UpdateRun& run, const PriceRecord& q) {
  if (run.rewrite_start > 0 && !(q.date > run.previous_record.date)) {
    // The quote belongs before the range read from the file: read the
    // file back to its date, so it replaces or joins its day in order.
    const int32_t old_start = run.rewrite_start;
    const int32_t new_start = find_rewrite_position(run, q.date);
    if (new_start < old_start) {
      run.slots_as_read = 0;  // the slots no longer start at the file's rewrite_start
      run.ops.seek_price(run.current_file, new_start, kSeekStart);
      for (int32_t index = new_start; index < old_start; ++index) {
        PriceRecord record;
        if (run.ops.read_price(run.current_file, record) != 1) break;
        if (!take_room(run, record)) return;
        check_quote_fields(run, record);
        place_quote(run, record, false);
      }
      run.rewrite_start = new_start;
    }
  }
  merge_quote(run, q);
  if (run.divide_volume && !run.stop.stopped()) run.quote_dates.push_back(q.date);
}

void accumulate_figures(UpdateRun& run, const PriceRecord& w, int32_t slots_to_end) {
  RunningFigures figures(run.current_summary);
  figures.add(w, slots_to_end, run.settings.AVERAGE_VOLUME_DAYS);
  figures.store(run.current_summary);
}

int add_older_volumes(UpdateRun& run, SymbolSummary& summary, int32_t first, int32_t end) {
  if (first > end || first <= 0) return 0;
  run.ops.seek_price(run.current_file, first, kSeekStart);
  for (int32_t index = first; index < end; ++index) {
    PriceRecord record;
    if (run.ops.read_price(run.current_file, record) != 1) {
      run.console.print(kVolumeAverageError);
      return -1;
    }
    summary.volume_sum += record.volume;
    ++summary.volume_days;
  }
  return summary.volume_days;
}

int flush_security(UpdateRun& run, const char* symbol) {
  DataStoreOps& ops = run.ops;
  SlotBuffer& s = run.slots;
  SymbolSummary& summary = run.current_summary;
  if (run.resort_needed) sort_slots(run);
  std::sort(run.quote_dates.begin(), run.quote_dates.end());
  if (s.slot_count == 0) {
    ops.close_security(run.current_file);
    run.current_file = nullptr;
    return 0;
  }

  const int32_t records_before = run.current_security.last_record - 1;
  if (!run.reports_only && ops.seek_price(run.current_file, run.rewrite_start, kSeekStart) != 0) {
    run.console.print(kRewritePositioning, symbol);
    run.stop = RunStatus::stop(255);
    return 0;
  }

  summary.volume_sum = 0;
  run.written_count = 0;
  int32_t previous = 0, latest = 0;
  bool repeated_dates = false;
  {
    const PriceRecord* slots = s.slot_buffer;
    const int32_t count = s.slot_count;
    const int32_t average_days = run.settings.AVERAGE_VOLUME_DAYS;
    RunningFigures figures(summary);
    int32_t written = 0;
    if (add_rising_figures(figures, slots, count, run.slots_as_read, average_days)) {
      written = count;
      latest = count - 1;
      previous = std::max(count - 2, 0);
    }
    for (int32_t i = written; i < count;) {
      int32_t n = 1;
      while (i + n < count && slots[i + n].date == slots[i].date) ++n;
      if (n > 1) repeated_dates = true;
      // The figures use the volume as held, so the average is never of
      // divided and undivided days mixed.
      figures.add(slots[i], count - i, average_days);
      ++written;
      previous = latest;
      latest = i;
      i += n;
    }
    figures.store(summary);
    run.written_count = written;
  }
  bool journaled = false;
  const int result = 1;
  if (!run.reports_only) {
    // The buffer is what the file gets, unless a day is held twice or a
    // volume is to be divided: then the records as written are made.
    const PriceRecord* out = s.slot_buffer;
    int32_t out_count = s.slot_count;
    int32_t as_read = run.slots_as_read;
    std::vector<PriceRecord> made;
    if (repeated_dates || (run.divide_volume && !run.quote_dates.empty())) {
      made.reserve(static_cast<size_t>(run.written_count));
      for (int32_t i = 0; i < s.slot_count; i += equal_date_run(s, i))
        made.push_back(record_to_write(run, s.slot_buffer[i]));
      out = made.data();
      out_count = static_cast<int32_t>(made.size());
      as_read = 0;
    }
    journaled = write_rewritten_range(run, symbol, out, out_count, as_read, records_before);
    if (run.stop.stopped()) return 0;
  }

  PriceRecord previous_record;
  if (previous != latest)
    previous_record = s.slot_buffer[previous];
  else if (run.rewrite_start > 0)
    previous_record = run.previous_record;
  // else: nothing before the only record passed; compare with zeros.
  const PriceRecord latest_record = s.slot_buffer[latest];

  summary.volume_sum -= latest_record.volume;
  ops.get_security(run.current_file, run.current_security);
  summary.last_record = run.current_security.last_record;
  const int32_t days = std::min<int32_t>(run.written_count - 1, run.settings.AVERAGE_VOLUME_DAYS);
  summary.volume_days = static_cast<int16_t>(days);
  const int32_t record_count = run.current_security.last_record - 1;
  const int32_t average_days = run.settings.AVERAGE_VOLUME_DAYS;
  add_older_volumes(run, summary, record_count - average_days - 1,
                    record_count - run.written_count);

  report_line(run.report, previous_record, latest_record, run.current_security, summary);
  screen_line(run.report, previous_record, latest_record, run.current_security, summary);

  if (run.keep_summary_location) {
    summary.directory = run.kept_directory;
    summary.master_offset = run.kept_master_offset;
  } else {
    summary.directory = static_cast<uint8_t>(run.current_directory);
    summary.master_offset = run.current_security.master_offset;
  }
  index_write_summary(run.index, summary);
  if (run_stopped(run)) return 0;
  const DirectoryState& directory = run.directories.entries[run.current_directory];
  int closed = ops.close_security(run.current_file);
  run.current_file = nullptr;
  // The journal goes only once what it would restore is on the disk: the
  // data file as it was closed, and its directory record.
  if (closed == 0 && journaled) closed = ops.sync_directory_files(directory.master);
  if (closed != 0 && !run.reports_only) {
    // The records are written but not all that counts them: the journal,
    // if any, stays, and the interchange file too, for the next run.
    const int error = ops.take_write_failure();
    run.console.print(kSecurityNotCompleted, symbol, data_file_name(run).c_str(),
                      std::strerror(error ? error : EIO));
    run.console.print(kStoppedNextRunCompletes, symbol);
    run.stop = RunStatus::stop(255);
    return 0;
  }
  if (journaled && !remove_update_journal(directory.path)) {
    // Done, but the next run would do it again: the run is told as failed.
    run.console.print(kJournalNotRemovedAtMerge, journal_path(directory.path).c_str(),
                      std::strerror(errno));
    run.console.print(kStoppedAfter, symbol);
    run.stop = RunStatus::stop(255);
    return 0;
  }
  return result;
}

void print_trace_line(Console& console, const PriceRecord& w, char end) {
  console.print("DATE %6.0f HI %7.3f LO %7.3f CL %7.3f VOL %8.0f%c", static_cast<double>(w.date),
                static_cast<double>(w.high), static_cast<double>(w.low),
                static_cast<double>(w.close), static_cast<double>(w.volume), end);
}

void dump_slots(UpdateRun& run) {
  for (int32_t i = 0; i < run.slots.slot_count; ++i) {
    run.console.print("%04d/", i);
    print_trace_line(run.console, run.slots.slot_buffer[i], '\r');
  }
}
