// Pieces the benchmarks share: timing, little-endian fields and MetaStock
// reals, writing a file whole, and the timed daily update of a large data
// base that the MetaStock and .PRO benchmarks both run over a data base of
// their own kind.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "config/settings.h"
#include "index/symbol_index.h"
#include "io/data_format.h"
#include "io/data_store.h"
#include "loader/capture/capture.h"
#include "loader/interchange/interchange_reader.h"
#include "loader/open_directories.h"
#include "loader/report/summary_report.h"
#include "loader/slots.h"
#include "loader/update/update_driver.h"
#include "loader/update/update_run.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/memory_budget.h"
#include "tests/support/msp_bytes.h"

// Seconds on the steady clock, for differences.
inline double now_seconds() {
  using clock = std::chrono::steady_clock;
  return std::chrono::duration<double>(clock::now().time_since_epoch()).count();
}

inline double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The zanrun a benchmark runs: $ZANRUN, or the one beside the benchmark.
inline std::string zanrun_path() {
  if (const char* given = std::getenv("ZANRUN")) return given;
  return (std::filesystem::canonical("/proc/self/exe").parent_path() / "zanrun").string();
}

// A MetaStock real at a byte offset.
inline void put_mbf(std::string& bytes, size_t at, float value) {
  bytes.replace(at, 4, msp::mbf_bytes(value));
}

// A daily MetaStock security of five fields, byte by byte: its F<n>.DAT
// of `days` records from first_date on (day i closes at 10 + (i mod 97) / 8
// with a volume of 1000 + i mod 500), and its 53-byte MASTER record at `at`.
constexpr int kMspFiveFieldRecord = 20;

inline std::string msp_daily_data(int days, int first_date) {
  std::string data(kMspFiveFieldRecord * static_cast<size_t>(days + 1), '\0');
  put_u16(data, 2, static_cast<uint16_t>(days + 1));
  for (int i = 0; i < days; ++i) {
    const size_t r = kMspFiveFieldRecord * static_cast<size_t>(i + 1);
    const float close = 10.0f + static_cast<float>(i % 97) / 8;
    const float fields[5] = {static_cast<float>(first_date + i), close + 1, close - 1, close,
                             static_cast<float>(1000 + i % 500)};
    for (int k = 0; k < 5; ++k) put_mbf(data, r + 4 * static_cast<size_t>(k), fields[k]);
  }
  return data;
}

// A MASTER of `securities` records after its header, which counts them
// and names the highest file number the same; put_msp_master_record fills
// the records.
inline std::string msp_master(int securities) {
  std::string master(53 * static_cast<size_t>(securities + 1), '\0');
  put_u16(master, 0, static_cast<uint16_t>(securities));
  put_u16(master, 2, static_cast<uint16_t>(securities));
  return master;
}

inline void put_msp_master_record(std::string& master, size_t at, int file_number,
                                  const std::string& symbol, int first_date, int last_date) {
  master[at] = static_cast<char>(file_number);
  master[at + 3] = kMspFiveFieldRecord;
  master[at + 4] = 5;
  master.replace(at + 7, 16, (symbol + std::string(16, ' ')).substr(0, 16));
  put_mbf(master, at + 25, static_cast<float>(first_date));
  put_mbf(master, at + 29, static_cast<float>(last_date));
  master[at + 33] = 'D';
  master.replace(at + 36, 8, (symbol + std::string(8, ' ')).substr(0, 8));
}

inline void write_bytes(const std::string& path, const std::string& bytes) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) {
    std::perror(path.c_str());
    std::exit(1);
  }
  std::fclose(file);
}

// The symbol of a generated security: three letters counting up from
// "AAA", then a number for each 17,576 of them.
inline std::string symbol_name(int index) {
  char name[16];
  std::snprintf(name, sizeof name, "%c%c%c%d", 'A' + index % 26, 'A' + index / 26 % 26,
                'A' + index / 676 % 26, index / 17576);
  return name;
}

// Seven capital letters that order as the number does.
inline std::string ordered_symbol(long index) {
  std::string name(7, 'A');
  for (int k = 6; k >= 0; --k, index /= 26)
    name[static_cast<size_t>(k)] = static_cast<char>('A' + index % 26);
  return name;
}

// One import of a capture file into interchange_path as zanrun's import
// step runs it, in the interchange layout given, its messages discarded:
// the seconds it took and the import's result.
struct ImportTiming {
  double seconds = 0;
  short result = 0;
};

inline ImportTiming time_import(const std::string& capture_path,
                                const std::string& interchange_path, short layout = 2) {
  Settings settings;
  settings.ASCII_OUTPUT_FORMAT = layout;
  std::FILE* sink = std::fopen("/dev/null", "w");
  PlainConsole console(sink);
  SystemClock clock;
  TableHeap heap;
  CaptureRun run(settings, console, clock, heap);
  char interchange[kFileNameSize];
  std::snprintf(interchange, sizeof interchange, "%s", interchange_path.c_str());
  std::string name = capture_path;
  char* names[] = {name.data()};
  ImportTiming timing;
  double start = now_seconds();
  timing.result = process_captures(run, 1, names, interchange, kFileNameSize);
  timing.seconds = now_seconds() - start;
  std::fclose(sink);
  return timing;
}

// The data base of a daily update benchmark: directories D0, D1, ... of
// securities S<directory><number>, a third of them with each history length.
namespace daily_update {

constexpr int kDirectories = 10;
constexpr int kSecurities = 255;
constexpr int kHistories[] = {500, 5000, 10000};

inline std::string symbol_of(int directory, int security) {
  char symbol[9];
  std::snprintf(symbol, sizeof symbol, "S%d%03d", directory, security);
  return symbol;
}

inline int history_of(int security) { return kHistories[security % 3]; }

// One new day for every security whose history length is wanted (0: all),
// in symbol order as the importer writes it: DAY<day>.PRN in root.
// date_of gives the YYMMDD date of the new day of a security with a
// history of `days` days, `day` days after its history ends.
inline std::string write_day_file(const std::string& root, int day, int history, int& lines,
                                  long (*date_of)(int days, int day)) {
  const std::string path = root + "/DAY" + std::to_string(day) + ".PRN";
  std::string text;
  lines = 0;
  for (int d = 0; d < kDirectories; ++d) {
    for (int s = 0; s < kSecurities; ++s) {
      const int days = history_of(s);
      if (history != 0 && days != history) continue;
      char line[96];
      std::snprintf(line, sizeof line, "%s,%ld,12.5,11.25,12,%d\r\n", symbol_of(d, s).c_str(),
                    date_of(days, day), 2000 + day);
      text += line;
      ++lines;
    }
  }
  write_bytes(path, text);
  return path;
}

}  // namespace daily_update

// A daily update benchmark over such a data base in the data format
// `data_format`.
struct DailyUpdateBench {
  const char* name;              // names the data base directory
  const char* verbose_variable;  // set: the update's messages are shown
  const char* kind;              // what the directories hold, "" or ".PRO "
  const DataFormat& data_format;
  void (*make_data_base)(const std::string& root);
  // Writes one new day for every security of that history length (0: all)
  // and gives its path; `lines` is set to the number of securities.
  std::string (*day_file)(const std::string& root, int day, int history, int& lines);
};

// The file work of one journal, alone: a small file made, written and
// flushed, renamed into place and its directory flushed, then removed;
// microseconds per journal over count of them.
inline double journal_file_work(const std::string& root, int count) {
  const std::string temp = root + "/JOURNAL.TMP", final_name = root + "/JOURNAL.JNL";
  const std::string bytes(8 + 1 + 60 + 9 + 8 + 28 + 4, 'j');
  auto begin = std::chrono::steady_clock::now();
  for (int i = 0; i < count; ++i) {
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) ||
        ::fsync(fd) != 0) {
      std::perror(temp.c_str());
      std::exit(1);
    }
    ::close(fd);
    std::rename(temp.c_str(), final_name.c_str());
    int dir = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::fsync(dir);
    ::close(dir);
    ::unlink(final_name.c_str());
  }
  return seconds_since(begin) * 1e6 / count;
}

// Makes the data base in argv[1] (default $TMPDIR or /tmp), then times the
// index verification, a reports-only pass and updates of one new day per
// security, all at once and by history length; removes the data base.
inline int run_daily_update_bench(const DailyUpdateBench& bench, int argc, char** argv) {
  using daily_update::kDirectories;
  using daily_update::kSecurities;
  const char* base = argc > 1 ? argv[1] : (std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp");
  std::string root = std::string(base) + "/" + bench.name + "_XXXXXX";
  if (!mkdtemp(root.data())) {
    std::perror("mkdtemp");
    return 1;
  }
  std::printf("making %d %sdirectories of %d securities (500, 5,000 and 10,000 days) in %s\n",
              kDirectories, bench.kind, kSecurities, root.c_str());
  auto start = std::chrono::steady_clock::now();
  bench.make_data_base(root);
  std::printf("  made in %.2f s\n", seconds_since(start));

  std::FILE* sink = std::getenv(bench.verbose_variable) ? stdout : std::fopen("/dev/null", "w");
  PlainConsole console(sink);
  Settings settings;
  settings.DATA_FORMAT = bench.data_format.number;
  settings.ASCII_OUTPUT_FORMAT = 2;
  settings.SKIP_MISSING_SYMBOLS = 1;
  for (int d = 0; d < kDirectories; ++d)
    set_text_setting(settings.MSP_DATA_DIR[d], kDirectorySlotSize,
                     (root + "/D" + std::to_string(d)).c_str());
  TableHeap heap;
  auto ops = bench.data_format.make_store(console);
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
  // The update of one day's file; the microseconds per security.
  auto timed_day = [&](int history, const char* what, int which_day) {
    const std::string file = bench.day_file(root, which_day, history, lines);
    auto begin = std::chrono::steady_clock::now();
    update_from_interchange(run, file.c_str());
    const double seconds = seconds_since(begin);
    std::printf("%-44s %5d securities %8.3f s %8.1f us per security\n", what, lines, seconds,
                seconds * 1e6 / lines);
    return seconds * 1e6 / lines;
  };
  auto timed_update = [&](int history, const char* what) {
    return timed_day(history, what, day++);
  };
  // A reports-only pass reads every file whole once and makes every
  // summary current, so that the updates timed after it find them so.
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
  // The same last day once more: its record is rewritten in place, so each
  // security first writes its journal and flushes it and its directory to
  // the disk.
  const double plain = timed_update(500, "daily update, 500-day histories again");
  const double journaled = timed_day(500, "last day rewritten, 500-day, with journal", day - 1);
  const double floor = journal_file_work(root, lines);
  std::printf("%-44s %5d files      %8.1f us per journal\n",
              "journal file work alone (fsync, rename)", lines, floor);
  std::printf("journaled update / (plain update + minimal journal work): %.2f\n",
              journaled / (plain + floor));

  close_report(report, index);
  close_data_directories(directories, *ops);
  std::fclose(sink);
  std::filesystem::remove_all(root);
  return 0;
}
