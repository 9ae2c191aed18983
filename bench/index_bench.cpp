// The symbol index with many securities: verification from nothing (every
// security added), verification of an existing index (every security found
// through the memory index), and 10,000 lookups, through the memory index
// and through the file search that a damaged index falls back to.
// Run: index_bench [securities ...]   (default 2550 and 30000)
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "index/symbol_index.h"
#include "platform/console.h"
#include "platform/memory_budget.h"
#include "tests/support/symbol_list_store.h"

namespace {

constexpr int kDirectories = 10;
constexpr int kLookups = 10000;

double verify(const std::string& path, SymbolListStore& store, Console& console) {
  TableHeap heap;
  SymbolIndex index(console, heap, path);
  Directories directories;
  directories.directory_count = kDirectories;
  for (int i = 0; i < kDirectories; ++i) {
    store.seek_master(store.handle(i), 0, kSeekStart);
    directories.entries[i].master = store.handle(i);
  }
  auto start = std::chrono::steady_clock::now();
  index_open(index);
  index_verify(index, store, directories);
  index_close(index);
  return seconds_since(start);
}

// Microseconds per lookup of symbols spread over the whole index.
double lookups(const std::string& path, const std::vector<std::string>& symbols, bool memory_index,
               Console& console) {
  TableHeap heap;
  SymbolIndex index(console, heap, path);
  index_open(index);
  if (memory_index) index_load(index);
  SymbolSummary summary;
  int found = 0;
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kLookups; ++i)
    found += index_lookup(index, symbols[(static_cast<size_t>(i) * 7919) % symbols.size()].c_str(),
                          summary);
  double elapsed = seconds_since(start);
  index_close(index);
  if (found != kLookups) std::fprintf(stderr, "only %d of %d lookups found\n", found, kLookups);
  return elapsed / kLookups * 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> sizes;
  for (int i = 1; i < argc; ++i)
    sizes.push_back(std::clamp(std::atoi(argv[i]), 1, kMaxIndexEntries));
  if (sizes.empty()) sizes = {2550, 30000};
  PlainConsole quiet(stderr);
  for (int size : sizes) {
    char pattern[] = "/tmp/index_bench.XXXXXX";
    if (!mkdtemp(pattern)) return 1;
    std::string path = pattern;
    SymbolListStore store(kDirectories);  // the securities dealt out among ten directories
    std::vector<std::string> symbols;
    for (int i = 0; i < size; ++i) {
      char symbol[16];
      std::snprintf(symbol, sizeof symbol, "S%06d", i % 1000000);
      symbols.push_back(symbol);
      store.directories[i % kDirectories].symbols.push_back(symbol);
    }
    double build = verify(path, store, quiet);
    double again = verify(path, store, quiet);
    double memory = lookups(path, symbols, true, quiet);
    double file = lookups(path, symbols, false, quiet);
    std::printf(
        "%6d symbols: verify from nothing %.3f s, verify existing %.3f s, "
        "lookup %.2f us (memory index), %.1f us (file search)\n",
        size, build, again, memory, file);
    std::filesystem::remove_all(path);
  }
  return 0;
}
