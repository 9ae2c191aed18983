#include "loader/update/update_step.h"

#include <cstdio>
#include <cstring>

#include "loader/update/update_driver.h"
#include "loader/update/update_journal.h"

short run_update_step(const UpdateStepInput& run) {
  SymbolIndex index(run.console, run.heap);
  // The index first: when another loader holds it, or it cannot be made,
  // nothing is touched, zan.rpt included, and the interchange file stays
  // for a later run since its quotes have not reached the data base.
  const int opened = index_open(index);
  if (opened == kIndexLocked || opened == kIndexFailed) {
    run.console.print("ZANRUN - the data base was not updated\r\n");
    run.settings.SAVE_ASCII_OUTPUT = 1;
    return -1;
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

  if (!replay_update_journal(update)) {
    run.settings.SAVE_ASCII_OUTPUT = 1;
    close_report(report, index);
    return -1;
  }
  index_verify(index, run.ops, run.directories);
  // Every file is read whole when the verify setting rescans them all.
  run.ops.read_whole_files(run.settings.VERIFY_MSP_FILES != 0);
  short result = 0;
  if (update.reports_only)
    report_all_securities(update);
  else
    result = update_from_interchange(update, run.settings.ASCII_OUTPUT_FILE);
  // Quotes the store kept out for what a directory holds (told as they
  // were): not stored, so the interchange file stays and the run failed.
  if (!update.reports_only && run.ops.take_refusal()) {
    run.settings.SAVE_ASCII_OUTPUT = 1;
    if (result == 0) result = -1;
  }
  close_report(report, index);
  return result;
}
