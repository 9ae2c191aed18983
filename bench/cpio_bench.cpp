// The daily update of a large data base of .PRO files: ten directories of
// 255 securities each, a third of them with 500 days of history, a third
// with 5,000 and a third with 10,000.  Timed: the index verification (a walk
// that opens every file for its dates), a reports-only pass, and updates
// that bring one new day per security, all at once and by history length.
// Run: cpio_bench [directory for the data base]   (default: $TMPDIR or /tmp)
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "index/summacc.h"
#include "io/cpio/pro_format.h"
#include "io/data_store.h"
#include "loader/report/summary_report.h"
#include "loader/slots.h"
#include "loader/update/interchange_reader.h"
#include "loader/update/update_driver.h"
#include "loader/update/update_run.h"
#include "platform/console.h"
#include "platform/memory_budget.h"

namespace {

constexpr int kDirectories = 10;
constexpr int kSecurities = 255;
constexpr int kHistories[] = {500, 5000, 10000};
constexpr int kFirstDay = 1;  // 1 January 1983

void put16(std::string& bytes, size_t at, uint16_t value) {
  bytes[at] = static_cast<char>(value);
  bytes[at + 1] = static_cast<char>(value >> 8);
}

void put_real(std::string& bytes, size_t at, float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, 4);
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(bits >> (8 * i));
}

void write_bytes(const std::string& path, const std::string& bytes) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) {
    std::perror(path.c_str());
    std::exit(1);
  }
  std::fclose(file);
}

std::string symbol_of(int directory, int security) {
  char symbol[9];
  std::snprintf(symbol, sizeof symbol, "S%d%03d", directory, security);
  return symbol;
}

int history_of(int security) { return kHistories[security % 3]; }

void make_data_base(const std::string& root) {
  for (int d = 0; d < kDirectories; ++d) {
    const std::string path = root + "/D" + std::to_string(d);
    std::filesystem::create_directories(path);
    for (int s = 0; s < kSecurities; ++s) {
      const int days = history_of(s);
      std::string data(kProRecordSize * static_cast<size_t>(days), '\0');
      for (int i = 0; i < days; ++i) {
        const size_t r = kProRecordSize * static_cast<size_t>(i);
        const float close = 10.0f + static_cast<float>(i % 97) / 8;
        put16(data, r, static_cast<uint16_t>(kFirstDay + i));
        const float fields[6] = {
            close, close + 1, close - 1, close, static_cast<float>(1000 + i % 500), 0};
        for (int k = 0; k < 6; ++k) put_real(data, r + 2 + 4 * k, fields[k]);
      }
      write_bytes(path + "/" + symbol_of(d, s) + ".PRO", data);
    }
  }
}

// One new day for every security whose history length is wanted (0: all),
// in symbol order as the importer writes it.
std::string day_file(const std::string& root, int day, int history, int& lines) {
  const std::string path = root + "/DAY" + std::to_string(day) + ".PRN";
  std::string text;
  lines = 0;
  for (int d = 0; d < kDirectories; ++d) {
    for (int s = 0; s < kSecurities; ++s) {
      const int days = history_of(s);
      if (history != 0 && days != history) continue;
      const float date = pro_day_to_yymmdd(static_cast<int16_t>(kFirstDay + days - 1 + day));
      char line[96];
      std::snprintf(line, sizeof line, "%s,%.0f,12.5,11.25,12,%d\r\n", symbol_of(d, s).c_str(),
                    static_cast<double>(date), 2000 + day);
      text += line;
      ++lines;
    }
  }
  write_bytes(path, text);
  return path;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  const char* base = argc > 1 ? argv[1] : (std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp");
  std::string root = std::string(base) + "/cpio_bench_XXXXXX";
  if (!mkdtemp(root.data())) {
    std::perror("mkdtemp");
    return 1;
  }
  std::printf("making %d .PRO directories of %d securities (500, 5,000 and 10,000 days) in %s\n",
              kDirectories, kSecurities, root.c_str());
  auto start = std::chrono::steady_clock::now();
  make_data_base(root);
  std::printf("  made in %.2f s\n", seconds_since(start));

  std::FILE* sink = std::getenv("CPIO_BENCH_VERBOSE") ? stdout : std::fopen("/dev/null", "w");
  PlainConsole console(sink);
  Settings settings;
  settings.DATA_FORMAT = 1;
  settings.ASCII_OUTPUT_FORMAT = 2;
  settings.SKIP_MISSING_SYMBOLS = 1;
  for (int d = 0; d < kDirectories; ++d)
    set_text_setting(settings.MSP_DATA_DIR[d], kDirectorySlotSize,
                     (root + "/D" + std::to_string(d)).c_str());
  TableHeap heap;
  auto ops = select_data_store(1, console);
  Directories directories;
  open_data_directories(directories, *ops, settings, console);
  SymbolIndex index(console, heap, root);
  SummaryReport report(settings, console, root);
  if (open_report(report, index) != 0) {
    std::fprintf(stderr, "cannot open the index in %s\n", root.c_str());
    return 1;
  }
  SlotBuffer slots;
  slots.slot_capacity = kMaxSlotCapacity;
  slots.slot_buffer =
      static_cast<PriceRecord*>(heap.allocate(sizeof(PriceRecord) * kMaxSlotCapacity));
  InterchangeReader reader(settings, console, nullptr);
  UpdateRun run(settings, console, *ops, directories, index, report, slots, reader);
  run.journal_directory = root;

  start = std::chrono::steady_clock::now();
  index_verify(index, *ops, directories);
  std::printf("index verification of %d securities: %.3f s\n", kDirectories * kSecurities,
              seconds_since(start));

  int day = 1, lines = 0;
  auto timed_update = [&](int history, const char* what) {
    const std::string file = day_file(root, day++, history, lines);
    auto begin = std::chrono::steady_clock::now();
    update_from_interchange(run, file.c_str());
    const double seconds = seconds_since(begin);
    std::printf("%-44s %5d securities %8.3f s %8.1f us per security\n", what, lines, seconds,
                seconds * 1e6 / lines);
  };
  // A reports-only pass reads every file whole once and makes every
  // summary current (a 10,000-day file and one more day would not fit the
  // slot buffer in a full rescan).
  auto begin = std::chrono::steady_clock::now();
  run.reports_only = true;
  report_all_securities(run);
  run.reports_only = false;
  std::printf("%-44s %5d securities %8.3f s\n", "reports-only pass (every file read whole)",
              kDirectories * kSecurities, seconds_since(begin));
  timed_update(0, "daily update, all histories");
  timed_update(500, "daily update, 500-day histories");
  timed_update(5000, "daily update, 5,000-day histories");
  timed_update(10000, "daily update, 10,000-day histories");
  timed_update(0, "daily update, all histories again");

  close_report(report, index);
  close_data_directories(directories, *ops);
  std::fclose(sink);
  std::filesystem::remove_all(root);
  return 0;
}
