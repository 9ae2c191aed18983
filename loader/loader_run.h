// The loader's entry and the state of one run: reads zan.cnf, applies the
// options, imports the captures, opens the data directories, updates them,
// and returns the exit status.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "config/settings.h"
#include "io/data_store.h"
#include "loader/slots.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/memory_budget.h"

// Everything one run of the loader keeps.  The settings start at their
// built-in defaults with the interchange file name "ZANASC.PRN"; zan.cnf
// and then the options change them.
struct LoaderRun {
  LoaderRun(Console& console_in, const Clock& clock_in) : console(console_in), clock(clock_in) {
    set_text_setting(settings.ASCII_OUTPUT_FILE, kFileNameSize, kDefaultInterchangeName);
  }

  Settings settings;
  Console& console;
  const Clock& clock;
  TableHeap heap;  // the quote table and the slot buffer

  std::unique_ptr<DataStoreOps> ops;  // chosen from DATA_FORMAT
  Directories directories;
  SlotBuffer slots;

  short run_result = 0;   // 0, or -1 once the import or the update failed
  bool imported = false;  // capture files were handed to the import

  // Run settings of the command line that zan.cnf does not hold.
  bool debug = false;                        // -!
  bool divide_volume = false;                // -H (only with the verify setting)
  short column_number = 1;                   // -c: the number taken as close, layout 99
  std::optional<std::string> column_symbol;  // -c: the symbol of a layout-99 file
};

// Deletes the interchange file when SAVE_ASCII_OUTPUT is 0, but never
// after a reports-only run that imported nothing: that file was never read.
void remove_interchange_file(const LoaderRun& run);

// The run: argc and argv as main has them.  The exit status (-1 gives 255).
int run_loader_main(int argc, char** argv);

// Before the run: lets the process hold at least 49 open files (ten
// MASTER files, a data file, the two index files, the report and the
// interchange file besides the standard streams).
void raise_file_limit();
