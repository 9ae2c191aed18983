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

#include "fuzz/fuzz_support.h"
#include "index/symbol_index.h"
#include "platform/console.h"
#include "platform/memory_budget.h"
#include "tests/support/symbol_list_store.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static WorkDirectory scratch("zanfuzz_index");  // one per process, removed at exit
  if (size < 2) return 0;
  const size_t ix_size = take_length(data, size);
  write_bytes(scratch.path() + "/ZANSYM1.IX", data, ix_size);
  write_bytes(scratch.path() + "/ZANSYM1.DB", data + ix_size, size - ix_size);

  DiscardConsole console;
  TableHeap heap;
  SymbolIndex index(console, heap, scratch.path());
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
