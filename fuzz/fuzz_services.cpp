// Feeds arbitrary capture text to the parsers of every capture service.
// The first byte picks the parser (or all of them in the order of
// recognition) and the state the run starts in, so that deep states are
// reached at once; the rest is the capture, read line by line as the scan
// reads it.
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
#include "loader/capture/dow_jones.h"
#include "loader/capture/genie.h"
#include "platform/clock.h"
#include "platform/memory_budget.h"
#include "platform/text_file.h"

namespace {

constexpr uint32_t kQuoteLimit = 40;

// Every parser of the listed services, in the order of recognition: each
// service's recogniser, its parser when that is another, and the parser
// of the lines it declines.
std::vector<CaptureParser> all_parsers() {
  std::vector<CaptureParser> parsers;
  for (const CaptureServiceEntry* entry : capture_services()) {
    for (CaptureParser parser : {entry->recognise, entry->parse, entry->parse_declined}) {
      bool listed = parser == nullptr;
      for (CaptureParser known : parsers) listed |= known == parser;
      if (!listed) parsers.push_back(parser);
    }
  }
  return parsers;
}

// Puts the run into the state the capture of a service leaves behind.
void force_state(CaptureRun& run, uint8_t flags) {
  ServiceStates& s = run.services;
  if (flags & 0x10) {
    HqState& hq = s.of<HqState>();
    hq.block_started = true;
    std::strcpy(hq.symbol, "IBM");
    run.screen_kind = (flags & 0x20) ? 2 : 3;
  }
  if (flags & 0x20) {
    TradelineState& tradeline = s.of<TradelineState>();
    tradeline.progress = 3;
    std::strcpy(tradeline.symbol, "IBM");
  }
  if (flags & 0x40) {
    GenieQuotesState& genie = s.of<GenieQuotesState>();
    genie.progress = 4;
    std::strcpy(genie.symbol, "IBM");
    s.of<CimState>().table_started = true;
  }
  if (flags & 0x80) {
    QquoteState& qquote = s.of<QquoteState>();
    qquote.progress = 2;
    std::strcpy(qquote.issue_list, "IBM,\bGM,,X\b\b\n");
    next_issue_symbol(qquote);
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

  const std::vector<CaptureParser> parsers = all_parsers();
  const size_t choice = (selector >> 1) % (parsers.size() + 1);
  QuoteRecord scratch{};
  char line[512];
  int length;
  while ((length = reader.read_line(line, sizeof line)) > 0) {
    if (choice < parsers.size()) {
      parsers[choice](run, line, length, scratch);
    } else {
      for (CaptureParser parser : parsers) {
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
