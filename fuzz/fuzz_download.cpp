// Drives the scan of downloaded quote files (CSV and MetaStock ASCII) over
// arbitrary bytes.  The first byte chooses a header line put before the
// rest (or none, so that the bytes must bring their own), the data format
// and the debug echo; the rest is the file.  Every quote kept must be a
// quote: a symbol of 1 to 8 characters, a calendar date, a low at or below
// the close and the close at or below the high, no negative low or volume.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "io/data_format.h"
#include "loader/capture/capture.h"
#include "loader/capture/download.h"
#include "loader/capture/download_fields.h"

namespace {

const char* const kHeaders[] = {
    "",
    "Date,Open,High,Low,Close,Volume\n",
    "Symbol;Date;Open;High;Low;Close;Volume\n",
    "<TICKER>,<PER>,<DTYYYYMMDD>,<TIME>,<OPEN>,<HIGH>,<LOW>,<CLOSE>,<VOL>,<OPENINT>\n",
    "Date\tTime\tLast\tVol\n",
    "\"Date\",\"Close\",\"Adj Close\"\n",
};
constexpr int kHeaderCount = sizeof kHeaders / sizeof kHeaders[0];

int bcd_digits(uint32_t bcd) { return static_cast<int>((bcd >> 4) * 10 + (bcd & 0xF)); }

bool is_quote(const QuoteRecord& quote) {
  const size_t length = strnlen(quote.symbol, sizeof quote.symbol);
  if (length == 0 || length > 8) return false;
  const int year =
      static_cast<int>(((quote.date >> 24) & 0xF) * 100 + bcd_digits((quote.date >> 16) & 0xFF));
  uint32_t date = 0;
  if (!calendar_quote_date(year + 1900, bcd_digits((quote.date >> 8) & 0xFF),
                           bcd_digits(quote.date & 0xFF), date) ||
      date != quote.date)
    return false;
  return quote.low <= quote.close && quote.close <= quote.high && quote.low >= 0 &&
         quote.volume >= 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t control = data[0];
  std::string file = kHeaders[control % kHeaderCount];
  file.append(reinterpret_cast<const char*>(data + 1), size - 1);

  static std::FILE* sink = std::fopen("/dev/null", "w");
  Settings settings;
  const DataFormat& format = data_format_at(control >> 4);
  settings.DATA_FORMAT = format.number;
  PlainConsole console(sink);
  FixedClock clock(LocalTime{2026, 4, 10, 16, 35, 0, 5});
  TableHeap heap;
  CaptureRun run(settings, console, clock, heap);
  // The store decides the form a symbol is kept in.
  std::unique_ptr<DataStoreOps> store = format.make_store(console);
  run.store = store.get();
  run.debug = (control >> 5) & 1;
  // More room than the bytes can fill, so the scan never stops the program.
  run.quote_limit = static_cast<uint32_t>(file.size() + 64);
  run.quote_table = static_cast<QuoteRecord*>(heap.allocate(run.quote_limit * sizeof(QuoteRecord)));
  if (!run.quote_table) return 0;

  // The same scan with the rows read ahead (by two threads, however short
  // the file) must give the same records.
  std::vector<QuoteRecord> plain;
  for (bool ahead : {false, true}) {
    run.quote_count = 0;
    run.services = ServiceStates{};
    run.quote_capacity = run.quote_limit;
    run.lookahead_from_bytes = ahead ? 0 : SIZE_MAX;
    run.lookahead_workers = 2;
    std::FILE* stream = fmemopen(file.data(), file.size(), "rb");
    if (!stream) return 0;
    TextReader reader;
    reader.attach(stream);
    run.capture_name = (control & 0x40) ? "dir.x/aapl.us.csv" : "no-symbol-fits-here.csv";
    const CaptureServiceEntry* service = scan_capture_lines(run, reader, nullptr, "FUZZ");
    if (service == &kCsvService || service == &kMetastockAsciiService) {
      finish_download_file(run, "FUZZ");
      if (run.quote_count > run.quote_limit) std::abort();
      for (uint32_t i = 0; i < run.quote_count; ++i)
        if (!is_quote(run.quote_table[i])) std::abort();
    }
    reader.close();
    std::fclose(stream);
    if (!ahead) {
      plain.assign(run.quote_table, run.quote_table + run.quote_count);
    } else if (plain.size() != run.quote_count ||
               (!plain.empty() &&
                std::memcmp(plain.data(), run.quote_table, plain.size() * sizeof(QuoteRecord)))) {
      std::abort();
    }
  }
  heap.release(run.quote_table);
  return 0;
}
