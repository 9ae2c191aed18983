// The update's file work against its floor: the built zanrun, run as a user
// runs it, side by side with a minimal program that does the same file work
// in the same run (read each data file whole and write it back whole for a
// rewrite; one record, the header and the directory record for a daily
// update; one new file of one record for an addition).  Each figure is
// printed with its ratio against that floor:
//   - a first run without an index and -v over MetaStock directories of
//     long histories, and a first run over .PRO files (whole-file rewrites);
//   - -v's processor time against the same run without -v, against that
//     run's time and the time of reading every data file whole (-v's
//     floor), and against the same whole-file rewrites without the check
//     of the fields;
//   - the daily update over histories of 200, 4,000 and 32,000 days
//     (flat in the history length);
//   - the daily update of a directory whose files are named in lower case
//     against the same directory in upper case;
//   - .PRO additions of 500 to 5,000 new securities (time per addition).
// When strace is installed, the daily update's system calls per security
// are counted with strace -c and printed beside the floor's 6.
//
// Measured on the development machine (15 cores shared, ext4, warm cache;
// the floors are themselves page-cache copies, 0.02 to 0.07 s), the same
// run before the slot buffer, rewrite, listing and directory-file work was
// mended, after it, and after the per-record work of a rewrite was cut
// (records read with one read straight into the slot buffer, decoded,
// checked and compared four fields at a time, the buffer written as it
// stands, records known to be in place as read not compared at all):
//   first run without an index, 2,550 x 4,000 days   9.19 s (153x) -> 7-9x   -> 2.1-3.2x
//   -v, the same data base                           15.0 s (250x) -> 7-10x  -> 1.7-2.6x
//   -v against the same run without -v (a daily update)       8.3x  -> 1.7-2.5x
//   -v against the same rewrite without the check    1.36-1.72x    -> 1.07-1.2x -> 0.7-1.05x
//   first .PRO run, 1,020 x 4,000 days               3.56 s (140x) -> 11-14x -> 2.0-2.8x
//   daily update, lower case against upper case      4.0x          -> 0.8-1.1x
//   .PRO additions, 500 to 5,000                     1.4-2.5 ms each, 1.8x -> 43-58 us each
//     (floor 27-37 us: open, write, close), 0.75-1.06x
//   daily update, 32,000-day histories               stopped (255) -> 35-50 us a security, flat
//   daily update system calls a security (strace -c)  13           ->  8: openat, pread64 of the
//     header, pread64 of the last 64 records, pwrite64 of the day, of the summary, of the
//     MASTER record and of the header, close
// Then the per-record work of -v and the index's writes of an addition
// were cut (records decoded 256 bits at a time, each file read whole with
// one read, the field check and the summary's figures passing many
// records a test; additions to the index written in batches of 256, its
// files' sizes held): three bench runs of the zanrun before and after,
// interleaved, and the medians of seven interleaved runs of each under
// perf stat (task-clock):
//   -v processor time against the same run without -v (bench)   2.46-3.75x -> 1.58-1.69x
//     (perf stat medians: 160-161 ms -> 102-106 ms, without -v 60-62 ms: 2.65-2.70x -> 1.66-1.72x)
//   -v's floor, the run without -v and reading every file whole:  1.42-1.61x that run,
//     so 1.5x is about the floor itself; -v against its floor    1.60-2.33x -> 1.03-1.19x
//   -v's instructions in user space (callgrind)     1,197 M -> 451 M (the run without -v 126 M)
//   -v's system calls                               23,508 -> 20,958, those of the run without -v
//   first run without an index                      2.4-3.8x   -> 1.7-2.8x;
//     system calls 38,830 -> 23,315 (15.2 -> 9.1 a security)
//   first .PRO run without an index                 2.7-3.7x   -> 1.6-2.6x
//   .PRO additions, 500 to 5,000              38.5-55.6 us each -> 31.4-43.2 us each
//     (floor 24-36 us: open, write, close; 20 us is below it on this file
//     system), 1.27-2.06x -> 1.06-1.46x the floor (5,000: 1.09-1.14x), 5,000
//     against 500 0.78-1.00; per addition 9.05 system calls -> 3.07 (the
//     floor's 3): openat, pwrite64 of the record, close, and the index's
//     three writes a batch
// What is left of -v over its floor is the decoding (about 17
// instructions a record) and the passes of the check and the figures;
// of an addition, the report's lines.
// Run: rewrite_bench [directory for the data bases]  (default $TMPDIR or /tmp)
// ZANRUN overrides the zanrun that is run (default: beside this program).
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_support.h"

namespace {

using daily_update::symbol_of;

constexpr int kProRecordBytes = 26;
constexpr int kFirstDate = 1000000;  // MetaStock dates of the history (not calendar dates)
constexpr int kSecurities = 255;
constexpr int kRepeats = 3;

struct Timing {
  double wall = 0;
  double cpu = 0;  // user + system of the child
  int status = -1;
};

double seconds_of(const timeval& t) {
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

// Runs zanrun in directory with args, its output thrown away; optionally
// under strace -c with the counts written to strace_out.
Timing run_zanrun(const std::string& directory, std::vector<std::string> args,
                  const std::string& strace_out = "") {
  std::vector<std::string> words;
  if (!strace_out.empty()) words = {"strace", "-c", "-o", strace_out};
  words.push_back(zanrun_path());
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  const double start = now_seconds();
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(directory.c_str()) != 0) _exit(126);
    int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    setenv("NO_COLOR", "1", 1);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  Timing t;
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  t.wall = now_seconds() - start;
  t.cpu = seconds_of(usage.ru_utime) + seconds_of(usage.ru_stime);
  t.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  if (t.status != 0) std::printf("  (zanrun ended with %d)\n", t.status);
  return t;
}

std::string cased(const std::string& name, bool lower) {
  std::string out = name;
  if (lower)
    for (char& ch : out) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return out;
}

// directories x 255 MetaStock securities of `days` days each, and zan.cnf.
void make_msp(const std::string& root, int directories, int days, bool lower = false) {
  std::filesystem::create_directories(root);
  std::string config = "DATA_FORMAT 0\nASCII_OUTPUT_FORMAT 2\nSKIP_MISSING_SYMBOLS 1\n";
  const std::string data = msp_daily_data(days, kFirstDate);
  for (int d = 0; d < directories; ++d) {
    const std::string path = root + "/D" + std::to_string(d);
    std::filesystem::create_directories(path);
    std::string master = msp_master(kSecurities);
    for (int s = 0; s < kSecurities; ++s) {
      put_msp_master_record(master, 53 * static_cast<size_t>(s + 1), s + 1, symbol_of(d, s),
                            kFirstDate, kFirstDate + days - 1);
      write_bytes(path + "/" + cased("F" + std::to_string(s + 1) + ".DAT", lower), data);
    }
    write_bytes(path + "/" + cased("MASTER", lower), master);
    config += "MSP_DATA_DIR" + std::to_string(d) + " D" + std::to_string(d) + "\n";
  }
  write_bytes(root + "/zan.cnf", config);
}

// A .PRO day number of the history's day i: from 1 January 1983 on.
void make_pro(const std::string& root, int directories, int days) {
  std::filesystem::create_directories(root);
  std::string config = "DATA_FORMAT 1\nASCII_OUTPUT_FORMAT 2\nSKIP_MISSING_SYMBOLS 1\n";
  std::string data(kProRecordBytes * static_cast<size_t>(days), '\0');
  for (int i = 0; i < days; ++i) {
    const size_t r = kProRecordBytes * static_cast<size_t>(i);
    put_u16(data, r, static_cast<uint16_t>(1 + i));
    const float close = 10.0f + static_cast<float>(i % 97) / 8;
    const float fields[6] = {close, close + 1, close - 1, close, static_cast<float>(1000 + i), 0};
    for (int k = 0; k < 6; ++k) {
      uint32_t bits;
      std::memcpy(&bits, &fields[k], 4);
      put_u32(data, r + 2 + 4 * static_cast<size_t>(k), bits);
    }
  }
  for (int d = 0; d < directories; ++d) {
    const std::string path = root + "/D" + std::to_string(d);
    std::filesystem::create_directories(path);
    for (int s = 0; s < kSecurities; ++s) write_bytes(path + "/" + symbol_of(d, s) + ".PRO", data);
    config += "MSP_DATA_DIR" + std::to_string(d) + " D" + std::to_string(d) + "\n";
  }
  write_bytes(root + "/zan.cnf", config);
}

// One new day for every security: a calendar date after every history.
std::string write_day_file(const std::string& root, int directories, int day) {
  const std::string name = "DAY" + std::to_string(day) + ".PRN";
  std::string text;
  for (int d = 0; d < directories; ++d) {
    for (int s = 0; s < kSecurities; ++s) {
      char line[96];
      std::snprintf(line, sizeof line, "%s,%d,12.5,11.25,12,%d\r\n", symbol_of(d, s).c_str(),
                    1260400 + day, 2000 + day);
      text += line;
    }
  }
  write_bytes(root + "/" + name, text);
  return name;
}

// The floor of a whole-file rewrite: each data file read whole with one
// read, and written back whole, with one record more, with one write.
double floor_rewrite(const std::string& root, int directories, bool pro) {
  const double start = now_seconds();
  std::vector<char> bytes;
  for (int d = 0; d < directories; ++d) {
    for (int s = 0; s < kSecurities; ++s) {
      const std::string path =
          root + "/D" + std::to_string(d) + "/" +
          (pro ? symbol_of(d, s) + ".PRO" : "F" + std::to_string(s + 1) + ".DAT");
      int fd = open(path.c_str(), O_RDWR);
      struct stat info {};
      fstat(fd, &info);
      const size_t record = pro ? kProRecordBytes : kMspFiveFieldRecord;
      bytes.resize(static_cast<size_t>(info.st_size) + record);
      if (pread(fd, bytes.data(), static_cast<size_t>(info.st_size), 0) != info.st_size)
        std::abort();
      if (pwrite(fd, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size()))
        std::abort();
      close(fd);
    }
  }
  return now_seconds() - start;
}

// Processor time of this process so far, user and system.
double own_cpu_seconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return seconds_of(usage.ru_utime) + seconds_of(usage.ru_stime);
}

// The processor time of reading every data file whole with one read each
// (open, read, close): what -v must do beyond a daily update.
double cpu_reading_whole_files(const std::string& root, int directories) {
  const double start = own_cpu_seconds();
  std::vector<char> bytes;
  for (int d = 0; d < directories; ++d) {
    for (int s = 0; s < kSecurities; ++s) {
      const std::string path =
          root + "/D" + std::to_string(d) + "/F" + std::to_string(s + 1) + ".DAT";
      int fd = open(path.c_str(), O_RDONLY);
      struct stat info {};
      fstat(fd, &info);
      bytes.resize(static_cast<size_t>(info.st_size));
      if (pread(fd, bytes.data(), bytes.size(), 0) != info.st_size) std::abort();
      close(fd);
    }
  }
  return own_cpu_seconds() - start;
}

// The floor of a daily update: per security, open the data file, read its
// header, write the new record and the header, write the MASTER record,
// close: six system calls.
double floor_daily(const std::string& root, int directories) {
  const double start = now_seconds();
  for (int d = 0; d < directories; ++d) {
    const std::string dir = root + "/D" + std::to_string(d);
    int master = open((dir + "/MASTER").c_str(), O_RDWR);
    std::vector<char> entries(53 * (kSecurities + 1));
    if (pread(master, entries.data(), entries.size(), 0) < 0) std::abort();
    for (int s = 0; s < kSecurities; ++s) {
      int fd = open((dir + "/F" + std::to_string(s + 1) + ".DAT").c_str(), O_RDWR);
      char header[kMspFiveFieldRecord];
      if (pread(fd, header, sizeof header, 0) != kMspFiveFieldRecord) std::abort();
      const int last = static_cast<uint8_t>(header[2]) | static_cast<uint8_t>(header[3]) << 8;
      char record[kMspFiveFieldRecord] = {};
      if (pwrite(fd, record, sizeof record, static_cast<off_t>(last) * kMspFiveFieldRecord) < 0)
        std::abort();
      header[2] = static_cast<char>(last + 1);
      header[3] = static_cast<char>((last + 1) >> 8);
      if (pwrite(fd, header, sizeof header, 0) < 0) std::abort();
      if (pwrite(master, entries.data() + 53 * (s + 1), 53, 53 * (s + 1)) < 0) std::abort();
      close(fd);
    }
    close(master);
  }
  return now_seconds() - start;
}

// The floor of .PRO additions: n files made, each with one record.
double floor_additions(const std::string& directory, int n) {
  std::filesystem::create_directories(directory);
  const double start = now_seconds();
  char record[kProRecordBytes] = {};
  for (int i = 0; i < n; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "/N%05d.PRO", i);
    int fd = open((directory + name).c_str(), O_RDWR | O_CREAT | O_EXCL, 0644);
    if (fd < 0 || write(fd, record, sizeof record) != kProRecordBytes) std::abort();
    close(fd);
  }
  return now_seconds() - start;
}

// System calls of a run from strace -c's summary ("total" line), or -1.
long strace_total(const std::string& summary) {
  std::FILE* file = std::fopen(summary.c_str(), "r");
  if (!file) return -1;
  char line[256];
  long total = -1;
  while (std::fgets(line, sizeof line, file)) {
    if (!std::strstr(line, "total")) continue;
    double percent = 0, seconds = 0;
    long usecs = 0, calls = 0;
    // "100.00    0.012345           1     12345       12 total"
    if (std::sscanf(line, "%lf %lf %ld %ld", &percent, &seconds, &usecs, &calls) == 4)
      total = calls;
    else if (std::sscanf(line, "%lf %lf %ld", &percent, &seconds, &calls) == 3)
      total = calls;
  }
  std::fclose(file);
  return total;
}

void ratio_line(const char* what, double seconds, double floor, double goal) {
  std::printf("%-48s %8.3f s  floor %8.3f s  ratio %6.2f  (goal <= %.1f)\n", what, seconds, floor,
              seconds / floor, goal);
}

}  // namespace

int main(int argc, char** argv) {
  const char* base = argc > 1 ? argv[1] : (std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp");
  std::string top = std::string(base) + "/rewrite_bench_XXXXXX";
  if (!mkdtemp(top.data())) {
    std::perror("mkdtemp");
    return 1;
  }
  std::printf("zanrun: %s\ndata bases in %s\n", zanrun_path().c_str(), top.c_str());

  // Whole-file rewrites: 2,550 MetaStock securities of 4,000 days.
  {
    constexpr int kDirectories = 10, kDays = 4000;
    const std::string root = top + "/msp";
    make_msp(root, kDirectories, kDays);
    std::printf("\n%d MetaStock securities of %d days\n", kDirectories * kSecurities, kDays);
    // Each figure is the best of three runs, against a machine shared with
    // other work.
    double floor = 1e9;
    for (int i = 0; i < kRepeats; ++i)
      floor = std::min(floor, floor_rewrite(root, kDirectories, false));
    make_msp(root, kDirectories, kDays);  // as it was before the floor's writes
    int day = 1;
    auto best = [&](std::vector<std::string> options, bool without_index) {
      Timing fastest;
      fastest.wall = 1e9;
      for (int i = 0; i < kRepeats; ++i) {
        if (without_index) {
          std::filesystem::remove(root + "/" + kIndexFileName);
          std::filesystem::remove(root + "/" + kSummaryFileName);
        }
        std::vector<std::string> args = options;
        args.insert(args.end(), {"-a", write_day_file(root, kDirectories, day++)});
        Timing t = run_zanrun(root, args);
        if (t.wall < fastest.wall) fastest = t;
      }
      return fastest;
    };
    Timing first = best({}, true);
    ratio_line("first run without an index", first.wall, floor, 3);
    Timing verify = best({"-v"}, false);
    ratio_line("-v", verify.wall, floor, 3);
    Timing plain = best({}, false);
    std::printf("%-48s %8.3f s  without -v %8.3f s  ratio %6.2f  (goal <= 2.0)\n",
                "-v processor time", verify.cpu, plain.cpu, verify.cpu / plain.cpu);
    // -v's floor: the daily update and the reading of every file whole.
    double reading = 1e9;
    for (int i = 0; i < kRepeats; ++i)
      reading = std::min(reading, cpu_reading_whole_files(root, kDirectories));
    std::printf("%-48s %8.3f s  floor %8.3f s  ratio %6.2f  (the floor against without -v %.2f)\n",
                "-v processor time, against daily + whole reads", verify.cpu, plain.cpu + reading,
                verify.cpu / (plain.cpu + reading), (plain.cpu + reading) / plain.cpu);
    // The same whole-file rewrites without the check of the fields: the
    // verify setting 2 re-reads and rewrites every file as -v does.
    const std::string config = root + "/zan.cnf";
    std::FILE* settings = std::fopen(config.c_str(), "a");
    std::fputs("VERIFY_MSP_FILES 2\n", settings);
    std::fclose(settings);
    Timing unchecked = best({}, false);
    std::printf("%-48s %8.3f s  unchecked %8.3f s  ratio %6.2f  (goal <= 2.0)\n",
                "-v processor time, against the same rewrite", verify.cpu, unchecked.cpu,
                verify.cpu / unchecked.cpu);
    std::filesystem::remove_all(root);
  }

  // The daily update, flat in history length; its system calls.
  {
    constexpr int kDirectories = 1;
    std::printf("\ndaily update, %d securities\n", kDirectories * kSecurities);
    double per_security[3] = {};
    const int histories[] = {200, 4000, 32000};
    for (int h = 0; h < 3; ++h) {
      const std::string root = top + "/daily" + std::to_string(histories[h]);
      make_msp(root, kDirectories, histories[h]);
      run_zanrun(root, {"-r"});  // the index, as every later run has it
      const double floor = floor_daily(root, kDirectories);
      make_msp(root, kDirectories, histories[h]);
      run_zanrun(root, {"-r"});
      Timing t = run_zanrun(root, {"-a", write_day_file(root, kDirectories, 1)});
      per_security[h] = t.wall * 1e6 / (kDirectories * kSecurities);
      char what[64];
      std::snprintf(what, sizeof what, "daily update, %d-day histories", histories[h]);
      std::printf("%-48s %8.1f us a security  floor %6.1f us  ratio %6.2f\n", what, per_security[h],
                  floor * 1e6 / (kDirectories * kSecurities), t.wall / floor);
      if (h == 1) {
        const std::string summary = root + "/strace.txt";
        Timing traced = run_zanrun(root, {"-a", write_day_file(root, kDirectories, 2)}, summary);
        const long calls = traced.status == 0 ? strace_total(summary) : -1;
        if (calls > 0) {
          // The run's fixed calls (start, configuration, index) are
          // measured by a run with no quote and taken off.
          write_bytes(root + "/EMPTY.PRN", "");
          const std::string empty_summary = root + "/strace_empty.txt";
          run_zanrun(root, {"-a", "EMPTY.PRN"}, empty_summary);
          const long fixed = strace_total(empty_summary);
          std::printf("%-48s %8.1f a security (strace -c; floor 6, goal <= 8)\n",
                      "daily update system calls",
                      static_cast<double>(calls - fixed) / (kDirectories * kSecurities));
        } else {
          std::printf("daily update system calls: strace not available\n");
        }
      }
      std::filesystem::remove_all(root);
    }
    std::printf("%-48s ratio %6.2f  (flat: near 1)\n", "32,000 days against 200 days",
                per_security[2] / per_security[0]);
  }

  // Lower-case names against upper case.
  {
    constexpr int kDirectories = 4, kDays = 500;
    double seconds[2] = {};
    for (int lower = 0; lower < 2; ++lower) {
      const std::string root = top + (lower ? "/lower" : "/upper");
      make_msp(root, kDirectories, kDays, lower != 0);
      run_zanrun(root, {"-r"});
      seconds[lower] = 1e9;
      for (int i = 0; i < kRepeats; ++i)
        seconds[lower] =
            std::min(seconds[lower],
                     run_zanrun(root, {"-a", write_day_file(root, kDirectories, 1 + i)}).wall);
      std::filesystem::remove_all(root);
    }
    std::printf("\n%-48s %8.1f us a security  upper case %6.1f us  ratio %6.2f  (goal <= 1.2)\n",
                "daily update, lower-case file names",
                seconds[1] * 1e6 / (kDirectories * kSecurities),
                seconds[0] * 1e6 / (kDirectories * kSecurities), seconds[1] / seconds[0]);
  }

  // .PRO: the first run (whole-file rewrites) and additions.
  {
    constexpr int kDirectories = 4, kDays = 4000;
    const std::string root = top + "/pro";
    make_pro(root, kDirectories, kDays);
    std::printf("\n%d .PRO securities of %d days\n", kDirectories * kSecurities, kDays);
    double floor = 1e9;
    for (int i = 0; i < kRepeats; ++i)
      floor = std::min(floor, floor_rewrite(root, kDirectories, true));
    make_pro(root, kDirectories, kDays);
    double first = 1e9;
    for (int i = 0; i < kRepeats; ++i) {
      std::filesystem::remove(root + "/" + kIndexFileName);
      std::filesystem::remove(root + "/" + kSummaryFileName);
      first =
          std::min(first, run_zanrun(root, {"-a", write_day_file(root, kDirectories, 1 + i)}).wall);
    }
    ratio_line("first .PRO run without an index", first, floor, 3);
    std::filesystem::remove_all(root);

    double per_addition[2] = {};
    const int counts[] = {500, 1000, 2000, 5000};
    for (int c = 0; c < 4; ++c) {
      const int n = counts[c];
      const std::string adding = top + "/add" + std::to_string(n);
      std::filesystem::create_directories(adding + "/D0");
      write_bytes(adding + "/zan.cnf", "DATA_FORMAT 1\nASCII_OUTPUT_FORMAT 2\nMSP_DATA_DIR0 D0\n");
      std::string text;
      for (int i = 0; i < n; ++i) {
        char line[64];
        std::snprintf(line, sizeof line, "N%05d,1260401,12.5,11.25,12,1000\r\n", i);
        text += line;
      }
      write_bytes(adding + "/NEW.PRN", text);
      double wall = 1e9, addition_floor = 1e9;
      for (int i = 0; i < kRepeats; ++i) {
        std::filesystem::remove_all(adding + "/D0");
        std::filesystem::create_directories(adding + "/D0");
        std::filesystem::remove(adding + "/" + kIndexFileName);
        std::filesystem::remove(adding + "/" + kSummaryFileName);
        wall = std::min(wall, run_zanrun(adding, {"-a", "NEW.PRN"}).wall);
        std::filesystem::remove_all(top + "/floor" + std::to_string(n));
        addition_floor =
            std::min(addition_floor, floor_additions(top + "/floor" + std::to_string(n), n));
      }
      const double us = wall * 1e6 / n;
      if (c == 0) per_addition[0] = us;
      if (c == 3) per_addition[1] = us;
      char what[64];
      std::snprintf(what, sizeof what, ".PRO additions, %d new securities", n);
      std::printf("%-48s %8.1f us an addition  floor %6.1f us  ratio %6.2f\n", what, us,
                  addition_floor * 1e6 / n, wall / addition_floor);
      std::filesystem::remove_all(adding);
      std::filesystem::remove_all(top + "/floor" + std::to_string(n));
    }
    std::printf("%-48s ratio %6.2f  (goal <= 1.3)\n", "time per addition, 5,000 against 500",
                per_addition[1] / per_addition[0]);
  }
  std::filesystem::remove_all(top);
  return 0;
}
