// Times the whole import (scan, sort, de-duplication, interchange file) of
// a Prodigy capture of a million quote lines, against `LC_ALL=C sort` of
// as many comma-separated lines, and prints lines per second, peak memory
// and the ratio.  Run: build/import_bench [quote lines]
#include <unistd.h>

#include <algorithm>
#include <chrono>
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

constexpr int kSymbols = 8000;

std::string symbol_name(int index) {
  char name[16];
  std::snprintf(name, sizeof name, "%c%c%c%d", 'A' + index % 26, 'A' + index / 26 % 26,
                'A' + index / 676 % 26, index / 17576);
  return name;
}

// "12 3/8" style prices, right-aligned in their columns.
std::string price(int eighths) {
  char text[16];
  if (eighths % 8 == 0) std::snprintf(text, sizeof text, "%d", eighths / 8);
  else if (eighths % 2 == 1) std::snprintf(text, sizeof text, "%d %d/8", eighths / 8, eighths % 8);
  else if (eighths % 4 == 2) std::snprintf(text, sizeof text, "%d %d/4", eighths / 8, eighths % 8 / 2);
  else std::snprintf(text, sizeof text, "%d 1/2", eighths / 8);
  return text;
}

void place(std::string& line, int column, int width, const std::string& text) {
  line.replace(column + width - static_cast<int>(text.size()), text.size(), text);
}

struct Generated {
  long quote_lines = 0;
};

// Writes a capture of days screens, each listing the symbols in a random
// order; and the same quotes as comma-separated lines for sort.
Generated write_files(const std::string& capture_path, const std::string& csv_path, long lines,
                      bool sorted) {
  std::FILE* capture = std::fopen(capture_path.c_str(), "wb");
  std::FILE* csv = std::fopen(csv_path.c_str(), "wb");
  if (!capture || !csv) {
    std::perror("bench files");
    std::exit(1);
  }
  std::mt19937 random(42);
  std::vector<int> order(kSymbols);
  for (int i = 0; i < kSymbols; ++i) order[i] = i;
  Generated generated;
  int day = 0;
  while (generated.quote_lines < lines) {
    // Weekdays from Monday 6 January 1992 on, written as the banner shows them.
    int month = 1 + day / 20 % 12, date = 6 + day % 20;
    if (!sorted) {
      std::fprintf(capture, "PRODIGY (R) interactive personal service %d/%d/92 4:35 PM\r\n", month, date);
    } else if (day == 0) {
      std::fprintf(capture, "PRODIGY (R) interactive personal service 1/6/92 4:35 PM\r\n");
    }
    if (!sorted || day == 0)
      std::fprintf(capture, "Stock        Last/    Change     Open       High       Low      Volume\r\n");
    if (!sorted) std::shuffle(order.begin(), order.end(), random);
    for (int k = 0; k < kSymbols && generated.quote_lines < lines; ++k) {
      std::string symbol;
      if (sorted) {
        char name[24];
        std::snprintf(name, sizeof name, "S%06ld", generated.quote_lines);
        symbol = name;
      } else {
        symbol = symbol_name(order[k]);
      }
      int low = 80 + static_cast<int>(random() % 800);
      int high = low + static_cast<int>(random() % 40);
      int last = low + (high > low ? static_cast<int>(random() % (high - low + 1)) : 0);
      int open = low + (high > low ? static_cast<int>(random() % (high - low + 1)) : 0);
      long volume = 100 * (1 + static_cast<long>(random() % 50000));
      std::string line(74, ' ');
      line.replace(0, symbol.size(), symbol);
      place(line, 10, 8, price(last));
      place(line, 29, 10, price(open));
      place(line, 40, 10, price(high));
      place(line, 51, 10, price(low));
      place(line, 64, 10, std::to_string(volume));
      std::fprintf(capture, "%s\r\n", line.c_str());
      std::fprintf(csv, "%s,92%02d%02d,%.3f,%.3f,%.3f,%ld\n", symbol.c_str(), month, date,
                   high / 8.0, low / 8.0, last / 8.0, volume / 100);
      ++generated.quote_lines;
    }
    ++day;
  }
  std::fclose(capture);
  std::fclose(csv);
  return generated;
}

struct ImportFigures {
  double seconds = 0;
  uint32_t written = 0;
};

ImportFigures time_import(const std::string& capture_path, const std::string& interchange_path) {
  Settings settings;
  settings.ASCII_OUTPUT_FORMAT = 2;
  std::FILE* sink = std::fopen("/dev/null", "w");
  PlainConsole console(sink);
  SystemClock clock;
  TableHeap heap;
  CaptureRun run(settings, console, clock, heap);
  char interchange[kFileNameSize];
  std::snprintf(interchange, sizeof interchange, "%s", interchange_path.c_str());
  std::string name = capture_path;
  char* names[] = {name.data()};
  double start = now_seconds();
  short result = process_captures(run, 1, names, interchange, kFileNameSize);
  ImportFigures figures;
  figures.seconds = now_seconds() - start;
  std::fclose(sink);
  if (result != 0) std::fprintf(stderr, "import failed\n");
  return figures;
}

}  // namespace

int main(int argc, char** argv) {
  long lines = argc > 1 ? std::atol(argv[1]) : 1000000;
  // A budget of 200 MB: the table pages that are never touched cost nothing.
  setenv("ZAN_FREE_MEMORY", "200000000", 1);
  std::string dir = (std::filesystem::temp_directory_path() / "zan_import_bench_XXXXXX").string();
  if (!mkdtemp(dir.data())) {
    std::perror("mkdtemp");
    return 1;
  }
  for (bool sorted : {false, true}) {
    Generated generated = write_files(dir + "/capture", dir + "/lines.csv", lines, sorted);
    long before_kb = peak_kilobytes();
    ImportFigures figures = time_import(dir + "/capture", dir + "/ZANASC.PRN");
    long after_kb = peak_kilobytes();
    double sort_seconds = time_sort(dir + "/lines.csv", dir + "/sorted.csv", false);
    double single_sort_seconds = time_sort(dir + "/lines.csv", dir + "/sorted.csv", true);
    std::printf("%s capture: %ld quote lines\n", sorted ? "sorted" : "shuffled", generated.quote_lines);
    std::printf("  import        %.3f s, %.0f lines/s\n", figures.seconds,
                generated.quote_lines / figures.seconds);
    std::printf("  LC_ALL=C sort %.3f s, %.0f lines/s\n", sort_seconds,
                generated.quote_lines / sort_seconds);
    std::printf("  ratio import/sort %.2f\n", figures.seconds / sort_seconds);
    std::printf("  (sort --parallel=1 %.3f s, ratio %.2f)\n", single_sort_seconds,
                figures.seconds / single_sort_seconds);
    std::printf("  peak memory %.1f MB (%.1f MB before the import), %.1f bytes a quote above it\n",
                after_kb / 1024.0, before_kb / 1024.0,
                (after_kb - before_kb) * 1024.0 / static_cast<double>(generated.quote_lines));
  }
  std::filesystem::remove_all(dir);
  return 0;
}
