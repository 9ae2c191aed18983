#include "loader/loader_run.h"

#include <sys/resource.h>

#include <cstdio>
#include <cstring>

#include "loader/capture/capture.h"
#include "loader/options.h"
#include "loader/report/directory_listing.h"
#include "loader/update/update_step.h"
#include "loader/usage.h"
#include "platform/fatal.h"
#include "platform/file_lookup.h"

namespace {

constexpr const char* kConfigFile = "zan.cnf";
constexpr const char* kDefaultInterchangeName = "ZANASC.PRN";
constexpr rlim_t kOpenFileLimit = 49;

// -p: the securities of the first data directory as it stands now, then
// the end of the program.
[[noreturn]] void list_first_directory(LoaderRun& run) {
  int status = list_directory(run.settings.MSP_DATA_DIR[0], run.ops.get(), run.console);
  fatal_exit(status);
}

// Hands every argument from first on to the import, with the interchange
// file name as the buffer it reads and rewrites.
void import_captures(LoaderRun& run, int count, char** names) {
  auto capture = std::make_unique<CaptureRun>(run.settings, run.console, run.clock, run.heap);
  capture->debug = run.debug;
  run.run_result = process_captures(*capture, count, names, run.settings.ASCII_OUTPUT_FILE,
                                    kFileNameSize);
  run.imported = true;
}

// Opens the configured data directories; ends the run with 253 when none
// of them holds a data base.
void open_directories(LoaderRun& run) {
  run.directories = Directories{};
  if (run.ops) open_data_directories(run.directories, *run.ops, run.settings, run.console);
  if (run.directories.directory_count == 0) {
    run.console.print("NO MSP MASTER FILES DEFINED..ZAN UPDATE DONE\n");
    fatal_exit(253);
  }
}

void update_data_directories(LoaderRun& run) {
  allocate_slots(run.slots, run.heap, run.console);
  open_directories(run);

  // The report, the symbol index and the update itself (or the pass over
  // every security of a reports-only run), between opening the directories
  // and closing them: they set run.run_result.
  run_update_step(run);

  if (run.ops) close_data_directories(run.directories, *run.ops);
  release_slots(run.slots, run.heap);
}

}  // namespace

void remove_interchange_file(const LoaderRun& run) {
  if (run.settings.SAVE_ASCII_OUTPUT != 0) return;
  if (run.settings.ONLY_CREATE_RPTS == 1 && !run.imported) return;
  if (run.settings.ASCII_OUTPUT_FILE[0] == '\0') return;
  std::remove(run.settings.ASCII_OUTPUT_FILE);  // a failure changes nothing
}

int run_loader_main(int argc, char** argv) {
  std::unique_ptr<Console> console = make_stdout_console();
  SystemClock clock;
  auto run = std::make_unique<LoaderRun>(*console, clock);

  console->clear_screen();
  ConfigKeywordTable keywords = config_keywords(run->settings);
  if (read_keyword_file(kConfigFile, keywords) == 0 && argc <= 1) show_usage(*console);

  // An unknown DATA_FORMAT gives no operations: no data directory can then
  // be opened, and the run ends at that point.  The user is told why.
  run->ops = select_data_store(run->settings.DATA_FORMAT, *console);
  if (!run->ops)
    console->print("ZANRUN - DATA_FORMAT %d is unknown: 0 is MetaStock, 1 is .PRO files\r\n",
                   run->settings.DATA_FORMAT);
  const double start_seconds = clock.seconds();

  OptionPass pass = apply_options(*run, argc, argv);
  switch (pass.stop) {
    case OptionStop::usage:
      show_usage(*console);
    case OptionStop::list_directory:
      list_first_directory(*run);
    case OptionStop::refused:
      fatal_exit(255);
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
  if (pass.first_capture < argc)
    import_captures(*run, argc - pass.first_capture, argv + pass.first_capture);

  if (run->run_result == 0 &&
      (run->settings.ASCII_OUTPUT_FILE[0] != '\0' || run->settings.ONLY_CREATE_RPTS == 1)) {
    update_data_directories(*run);
  }

  remove_interchange_file(*run);

  console->print("\n\rZANRUN - finished in %7.2f seconds", clock.seconds() - start_seconds);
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
