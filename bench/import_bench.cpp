// Times the whole import (scan, sort, de-duplication, interchange file) of
// Prodigy captures against `LC_ALL=C sort` of the same quotes as
// comma-separated lines, run side by side, and prints each ratio:
//   shuffled     days of screens, each listing the symbols in a random order
//   sorted       one screen of symbols in ascending order
//   descending   one screen of symbols in descending order
//   desc. pairs  descending symbols, each captured twice in a row with the
//                same volume and other prices (an order on which a
//                first-record quicksort is quadratic)
// then the write phase alone (the sorted table to the interchange file)
// against `dd bs=64k` of the same bytes.
// Run: build/import_bench [quote lines, default 16,000,000]
//
// Measured on the development machine (15 cores shared, ext4, warm cache),
// 16M lines, before the stock lines were read ahead by a crew of threads
// and after (ranges over runs; the reference slows more than the import
// when the machine is loaded):
//   shuffled          0.40-0.46  -> 0.27-0.31
//   sorted            0.90-1.11  -> 0.32-0.50
//   descending        0.97-1.13  -> 0.34
//   descending pairs  1.33-1.71  -> 0.81-0.94
//   write phase       0.98-1.69  -> 1.22-1.29
// Then, the sort with threads of its own against the sort through the
// work crew (three interleaved pairs of runs, the machine shared):
//   shuffled          0.40-0.55  -> 0.32-0.56
//   sorted            0.61-0.98  -> 0.58-0.72
//   descending        0.57-0.61  -> 0.60-0.89
//   descending pairs  1.18-1.25  -> 0.95-1.04
//   write phase       1.02-1.06  -> 0.99-1.05
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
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
#include "loader/interchange/interchange_writer.h"

namespace {

constexpr int kSymbols = 8000;

// "12 3/8" style prices, right-aligned in their columns.
std::string price(int eighths) {
  char text[16];
  if (eighths % 8 == 0)
    std::snprintf(text, sizeof text, "%d", eighths / 8);
  else if (eighths % 2 == 1)
    std::snprintf(text, sizeof text, "%d %d/8", eighths / 8, eighths % 8);
  else if (eighths % 4 == 2)
    std::snprintf(text, sizeof text, "%d %d/4", eighths / 8, eighths % 8 / 2);
  else
    std::snprintf(text, sizeof text, "%d 1/2", eighths / 8);
  return text;
}

void place(std::string& line, int column, int width, const std::string& text) {
  line.replace(column + width - static_cast<int>(text.size()), text.size(), text);
}

enum class Shape { shuffled, sorted, descending, descending_pairs };

const char* shape_name(Shape shape) {
  switch (shape) {
    case Shape::shuffled:
      return "shuffled";
    case Shape::sorted:
      return "sorted";
    case Shape::descending:
      return "descending";
    case Shape::descending_pairs:
      return "descending pairs";
  }
  return "";
}

struct Generated {
  long quote_lines = 0;
};

// Writes a capture of the shape, and the same quotes as comma-separated
// lines for sort.
Generated write_files(const std::string& capture_path, const std::string& csv_path, long lines,
                      Shape shape) {
  std::FILE* capture = std::fopen(capture_path.c_str(), "wb");
  std::FILE* csv = std::fopen(csv_path.c_str(), "wb");
  if (!capture || !csv) {
    std::perror("bench files");
    std::exit(1);
  }
  static char capture_buffer[1 << 20], csv_buffer[1 << 20];
  std::setvbuf(capture, capture_buffer, _IOFBF, sizeof capture_buffer);
  std::setvbuf(csv, csv_buffer, _IOFBF, sizeof csv_buffer);
  std::mt19937 random(42);
  std::vector<int> order(kSymbols);
  for (int i = 0; i < kSymbols; ++i) order[i] = i;
  Generated generated;
  const bool shuffled = shape == Shape::shuffled;
  int day = 0;
  int low = 0, high = 0, last = 0, open = 0;
  long volume = 0;
  while (generated.quote_lines < lines) {
    // Weekdays from Monday 6 January 1992 on, written as the banner shows them.
    int month = 1 + day / 20 % 12, date = 6 + day % 20;
    if (shuffled || day == 0) {
      std::fprintf(capture, "PRODIGY (R) interactive personal service %d/%d/92 4:35 PM\r\n", month,
                   date);
      std::fprintf(capture,
                   "Stock        Last/    Change     Open       High       Low      Volume\r\n");
    }
    if (shuffled) std::shuffle(order.begin(), order.end(), random);
    for (int k = 0; k < kSymbols && generated.quote_lines < lines; ++k) {
      const long n = generated.quote_lines;
      std::string symbol;
      switch (shape) {
        case Shape::shuffled:
          symbol = symbol_name(order[k]);
          break;
        case Shape::sorted:
          symbol = ordered_symbol(n);
          break;
        case Shape::descending:
          symbol = ordered_symbol(lines - n);
          break;
        case Shape::descending_pairs:
          symbol = ordered_symbol(lines / 2 - n / 2);
          break;
      }
      const bool repeat = shape == Shape::descending_pairs && n % 2 == 1;
      if (!repeat) {
        low = 80 + static_cast<int>(random() % 800);
        high = low + static_cast<int>(random() % 40);
        volume = 100 * (1 + static_cast<long>(random() % 50000));
      }
      // The second of a pair: the same volume, other prices.
      last = low + (high > low ? static_cast<int>(random() % (high - low + 1)) : 0);
      open = low + (high > low ? static_cast<int>(random() % (high - low + 1)) : 0);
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
    if (shuffled) ++day;
  }
  std::fclose(capture);
  std::fclose(csv);
  return generated;
}

Settings bench_settings() {
  Settings settings;
  settings.ASCII_OUTPUT_FORMAT = 2;
  return settings;
}

// The write phase alone: a sorted table of lines quotes written to path;
// its seconds.
double time_write_phase(const std::string& path, long lines) {
  Settings settings = bench_settings();
  std::FILE* sink = std::fopen("/dev/null", "w");
  PlainConsole console(sink);
  SystemClock clock;
  TableHeap heap;
  CaptureRun run(settings, console, clock, heap);
  std::vector<QuoteRecord> table(static_cast<size_t>(lines));
  std::mt19937 random(7);
  for (long i = 0; i < lines; ++i) {
    QuoteRecord& quote = table[static_cast<size_t>(i)];
    std::snprintf(quote.symbol, sizeof quote.symbol, "%s", ordered_symbol(i / 20).c_str());
    quote.date = 0x920106 + static_cast<uint32_t>(i % 20);
    quote.low = static_cast<float>(80 + random() % 800) / 8.0f;
    quote.high = quote.low + static_cast<float>(random() % 40) / 8.0f;
    quote.close = quote.open = quote.low;
    quote.volume = static_cast<float>(1 + random() % 50000);
  }
  run.quote_table = table.data();
  run.quote_count = static_cast<uint32_t>(lines);
  TextWriter out;
  if (!out.open(path, "w")) {
    std::perror(path.c_str());
    std::exit(1);
  }
  double start = now_seconds();
  write_interchange(run, out);
  bool closed = out.close();
  double seconds = now_seconds() - start;
  std::fclose(sink);
  run.quote_table = nullptr;
  if (!closed) std::fprintf(stderr, "write failed\n");
  return seconds;
}

}  // namespace

int main(int argc, char** argv) {
  long lines = argc > 1 ? std::atol(argv[1]) : 16000000;
  // A budget that holds the table: its pages that are never touched cost
  // nothing.
  const std::string budget = std::to_string(lines * 40 + (64 << 20));
  setenv("ZAN_FREE_MEMORY", budget.c_str(), 1);
  std::string dir = (std::filesystem::temp_directory_path() / "zan_import_bench_XXXXXX").string();
  if (!mkdtemp(dir.data())) {
    std::perror("mkdtemp");
    return 1;
  }
  std::printf("%ld quote lines; ratios against LC_ALL=C sort of the same lines\n", lines);
  for (Shape shape : {Shape::shuffled, Shape::sorted, Shape::descending, Shape::descending_pairs}) {
    write_files(dir + "/capture", dir + "/lines.csv", lines, shape);
    long before_kb = peak_kilobytes();
    const ImportTiming import = time_import(dir + "/capture", dir + "/ZANASC.PRN");
    if (import.result != 0) std::fprintf(stderr, "import failed\n");
    const double import_seconds = import.seconds;
    long after_kb = peak_kilobytes();
    double sort_seconds = time_sort(dir + "/lines.csv", dir + "/sorted.csv", false);
    std::printf("%-17s import %7.3f s  sort %7.3f s  ratio %.2f  (%.0f ns a line; peak %.0f MB)\n",
                shape_name(shape), import_seconds, sort_seconds, import_seconds / sort_seconds,
                import_seconds * 1e9 / static_cast<double>(lines),
                static_cast<double>(std::max(after_kb, before_kb)) / 1024.0);
    std::fflush(stdout);
    std::filesystem::remove(dir + "/sorted.csv");
    std::filesystem::remove(dir + "/ZANASC.PRN");
  }
  std::filesystem::remove(dir + "/capture");
  std::filesystem::remove(dir + "/lines.csv");

  const std::string written = dir + "/written.PRN", copied = dir + "/copied.PRN";
  double write_seconds = time_write_phase(written, lines);
  double dd_seconds = time_program({"dd", "if=" + written, "of=" + copied, "bs=64k"}, true);
  std::printf("write phase      writer %7.3f s  dd bs=64k %7.3f s  ratio %.2f  (%.0f MB)\n",
              write_seconds, dd_seconds, write_seconds / dd_seconds,
              static_cast<double>(std::filesystem::file_size(written)) / 1e6);
  std::filesystem::remove_all(dir);
  return 0;
}
