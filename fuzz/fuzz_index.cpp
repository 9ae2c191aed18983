// Writes arbitrary bytes as ZANSYM1.IX and ZANSYM1.DB in a scratch
// directory, then runs a verification, lookups, an addition and a summary
// write over them.  A damaged index gives messages, never a crash, and
// nothing is written outside the scratch directory.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "index/summacc.h"
#include "platform/console.h"
#include "platform/memory_budget.h"
#include "tests/support/symbol_list_store.h"

namespace {

class NullConsole : public Console {
 public:
  void write(std::string_view) override {}
};

// One scratch directory per process, removed at exit.
struct Scratch {
  std::string directory;
  Scratch() {
    char pattern[] = "/tmp/zanfuzz_index.XXXXXX";
    if (!mkdtemp(pattern)) std::abort();
    directory = pattern;
  }
  ~Scratch() {
    std::remove((directory + "/ZANSYM1.IX").c_str());
    std::remove((directory + "/ZANSYM1.DB").c_str());
    rmdir(directory.c_str());
  }
};


void write_bytes(const std::string& path, const uint8_t* data, size_t size) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) std::abort();
  if (size) std::fwrite(data, 1, size, file);
  std::fclose(file);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Scratch scratch;
  if (size < 2) return 0;
  size_t ix_size = std::min<size_t>(size - 2, data[0] | (data[1] << 8));
  write_bytes(scratch.directory + "/ZANSYM1.IX", data + 2, ix_size);
  write_bytes(scratch.directory + "/ZANSYM1.DB", data + 2 + ix_size, size - 2 - ix_size);

  NullConsole console;
  TableHeap heap;
  SymbolIndex index(console, heap, scratch.directory);
  if (index_open(index) != kIndexOpened) return 0;
  SymbolListStore store(1);  // one directory of a few fixed symbols
  store.directories[0].symbols = {"IBM", "T", "", "LONGNAME"};
  Directories directories;
  directories.directory_count = 1;
  directories.entries[0].master = store.handle(0);
  index_verify(index, store, directories);
  SymbolSummary summary;
  for (const char* symbol : {"IBM", "T", "GE", ""}) {
    if (index_lookup(index, symbol, summary) == 1) index_write_summary(index, summary);
  }
  if (index_add(index, "NEW") == 1) {
    summary_init(summary, "NEW");
    index_write_summary(index, summary);
  }
  index_close(index);
  return 0;
}
