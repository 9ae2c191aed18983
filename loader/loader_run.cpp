#include "loader/loader_run.h"

#include <sys/resource.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "io/data_format.h"
#include "loader/capture/capture.h"
#include "loader/export/database_export.h"
#include "loader/loader_messages.h"
#include "loader/long_options.h"
#include "loader/open_directories.h"
#include "loader/options.h"
#include "loader/report/directory_listing.h"
#include "loader/run_locks.h"
#include "loader/standard_output.h"
#include "loader/update/update_step.h"
#include "loader/usage.h"
#include "platform/fatal.h"
#include "platform/file_lookup.h"

namespace {

constexpr rlim_t kOpenFileLimit = 49;

// The one way the program ends before the run's last step: a step below
// has told the user why and returned the status; what the console holds
// is written out and the program exits with it.
[[noreturn]] void end_program(Console& console, int exit_status) {
  console.flush();
  fatal_exit(exit_status);
}

[[noreturn]] void end_program(Console& console, RunStatus status) {
  end_program(console, status.exit_status());
}

// -p: the securities of the first data directory as it stands now, then
// the end of the program.
[[noreturn]] void list_first_directory(LoaderRun& run) {
  int status = list_directory(run.settings.MSP_DATA_DIR[0], run.ops.get(), run.console);
  end_program(run.console, standard_output_status(status));
}

// Hands every argument from first on to the import, with the interchange
// file name as the buffer it reads and rewrites.
void import_captures(LoaderRun& run, int count, char** names) {
  auto capture = std::make_unique<CaptureRun>(run.settings, run.console, run.clock, run.heap);
  capture->debug = run.debug;
  capture->store = run.ops.get();
  run.run_result =
      process_captures(*capture, count, names, run.settings.ASCII_OUTPUT_FILE, kFileNameSize);
  if (capture->stop_status != 0) {
    // The import has shown why it stopped.
    end_program(run.console, capture->stop_status);
  }
  run.imported = true;
}

// Opens the configured data directories; ends the run with 253 when none
// of them holds a data base.
void open_directories(LoaderRun& run) {
  run.directories = Directories{};
  if (run.ops) open_data_directories(run.directories, *run.ops, run.settings, run.console);
  if (run.directories.directory_count == 0) {
    run.console.print(kNoDirectories);
    end_program(run.console, 253);
  }
}

// A format that takes any directory (.PRO files) writes into every opened
// one; one that holds another format's data base (a MASTER) belongs to a
// charting program that will not see the new files.  The user is told
// once, before the update.
void warn_other_data_base(LoaderRun& run) {
  const DataFormat* format = find_data_format(run.settings.DATA_FORMAT);
  if (!format || !format->takes_any_directory || run.settings.ONLY_CREATE_RPTS == 1) return;
  for (int i = 0; i < run.directories.directory_count; ++i) {
    const char* path = run.directories.entries[i].path;
    const DataFormat* held = directory_data_format(path);
    if (!held || held == format) continue;
    run.console.print(kOtherDataBase, path, held->held_description, format->number, format->name);
  }
}

void update_data_directories(LoaderRun& run) {
  if (RunStatus status = allocate_slots(run.slots, run.heap, run.console); status.stopped())
    end_program(run.console, status);
  open_directories(run);
  warn_other_data_base(run);

  // The report, the symbol index and the update itself (or the pass over
  // every security of a reports-only run), between opening the directories
  // and closing them (open_directories has ended a run without operations).
  UpdateStepInput input{run.settings,      run.console,      run.heap,  *run.ops,
                        run.directories,   run.slots,        run.debug, run.divide_volume,
                        run.column_number, run.column_symbol};
  RunStatus stop;
  const UpdateResult updated = run_update_step(input, stop);
  if (stop.stopped()) end_program(run.console, stop);

  // A directory file whose close tells of a lost write: the quotes may
  // not be stored either.
  const bool closed = close_data_directories(run.directories, *run.ops);
  release_slots(run.slots, run.heap);
  // Quotes that did not reach the data base are still in the interchange
  // file: it stays for the next run, whatever SAVE_ASCII_OUTPUT says.  A
  // report not written whole fails the run, though the data base holds
  // the quotes.
  if (updated == UpdateResult::quotes_not_stored || !closed) run.settings.SAVE_ASCII_OUTPUT = 1;
  if (updated != UpdateResult::stored || !closed) run.run_result = -1;
}

// --export and --export-csv: the first data directory written out as text,
// nothing of it changed.  The directory is locked as a run that updates it
// locks it, so that no half-written security is read.  When the text goes
// to standard output, every message goes to standard error.
int export_data_base(LoaderRun& run, const OptionPass& pass) {
  const bool to_standard_output =
      pass.stop == OptionStop::export_interchange && std::strcmp(pass.value, "-") == 0;
  PlainConsole error_console(stderr);
  Console& console = to_standard_output ? static_cast<Console&>(error_console) : run.console;
  RunLocks locks;
  if (run.settings.MSP_DATA_DIR[0][0] != '\0' &&
      !locks.take({run.settings.MSP_DATA_DIR[0]}, console)) {
    console.flush();
    return 255;
  }
  std::unique_ptr<DataStoreOps> ops = select_data_store(run.settings.DATA_FORMAT, console);
  if (!ops) return 255;  // told at start
  int status = pass.stop == OptionStop::export_interchange
                   ? export_interchange(run.settings, *ops, pass.value, console)
                   : export_csv_files(run.settings, *ops, pass.value, console);
  console.flush();
  run.console.flush();
  return status;
}

// The current directory, every configured data directory and the
// interchange file, locked before the import or the update writes
// anything; a run that cannot take them all ends here with 255 and has
// changed nothing.
void lock_directories(LoaderRun& run, RunLocks& locks) {
  std::vector<std::string> directories = {""};
  for (const char* path : run.settings.MSP_DATA_DIR)
    if (path[0] != '\0') directories.emplace_back(path);
  const char* interchange = run.settings.ASCII_OUTPUT_FILE;
  if (!locks.take(directories, run.console) ||
      (interchange[0] != '\0' && !locks.take_for_file(interchange, run.console))) {
    end_program(run.console, 255);
  }
}

}  // namespace

void remove_interchange_file(const LoaderRun& run) {
  if (run.settings.SAVE_ASCII_OUTPUT != 0) return;
  if (run.settings.ONLY_CREATE_RPTS == 1 && !run.imported) return;
  if (run.settings.ASCII_OUTPUT_FILE[0] == '\0') return;
  std::remove(run.settings.ASCII_OUTPUT_FILE);  // a failure changes nothing
}

int run_loader_main(int argc, char** argv) {
  if (std::optional<int> status = answer_long_option(argc, argv)) return *status;
  std::unique_ptr<Console> console = make_stdout_console();
  SystemClock clock;
  auto run = std::make_unique<LoaderRun>(*console, clock);

  console->clear_screen();
  if (const char* refused = refused_memory_setting())
    console->print(kRefusedMemorySetting, refused);
  ConfigKeywordTable keywords = config_keywords(run->settings);
  if (read_keyword_file(kConfigFile, keywords) == 0 && argc <= 1)
    end_program(*console, show_usage(*console));

  // An unknown DATA_FORMAT gives no operations: no data directory can then
  // be opened, and the run ends at that point.  The user is told why.
  run->ops = select_data_store(run->settings.DATA_FORMAT, *console);
  if (!run->ops)
    console->print(kUnknownDataFormat, run->settings.DATA_FORMAT, known_data_formats().c_str());
  const double start_seconds = clock.seconds();

  OptionPass pass = apply_options(*run, argc, argv);
  switch (pass.stop) {
    case OptionStop::usage:
      end_program(*console, show_usage(*console));
    case OptionStop::list_directory:
      list_first_directory(*run);
    case OptionStop::refused:
      end_program(*console, 255);
    case OptionStop::export_interchange:
    case OptionStop::export_csv:
      return export_data_base(*run, pass);
    case OptionStop::none:
      break;
  }
  // The system's own interchange name finds an existing file of any case
  // (a data set copied from DOS may hold "zanasc.prn"), for the import that
  // appends to it, the update that reads it and the deletion alike.
  if (std::strcmp(run->settings.ASCII_OUTPUT_FILE, kDefaultInterchangeName) == 0) {
    set_text_setting(run->settings.ASCII_OUTPUT_FILE, kFileNameSize,
                     resolve_file_nocase("", kDefaultInterchangeName).c_str());
  }
  const bool importing = pass.first_capture < argc;
  auto updating = [&] {
    return run->settings.ASCII_OUTPUT_FILE[0] != '\0' || run->settings.ONLY_CREATE_RPTS == 1;
  };
  RunLocks locks;
  if (importing || updating()) lock_directories(*run, locks);
  if (importing) import_captures(*run, argc - pass.first_capture, argv + pass.first_capture);

  if (run->run_result == 0 && updating()) update_data_directories(*run);

  remove_interchange_file(*run);

  console->print(kFinishedIn, clock.seconds() - start_seconds);
  console->clear_to_eol();
  console->print("\n\r");
  console->flush();
  return static_cast<unsigned char>(run->run_result);
}

void raise_file_limit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
  if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < kOpenFileLimit) {
    limit.rlim_cur = kOpenFileLimit;
    if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < kOpenFileLimit)
      limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
  }
}
