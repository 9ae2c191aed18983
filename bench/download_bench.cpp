// Times the import of a CSV download of a million rows of several thousand
// symbols (scan through the CSV service, sort, de-duplication, interchange
// file) against `LC_ALL=C sort` of the same file in the same run, and
// prints rows per second, peak memory and the ratio, each figure the best
// of three runs.  Two row orders: by symbol and date (one security after
// another), and day by day with the symbols shuffled.
// Run: build/download_bench [rows]
//
// Measured on the development machine (15 cores shared), before the rows
// were read ahead by a crew of threads and after:
//   day by day, symbols shuffled   0.45-0.78 -> 0.54-0.55
//   by symbol and date             0.77-1.08 -> 0.66-0.84
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "bench/sort_reference.h"
#include "loader/capture/capture.h"

namespace {

constexpr int kSymbols = 5000;
constexpr int kRepeats = 3;

// The calendar day that follows day by day from 2 January 2006, weekends
// left in (the benchmark reads dates, it does not trade).
struct Day {
  int year = 2006, month = 1, day = 2;
  void next() {
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    const int last = kDays[month - 1] + (month == 2 && leap ? 1 : 0);
    if (++day > last) {
      day = 1;
      if (++month > 12) month = 1, ++year;
    }
  }
};

void write_row(std::FILE* out, const std::string& symbol, const Day& day, std::mt19937& random) {
  const int low = 1000 + static_cast<int>(random() % 90000);  // cents
  const int high = low + static_cast<int>(random() % 500);
  const int close = low + static_cast<int>(random() % (high - low + 1));
  const int open = low + static_cast<int>(random() % (high - low + 1));
  const long volume = 100 + static_cast<long>(random() % 5000000);
  std::fprintf(out, "%s,%04d-%02d-%02d,%d.%02d,%d.%02d,%d.%02d,%d.%02d,%ld\n", symbol.c_str(),
               day.year, day.month, day.day, open / 100, open % 100, high / 100, high % 100,
               low / 100, low % 100, close / 100, close % 100, volume);
}

long write_download(const std::string& path, long rows, bool by_symbol) {
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (!out) {
    std::perror(path.c_str());
    std::exit(1);
  }
  std::fprintf(out, "Symbol,Date,Open,High,Low,Close,Volume\n");
  std::mt19937 random(42);
  const long days = (rows + kSymbols - 1) / kSymbols;
  long written = 0;
  if (by_symbol) {
    for (int s = 0; s < kSymbols && written < rows; ++s) {
      Day day;
      for (long d = 0; d < days && written < rows; ++d, day.next(), ++written)
        write_row(out, symbol_name(s), day, random);
    }
  } else {
    std::vector<int> order(kSymbols);
    for (int i = 0; i < kSymbols; ++i) order[i] = i;
    Day day;
    for (long d = 0; d < days && written < rows; ++d, day.next()) {
      std::shuffle(order.begin(), order.end(), random);
      for (int k = 0; k < kSymbols && written < rows; ++k, ++written)
        write_row(out, symbol_name(order[k]), day, random);
    }
  }
  std::fclose(out);
  return written;
}

// One import of the download in interchange layout 3: its seconds.
double import_seconds_of(const std::string& download_path, const std::string& interchange_path) {
  const ImportTiming timing = time_import(download_path, interchange_path, 3);
  if (timing.result != 0) std::fprintf(stderr, "import failed\n");
  return timing.seconds;
}

}  // namespace

int main(int argc, char** argv) {
  const long rows = argc > 1 ? std::atol(argv[1]) : 1000000;
  // A budget of 200 MB: the table pages that are never touched cost nothing.
  setenv("ZAN_FREE_MEMORY", "200000000", 1);
  std::string dir = (std::filesystem::temp_directory_path() / "zan_download_bench_XXXXXX").string();
  if (!mkdtemp(dir.data())) {
    std::perror("mkdtemp");
    return 1;
  }
  for (bool by_symbol : {false, true}) {
    const std::string download = dir + "/download.csv";
    const long written = write_download(download, rows, by_symbol);
    const long before_kb = peak_kilobytes();
    // Each figure is the best of kRepeats runs, the two sides taking turns,
    // against a machine shared with other work.  Before each run the files
    // written so far go to the disk, so that no run pays for another's.
    double import_seconds = 1e9, sort_seconds = 1e9, single_sort_seconds = 1e9;
    long after_kb = 0;
    for (int run = 0; run < kRepeats; ++run) {
      sync();
      import_seconds = std::min(import_seconds, import_seconds_of(download, dir + "/ZANASC.PRN"));
      if (run == 0) after_kb = peak_kilobytes();
      sync();
      sort_seconds = std::min(sort_seconds, time_sort(download, dir + "/sorted.csv", false));
      sync();
      single_sort_seconds =
          std::min(single_sort_seconds, time_sort(download, dir + "/sorted.csv", true));
    }
    std::printf("%s: %ld CSV rows of %d symbols\n",
                by_symbol ? "by symbol and date" : "day by day, symbols shuffled", written,
                kSymbols);
    std::printf("  import        %.3f s, %.0f rows/s\n", import_seconds,
                static_cast<double>(written) / import_seconds);
    std::printf("  LC_ALL=C sort %.3f s, %.0f rows/s\n", sort_seconds,
                static_cast<double>(written) / sort_seconds);
    std::printf("  ratio import/sort %.2f\n", import_seconds / sort_seconds);
    std::printf("  (sort --parallel=1 %.3f s, ratio %.2f)\n", single_sort_seconds,
                import_seconds / single_sort_seconds);
    std::printf("  peak memory %.1f MB (%.1f MB before the import)\n",
                static_cast<double>(after_kb) / 1024.0, static_cast<double>(before_kb) / 1024.0);
  }
  std::filesystem::remove_all(dir);
  return 0;
}
