#include "loader/capture/capture.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "io/data_store.h"
#include "loader/capture/capture_messages.h"
#include "loader/capture/line_lookahead.h"
#include "loader/capture/lines_ahead.h"
#include "loader/heap_listing.h"
#include "loader/interchange/interchange_writer.h"
#include "loader/loader_messages.h"
#include "loader/text/number_text.h"
#include "platform/ascii.h"
#include "platform/file_lookup.h"

namespace {

constexpr uint32_t kLargestQuoteLimit = 0x7FFFFFFF;  // counts print with "%d"
// The table starts this large and doubles as it fills: a day's capture
// costs a few kilobytes, however large the budget.
constexpr uint32_t kFirstQuoteCapacity = 1024;

// A line of a file whose service is not yet known: the service that
// recognises it becomes the file's.
void recognise_line(CaptureRun& run, char* line, int length, QuoteRecord& scratch) {
  const auto services = capture_services();
  bool taken = false;
  for (const CaptureServiceEntry* entry : services) {
    if (entry->recognition != Recognition::first) continue;
    taken = entry->recognise(run, line, length, scratch) != 0;
    if (taken) run.service = entry;
    if (taken || run.stop_status != 0) break;
  }
  for (const CaptureServiceEntry* entry : services) {
    if (run.stop_status != 0) return;
    if (entry->recognition != Recognition::later) continue;
    if (entry->recognise(run, line, length, scratch)) {
      run.service = entry;
      taken = true;
    }
  }
  for (const CaptureServiceEntry* entry : services) {
    if (taken || run.stop_status != 0) return;
    if (entry->recognition != Recognition::last) continue;
    taken = entry->recognise(run, line, length, scratch) != 0;
    if (taken) run.service = entry;
  }
}

void dispatch_line(CaptureRun& run, char* line, int length, QuoteRecord& scratch) {
  const CaptureServiceEntry* service = run.service;
  if (!service) {
    recognise_line(run, line, length, scratch);
  } else if (!service->parse(run, line, length, scratch) && run.stop_status == 0 &&
             service->parse_declined) {
    service->parse_declined(run, line, length, scratch);
  }
}

void report_open_failure(CaptureRun& run, const char* shown_name, int error) {
  run.console.flush();
  std::fprintf(stderr, kCaptureNotOpened, shown_name, file_error_text(error));
  std::fflush(stderr);
}

// True when the interchange file exists and is one of the captures: opening
// it for writing would empty that capture before it is read.
bool interchange_is_a_capture(const std::string& interchange, int count, char** names) {
  struct stat output {};
  if (stat(interchange.c_str(), &output) != 0) return false;
  for (int i = 0; i < count; ++i) {
    struct stat capture {};
    if (stat(names[i], &capture) == 0 && capture.st_dev == output.st_dev &&
        capture.st_ino == output.st_ino)
      return true;
  }
  return false;
}

// Once a file's service is known: a crew to read its lines ahead, for a
// service that reads ahead and a capture with enough text left to pay.
std::unique_ptr<LinesAhead> start_lookahead(CaptureRun& run, TextReader& capture) {
  if (!run.service->read_ahead) return nullptr;
  const unsigned workers =
      run.lookahead_workers > 0 ? run.lookahead_workers : lookahead_workers_to_use();
  if (workers == 0 || capture.peek(run.lookahead_from_bytes).size() < run.lookahead_from_bytes)
    return nullptr;
  return run.service->read_ahead(run, capture, workers);
}

// Up to nine digits; false when there are none or more.
bool quick_digits(const char*& at, const char* limit, long& value) {
  const char* start = at;
  long number = 0;
  while (at < limit && is_digit(*at)) {
    if (at - start == 9) return false;
    number = number * 10 + (*at++ - '0');
  }
  if (at == start) return false;
  value = number;
  return true;
}

float fraction_value(long whole, long numerator, long denominator) {
  return static_cast<float>(static_cast<double>(whole) +
                            static_cast<double>(numerator) / static_cast<double>(denominator));
}

enum class QuickPrice { value, blank, other };

// The forms quote screens nearly always show ("12", "12 3/8", "3/8",
// blanks around them), read at once with exactly the result of the full
// steps; "other" for anything else, which then takes the full steps.  The
// field ends at limit or at a NUL byte.
QuickPrice quick_price_field(const char* at, const char* limit, float& value) {
  auto ended = [&] { return at == limit || *at == '\0'; };
  while (at < limit && *at == ' ') ++at;
  if (ended()) return QuickPrice::blank;
  long whole = 0, numerator = 0, denominator = 0;
  if (!quick_digits(at, limit, whole)) return QuickPrice::other;
  if (!ended() && *at == '/') {
    ++at;
    if (!quick_digits(at, limit, denominator)) return QuickPrice::other;
    value = whole > 0 && whole < denominator ? fraction_value(0, whole, denominator) : -1.0f;
    return QuickPrice::value;
  }
  while (at < limit && *at == ' ') ++at;
  if (ended()) {
    value = static_cast<float>(whole);
    return QuickPrice::value;
  }
  if (!quick_digits(at, limit, numerator) || ended() || *at != '/') return QuickPrice::other;
  ++at;
  if (!quick_digits(at, limit, denominator)) return QuickPrice::other;
  value = numerator > 0 && numerator < denominator ? fraction_value(whole, numerator, denominator)
                                                   : -1.0f;
  return QuickPrice::value;
}

}  // namespace

const char* capture_service_name(const CaptureServiceEntry* service) {
  return service ? service->name : kUnknownService;
}

void read_current_date(CaptureRun& run) {
  LocalTime now = run.clock.now();
  run.current_year = now.year - 1900;
  run.current_month = now.month;
}

float parse_price_field(const char* field, int width) {
  if (width <= 0) return -1.0f;
  float quick = 0;
  switch (quick_price_field(field, field + width, quick)) {
    case QuickPrice::value:
      return quick;
    case QuickPrice::blank:
      return -1.0f;
    case QuickPrice::other:
      break;
  }
  int length = 0;
  while (length < width && field[length] != '\0') ++length;
  const char* end = field + length;

  // Whole number, blanks, numerator "/" denominator.
  long whole = 0, numerator = 0, denominator = 0;
  const char* at = field;
  if (scan_long(at, end, whole)) {
    const char* fraction = at;
    if (scan_long(fraction, end, numerator) && fraction < end && *fraction == '/') {
      ++fraction;
      if (scan_long(fraction, end, denominator)) {
        return numerator > 0 && numerator < denominator
                   ? fraction_value(whole, numerator, denominator)
                   : -1.0f;
      }
    }
  }
  // Numerator "/" denominator.
  at = field;
  if (scan_long(at, end, numerator) && at < end && *at == '/') {
    ++at;
    if (scan_long(at, end, denominator)) {
      return numerator > 0 && numerator < denominator ? fraction_value(0, numerator, denominator)
                                                      : -1.0f;
    }
  }
  // A decimal number; what follows it is ignored.
  at = field;
  float value = 0;
  if (scan_float(at, end, value)) return value;
  return -1.0f;
}

bool accept_quote(CaptureRun& run, QuoteRecord& quote) {
  bool passes = quote.symbol[0] != '\0' && quote.high >= quote.close && quote.low <= quote.close &&
                quote.low >= 0 && quote.volume >= 0;
  if (run.store) run.store->make_storable_symbol(quote.symbol, sizeof quote.symbol);
  if (run.debug) {
    run.console.print(kQuoteDebugLine, quote.symbol, static_cast<unsigned long>(quote.date),
                      static_cast<double>(quote.open), static_cast<double>(quote.high),
                      static_cast<double>(quote.low), static_cast<double>(quote.close),
                      static_cast<double>(quote.volume));
  }
  return passes;
}

char* read_capture_line(CaptureRun& run, char* buffer, int size) {
  if (!run.capture || size <= 0) return nullptr;
  return run.capture->read_line(buffer, size) < 0 ? nullptr : buffer;
}

uint32_t quote_limit_for(uint64_t budget_bytes) {
  uint64_t records = budget_bytes / sizeof(QuoteRecord);
  uint64_t limit = records / 10 * 9;
  return limit > kLargestQuoteLimit ? kLargestQuoteLimit : static_cast<uint32_t>(limit);
}

bool grow_quote_table(CaptureRun& run) {
  if (run.stop_status != 0) return false;
  if (run.quote_count < run.quote_capacity) return true;
  if (run.quote_capacity >= run.quote_limit) return false;
  uint64_t capacity = run.quote_capacity == 0 ? kFirstQuoteCapacity : 2ULL * run.quote_capacity;
  if (capacity > run.quote_limit) capacity = run.quote_limit;
  void* table =
      run.heap.resize(run.quote_table, static_cast<size_t>(capacity) * sizeof(QuoteRecord));
  if (!table) {
    run.console.print(kNoMemoryForQuotes);
    run.stop_status = 255;
    return false;
  }
  run.quote_table = static_cast<QuoteRecord*>(table);
  run.quote_capacity = static_cast<uint32_t>(capacity);
  return true;
}

const CaptureServiceEntry* scan_capture_lines(CaptureRun& run, TextReader& capture,
                                              const CaptureServiceEntry* start,
                                              const char* shown_name) {
  run.service = start;
  run.capture = &capture;
  QuoteRecord scratch{};
  char line[kCaptureLineSize];
  int bytes = 0;
  bool line_open = false;  // the last piece read did not end its line
  // A large capture of a service that reads ahead has its lines' columns
  // read by a crew (a Prodigy capture's stock lines, a download's rows).
  std::unique_ptr<LinesAhead> lines_ahead;
  bool lookahead_decided = false;
  for (;;) {
    const uint64_t position = capture.position();
    if ((bytes = capture.read_line(line, sizeof line)) < 0) break;
    int length = capture.may_hold_nul() ? static_cast<int>(std::strlen(line)) : bytes;
    if (length == 0) break;  // a line that begins with a NUL byte ends the file
    // Parsers store into the free record without asking: there is one.
    quote_table_has_room(run);
    if (run.stop_status != 0) break;
    const bool ends_line = bytes < static_cast<int>(sizeof line) - 1 || line[bytes - 1] == '\n';
    run.line_continues = line_open;
    run.line_is_piece = line_open || !ends_line;
    run.line_holds_nul = length != bytes;
    line_open = !ends_line;
    if (lines_ahead) {
      if (lines_ahead->find(run, position, bytes)) ++run.lines_read_ahead;
    } else if (!lookahead_decided && run.service) {
      lookahead_decided = true;
      lines_ahead = start_lookahead(run, capture);
    }
    dispatch_line(run, line, length, scratch);
    if (run.quote_count >= run.quote_limit) {
      run.console.print(kTooManyQuotes, run.quote_count, shown_name);
      run.console.print(kSplitTheFile);
      run.stop_status = 255;
      break;
    }
  }
  // Each line's find set what the parsers see of it; nothing of the crew's
  // outlives it.
  if (lines_ahead) lines_ahead->forget(run);
  run.capture = nullptr;
  return run.service;
}

short scan_capture_file(CaptureRun& run, const char* name) {
  const uint32_t count_before = run.quote_count;
  run.service = nullptr;
  const std::string shown = upper_cased(name);
  run.console.print(kScanningFile, shown.c_str());
  TextReader capture;
  const CaptureServiceEntry* service = nullptr;
  const bool opened = capture.open(name);
  if (!opened) {
    report_open_failure(run, shown.c_str(), errno);
    run.result = -1;
  } else {
    run.capture_name = name;
    capture.read_ahead();
    service = scan_capture_lines(run, capture, nullptr, shown.c_str());
    if (service && service->finish_file && run.stop_status == 0)
      service->finish_file(run, shown.c_str());
    run.capture_name = nullptr;
    capture.close();
    if (run.stop_status != 0) return run.result;
  }
  run.console.print(kScannedFile, run.quote_count - count_before, capture_service_name(service),
                    shown.c_str());
  if (opened && !service && run.quote_count == count_before) run.console.print(kUnknownFileHint);
  return run.result;
}

short process_captures(CaptureRun& run, int count, char** names, char* interchange_name,
                       int interchange_size) {
  show_heap(run.console, run.heap, run.debug);
  run.quote_limit = quote_limit_for(free_heap_bytes());
  run.console.print(kQuotesAvailable, run.quote_limit);
  run.quote_count = 0;
  run.quote_capacity =
      run.quote_limit < kFirstQuoteCapacity ? run.quote_limit : kFirstQuoteCapacity;
  run.quote_table = run.quote_capacity == 0
                        ? nullptr
                        : static_cast<QuoteRecord*>(run.heap.allocate(
                              static_cast<size_t>(run.quote_capacity) * sizeof(QuoteRecord)));
  show_heap(run.console, run.heap, run.debug);
  if (!run.quote_table) {
    run.console.print(kNoMemoryForQuotes);
    run.stop_status = 255;
    return run.result;
  }

  for (const CaptureServiceEntry* entry : capture_services())
    if (entry->begin_import) entry->begin_import(run);

  std::string name = interchange_name && interchange_name[0] != '\0'
                         ? std::string(interchange_name)
                         : resolve_file_nocase("", kDefaultInterchangeName);
  TextWriter interchange;
  bool interchange_opened = false;
  if (interchange_is_a_capture(name, count, names)) {
    run.console.flush();
    std::fprintf(stderr, kInterchangeIsCapture, name.c_str());
    std::fflush(stderr);
    run.result = -1;
  } else if (!interchange.open(name, run.settings.APPEND_ASCII_OUTPUT != 0 ? "a" : "w", true)) {
    // Nothing could be written, so nothing is scanned.
    report_open_failure(run, name.c_str(), errno);
    run.result = -1;
  } else {
    interchange_opened = true;
    for (int i = 0; i < count && run.stop_status == 0; ++i) scan_capture_file(run, names[i]);
    if (run.stop_status != 0) {
      // Nothing is written: the interchange file is left as it was opened.
      run.heap.release(run.quote_table);
      run.quote_table = nullptr;
      return run.result;
    }
    if (sort_and_write(run, interchange, name.c_str()) != 0) run.result = -1;
  }
  run.quote_count = 0;
  // The name of the file written goes back; when none was opened, no name
  // goes back, so that nobody removes a file this run never wrote.
  if (interchange_name && interchange_size > 0)
    set_text_setting(interchange_name, interchange_size, interchange_opened ? name.c_str() : "");

  if (!run.heap.check()) {
    run.console.print(kHeapCorrupted);
    run.stop_status = 255;
    return run.result;
  }
  show_heap(run.console, run.heap, run.debug);
  run.heap.release(run.quote_table);
  run.quote_table = nullptr;
  run.quote_capacity = 0;
  show_heap(run.console, run.heap, run.debug);
  return run.result;
}
