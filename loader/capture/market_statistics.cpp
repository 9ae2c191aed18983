#include "loader/capture/market_statistics.h"

#include <strings.h>

#include <cstring>
#include <iterator>

#include "io/symbol_field.h"
#include "loader/capture/capture.h"
#include "loader/text/field_scan.h"

namespace {

constexpr int kSectionLineSize = 80;  // lines of a section: 79 characters
constexpr const char* kSectionEnd = "Copyright";

// Section captions, compared at the very start of a line.
enum Section : int { kAmexSection, kNyseSection, kNasdaqSection, kRatesSection, kUsStocksSection };
constexpr const char* kSectionCaptions[] = {"AMEX", "NYSE", "NASDAQ", "KEY RATES/BONDS",
                                            "US STOCKS"};

// The tickers of the three exchange sections that the special rows use.
struct ExchangeTickers {
  IndexTicker up_volume, down_volume, new_highs, new_lows, highs_minus_lows, advances, declines;
};
constexpr ExchangeTickers kExchangeTickers[] = {
    {kSpau, kSpad, kAmsh, kAmsl, kAmnhnl, kAxad, kAxde},  // AMEX
    {kSpnu, kSpnd, kNynh, kNynl, kNynhnl, kNyad, kNyde},  // NYSE
    {kXsuu, kXsud, kXsuh, kXsul, kXsnhnl, kXsua, kXsuc},  // NASDAQ
};

enum RowKind { kOrdinary, kUpVolume, kDownVolume, kAdvanceDecline };

struct Row {
  const char* caption;  // compared with the row's start, trailing blanks included
  RowKind kind;
  IndexTicker ticker;  // ordinary rows only
};

// The first caption that begins a row decides.
constexpr Row kRows[] = {
    {"Up Vol ", kUpVolume, kSp500},
    {"Dn Vol ", kDownVolume, kSp500},
    {"Advance/Decline", kAdvanceDecline, kSp500},
    {"New Highs ", kOrdinary, kNynh},
    {"New Lows  ", kOrdinary, kNynl},
    {"DJ Indus ", kOrdinary, kDj30},
    {"DJ Trans ", kOrdinary, kDjta},
    {"DJ Utils ", kOrdinary, kDjua},
    {"S&P 500 ", kOrdinary, kSp500},
    {"S&P 100 ", kOrdinary, kSp100},
    {"NYSE Comp ", kOrdinary, kNyse},
    {"NYSE Volume ", kOrdinary, kNvol},
    {"NYSE Regular Vol ", kOrdinary, kNvol},
    {"Market Val ", kOrdinary, kAmex},
    {"Major Mkt ", kOrdinary, kXmi},
    {"Oil Index ", kOrdinary, kXoi},
    {"Instit Idx ", kOrdinary, kXii},
    {"Computer Idx ", kOrdinary, kXci},
    {"AMEX Volume ", kOrdinary, kAvol},
    {"NASDAQ Comp ", kOrdinary, kComp},
    {"Insurance   ", kOrdinary, kInsr},
    {"Banks       ", kOrdinary, kBank},
    {"Financial   ", kOrdinary, kFinl},
    {"Transport   ", kOrdinary, kTran},
    {"NASDAQ Volume", kOrdinary, kXsuv},  // shown unscaled
    {"Prime rate   ", kOrdinary, kPrmr},
    {"3-mo T-bills ", kOrdinary, kTb91},
    {"6-mo T-bills ", kOrdinary, kT182},
    {"12-mo T-bills", kOrdinary, kUstbC},
    {"10-yr T-notes", kOrdinary, kSp15},
    {"30-yr T-bonds", kOrdinary, kSalo},
    {"DJ 20 bonds ", kOrdinary, kDjb},
    {"DJ 10 util  ", kOrdinary, kDjpu},
    {"DJ 10 indu  ", kOrdinary, kDjil},
    {"Value Line  ", kOrdinary, kValul},
    {"Russell 2000", kOrdinary, kR2000},
};

// Volumes are shown in thousands: a caption with "Vol" as its 6th to 8th
// characters, and every NVOL row.
bool is_thousands(const Row& row) {
  return row.ticker == kNvol ||
         (std::strlen(row.caption) >= 8 && strncasecmp(row.caption + 5, "Vol", 3) == 0);
}

constexpr float kThousand = 1000.0f;

// "%f New %s %f": the volume alone (1), or volume, word and count (3).
int read_volume_row(const char* text, float& volume, float& count) {
  FieldScanner scan(text);
  if (!scan.number(volume)) return 0;
  char word[16];
  if (!scan.literal(" New ") || !scan.word(word, sizeof word)) return 1;
  return scan.number(count) ? 3 : 2;
}

class SectionReader {
 public:
  SectionReader(CaptureRun& run, Section section) : run_(run), section_(section) {}

  // Reads the section's lines up to "Copyright" or the end of the file, and
  // stops early when the quote table is full.
  void read() {
    char line[kSectionLineSize];
    while (quote_table_has_room(run_) && next_line(line)) {
      if (!read_row(line)) break;
    }
  }

 private:
  // False at the end of the file or at the line that ends the section.
  bool next_line(char* line) {
    if (read_capture_line(run_, line, kSectionLineSize) == nullptr) return false;
    return !starts_with(line, kSectionEnd);
  }

  const ExchangeTickers* exchange() const {
    return section_ <= kNasdaqSection ? &kExchangeTickers[section_] : nullptr;
  }

  // One row; false when the section ended while the row read on.
  bool read_row(const char* line) {
    const char* text = line;
    while (*text == ' ' || *text == '\t') ++text;
    for (const Row& row : kRows) {
      if (!starts_with(text, row.caption)) continue;
      const char* rest = text + std::strlen(row.caption);
      switch (row.kind) {
        case kOrdinary:
          read_ordinary(row, rest);
          return true;
        case kUpVolume:
          read_up_volume(rest);
          return true;
        case kDownVolume:
          read_down_volume(rest);
          return true;
        case kAdvanceDecline:
          return read_advance_decline();
      }
    }
    return true;
  }

  void read_ordinary(const Row& row, const char* text) {
    float value = 0;
    if (scan_numbers(text, &value, 1) < 1) return;
    if (is_thousands(row)) value *= kThousand;
    record_index_value(run_, row.ticker, value);
  }

  // Up volume, and the new highs that every later "Dn Vol" row subtracts
  // its new lows from.
  void read_up_volume(const char* text) {
    const ExchangeTickers* tickers = exchange();
    float volume = 0, new_highs = 0;
    int read = read_volume_row(text, volume, new_highs);
    if (!tickers || (read != 1 && read != 3)) return;
    record_index_value(run_, tickers->up_volume, volume * kThousand);
    if (read == 1) return;
    record_index_value(run_, tickers->new_highs, new_highs);
    run_.services.of<MarketState>().up_vol_new_highs = new_highs;
  }

  void read_down_volume(const char* text) {
    const ExchangeTickers* tickers = exchange();
    float volume = 0, new_lows = 0;
    int read = read_volume_row(text, volume, new_lows);
    if (!tickers || (read != 1 && read != 3)) return;
    record_index_value(run_, tickers->down_volume, volume * kThousand);
    if (read == 1) return;
    record_index_value(run_, tickers->new_lows, new_lows);
    record_index_value(run_, tickers->highs_minus_lows,
                       run_.services.of<MarketState>().up_vol_new_highs - new_lows);
  }

  // Advances on the next line, declines on the one after; a line without a
  // number stores nothing.
  bool read_advance_decline() {
    const ExchangeTickers* tickers = exchange();
    if (!tickers) return true;
    IndexTicker targets[2] = {tickers->advances, tickers->declines};
    for (IndexTicker target : targets) {
      char line[kSectionLineSize];
      if (!next_line(line)) return false;
      float value = 0;
      if (scan_numbers(line, &value, 1) == 1) record_index_value(run_, target, value);
    }
    return true;
  }

  CaptureRun& run_;
  Section section_;
};

void store_index_record(CaptureRun& run, IndexTicker ticker, float price, float volume) {
  if (!quote_table_has_room(run)) return;
  QuoteRecord& quote = run.quote_table[run.quote_count];
  copy_symbol(quote.symbol, sizeof quote.symbol,
              run.services.of<MarketState>().index_tickers[ticker]);
  quote.date = run.current_quote_date;
  quote.open = quote.high = quote.low = quote.close = price;
  quote.volume = volume;
  // Index values may be negative (highs minus lows): no final check.
  ++run.quote_count;
}

}  // namespace

void record_index_value(CaptureRun& run, IndexTicker ticker, float value) {
  MarketState& market = run.services.of<MarketState>();
  if (ticker == kNyse) {
    market.nyse_composite = value;
    return;
  }
  if (ticker == kNvol) store_index_record(run, kNyse, market.nyse_composite, value);
  if (ticker == kNynh) market.nynh_new_highs = value;
  store_index_record(run, ticker, value, 0);
  if (ticker == kNynl) record_index_value(run, kNynhnl, market.nynh_new_highs - value);
}

int read_market_statistics(CaptureRun& run, char* line, int, QuoteRecord&) {
  for (int section = 0; section < static_cast<int>(std::size(kSectionCaptions)); ++section) {
    if (starts_with(line, kSectionCaptions[section])) {
      SectionReader(run, static_cast<Section>(section)).read();
      return 1;
    }
  }
  return 0;
}
