// Feeds arbitrary command lines to the loader's option pass: the input is
// split at NUL bytes into arguments.  The pass must never read past the
// arguments or write past a setting, and the index it hands back must lie
// within the command line.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "loader/options.h"
#include "platform/clock.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> words{"zanrun"};
  std::string word;
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      words.push_back(word);
      word.clear();
    } else {
      word.push_back(static_cast<char>(data[i]));
    }
  }
  if (!word.empty()) words.push_back(word);
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);

  DiscardConsole console;
  FixedClock clock{LocalTime{}};
  LoaderRun run(console, clock);
  int argc = static_cast<int>(words.size());
  OptionPass pass = apply_options(run, argc, argv.data());
  if (pass.first_capture < 1 || pass.first_capture > argc) std::abort();
  if (std::strlen(run.settings.ASCII_OUTPUT_FILE) >= kFileNameSize) std::abort();
  if (std::strlen(run.settings.MSP_DATA_DIR[0]) >= kDirectorySlotSize) std::abort();
  return 0;
}
