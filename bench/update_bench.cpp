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
#include "io/metastock/metastock_data_format.h"

namespace {

using namespace daily_update;

constexpr int kFirstDay = 1000000;

void make_data_base(const std::string& root) {
  for (int d = 0; d < kDirectories; ++d) {
    const std::string path = root + "/D" + std::to_string(d);
    std::filesystem::create_directories(path);
    std::string master = msp_master(kSecurities);
    for (int s = 0; s < kSecurities; ++s) {
      const int days = history_of(s);
      put_msp_master_record(master, 53 * static_cast<size_t>(s + 1), s + 1, symbol_of(d, s),
                            kFirstDay, kFirstDay + days - 1);
      write_bytes(path + "/F" + std::to_string(s + 1) + ".DAT", msp_daily_data(days, kFirstDay));
    }
    write_bytes(path + "/MASTER", master);
  }
}

// The histories' dates count on from 1000000 and are no calendar dates
// beyond the first months; a new day is a calendar date after all of them,
// which the update takes as a quote.
long date_of(int, int day) { return 1260401 + day; }

std::string day_file(const std::string& root, int day, int history, int& lines) {
  return write_day_file(root, day, history, lines, date_of);
}

}  // namespace

int main(int argc, char** argv) {
  const DailyUpdateBench bench{"update_bench",       "UPDATE_BENCH_VERBOSE", "",
                               kMetaStockDataFormat, make_data_base,         day_file};
  return run_daily_update_bench(bench, argc, argv);
}
