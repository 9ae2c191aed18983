#include "loader/capture/genie.h"

#include <cstring>

#include "io/symbol_field.h"
#include "loader/capture/capture.h"
#include "loader/capture/capture_messages.h"
#include "loader/text/field_scan.h"
#include "loader/text/quote_date.h"
#include "platform/ascii.h"

namespace {

// Closing quotes.
constexpr int kClosingHeaderMinimum = 36;  // newline included
constexpr int kLayoutLetterColumn = 45;
constexpr int kTypeColumn = 32;   // "TP"
constexpr int kClassColumn = 35;  // "C"
constexpr int kClosingNumbersColumn = 37;
constexpr int kClosingLineSize = 80;  // lines read ahead: 79 characters
constexpr int kClosingLinesPerHeader = 2;

// GEnie Quotes.
constexpr int kQuotesMinimumLength = 23;
constexpr const char* kQuotesWelcome = "Welcome to GEnie Quotes";
constexpr const char* kCusipHeader = "CUSIP      TICKER  ISSUER                 ISSUE DESCRIPTION";
constexpr int kQuotesTickerColumn = 11;
constexpr int kQuotesAfterWelcome = 1;
constexpr int kQuotesAfterHeader = 3;
constexpr int kQuotesAfterTicker = 4;

// The ticker of the first line after a header: the text before its first
// blank, extended by the type and class columns.
void read_closing_ticker(GenieClosingState& closing, const char* line, int length) {
  char* ticker = closing.ticker;
  size_t cut = std::strcspn(line, " \t\n");
  std::memcpy(ticker, line, cut);
  ticker[cut] = '\0';

  char type = char_at_column(line, length, kTypeColumn);
  char type_second = char_at_column(line, length, kTypeColumn + 1);
  char kind = char_at_column(line, length, kClassColumn);
  char extension[4] = {};
  switch (type) {
    case ' ':  // a class letter alone
      if (kind != ' ') extension[0] = kind;
      break;
    case 'P':  // preferred: ".A"
      extension[0] = '.';
      if (kind != ' ') extension[1] = kind;
      break;
    case 'W':  // warrants: ".WS"
      extension[0] = '.';
      extension[1] = type;
      extension[2] = type_second;
      break;
    default:
      break;
  }
  std::strcat(ticker, extension);
}

// The numbers from column 37 in the header's layout; false when they do not
// read completely.
bool read_closing_numbers(char layout, const char* numbers, int& month, int& day,
                          QuoteRecord& quote) {
  FieldScanner scan(numbers);
  if (!scan.integer(month) || !scan.literal("/") || !scan.integer(day)) return false;
  float values[4];
  switch (layout) {
    case 'H':  // high, low, close, volume
      if (scan_numbers(scan.rest(), values, 4) < 4) return false;
      quote.high = values[0];
      quote.low = values[1];
      quote.close = values[2];
      quote.volume = values[3];
      return true;
    case 'B':  // low, high, volume; the high is the close
      if (scan_numbers(scan.rest(), values, 3) < 3) return false;
      quote.low = values[0];
      quote.high = values[1];
      quote.close = values[1];
      quote.volume = values[2];
      return true;
    case 'N':  // one price, and a number that is not kept
      if (scan_numbers(scan.rest(), values, 2) < 2) return false;
      quote.high = quote.low = quote.close = values[0];
      quote.volume = 0;
      return true;
    default:
      return false;
  }
}

// The date of a GEnie Quotes line, read as hexadecimal: its digits are the
// decimal digits of the date.  Six digits or fewer are YYMMDD, seven the
// stored form (1260409), eight YYYYMMDD.  A hexadecimal letter, or a month
// or day out of range, is no date.
bool genie_quote_date(uint64_t shown, uint32_t& date) {
  uint64_t number = 0;
  uint64_t scale = 1;
  int digits = 0;
  for (uint64_t rest = shown; rest != 0; rest >>= 4, scale *= 10, ++digits) {
    uint64_t digit = rest & 0xF;
    if (digit > 9) return false;
    number += digit * scale;
  }
  int month = static_cast<int>(number / 100 % 100);
  int day = static_cast<int>(number % 100);
  int year = static_cast<int>(number / 10000);
  if (digits <= 6) return shown_quote_date(year, month, day, date);
  if (digits == 7) return stored_quote_date(year, month, day, date);
  if (digits == 8) return shown_quote_date(year, month, day, date);
  return false;
}

bool is_layout_letter(char letter) { return letter == 'H' || letter == 'B' || letter == 'N'; }

}  // namespace

int parse_genie_closing(CaptureRun& run, char* line, int length, QuoteRecord&) {
  GenieClosingState& closing = run.services.of<GenieClosingState>();
  if (length < kClosingHeaderMinimum || !starts_with(line, "Tick")) return 0;

  // The layout is known before any line after the header is read, so a
  // header of an unknown layout leaves its lines to the scan.
  char layout = char_at_column(line, length, kLayoutLetterColumn);
  if (!is_layout_letter(layout)) {
    run.console.write(kGenieFormatChanged);
    return 0;
  }

  bool last_line_quoted = false;
  for (int n = 1; n <= kClosingLinesPerHeader; ++n) {
    if (!quote_table_has_room(run)) return 0;
    char text[kClosingLineSize];
    if (read_capture_line(run, text, sizeof text) == nullptr) return 0;
    int text_length = static_cast<int>(std::strlen(text));
    if (n == 1) read_closing_ticker(closing, text, text_length);

    QuoteRecord& quote = run.quote_table[run.quote_count];
    int month = 0, day = 0;
    last_line_quoted = false;
    if (!read_closing_numbers(layout, text_at_column(text, text_length, kClosingNumbersColumn),
                              month, day, quote)) {
      continue;
    }
    read_current_date(run);
    uint32_t date = 0;
    if (!stored_quote_date(year_of_month(run.current_year, run.current_month, month), month, day,
                           date)) {
      return 0;
    }
    quote.date = date;
    run.current_quote_date = date;
    if (quote.close == 0 && quote.high >= quote.low && quote.high != 0) quote.close = quote.high;
    quote.open = quote.close;
    copy_symbol(quote.symbol, sizeof quote.symbol, closing.ticker);
    if (accept_quote(run, quote)) ++run.quote_count;
    last_line_quoted = true;
  }
  return last_line_quoted ? 1 : 0;
}

int parse_genie_quotes(CaptureRun& run, char* line, int length, QuoteRecord&) {
  GenieQuotesState& genie = run.services.of<GenieQuotesState>();
  if (length < kQuotesMinimumLength) return 0;
  if (starts_with(line, kQuotesWelcome)) {
    genie.progress = kQuotesAfterWelcome;
    return 1;
  }
  if (starts_with(line, kCusipHeader)) {
    genie.progress = kQuotesAfterHeader;
    return 1;
  }
  if (genie.progress == kQuotesAfterHeader) {
    FieldScanner scan(text_at_column(line, length, kQuotesTickerColumn));
    char word[kCaptureLineSize];
    if (!scan.word(word, sizeof word)) return 0;
    copy_symbol(genie.symbol, sizeof genie.symbol, word);
    upper_case(genie.symbol);
    genie.progress = kQuotesAfterTicker;
    return 1;
  }
  if (genie.progress != kQuotesAfterTicker) return 0;

  // "YYMMDD, volume, high, low, close"
  FieldScanner scan(line);
  uint64_t shown_date = 0;
  float volume = 0, high = 0, low = 0, close = 0;
  if (!scan.hex(shown_date) || !scan.literal(",") || !scan.number(volume) || !scan.literal(",") ||
      !scan.number(high) || !scan.literal(",") || !scan.number(low) || !scan.literal(",") ||
      !scan.number(close)) {
    return 0;
  }
  uint32_t date = 0;
  if (!genie_quote_date(shown_date, date)) return 0;
  if (!quote_table_has_room(run)) return 0;
  run.current_quote_date = date;
  QuoteRecord& quote = run.quote_table[run.quote_count];
  quote.date = date;
  quote.volume = volume;
  quote.high = high;
  quote.low = low;
  quote.close = close;
  quote.open = close;
  copy_symbol(quote.symbol, sizeof quote.symbol, genie.symbol);
  if (accept_quote(run, quote)) ++run.quote_count;
  return 1;
}

const CaptureServiceEntry kGenieClosingService = {
    .name = "GENIE CLOSING QUOTES",
    .recognition = Recognition::first,
    .recognise = parse_genie_closing,
    .parse = parse_genie_closing,
    .parse_declined = nullptr,
    .state = &kServiceStateOf<GenieClosingState>,
};

const CaptureServiceEntry kGenieQuotesService = {
    .name = "GENIE QUOTES",
    .recognition = Recognition::later,
    .recognise = parse_genie_quotes,
    .parse = parse_genie_quotes,
    .parse_declined = nullptr,
    .state = &kServiceStateOf<GenieQuotesState>,
};
