// Drives the capture scan over arbitrary bytes: the first byte chooses the
// service the scan starts in (none, or one of the list), the data format,
// the debug echo and the interchange layout; the rest is the capture.  The quotes found are
// sorted and written to /dev/null.  With the high bit of the first byte
// set, the rest is read as a price field instead and checked against the
// C library's sscanf steps.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "io/data_format.h"
#include "io/data_store.h"
#include "loader/capture/capture.h"
#include "loader/capture/sort.h"
#include "loader/interchange/interchange_writer.h"
#include "tests/support/price_reference.h"

namespace {

void check_price_field(const uint8_t* data, size_t size) {
  std::string field(reinterpret_cast<const char*>(data), size < 24 ? size : 24);
  std::string copy = field.substr(0, field.find('\0'));
  // The C library also reads "nan", "inf" and hexadecimal; those are no
  // numbers here, so texts that hold their letters are not compared.
  if (copy.find_first_of("nNiIxXpP") != std::string::npos) return;
  float expected = reference_price(copy);
  float got = parse_price_field(field.c_str(), static_cast<int>(field.size()));
  if (std::memcmp(&expected, &got, sizeof got) != 0) {
    std::fprintf(stderr, "price field [%s]: %g, expected %g\n", copy.c_str(), got, expected);
    std::abort();
  }
}

// Scans the bytes as a capture from the service given (none: unknown); false when
// they could not be opened as a stream.
bool scan_bytes(CaptureRun& run, const uint8_t* bytes, size_t size,
                const CaptureServiceEntry* start) {
  std::FILE* capture = fmemopen(const_cast<uint8_t*>(bytes), size, "rb");
  if (!capture) return false;
  TextReader reader;
  reader.attach(capture);
  scan_capture_lines(run, reader, start, "FUZZ");
  reader.close();
  std::fclose(capture);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const uint8_t control = data[0];
  if (control & 0x80) {
    check_price_field(data + 1, size - 1);
    return 0;
  }
  static std::FILE* sink = std::fopen("/dev/null", "w");
  Settings settings;
  const DataFormat& format = data_format_at(control >> 3);
  settings.DATA_FORMAT = format.number;
  settings.ASCII_OUTPUT_FORMAT = static_cast<short>((control >> 5) & 3) * 3;  // 0, 3, 6, 9
  PlainConsole console(sink);
  FixedClock clock(LocalTime{1992, 4, 10, 16, 35, 0, 5});
  TableHeap heap;
  CaptureRun run(settings, console, clock, heap);
  std::unique_ptr<DataStoreOps> store = format.make_store(console);
  run.store = store.get();
  run.debug = (control >> 4) & 1;
  // More room than the bytes can fill, so the scan never stops the program.
  run.quote_limit = static_cast<uint32_t>(4 * size + 64);
  run.quote_table = static_cast<QuoteRecord*>(heap.allocate(run.quote_limit * sizeof(QuoteRecord)));
  run.quote_capacity = run.quote_limit;
  if (!run.quote_table) return 0;

  const auto services = capture_services();
  const size_t choice = (control % 8) % (services.size() + 1);
  const CaptureServiceEntry* start = choice == 0 ? nullptr : services[choice - 1];
  if (!scan_bytes(run, data + 1, size - 1, start)) return 0;
  if (run.quote_count > run.quote_limit) std::abort();
  // A scan that is or may become one of a service that reads ahead gives
  // the same records with its lines read ahead.
  if (!start || start->read_ahead) {
    CaptureRun ahead(settings, console, clock, heap);
    ahead.store = run.store;
    ahead.quote_limit = ahead.quote_capacity = run.quote_limit;
    std::vector<QuoteRecord> table(run.quote_limit);
    ahead.quote_table = table.data();
    ahead.lookahead_from_bytes = 0;
    ahead.lookahead_workers = 2;
    if (!scan_bytes(ahead, data + 1, size - 1, start)) return 0;
    if (ahead.quote_count != run.quote_count ||
        std::memcmp(table.data(), run.quote_table, run.quote_count * sizeof(QuoteRecord)) != 0)
      std::abort();
  }
  sort_quotes(run.quote_table, run.quote_count);
  for (uint32_t i = 1; i < run.quote_count; ++i)
    if (compare_quotes(&run.quote_table[i], &run.quote_table[i - 1]) < 0) std::abort();
  TextWriter out;
  out.attach(sink);
  write_interchange(run, out);
  out.close();
  if (!heap.check()) std::abort();
  heap.release(run.quote_table);
  return 0;
}
