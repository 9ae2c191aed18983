#include "loader/capture/prodigy.h"

#include <cstdio>
#include <cstring>
#include <string_view>

#include "loader/capture/index_tickers.h"
#include "loader/capture/lines_ahead.h"
#include "loader/capture/market_statistics.h"
#include "loader/text/number_text.h"
#include "loader/text/quote_date.h"
#include "platform/ascii.h"
#include "platform/clock.h"

namespace {

constexpr int kCopyColumns = 94;  // the line copy: columns 0 to 93
constexpr int kSymbolWidth = 7;
constexpr int kPriceWidth = 11;

// Columns of a stock or bond quote line.
constexpr int kLastColumn = 10;
constexpr int kSecondColumn = 18;  // the low when there is no last price
constexpr int kOpenColumn = 29;
constexpr int kHighColumn = 40;
constexpr int kLowColumn = 51;
constexpr int kVolumeColumn = 64;
constexpr int kVolumeEndColumn = 74;      // columns 64 to 74 blank: no volume
constexpr int kNoVolumeSlashColumn = 70;  // a "/" from here on: no volume
constexpr int kFundValueColumn = 7;       // the net asset value is read from here

constexpr int kTradingStartHour = 9;

struct BannerForm {
  std::string_view prefix;  // the first 11 characters
  const char* format;       // month, day, year, hour, minute, AM/PM
};

const BannerForm kBannerForms[] = {
    {"PRODIGY (R)", "PRODIGY (R) interactive personal service %d/%d/%d %d:%d %94s"},
    {" PRODIGY(R)", " PRODIGY(R) interactive personal service %d/%d/%d %d:%d %94s"},
};

struct ColumnHeader {
  std::string_view text;  // compared over its full length, blanks included
  short screen_kind;
};

const ColumnHeader kColumnHeaders[] = {
    {"Stock        Last/    ", kStockScreen},
    {"Stock         Last    ", kStockScreen},
    {"Bond         Last/   ", kBondScreen},
    {"Bond          Last   ", kBondScreen},
    {"Security      Net Asset     Offering", kFundScreen},
};

// Characters a stock or bond line may hold after its symbol.
constexpr std::string_view kQuoteCharacters = "0123456789*/+- \n";

struct CharacterSet {
  constexpr explicit CharacterSet(std::string_view members) {
    for (char ch : members) allowed[static_cast<unsigned char>(ch)] = true;
  }
  bool allowed[256] = {};
};
constexpr CharacterSet kQuoteCharacterSet(kQuoteCharacters);

// Membership of kQuoteCharacters as arithmetic, which the compiler can run
// on many characters at once: '*' to '9' but ',' and '.', a blank or a
// newline.
constexpr unsigned is_quote_character_arithmetic(unsigned char ch) {
  const unsigned in_span = static_cast<unsigned>(ch - 0x2Au) <= 0x39u - 0x2Au;
  return (in_span & (ch != ',') & (ch != '.')) | (ch == ' ') | (ch == '\n');
}

constexpr bool arithmetic_matches_set() {
  for (unsigned ch = 0; ch < 256; ++ch)
    if ((is_quote_character_arithmetic(static_cast<unsigned char>(ch)) != 0) !=
        kQuoteCharacterSet.allowed[ch])
      return false;
  return true;
}
static_assert(arithmetic_matches_set(), "the arithmetic test must accept exactly kQuoteCharacters");

// True when all 16 characters at text belong to kQuoteCharacters.
bool all_quote_characters(const char* text) {
  using Bytes = unsigned char __attribute__((vector_size(16)));
  using Mask = signed char __attribute__((vector_size(16)));
  Bytes ch;
  std::memcpy(&ch, text, sizeof ch);
  const Mask in_span = (ch - 0x2A) <= 0x39 - 0x2A;
  const Mask accepted = (in_span & (ch != ',') & (ch != '.')) | (ch == ' ') | (ch == '\n');
  uint64_t halves[2];
  std::memcpy(halves, &accepted, sizeof halves);
  return (halves[0] & halves[1]) == ~uint64_t{0};
}

int64_t floor_div(int64_t value, int64_t divisor) {
  int64_t quotient = value / divisor;
  return (value % divisor != 0 && (value < 0) != (divisor < 0)) ? quotient - 1 : quotient;
}

// The first word of the copy, as "%7s" reads it; its length, 0 when none.
int first_word(const char* copy, char* word) {
  int start = 0;
  while (start < kCopyColumns && is_c_space(copy[start])) ++start;
  int length = 0;
  while (length < kSymbolWidth && start + length < kCopyColumns &&
         !is_c_space(copy[start + length])) {
    word[length] = copy[start + length];
    ++length;
  }
  word[length] = '\0';
  return length;
}

void store_symbol(QuoteRecord& quote, const char* word) {
  std::memset(quote.symbol, 0, sizeof quote.symbol);
  std::memcpy(quote.symbol, word, std::strlen(word));
}

int read_banner(CaptureRun& run, const char* copy, const BannerForm& form) {
  int month = 0, day = 0, year = 0, hour = 0, minute = 0;
  char meridiem[kCopyColumns + 1] = {};
  if (std::sscanf(copy, form.format, &month, &day, &year, &hour, &minute, meridiem) != 6) return 0;
  uint32_t date = 0;
  // A banner whose numbers name no day still is a banner; the quotes keep
  // the date they had.
  if (banner_quote_date(month, day, year, hour, minute, meridiem, date))
    run.current_quote_date = date;
  return 1;
}

// The columns of a stock or bond line from its copy (the line, blanks past
// its end): symbol, prices and volume, or false when the line is none.
bool read_stock_copy(const char* copy, QuoteRecord& quote) {
  char word[kSymbolWidth + 1];
  int word_length = first_word(copy, word);
  if (word_length == 0) return false;
  for (int i = 0; i < word_length; ++i) {
    if (copy[i] != upper_ascii(word[i]))
      return false;  // the copy must begin with the upper-cased word
  }
  // Past the line's own text the copy holds blanks only, which pass, so
  // the copy's columns after the word are tested 16 at a time: from the
  // word on, and a last 16 that end at the copy's end.
  bool refused = false;
  for (int column = word_length; column + 16 <= kCopyColumns; column += 16)
    refused |= !all_quote_characters(copy + column);
  refused |= !all_quote_characters(copy + kCopyColumns - 16);
  if (refused) return false;

  store_symbol(quote, word);

  bool no_volume = false;
  for (int column = kNoVolumeSlashColumn; column < kCopyColumns; ++column)
    no_volume |= copy[column] == '/';
  if (!no_volume) {
    no_volume = true;
    for (int column = kVolumeColumn; column <= kVolumeEndColumn; ++column)
      if (copy[column] != ' ') no_volume = false;
  }
  if (no_volume) {
    quote.volume = 0;
  } else {
    quote.volume = parse_price_field(copy + kVolumeColumn, kPriceWidth);
    if (quote.volume < 0) return false;
  }
  quote.volume = quote.volume / 100.0f;  // hundreds of shares

  quote.close = parse_price_field(copy + kLastColumn, kPriceWidth);
  if (quote.close > 0) {
    quote.high = parse_price_field(copy + kHighColumn, kPriceWidth);
    quote.low = parse_price_field(copy + kLowColumn, kPriceWidth);
    quote.open = parse_price_field(copy + kOpenColumn, kPriceWidth);
    if (no_volume && quote.high < 0 && quote.low < 0)
      quote.high = quote.low = quote.open = quote.close;
  } else {
    quote.high = parse_price_field(copy + kOpenColumn, kPriceWidth);
    quote.low = parse_price_field(copy + kSecondColumn, kPriceWidth);
    quote.close = quote.open = quote.high;
  }
  return true;
}

// A stock or bond line whose columns were read: dated and checked into
// the table's free record.
int store_stock_line(CaptureRun& run, const QuoteRecord& columns) {
  QuoteRecord& quote = run.quote_table[run.quote_count];
  quote = columns;
  quote.date = run.current_quote_date;
  if (!accept_quote(run, quote)) return 0;
  ++run.quote_count;
  return 1;
}

// The copy that the line's columns are read from: the line without its
// newline, form feeds as blanks, and blanks up to column 93.  True when
// the line held a form feed.
bool copy_line(const char* line, int length, char* copy) {
  int kept = (length > 0 && line[length - 1] == '\n') ? length - 1 : length;
  std::memcpy(copy, line, static_cast<size_t>(kept));
  std::memset(copy + kept, ' ', static_cast<size_t>(kCopyColumns - kept));
  copy[kCopyColumns] = '\0';
  bool fed = false;
  for (int column = 0; column < kept; ++column) {
    const bool feed = copy[column] == '\f';
    fed |= feed;
    copy[column] = feed ? ' ' : copy[column];
  }
  return fed;
}

int read_fund_line(CaptureRun& run, char* copy) {
  char word[kSymbolWidth + 1];
  int word_length = first_word(copy, word);
  if (word_length == 0) return 0;
  if (word[word_length - 1] != 'X' && word[word_length - 1] != 'Z') return 0;
  if (char* star = static_cast<char*>(std::memchr(copy, '*', kCopyColumns))) *star = ' ';
  const char* at = copy + kFundValueColumn;
  float net_asset_value = 0;
  if (!scan_float(at, copy + kCopyColumns, net_asset_value)) return 0;

  QuoteRecord& quote = run.quote_table[run.quote_count];
  store_symbol(quote, word);
  quote.date = run.current_quote_date;
  quote.volume = 0;
  // A fund has one price: the net asset value stands for all four.
  quote.high = quote.low = quote.close = quote.open = net_asset_value;
  ++run.quote_count;
  return 1;
}

// The stock lines of a large capture, read by a crew ahead of the scan.
std::unique_ptr<LinesAhead> read_stock_lines_ahead(CaptureRun&, TextReader& capture,
                                                   unsigned workers) {
  return std::make_unique<ColumnsAhead<StockColumns, &CaptureRun::stock_columns_ahead>>(
      capture, workers, kLongestProdigyLine, [] { return read_stock_columns; });
}

}  // namespace

bool banner_quote_date(int month, int day, int year, int hour, int minute, const char* meridiem,
                       uint32_t& date) {
  int64_t years_since_1900 = year;
  if (year >= 1900)
    years_since_1900 = year - 1900;
  else if (year >= 0 && year < 50)
    years_since_1900 = year + 100;  // 00-49: 2000-2049
  int64_t full_hour = hour;
  if (std::strcmp(meridiem, "PM") == 0) full_hour += 12;

  // Calendar arithmetic on the numbers as given: months, days, hours and
  // minutes that run over carry into the next unit, with no time zone.
  int64_t month_index = static_cast<int64_t>(month) - 1;
  int64_t full_year = 1900 + years_since_1900 + floor_div(month_index, 12);
  month_index -= floor_div(month_index, 12) * 12;
  if (full_year < 1800 || full_year > 10100) return false;
  int64_t minutes = full_hour * 60 + minute;
  int64_t days =
      days_from_civil(static_cast<int>(full_year), static_cast<int>(month_index) + 1, 1) +
      (static_cast<int64_t>(day) - 1) + floor_div(minutes, 24 * 60);
  int64_t hour_of_day = (minutes - floor_div(minutes, 24 * 60) * 24 * 60) / 60;

  if (hour_of_day < kTradingStartHour) --days;  // before the opening: the day before
  for (int weekday = weekday_of_days(days); weekday == 0 || weekday == 6;
       weekday = weekday_of_days(days))
    --days;  // Saturday or Sunday: the Friday before

  constexpr int64_t kLowestDay = -25567;    // 1 January 1900
  constexpr int64_t kHighestDay = 2932896;  // 31 December 9999
  if (days < kLowestDay || days > kHighestDay) return false;
  int out_year = 0, out_month = 0, out_day = 0;
  civil_from_days(days, out_year, out_month, out_day);
  date = bcd_date(out_year - 1900, out_month, out_day);
  return true;
}

bool read_stock_columns(const char* line, int length, StockColumns& columns) {
  columns = StockColumns{};
  if (length > kLongestProdigyLine) return false;
  char copy[kCopyColumns + 1];
  columns.plain = !copy_line(line, length, copy);
  for (const BannerForm& form : kBannerForms)
    if (copy[0] == form.prefix[0] && std::memcmp(copy, form.prefix.data(), form.prefix.size()) == 0)
      columns.plain = false;
  for (const ColumnHeader& header : kColumnHeaders)
    if (copy[0] == header.text[0] && std::memcmp(copy, header.text.data(), header.text.size()) == 0)
      columns.plain = false;
  if (!is_letter(copy[0])) return false;
  columns.is_quote = read_stock_copy(copy, columns.quote);
  return true;
}

int parse_prodigy_line(CaptureRun& run, char* line, int length, QuoteRecord&) {
  // A line read ahead that is neither banner nor header and holds no form
  // feed goes straight to its columns on a stock or bond screen.
  if (const StockColumns* ahead = run.stock_columns_ahead;
      ahead && ahead->plain && run.screen_kind != 0 && run.screen_kind != kFundScreen) {
    if (!quote_table_has_room(run) || !ahead->is_quote) return 0;
    return store_stock_line(run, ahead->quote);
  }
  if (length > kLongestProdigyLine) return 0;
  char copy[kCopyColumns + 1];
  if (copy_line(line, length, copy)) {
    // The form feeds become blanks for the readers the line goes on to too.
    for (char* feed = line;
         (feed = static_cast<char*>(std::memchr(feed, '\f', line + length - feed)));)
      *feed = ' ';
  }

  for (const BannerForm& form : kBannerForms)
    if (copy[0] == form.prefix[0] &&
        std::memcmp(copy, form.prefix.data(), form.prefix.size()) == 0 &&
        read_banner(run, copy, form))
      return 1;

  if (!is_letter(copy[0])) return 0;

  for (const ColumnHeader& header : kColumnHeaders) {
    if (copy[0] == header.text[0] && copy[1] == header.text[1] &&
        std::memcmp(copy, header.text.data(), header.text.size()) == 0) {
      run.screen_kind = header.screen_kind;
      return 1;
    }
  }

  if (run.screen_kind == 0) return 0;
  if (!quote_table_has_room(run)) return 0;
  if (run.screen_kind == kFundScreen) return read_fund_line(run, copy);
  if (const StockColumns* ahead = run.stock_columns_ahead)
    return ahead->is_quote ? store_stock_line(run, ahead->quote) : 0;
  QuoteRecord columns;
  return read_stock_copy(copy, columns) ? store_stock_line(run, columns) : 0;
}

// The market screens come with the quote screens: their lines are the ones
// the quote parser declines, and their state is the index tickers.
const CaptureServiceEntry kProdigyService = {
    .name = "PRODIGY QUOTE",
    .recognition = Recognition::first,
    .recognise = parse_prodigy_line,
    .parse = parse_prodigy_line,
    .parse_declined = read_market_statistics,
    .state = &kServiceStateOf<MarketState>,
    .begin_import = read_index_tickers,
    .read_ahead = read_stock_lines_ahead,
};
