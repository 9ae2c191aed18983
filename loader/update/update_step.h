// The update step of a run: the report file and the symbol index are
// opened, an interrupted update is completed, the index is verified
// against the directories, and the interchange file is applied (or every
// security reported, in a reports-only run).
#pragma once

#include <optional>
#include <string>

#include "config/settings.h"
#include "io/data_store.h"
#include "loader/slots.h"
#include "platform/console.h"
#include "platform/memory_budget.h"
#include "platform/run_status.h"

// What the run hands to its update step: the settings, the open
// directories and the command-line choices that zan.cnf does not hold.
struct UpdateStepInput {
  Settings& settings;
  Console& console;
  TableHeap& heap;
  DataStoreOps& ops;
  Directories& directories;
  SlotBuffer& slots;
  bool debug = false;
  bool divide_volume = false;
  short column_number = 1;
  const std::optional<std::string>& column_symbol;
};

// How the step ended, when it did not stop the run: the data base holds
// the interchange file's quotes, or it does but zan.rpt was not written
// whole, or quotes did not reach it (they are still in the interchange
// file, which the run then keeps).  Each but the first fails the run.
enum class UpdateResult { stored, report_not_written, quotes_not_stored };

// An update that stopped the run (stop.stopped()) has told why; the run
// control then ends the program with stop's status.
UpdateResult run_update_step(const UpdateStepInput& input, RunStatus& stop);
