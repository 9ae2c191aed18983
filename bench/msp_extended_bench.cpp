// A MetaStock directory with a full MASTER, its EMASTER, and an XMASTER of
// many more securities: the cost of opening it (EMASTER is checked record
// by record against MASTER), of walking it, of opening every security by
// its position hint and without one, and of adding securities to XMASTER.
// Run: msp_extended_bench [xmaster-securities]
#include <unistd.h>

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
#include "tests/support/msp_bytes.h"

namespace {

// Builds a throwaway directory under /tmp, then times three stages on it through the store that
// select_data_store returns, handing that store a console that discards its messages. The stages
// depend on their order: the walk fills a list of securities, the opens go through that list using
// each record's symbol and offset, and the additions reuse the master handle the opens worked
// with. A missing record or failed open ends the program with 1 instead of printing a figure.
class QuietConsole : public Console {
 public:
  void write(std::string_view) override {}
};

// A data file of 20 five-field days.
std::string data_file() {
  std::string bytes(20, '\0');
  put_u16(bytes, 2, 21);
  for (int day = 0; day < 20; ++day) {
    std::string record(20, '\0');
    float values[5] = {static_cast<float>(1260301 + day), 11, 9, 10, 1000};
    for (int f = 0; f < 5; ++f)
      record.replace(4 * static_cast<size_t>(f), 4, msp::mbf_bytes(values[f]));
    bytes += record;
  }
  return bytes;
}

void build(const std::string& dir, int extended) {
  std::string master(53, '\0'), emaster(192, '\0'), xmaster(150, '\0');
  put_u16(master, 0, 255);
  put_u16(master, 2, 255);
  put_u16(emaster, 0, 255);
  put_u16(emaster, 2, 255);
  const std::string data = data_file();
  for (int n = 1; n <= 255; ++n) {
    std::string symbol = "M" + std::to_string(n);
    std::string m(53, ' ');
    m[0] = static_cast<char>(n);
    m[3] = 20;
    m[4] = 5;
    m.replace(7, symbol.size(), symbol);
    m.replace(25, 4, msp::mbf_bytes(1260301));
    m.replace(29, 4, msp::mbf_bytes(1260320));
    m[33] = 'D';
    m.replace(36, 8, (symbol + "        ").substr(0, 8));
    master += m;
    std::string e(192, '\0');
    e[2] = static_cast<char>(n);
    e[6] = 5;
    e.replace(11, symbol.size(), symbol);
    e[60] = 'D';
    emaster += e;
    write_bytes(dir + "/F" + std::to_string(n) + ".DAT", data);
  }
  xmaster.replace(0, 4, "\x5D\xFE\x58\x4D");
  put_u16(xmaster, 10, static_cast<uint16_t>(extended));
  put_u16(xmaster, 14, static_cast<uint16_t>(extended));
  put_u16(xmaster, 18, static_cast<uint16_t>(256 + extended));
  for (int i = 0; i < extended; ++i) {
    std::string symbol = "X" + std::to_string(i);
    std::string x(150, '\0');
    x[0] = 1;
    x.replace(1, symbol.size(), symbol);
    x[62] = 'D';
    put_u16(x, 65, static_cast<uint16_t>(256 + i));
    x[70] = 0x1F;
    put_u32(x, 108, 20260301);
    put_u32(x, 116, 20260320);
    xmaster += x;
    write_bytes(dir + "/F" + std::to_string(256 + i) + ".MWD", data);
  }
  write_bytes(dir + "/MASTER", master);
  write_bytes(dir + "/EMASTER", emaster);
  write_bytes(dir + "/XMASTER", xmaster);
}

}  // namespace

int main(int argc, char** argv) {
  const int extended = argc > 1 ? std::atoi(argv[1]) : 2000;
  if (extended < 0 || extended > 30000) return 2;
  char pattern[] = "/tmp/msp_extended_bench.XXXXXX";
  if (!mkdtemp(pattern)) return 1;
  const std::string dir = pattern;
  build(dir, extended);
  QuietConsole console;
  auto ops = kMetaStockDataFormat.make_store(console);

  constexpr int kPasses = 20;
  auto start = std::chrono::steady_clock::now();
  std::vector<SecurityRecord> walked;
  for (int pass = 0; pass < kPasses; ++pass) {
    MasterHandle* m = ops->open_master(dir.c_str());
    walked.clear();
    SecurityRecord s;
    while (ops->next_security(m, s)) walked.push_back(s);
    ops->close_master(m);
  }
  std::printf("open and walk %zu securities: %.3f ms\n", walked.size(),
              1e3 * seconds_since(start) / kPasses);

  MasterHandle* m = ops->open_master(dir.c_str());
  for (bool hinted : {true, false}) {
    start = std::chrono::steady_clock::now();
    for (const SecurityRecord& s : walked) {
      FileHandle* f = ops->open_security(m, s.symbol, hinted ? s.master_offset : 0);
      PriceRecord last;
      if (!f || ops->seek_price(f, -1, kSeekEnd) != 0 || ops->read_price(f, last) != 1) return 1;
      ops->close_security(f);
    }
    std::printf("open every security %s: %.2f us each\n", hinted ? "by its hint" : "without hint",
                1e6 * seconds_since(start) / static_cast<double>(walked.size()));
  }

  constexpr int kAdditions = 100;
  start = std::chrono::steady_clock::now();
  for (int i = 0; i < kAdditions; ++i) {
    SecurityRecord s;
    std::snprintf(s.symbol, sizeof s.symbol, "N%d", i);
    std::strcpy(s.name, "NEW");
    s.field_count = 5;
    s.first_date = s.last_date = 1260401;
    FileHandle* f = ops->create_security(m, s);
    if (!f) return 1;
    ops->close_security(f);
  }
  std::printf("add a security into XMASTER: %.2f us each\n",
              1e6 * seconds_since(start) / kAdditions);
  ops->close_master(m);
  std::filesystem::remove_all(dir);
  return 0;
}
