#include "loader/update/update_step.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "loader/update/update_driver.h"
#include "loader/update/update_journal.h"
#include "loader/update/update_messages.h"

namespace {

bool sync_directories(UpdateRun& run) {
  for (int i = 0; i < run.directories.directory_count; ++i) {
    const DirectoryState& directory = run.directories.entries[i];
    if (run.ops.sync_directory_files(directory.master) == 0) continue;
    const int error = run.ops.take_write_failure();
    run.console.print(kDirectoryNotCompleted, directory.path, std::strerror(error ? error : EIO));
    return false;
  }
  return true;
}

// The update proper, with the index open and the report begun: an
// interrupted update completed, the index verified, then the interchange
// file applied (or every security reported).  True when the quotes
// reached the data base; false when some did not, or the run stopped
// (a stop is left in the run: run_stopped).
bool apply_update(UpdateRun& update) {
  if (!replay_update_journal(update)) return false;
  index_verify(update.index, update.ops, update.directories);
  if (update.index.stop.stopped()) return false;
  // Every file is read whole when the verify setting rescans them all.
  update.ops.read_whole_files(update.settings.VERIFY_MSP_FILES != 0);
  if (update.reports_only) {
    report_all_securities(update);
    return true;
  }
  bool stored = update_from_interchange(update, update.settings.ASCII_OUTPUT_FILE) == 0;
  if (run_stopped(update)) return false;
  // What the update wrote to the directories' own files reaches the disk
  // before the interchange file, which holds its quotes, may be deleted.
  if (!sync_directories(update)) stored = false;
  // Quotes the store kept out for what a directory holds (told as they
  // were): not stored, so the run failed.
  if (update.ops.take_refusal()) stored = false;
  return stored;
}

// Ends the step where the run stopped: nothing more reaches the data
// base, the index or the report.
UpdateResult stopped(SymbolIndex& index, RunStatus status, RunStatus& stop) {
  index_abandon(index);
  stop = status;
  return UpdateResult::quotes_not_stored;
}

}  // namespace

UpdateResult run_update_step(const UpdateStepInput& run, RunStatus& stop) {
  SymbolIndex index(run.console, run.heap);
  // The index first: when another loader holds it, or it cannot be made,
  // nothing is touched, zan.rpt included, and the interchange file stays
  // for a later run since its quotes have not reached the data base.
  const int opened = index_open(index);
  if (opened == kIndexLocked || opened == kIndexFailed) {
    run.console.print(kDataBaseNotUpdated);
    return UpdateResult::quotes_not_stored;
  }
  SummaryReport report(run.settings, run.console);
  open_report(report, index);

  InterchangeReader reader(run.settings, run.console, stdin);
  reader.column_number = run.column_number;
  if (run.column_symbol) {
    std::strncpy(reader.column_symbol, run.column_symbol->c_str(), kSymbolBufferSize - 1);
    reader.column_symbol_given = true;
  }
  UpdateRun update(run.settings, run.console, run.ops, run.directories, index, report, run.slots,
                   reader);
  update.debug = run.debug;
  update.divide_volume = run.divide_volume;
  update.reports_only = run.settings.ONLY_CREATE_RPTS == 1;

  const bool stored = apply_update(update);
  if (run_stopped(update)) return stopped(index, update.stop, stop);
  const bool report_written = close_report(report, index, !stored);
  if (index.stop.stopped()) stop = index.stop;
  if (!stored) return UpdateResult::quotes_not_stored;
  return report_written ? UpdateResult::stored : UpdateResult::report_not_written;
}
