#include "loader/capture/interchange_writer.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "loader/capture/number_text.h"
#include "loader/capture/sort.h"

namespace {

constexpr size_t kWrittenSymbol = 8;
constexpr size_t kFlushSize = 1 << 16;

// The symbol as written: its first 8 characters without trailing blanks;
// a symbol of blanks only is written as it is.
void append_symbol(std::string& out, const char* symbol) {
  size_t length = 0;
  while (length < kWrittenSymbol && symbol[length] != '\0') ++length;
  size_t kept = length;
  while (kept > 0 && symbol[kept - 1] == ' ') --kept;
  out.append(symbol, kept == 0 ? length : kept);
}

void append_price(std::string& out, float value) {
  out.push_back(',');
  append_fixed(out, value, 3);
}

void append_volume(std::string& out, float value) {
  out.push_back(',');
  append_fixed(out, value, 0);
}

// "MM/DD/YY" from the bytes of the packed date, each "%.2x".
void append_short_date(std::string& out, uint32_t date) {
  out += ",\"";
  append_hex_digits(out, (date >> 8) & 0xFF, 2);
  out.push_back('/');
  append_hex_digits(out, date & 0xFF, 2);
  out.push_back('/');
  append_hex_digits(out, (date >> 16) & 0xFF, 2);
  out.push_back('"');
}

void append_long_date(std::string& out, uint32_t date) {
  out.push_back(',');
  append_hex(out, date, 6);
}

// Two quotes of one symbol and day: the writer keeps only the first.
bool same_symbol_and_date(const QuoteRecord& a, const QuoteRecord& b) {
  if (a.date != b.date) return false;
  size_t a_length = 0, b_length = 0;
  while (a_length < kWrittenSymbol && a.symbol[a_length] != '\0') ++a_length;
  while (b_length < kWrittenSymbol && b.symbol[b_length] != '\0') ++b_length;
  while (a_length > 0 && a.symbol[a_length - 1] == ' ') --a_length;
  while (b_length > 0 && b.symbol[b_length - 1] == ' ') --b_length;
  return a_length == b_length && std::memcmp(a.symbol, b.symbol, a_length) == 0;
}

}  // namespace

void append_interchange_line(std::string& out, const QuoteRecord& quote, short layout) {
  switch (layout) {
    case 0:
    case 1:
      out.push_back('"');
      append_symbol(out, quote.symbol);
      out.push_back('"');
      append_short_date(out, quote.date);
      append_price(out, quote.high);
      append_price(out, quote.low);
      append_price(out, quote.close);
      append_volume(out, quote.volume);
      if (layout == 1) {
        append_price(out, quote.open);
        out += ",0";
      }
      break;
    case 2:
      append_symbol(out, quote.symbol);
      append_long_date(out, quote.date);
      append_price(out, quote.high);
      append_price(out, quote.low);
      append_price(out, quote.close);
      append_volume(out, quote.volume);
      break;
    case 3:
      append_symbol(out, quote.symbol);
      append_long_date(out, quote.date);
      append_price(out, quote.open);
      append_price(out, quote.high);
      append_price(out, quote.low);
      append_price(out, quote.close);
      append_volume(out, quote.volume);
      out += ",0";
      break;
    case 4:
      append_symbol(out, quote.symbol);
      append_price(out, quote.close);
      break;
    default:
      append_symbol(out, quote.symbol);
      append_long_date(out, quote.date);
      append_price(out, quote.open);
      append_price(out, quote.high);
      append_price(out, quote.low);
      append_price(out, quote.close);
      append_volume(out, quote.volume);
      append_volume(out, quote.volume);
      break;
  }
  out.push_back('\n');
}

uint32_t write_interchange(const CaptureRun& run, TextWriter& out) {
  const short layout = run.settings.ASCII_OUTPUT_FORMAT;
  std::string text;
  text.reserve(kFlushSize + 256);
  uint32_t written = 0;
  for (uint32_t i = 0; i < run.quote_count;) {
    const QuoteRecord& quote = run.quote_table[i];
    append_interchange_line(text, quote, layout);
    ++written;
    if (text.size() >= kFlushSize) {
      out.write(text);
      text.clear();
    }
    ++i;
    while (i < run.quote_count && same_symbol_and_date(run.quote_table[i], quote)) ++i;
  }
  out.write(text);
  return written;
}

short sort_and_write(CaptureRun& run, TextWriter& out, const char* name) {
  run.console.print("ZAN - sorting %u quotes...\n", run.quote_count);
  if (run.quote_count != 0) {
    sort_records(run.quote_table, run.quote_count, sizeof(QuoteRecord), compare_quotes);
    if (run.debug) run.console.print("%u sorted entries\n", run.quote_count);
  }
  run.console.print("ZAN - writing quotes to %s...", name);
  errno = 0;
  uint32_t written = write_interchange(run, out);
  if (!out.close()) {
    // A short file must never pass as written.
    int error = errno;
    run.console.print("\n");
    run.console.flush();
    std::fprintf(stderr, "ZAN - Unable to write %s: %s\n", name,
                 error != 0 ? std::strerror(error) : "write error");
    return -1;
  }
  run.console.print("%u written (%u duplicates discarded)\n", written, run.quote_count - written);
  return 0;
}
