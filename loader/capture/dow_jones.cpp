#include "loader/capture/dow_jones.h"

#include <cstring>

#include "io/symbol_field.h"
#include "loader/capture/capture.h"
#include "loader/capture/capture_messages.h"
#include "loader/text/field_scan.h"
#include "loader/text/quote_date.h"
#include "platform/ascii.h"

namespace {

// //HQ quote line: MM/DD/YY, then price fields of width 12.
constexpr int kHqPriceWidth = 12;
constexpr int kHqFirstPriceColumn = 8;    // high, or bid
constexpr int kHqSecondPriceColumn = 20;  // low, or asked
constexpr int kHqCloseColumn = 31;
constexpr int kHqVolumeColumn = 42;
// This length also ensures that the date slashes and the price fields, which are read straight
// from the line, lie within it.
constexpr int kHqMinimumLength = 49;  // newline included

// Column modes kept in screen_kind.
constexpr short kHqBidAsked = 2;
// Any kind other than bid/asked is read with the high first.
constexpr short kHqHighLow = 3;

constexpr const char* kDowIndustrialsSymbol = "DJ-30";

// //TRADELINE.
constexpr const char* kTradelineBanner = "                            TRADELINE (R)\n";
constexpr const char* kIssuePrefix = "Issue:  ";
// The search for a fraction starts here, past the date, whose own slashes would otherwise look
// like one.
constexpr int kTradelinePriceColumn = 28;
constexpr int kTradelinePriceWidth = 11;
constexpr int kTradelineFieldColumns[3] = {28, 44, 57};
constexpr int kTradelineMinimumLength = 8;
// Progress goes from 0 to 2 at the banner and to 3 at the first issue line with a symbol; it stays
// at 3 from then on.
constexpr int kTradelineBeforeBanner = 0;
constexpr int kTradelineAfterBanner = 2;
constexpr int kTradelineInIssue = 3;

// The MM/DD/YY at the start of a //HQ line.
bool hq_date(const char* line, uint32_t& date) {
  FieldScanner scan(line);
  int month = 0, day = 0, year = 0;
  if (!scan.integer(month) || !scan.literal("/") || !scan.integer(day) || !scan.literal("/") ||
      !scan.integer(year)) {
    return false;
  }
  return shown_quote_date(year, month, day, date);
}

// "INDUSTRIALS" with nothing after it but blanks, tabs and the newline.
bool is_industrials_line(const char* line) {
  if (!starts_with(line, "INDUSTRIALS")) return false;
  // 11 is the length of INDUSTRIALS, so the loop looks only at what follows the word.
  for (const char* p = line + 11; *p; ++p) {
    if (*p != ' ' && *p != '\t' && *p != '\n') return false;
  }
  return true;
}

// The column header " DATE %s %s CLOSE" chooses which price comes first.
void read_hq_header(CaptureRun& run, const char* line) {
  // Any other line, or another pair of column names, leaves screen_kind as it was, so one header
  // holds for all quote lines until the next one.
  FieldScanner scan(line);
  char first[16], second[16];
  if (!scan.literal(" DATE ") || !scan.word(first, sizeof first) ||
      !scan.word(second, sizeof second)) {
    return;
  }
  if (std::strcmp(first, "BID") == 0 && std::strcmp(second, "ASKED") == 0)
    run.screen_kind = kHqBidAsked;
  if (std::strcmp(first, "HIGH") == 0 && std::strcmp(second, "LOW") == 0)
    run.screen_kind = kHqHighLow;
}

// An "Issue:  " line with a word after the prefix: the new issue symbol.
bool read_issue_symbol(TradelineState& state, const char* line) {
  FieldScanner scan(line + std::strlen(kIssuePrefix));
  // As large as a capture line, so the word is shortened, if at all, only when it is copied into
  // the symbol.
  char word[kCaptureLineSize];
  // On a missing word the previous symbol is kept.
  if (!scan.word(word, sizeof word)) return false;
  copy_symbol(state.symbol, sizeof state.symbol, word);
  upper_case(state.symbol);
  return true;
}

}  // namespace

int parse_hq_line(CaptureRun& run, char* line, int length, QuoteRecord& scratch) {
  HqState& hq = run.services.of<HqState>();

  if (starts_with(line, "STOCK")) {
    FieldScanner scan(line + 5);
    char word[8];
    if (scan.word(word, sizeof word) && std::strcmp(word, "QUOTE") != 0) {
      std::memcpy(hq.symbol, word, sizeof hq.symbol);
      hq.volume_divisor = 1.0f;
      hq.block_started = true;
      return 1;
    }
  }
  if (is_industrials_line(line)) {
    copy_symbol(hq.symbol, sizeof hq.symbol, kDowIndustrialsSymbol);
    hq.volume_divisor = 0.1f;
    hq.block_started = true;
    return 1;
  }
  if (!hq.block_started) return 0;

  read_hq_header(run, line);

  if (length < kHqMinimumLength || line[2] != '/' || line[5] != '/') return 0;
  uint32_t date = 0;
  if (!hq_date(line, date)) return 0;

  // Bid/asked screens: the asked price is the high, the bid the low.
  int high_column = run.screen_kind == kHqBidAsked ? kHqSecondPriceColumn : kHqFirstPriceColumn;
  int low_column = run.screen_kind == kHqBidAsked ? kHqFirstPriceColumn : kHqSecondPriceColumn;
  scratch.date = date;
  scratch.high = parse_price_field(line + high_column, kHqPriceWidth);
  scratch.low = parse_price_field(line + low_column, kHqPriceWidth);
  scratch.close = parse_price_field(line + kHqCloseColumn, kHqPriceWidth);
  if (scratch.close < 0) scratch.close = scratch.high;
  scratch.open = scratch.close;
  scratch.volume = parse_price_field(text_at_column(line, length, kHqVolumeColumn), kHqPriceWidth);
  if (hq.volume_divisor != 1.0f) scratch.volume /= hq.volume_divisor;
  copy_symbol(scratch.symbol, sizeof scratch.symbol, hq.symbol);

  if (scratch.high < 0 || scratch.low < 0 || scratch.volume < 0 || scratch.close < 0) return 0;
  if (!quote_table_has_room(run)) return 0;

  if (scratch.symbol[0] == '\0') {
    run.console.print(kBogusHqLine, line);
    run.result = -1;
  }
  // //HQ quotes are stored as the screen shows them, without the final check.
  run.quote_table[run.quote_count] = scratch;
  ++run.quote_count;
  return 1;
}

int parse_tradeline_line(CaptureRun& run, char* line, int length, QuoteRecord&) {
  TradelineState& state = run.services.of<TradelineState>();
  if (length < kTradelineMinimumLength) return 0;

  if (state.progress == kTradelineBeforeBanner) {
    if (std::strcmp(line, kTradelineBanner) != 0) return 0;
    state.progress = kTradelineAfterBanner;
    return 1;
  }
  if (state.progress == kTradelineAfterBanner) {
    if (!starts_with(line, kIssuePrefix)) return 0;
    // An issue line with nothing after the prefix is taken all the same.
    if (read_issue_symbol(state, line)) state.progress = kTradelineInIssue;
    return 1;
  }

  if (starts_with(line, kIssuePrefix) && read_issue_symbol(state, line)) return 1;
  if (!quote_table_has_room(run)) return 0;

  QuoteRecord& quote = run.quote_table[run.quote_count];
  FieldScanner scan(line);
  int month = 0, day = 0, year = 0;
  float volume = 0;
  if (!scan.integer(month) || !scan.literal("/") || !scan.integer(day) || !scan.literal("/") ||
      !scan.integer(year) || !scan.number(volume)) {
    return 0;
  }
  quote.volume = volume;

  const char* prices = text_at_column(line, length, kTradelinePriceColumn);
  if (std::strchr(prices, '/') != nullptr) {
    // Prices with fractions stand in fixed fields.
    float values[3];
    for (int i = 0; i < 3; ++i) {
      values[i] = parse_price_field(text_at_column(line, length, kTradelineFieldColumns[i]),
                                    kTradelinePriceWidth);
    }
    quote.high = values[0];
    quote.low = values[1];
    quote.close = values[2];
  } else {
    float values[3];
    int read = scan_numbers(prices, values, 3);
    if (read < 3) return read > 0 ? 1 : 0;
    quote.high = values[0];
    quote.low = values[1];
    quote.close = values[2];
  }

  uint32_t date = 0;
  if (!shown_quote_date(year, month, day, date)) return 0;
  quote.date = date;
  run.current_quote_date = date;
  quote.open = quote.close;
  copy_symbol(quote.symbol, sizeof quote.symbol, state.symbol);
  quote.volume /= 100;

  if (accept_quote(run, quote)) {
    ++run.quote_count;
    return 1;
  }
  run.console.print(kCheckTradelineQuote, line);
  return 0;
}

const CaptureServiceEntry kHqService = {
    .name = "DOW JONES //HQ",
    .recognition = Recognition::first,
    .recognise = parse_hq_line,
    .parse = parse_hq_line,
    .parse_declined = nullptr,
    .state = &kServiceStateOf<HqState>,
};

const CaptureServiceEntry kTradelineService = {
    .name = "DOW JONES //TRADELINE",
    .recognition = Recognition::first,
    .recognise = parse_tradeline_line,
    .parse = parse_tradeline_line,
    .parse_declined = nullptr,
    .state = &kServiceStateOf<TradelineState>,
};
