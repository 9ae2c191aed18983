// The exports against their floor: the built zanrun's --export-csv DIR and
// --export FILE over one MetaStock directory of 2,550 securities of 4,000
// days (MASTER and EMASTER for the first 255, XMASTER for the rest), side by
// side in the same run with `cat` of the same data files to /dev/null, the
// least any reader of those bytes must do.  Each run is repeated; the best
// of each is printed with its ratio against the best cat.
//
// The prices are whole cents, as quotes are, so that most of them need two
// decimals to read back; volumes are whole numbers, open interest is 0.
//
// Measured on the development machine (15 cores shared, load 4 to 18 from
// other work, warm cache, ext4), 2,550 x 4,000 days of 7 fields (286 MB;
// cat 0.21 s), the best of three runs:
//                          before (print and  shortest-text   records read in one
//                          read back)         formatter       call, texts made on
//                                                             the work crew
//   --export-csv (471 MB)  41.95 s  198x      7.14 s  33.9x   1.03 s  4.97x
//   --export -f 3 (535 MB)  4.15 s  19.6x     4.19 s  19.9x   0.95 s  4.57x
// Of what is left, about half is reading the data base (0.55 s: the
// store's reads and decoding, the calendar check of every date, the
// memory the records take), which runs before anything is written so
// that every message of the reading comes first, as it always has.
//
// Run: export_bench [directory] [securities] [days]   (default $TMPDIR or
// /tmp, 2,550 and 4,000).  ZANRUN overrides the zanrun that is run (default:
// beside this program).
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "tests/support/msp_bytes.h"
#include "tests/support/msp_extended_bytes.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr int kFields = 7;
constexpr int kMasterSecurities = 255;  // numbered F1.DAT to F255.DAT in MASTER
constexpr int kRepeats = 3;
constexpr int kDataVariants = 16;  // distinct data files, shared out among the securities

// Runs the program in directory with its output to /dev/null; the wall
// seconds, or stops the benchmark when it does not end with 0.
double timed_run(const std::string& directory, const std::vector<std::string>& words) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<char*> argv;
  for (const std::string& word : words) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  const double start = now_seconds();
  pid_t pid = 0;
  int status = -1;
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0 ||
      waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "%s failed (status %d)\n", words[0].c_str(), status);
    std::exit(1);
  }
  const double seconds = now_seconds() - start;
  posix_spawn_file_actions_destroy(&actions);
  return seconds;
}

// YYMMDD (years from 1900) of the calendar days from 1 January 1990 on.
std::vector<float> calendar_dates(int days) {
  std::vector<float> dates;
  int year = 1990, month = 1, day = 1;
  while (static_cast<int>(dates.size()) < days) {
    dates.push_back(static_cast<float>((year - 1900) * 10000 + month * 100 + day));
    const int month_days[] = {31, year % 4 == 0 ? 29 : 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (++day > month_days[month - 1]) {
      day = 1;
      if (++month > 12) month = 1, ++year;
    }
  }
  return dates;
}

// A data file of whole-cent prices that wander from their own start.
std::string data_variant(const std::vector<float>& dates, int variant) {
  std::vector<msp::Day> days;
  unsigned cents = 1000u + 997u * static_cast<unsigned>(variant);
  unsigned noise = 12345u + static_cast<unsigned>(variant);
  for (float date : dates) {
    noise = noise * 1103515245u + 12345u;
    cents = std::max(100u, cents + (noise >> 16) % 41u - 20u);
    const float close = static_cast<float>(cents) / 100;
    const float open = static_cast<float>(cents + (noise >> 8) % 7u) / 100;
    const float volume = static_cast<float>(100u * (10u + (noise >> 4) % 5000u));
    days.push_back({date, std::max(open, close) + 0.25f, std::min(open, close) - 0.13f, close,
                    volume, open, 0});
  }
  return msp::data_file(days, kFields);
}

// The data base in directory: its securities' data file names, in order.
std::vector<std::string> make_data_base(const std::string& directory, int securities, int days) {
  fs::create_directories(directory);
  const std::vector<float> dates = calendar_dates(days);
  std::vector<std::string> variants;
  for (int v = 0; v < kDataVariants; ++v) variants.push_back(data_variant(dates, v));
  const int in_master = std::min(securities, kMasterSecurities);
  std::string master = msp::master_header(in_master, in_master);
  std::string emaster = msx::emaster_header(in_master, in_master);
  std::string xmaster = msx::xmaster_header(securities - in_master, securities + 1);
  std::vector<std::string> names;
  for (int s = 0; s < securities; ++s) {
    const int number = s + 1;
    char symbol[16], name[24];
    std::snprintf(symbol, sizeof symbol, "S%04d", number);
    std::snprintf(name, sizeof name, "SECURITY %d", number);
    if (number <= kMasterSecurities) {
      master += msp::master_record(number, symbol, name, kFields, dates.front(), dates.back());
      emaster += msx::emaster_record(number, symbol, name, kFields, dates.front(), dates.back());
      names.push_back("F" + std::to_string(number) + ".DAT");
    } else {
      xmaster += msx::xmaster_record(number, symbol, name, kFields, dates.front(), dates.back());
      names.push_back("F" + std::to_string(number) + ".MWD");
    }
    write_bytes(directory + "/" + names.back(), variants[static_cast<size_t>(s % kDataVariants)]);
  }
  write_bytes(directory + "/MASTER", master);
  write_bytes(directory + "/EMASTER", emaster);
  if (securities > kMasterSecurities) write_bytes(directory + "/XMASTER", xmaster);
  return names;
}

uintmax_t bytes_below(const std::string& path) {
  uintmax_t bytes = 0;
  if (fs::is_regular_file(path)) return fs::file_size(path);
  for (const auto& entry : fs::directory_iterator(path)) bytes += entry.file_size();
  return bytes;
}

}  // namespace

int main(int argc, char** argv) {
  const char* base = argc > 1 ? argv[1] : (std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp");
  const int securities = argc > 2 ? std::atoi(argv[2]) : 2550;
  const int days = argc > 3 ? std::atoi(argv[3]) : 4000;
  std::string root = std::string(base) + "/export_bench_XXXXXX";
  if (!mkdtemp(root.data())) {
    std::perror("mkdtemp");
    return 1;
  }
  std::printf("zanrun: %s\nmaking %d securities of %d days (%d fields) in %s\n",
              zanrun_path().c_str(), securities, days, kFields, root.c_str());
  const double made = now_seconds();
  const std::vector<std::string> names = make_data_base(root + "/DB", securities, days);
  write_bytes(root + "/zan.cnf", "DATA_FORMAT 0\r\nMSP_DATA_DIR0 DB\r\nASCII_OUTPUT_FORMAT 3\r\n");
  std::printf("  made in %.2f s, %.0f MB of data files\n", now_seconds() - made,
              static_cast<double>(bytes_below(root + "/DB")) / 1e6);

  std::vector<std::string> cat = {"cat"};
  cat.insert(cat.end(), names.begin(), names.end());
  const std::vector<std::string> csv = {zanrun_path(), "--export-csv", "CSV"};
  const std::vector<std::string> interchange = {zanrun_path(), "--export", "ALL.PRN"};
  // The exports run beside zan.cnf, cat in the data directory.
  const std::string in_db = root + "/DB";
  timed_run(in_db, cat);  // the file cache warmed
  double best_cat = 1e9, best_csv = 1e9, best_interchange = 1e9;
  uintmax_t csv_bytes = 0, interchange_bytes = 0;
  for (int repeat = 0; repeat < kRepeats; ++repeat) {
    const double cat_seconds = timed_run(in_db, cat);
    fs::remove_all(root + "/CSV");
    const double csv_seconds = timed_run(root, csv);
    csv_bytes = bytes_below(root + "/CSV");
    fs::remove_all(root + "/CSV");
    const double interchange_seconds = timed_run(root, interchange);
    interchange_bytes = bytes_below(root + "/ALL.PRN");
    fs::remove(root + "/ALL.PRN");
    std::printf("run %d: cat %.3f s  --export-csv %.3f s  --export %.3f s\n", repeat + 1,
                cat_seconds, csv_seconds, interchange_seconds);
    best_cat = std::min(best_cat, cat_seconds);
    best_csv = std::min(best_csv, csv_seconds);
    best_interchange = std::min(best_interchange, interchange_seconds);
  }
  std::printf("best of %d:\n", kRepeats);
  std::printf("  %-26s %8.3f s\n", "cat of the data files", best_cat);
  std::printf("  %-26s %8.3f s  %6.1f MB  ratio to cat %6.2f\n", "--export-csv DIR", best_csv,
              static_cast<double>(csv_bytes) / 1e6, best_csv / best_cat);
  std::printf("  %-26s %8.3f s  %6.1f MB  ratio to cat %6.2f\n", "--export FILE (layout 3)",
              best_interchange, static_cast<double>(interchange_bytes) / 1e6,
              best_interchange / best_cat);
  fs::remove_all(root);
  return 0;
}
