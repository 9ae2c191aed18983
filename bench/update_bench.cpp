// The daily update of a large data base: ten MetaStock directories of 255
// securities each, a third of them with 500 days of history, a third with
// 5,000 and a third with 10,000.  After a first update has made every
// summary current, each timed update brings one new day per security: the
// whole data base at once, then each history length on its own, so that
// the time per security can be compared across history lengths.
// Run: update_bench [directory for the data base]   (default: $TMPDIR or /tmp)
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "bench/bench_support.h"

namespace {

using namespace daily_update;

constexpr int kRecordSize = 20;  // five fields
constexpr int kFirstDay = 1000000;

void make_data_base(const std::string& root) {
  for (int d = 0; d < kDirectories; ++d) {
    const std::string path = root + "/D" + std::to_string(d);
    std::filesystem::create_directories(path);
    std::string master(53 * (kSecurities + 1), '\0');
    put16(master, 0, kSecurities);
    put16(master, 2, kSecurities);
    for (int s = 0; s < kSecurities; ++s) {
      const int days = history_of(s);
      const size_t at = 53 * static_cast<size_t>(s + 1);
      master[at] = static_cast<char>(s + 1);
      master[at + 3] = kRecordSize;
      master[at + 4] = 5;
      std::string symbol = symbol_of(d, s);
      std::string name = (symbol + std::string(16, ' ')).substr(0, 16);
      master.replace(at + 7, 16, name);
      put_mbf(master, at + 25, kFirstDay);
      put_mbf(master, at + 29, static_cast<float>(kFirstDay + days - 1));
      master[at + 33] = 'D';
      master.replace(at + 36, 8, (symbol + std::string(8, ' ')).substr(0, 8));
      std::string data(kRecordSize * static_cast<size_t>(days + 1), '\0');
      put16(data, 2, static_cast<uint16_t>(days + 1));
      for (int i = 0; i < days; ++i) {
        const size_t r = kRecordSize * static_cast<size_t>(i + 1);
        const float close = 10.0f + static_cast<float>(i % 97) / 8;
        const float fields[5] = {static_cast<float>(kFirstDay + i), close + 1, close - 1, close,
                                 static_cast<float>(1000 + i % 500)};
        for (int k = 0; k < 5; ++k) put_mbf(data, r + 4 * k, fields[k]);
      }
      write_bytes(path + "/F" + std::to_string(s + 1) + ".DAT", data);
    }
    write_bytes(path + "/MASTER", master);
  }
}

long date_of(int days, int day) { return kFirstDay + days + day; }

std::string day_file(const std::string& root, int day, int history, int& lines) {
  return write_day_file(root, day, history, lines, date_of);
}

}  // namespace

int main(int argc, char** argv) {
  const DailyUpdateBench bench{
      "update_bench", "UPDATE_BENCH_VERBOSE", "", 0, make_data_base, day_file};
  return run_daily_update_bench(bench, argc, argv);
}
