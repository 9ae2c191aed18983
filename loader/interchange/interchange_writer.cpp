#include "loader/interchange/interchange_writer.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "interchange/layouts.h"
#include "loader/capture/sort.h"
#include "loader/capture/work_crew.h"
#include "loader/interchange/interchange_messages.h"
#include "loader/text/number_text.h"

namespace {

constexpr size_t kWrittenSymbol = 8;
// The longest line: quotes, symbol, date and seven numbers with commas.
constexpr size_t kLineMax = 32 + 8 * (kFixedTextMax + 1);

// The length of a symbol within its first 8 characters.
size_t written_length(const char* symbol) {
  size_t length = 0;
  while (length < kWrittenSymbol && symbol[length] != '\0') ++length;
  return length;
}

// The first length characters of a symbol less its trailing blanks.
size_t without_trailing_blanks(const char* symbol, size_t length) {
  while (length > 0 && symbol[length - 1] == ' ') --length;
  return length;
}

// The symbol as written: its first 8 characters without trailing blanks;
// a symbol of blanks only is written as it is.
char* put_symbol(char* out, const char* symbol) {
  size_t length = written_length(symbol);
  size_t kept = without_trailing_blanks(symbol, length);
  if (kept == 0) kept = length;
  std::memcpy(out, symbol, kept);
  return out + kept;
}

char* put_price(char* out, float value) {
  *out++ = ',';
  return put_fixed(out, value, 3);
}

char* put_volume(char* out, float value) {
  *out++ = ',';
  return put_fixed(out, value, 0);
}

// ,"MM/DD/YY" from the bytes of the packed date, each "%.2x".
char* put_short_date(char* out, uint32_t date) {
  *out++ = ',';
  *out++ = '"';
  out = put_hex_digits(out, (date >> 8) & 0xFF, 2);
  *out++ = '/';
  out = put_hex_digits(out, date & 0xFF, 2);
  *out++ = '/';
  out = put_hex_digits(out, (date >> 16) & 0xFF, 2);
  *out++ = '"';
  return out;
}

char* put_long_date(char* out, uint32_t date) {
  *out++ = ',';
  return put_hex(out, date, 6);
}

char* put_text(char* out, const char* text) {
  size_t length = std::strlen(text);
  std::memcpy(out, text, length);
  return out + length;
}

// One field of a written line: after a comma, but for the symbol that
// begins the line.
char* put_field(char* out, const QuoteRecord& quote, LayoutField field) {
  switch (field) {
    case LayoutField::symbol:
      return put_symbol(out, quote.symbol);
    case LayoutField::quoted_symbol:
      *out++ = '"';
      out = put_symbol(out, quote.symbol);
      *out++ = '"';
      return out;
    case LayoutField::month_day_year:
      return put_short_date(out, quote.date);
    case LayoutField::date_number:
      return put_long_date(out, quote.date);
    case LayoutField::open:
      return put_price(out, quote.open);
    case LayoutField::high:
      return put_price(out, quote.high);
    case LayoutField::low:
      return put_price(out, quote.low);
    case LayoutField::close:
      return put_price(out, quote.close);
    case LayoutField::volume:
      return put_volume(out, quote.volume);
    case LayoutField::zero:
      return put_text(out, ",0");
    case LayoutField::month:
    case LayoutField::day:
    case LayoutField::year:
    case LayoutField::open_interest:
      break;  // read forms only
  }
  return out;
}

// One quote as a line of the layout, ended with "\n", or with CR LF (the
// file's own form) when file_form; at most kLineMax bytes.
template <bool file_form = false>
char* put_line(char* out, const QuoteRecord& quote, const InterchangeLayout& layout) {
  for (int i = 0; i < layout.written_count; ++i)
    out = put_field(out, quote, layout.written_fields[i]);
  if constexpr (file_form) *out++ = '\r';
  *out++ = '\n';
  return out;
}

// Two quotes of one symbol and day: the writer keeps only the first.
bool same_symbol_and_date(const QuoteRecord& a, const QuoteRecord& b) {
  if (a.date != b.date) return false;
  size_t a_length = without_trailing_blanks(a.symbol, written_length(a.symbol));
  size_t b_length = without_trailing_blanks(b.symbol, written_length(b.symbol));
  if (a_length != b_length) return false;
  // At most 8 characters: a loop costs less than a call.
  for (size_t k = 0; k < a_length; ++k)
    if (a.symbol[k] != b.symbol[k]) return false;
  return true;
}

}  // namespace

void append_interchange_line(std::string& out, const QuoteRecord& quote, short layout) {
  char line[kLineMax];
  out.append(line, put_line(line, quote, written_interchange_layout(layout)));
}

namespace {

// Batches of records are formatted by several threads into text in the
// file's form while the batch before is written in large pieces.
constexpr uint32_t kBatchRecords = 1 << 17;     // formatted, then written, at a time
constexpr uint32_t kParallelMinimum = 1 << 15;  // fewer records: one thread formats
constexpr unsigned kMostWorkers = 8;

// Formats the records first..last - 1 of the sorted table into text: the
// first of each run of one symbol and date only (the record before first
// decides whether first starts a run).
// Each slice on cache lines of its own: the threads that fill neighbouring
// slices never write to one line.
struct alignas(64) FormattedSlice {
  std::vector<char> text;
  size_t used = 0;
  uint32_t lines = 0;

  void format(const CaptureRun& run, uint32_t first, uint32_t last,
              const InterchangeLayout& layout) {
    // Most lines are far shorter than the longest: room for an average of
    // 64 bytes a line, grown when a batch needs more.
    const size_t wanted = static_cast<size_t>(last - first) * 64 + kLineMax;
    if (text.size() < wanted) text.resize(wanted);
    size_t filled = 0;
    uint32_t count = 0;
    for (uint32_t i = first; i < last; ++i) {
      const QuoteRecord& quote = run.quote_table[i];
      if (i > 0 && same_symbol_and_date(run.quote_table[i - 1], quote)) continue;
      if (text.size() - filled < kLineMax) text.resize(text.size() * 2 + kLineMax);
      filled =
          static_cast<size_t>(put_line<true>(text.data() + filled, quote, layout) - text.data());
      ++count;
    }
    used = filled;
    lines = count;
  }
};

// A batch of the table cut into pieces; the crew's threads take the
// pieces one by one, the writing thread too once it has written the batch
// before.
struct Batch {
  std::vector<FormattedSlice> pieces;
  uint32_t start = 0, stop = 0;

  uint32_t bound(size_t piece) const {
    return start +
           static_cast<uint32_t>(static_cast<uint64_t>(stop - start) * piece / pieces.size());
  }
};

}  // namespace

uint32_t write_interchange(const CaptureRun& run, TextWriter& out) {
  const InterchangeLayout& layout = written_interchange_layout(run.settings.ASCII_OUTPUT_FORMAT);
  const uint32_t count = run.quote_count;
  // Formatting the numbers is most of the work; it is split over threads
  // batch by batch, and the batches are written in order.
  WorkCrew crew(count >= kParallelMinimum ? WorkCrew::threads_to_use(1, kMostWorkers) : 0);
  const size_t pieces = crew.threads() == 0 ? 1 : 4 * (crew.threads() + 1);
  Batch batches[2];
  for (Batch& batch : batches) batch.pieces.resize(pieces);
  auto begin_batch = [&](Batch& batch, uint32_t start) {
    batch.start = start;
    batch.stop = count - start > kBatchRecords ? start + kBatchRecords : count;
    crew.start(pieces, [&batch, &run, &layout](size_t piece) {
      batch.pieces[piece].format(run, batch.bound(piece), batch.bound(piece + 1), layout);
    });
  };
  uint32_t written = 0;
  if (count > 0) {
    begin_batch(batches[0], 0);
    crew.finish();
  }
  for (uint32_t start = 0, current = 0; start < count; start += kBatchRecords, current ^= 1) {
    // The next batch is formatted while this one is written.
    const uint32_t next = count - start > kBatchRecords ? start + kBatchRecords : count;
    if (next < count) begin_batch(batches[current ^ 1], next);
    for (FormattedSlice& piece : batches[current].pieces) {
      out.write_file_form(piece.text.data(), piece.used);
      written += piece.lines;
    }
    if (next < count) crew.finish();
  }
  return written;
}

short sort_and_write(CaptureRun& run, TextWriter& out, const char* name) {
  run.console.print(kSortingQuotes, run.quote_count);
  if (run.quote_count != 0) {
    sort_quotes(run.quote_table, run.quote_count);
    if (run.debug) run.console.print("%u sorted entries\n", run.quote_count);
  }
  run.console.print(kWritingQuotes, name);
  errno = 0;
  uint32_t written = write_interchange(run, out);
  if (!out.close()) {
    // A short file must never pass as written.
    int error = errno;
    run.console.print("\n");
    run.console.flush();
    std::fprintf(stderr, kInterchangeNotWritten, name,
                 error != 0 ? std::strerror(error) : "write error");
    return -1;
  }
  run.console.print("%u written (%u duplicates discarded)\n", written, run.quote_count - written);
  return 0;
}
