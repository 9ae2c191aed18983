// Walks ten MetaStock directories of 255 securities each and opens every
// security, reading its last price record, as the update and the reports do.
// The time per security must not depend on how long the data files are:
// the open reads MASTER and the data file's header, and the seek goes
// straight to the record.  Run: metastock_bench [records-per-file ...]
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "io/data_store.h"
#include "io/metastock/metastock_data_format.h"
#include "platform/console.h"

namespace {

constexpr int kDirectories = 10;
constexpr int kSecurities = 255;
constexpr int kFields = 7;
constexpr int kRecordSize = 4 * kFields;
constexpr int kPasses = 5;

// One directory: MASTER with 255 seven-field securities, each F<n>.DAT
// holding the given number of price records.
void build_directory(const std::string& path, int records) {
  std::filesystem::create_directories(path);
  std::string master(53, '\0');
  put_u16(master, 0, kSecurities);
  put_u16(master, 2, kSecurities);
  std::string data(static_cast<size_t>(kRecordSize) * (records + 1), '\0');
  put_u16(data, 2, static_cast<uint16_t>(records + 1));
  for (int i = 0; i < records; ++i) {
    size_t at = static_cast<size_t>(kRecordSize) * (i + 1);
    put_mbf(data, at, 900101.0f + static_cast<float>(i % 28));
    for (int field = 1; field < kFields; ++field)
      put_mbf(data, at + 4 * field, 10.0f + static_cast<float>(i % 100) / 8.0f);
  }
  for (int n = 1; n <= kSecurities; ++n) {
    std::string record(53, '\0');
    record[0] = static_cast<char>(n);
    record[3] = kRecordSize;
    record[4] = kFields;
    char text[32];
    std::snprintf(text, sizeof text, "SECURITY %-7d", n);
    record.replace(7, 16, text);
    put_mbf(record, 25, 900101.0f);
    put_mbf(record, 29, 900101.0f);
    record[33] = 'D';
    std::snprintf(text, sizeof text, "S%-7d", n);
    record.replace(36, 8, text);
    record.replace(44, 7, std::string(7, ' '));
    master += record;
    std::FILE* out = std::fopen((path + "/F" + std::to_string(n) + ".DAT").c_str(), "wb");
    if (!out || std::fwrite(data.data(), 1, data.size(), out) != data.size()) std::exit(1);
    std::fclose(out);
  }
  std::FILE* out = std::fopen((path + "/MASTER").c_str(), "wb");
  if (!out || std::fwrite(master.data(), 1, master.size(), out) != master.size()) std::exit(1);
  std::fclose(out);
}

// One pass over every directory; returns the securities read.
int walk_all(DataStoreOps& ops, const std::vector<std::string>& paths, double& checksum) {
  int read = 0;
  for (const std::string& path : paths) {
    MasterHandle* master = ops.open_master(path.c_str());
    if (!master) std::exit(1);
    SecurityRecord security;
    while (ops.next_security(master, security)) {
      FileHandle* file = ops.open_security(master, security.symbol, security.master_offset);
      if (!file) std::exit(1);
      PriceRecord last;
      if (ops.seek_price(file, -1, kSeekEnd) != 0 || ops.read_price(file, last) != 1) std::exit(1);
      checksum += last.close;
      ops.close_security(file);
      ++read;
    }
    ops.close_master(master);
  }
  return read;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> sizes;
  for (int i = 1; i < argc; ++i) sizes.push_back(std::atoi(argv[i]));
  if (sizes.empty()) sizes = {500, 5000, 20000};

  const char* base = std::getenv("TMPDIR");
  std::string root =
      std::string(base && *base ? base : "/tmp") + "/metastock_bench." + std::to_string(getpid());
  PlainConsole console(stdout);
  auto ops = kMetaStockDataFormat.make_store(console);

  std::printf("%8s %10s %14s %14s\n", "records", "securities", "best us/sec", "median us/sec");
  for (int records : sizes) {
    std::vector<std::string> paths;
    for (int d = 0; d < kDirectories; ++d) {
      paths.push_back(root + "/" + std::to_string(records) + "/dir" + std::to_string(d));
      build_directory(paths.back(), records);
    }
    double checksum = 0;
    walk_all(*ops, paths, checksum);  // warm the file cache
    std::vector<double> per_security;
    int securities = 0;
    for (int pass = 0; pass < kPasses; ++pass) {
      auto start = std::chrono::steady_clock::now();
      securities = walk_all(*ops, paths, checksum);
      std::chrono::duration<double, std::micro> took = std::chrono::steady_clock::now() - start;
      per_security.push_back(took.count() / securities);
    }
    std::sort(per_security.begin(), per_security.end());
    std::printf("%8d %10d %14.2f %14.2f\n", records, securities, per_security.front(),
                per_security[per_security.size() / 2]);
    std::filesystem::remove_all(root + "/" + std::to_string(records));
    if (checksum < 0) std::printf("(checksum %f)\n", checksum);
  }
  std::filesystem::remove_all(root);
  return 0;
}
