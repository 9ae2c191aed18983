// Feeds arbitrary capture text to the parsers of the Dow Jones, GEnie,
// CompuServe and Prodigy market-statistics captures.  The first byte picks
// the parser (or all of them in the order of recognition) and the state the
// run starts in, so that deep states are reached at once; the rest is the
// capture, read line by line as the scan reads it.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "io/data_format.h"
#include "io/data_store.h"
#include "loader/capture/capture.h"
#include "loader/capture/compuserve.h"
#include "loader/capture/service_state.h"
#include "platform/clock.h"
#include "platform/memory_budget.h"
#include "platform/text_file.h"

namespace {

constexpr CaptureParser kParsers[] = {
    parse_hq_line,     parse_tradeline_line, parse_genie_closing,    parse_genie_quotes,
    parse_qquote_line, parse_cim_line,       read_market_statistics,
};
constexpr int kParserCount = sizeof kParsers / sizeof kParsers[0];
constexpr uint32_t kQuoteLimit = 40;

// Puts the run into the state the capture of a service leaves behind.
void force_state(CaptureRun& run, uint8_t flags) {
  ServiceState& s = run.services;
  if (flags & 0x10) {
    s.hq.block_started = true;
    std::strcpy(s.hq.symbol, "IBM");
    run.screen_kind = (flags & 0x20) ? 2 : 3;
  }
  if (flags & 0x20) {
    s.tradeline.progress = 3;
    std::strcpy(s.tradeline.symbol, "IBM");
  }
  if (flags & 0x40) {
    s.genie.quotes_progress = 4;
    std::strcpy(s.genie.quotes_symbol, "IBM");
    s.cim_table_started = true;
  }
  if (flags & 0x80) {
    s.qquote.progress = 2;
    std::strcpy(s.qquote.issue_list, "IBM,\bGM,,X\b\b\n");
    next_issue_symbol(s.qquote);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  uint8_t selector = data[0];
  std::string capture(reinterpret_cast<const char*>(data + 1), size - 1);

  Settings settings;
  const DataFormat& format = data_format_at(selector);
  settings.DATA_FORMAT = format.number;
  DiscardConsole console;
  FixedClock clock(LocalTime{2026, (selector >> 1) % 12 + 1, 15, 10, 0, 0, 3});
  TableHeap heap;
  CaptureRun run(settings, console, clock, heap);
  std::unique_ptr<DataStoreOps> store = format.make_store(console);
  run.store = store.get();
  std::vector<QuoteRecord> table(kQuoteLimit);
  run.quote_table = table.data();
  run.quote_limit = kQuoteLimit;
  run.quote_capacity = run.quote_limit;
  read_current_date(run);
  force_state(run, selector);

  std::FILE* stream = fmemopen(capture.data(), capture.size(), "r");
  if (!stream) return 0;
  TextReader reader;
  reader.attach(stream);
  run.capture = &reader;

  int choice = (selector >> 1) % (kParserCount + 1);
  QuoteRecord scratch{};
  char line[512];
  int length;
  while ((length = reader.read_line(line, sizeof line)) > 0) {
    if (choice < kParserCount) {
      kParsers[choice](run, line, length, scratch);
    } else {
      for (CaptureParser parser : kParsers) {
        parser(run, line, length, scratch);
        if (run.quote_count >= run.quote_limit) break;
      }
    }
    if (run.quote_count > run.quote_limit) __builtin_trap();
    if (run.quote_count == run.quote_limit) break;
  }
  reader.close();
  std::fclose(stream);
  return 0;
}
