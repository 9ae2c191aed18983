// Feeds arbitrary bytes to the zan.cnf reader, writes the settings it read
// back through the writer, and reads that file again: whatever the input,
// the second read must give the same settings as the first.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "config/keyword_file.h"
#include "config/settings.h"

namespace {

// One scratch directory per process, removed at exit.
struct Scratch {
  std::string directory;
  std::string input;
  std::string output;
  Scratch() {
    // mkdtemp writes the final name over the X's, so the pattern has to be a writable array and
    // not a string literal.
    char pattern[] = "/tmp/zanfuzz.XXXXXX";
    if (!mkdtemp(pattern)) std::abort();
    directory = pattern;
    input = directory + "/in.cnf";
    output = directory + "/zan.cnf";
  }
  // rmdir takes only an empty directory, so each file goes first, including a .new beside the
  // output. Removing a name that does not exist merely fails.
  ~Scratch() {
    std::remove(input.c_str());
    std::remove(output.c_str());
    std::remove((output + ".new").c_str());
    rmdir(directory.c_str());
  }
};

// Strings are compared up to their NUL, so leftover bytes behind it do not count. A setting that
// is not listed here can be lost in the round trip without being noticed.
bool same_settings(const Settings& a, const Settings& b) {
  for (int slot = 0; slot < kDirectorySlots; ++slot)
    if (std::strcmp(a.MSP_DATA_DIR[slot], b.MSP_DATA_DIR[slot]) != 0) return false;
  return a.DATA_FORMAT == b.DATA_FORMAT && a.AVERAGE_VOLUME_DAYS == b.AVERAGE_VOLUME_DAYS &&
         a.AVERAGE_CHANGE_PCTG == b.AVERAGE_CHANGE_PCTG &&
         a.FLAG_PRICE_CHANGE_PCTG == b.FLAG_PRICE_CHANGE_PCTG && a.QUIET_LEVEL == b.QUIET_LEVEL &&
         a.SKIP_MISSING_SYMBOLS == b.SKIP_MISSING_SYMBOLS &&
         a.VERIFY_MSP_FILES == b.VERIFY_MSP_FILES && a.PRINT_DIRECTORY == b.PRINT_DIRECTORY &&
         a.ONLY_CREATE_RPTS == b.ONLY_CREATE_RPTS &&
         std::strcmp(a.ASCII_OUTPUT_FILE, b.ASCII_OUTPUT_FILE) == 0 &&
         a.ASCII_OUTPUT_FORMAT == b.ASCII_OUTPUT_FORMAT &&
         a.APPEND_ASCII_OUTPUT == b.APPEND_ASCII_OUTPUT &&
         std::strcmp(a.RAW_QUOTE_FILE, b.RAW_QUOTE_FILE) == 0 &&
         a.SAVE_ASCII_OUTPUT == b.SAVE_ASCII_OUTPUT;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Scratch scratch;
  // Both file names are reused for each input; "wb" cuts the file to nothing first, so no bytes of
  // a longer earlier input remain.
  std::FILE* file = std::fopen(scratch.input.c_str(), "wb");
  if (!file) return 0;
  std::fwrite(data, 1, size, file);
  std::fclose(file);

  auto quiet = [](const char*, const char*) {};
  Settings first;
  ConfigKeywordTable first_table = config_keywords(first);
  // Reading through the table fills `first`. Any result but 1 aborts, however malformed the bytes
  // are.
  if (read_keyword_file(scratch.input, first_table, quiet) != 1) std::abort();
  if (!write_keyword_file(scratch.output, first_table)) return 0;

  // Starts from fresh settings, so a value the writer drops shows up as a difference unless it
  // equals the default.
  Settings second;
  ConfigKeywordTable second_table = config_keywords(second);
  if (read_keyword_file(scratch.output, second_table, quiet) != 1) std::abort();
  if (!same_settings(first, second)) std::abort();
  return 0;
}
