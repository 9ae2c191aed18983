// The daily update of a large data base of .PRO files: ten directories of
// 255 securities each, a third of them with 500 days of history, a third
// with 5,000 and a third with 10,000.  Timed: the index verification (a walk
// that opens every file for its dates), a reports-only pass, and updates
// that bring one new day per security, all at once and by history length.
// Run: pro_bench [directory for the data base]   (default: $TMPDIR or /tmp)
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "bench/bench_support.h"
#include "io/pro/pro_data_format.h"
#include "io/pro/pro_format.h"

namespace {

using namespace daily_update;

constexpr int kFirstDay = 1;  // 1 January 1983

void put_real(std::string& bytes, size_t at, float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, 4);
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(bits >> (8 * i));
}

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
        put_u16(data, r, static_cast<uint16_t>(kFirstDay + i));
        const float fields[6] = {
            close, close + 1, close - 1, close, static_cast<float>(1000 + i % 500), 0};
        for (int k = 0; k < 6; ++k) put_real(data, r + 2 + 4 * k, fields[k]);
      }
      write_bytes(path + "/" + symbol_of(d, s) + ".PRO", data);
    }
  }
}

// The day numbers run on from each history's last day.
long date_of(int days, int day) {
  return static_cast<long>(pro_day_to_yymmdd(static_cast<int16_t>(kFirstDay + days - 1 + day)));
}

std::string day_file(const std::string& root, int day, int history, int& lines) {
  return write_day_file(root, day, history, lines, date_of);
}

}  // namespace

int main(int argc, char** argv) {
  const DailyUpdateBench bench{"pro_bench",    "PRO_BENCH_VERBOSE", ".PRO ",
                               kProDataFormat, make_data_base,      day_file};
  return run_daily_update_bench(bench, argc, argv);
}
