#include "loader/capture/index_tickers.h"

#include <cstring>
#include <string>

#include "loader/capture/capture.h"

namespace {

// The default names in table order.  Six carry trailing blanks; the
// interchange writer drops them.
constexpr const char* kDefaultTickers[kIndexTickerCount] = {
    "SP-500", "SP-100", "DJ-30", "DJUA", "DJTA",   "AVOL",   "NVOL",   "NYAD",   "NYDE",
    "NYSE",   "SPNU",   "SPND",  "AMEX", "XMI",    "XOI",    "XII",    "XCI",    "SPAU",
    "SPAD",   "AMSH",   "AMSL",  "AXAD", "AXDE",   "NYNH",   "NYNL",   "NYNHNL", "AMNHNL",
    "XSNHNL", "COMP",   "INSR",  "BANK", "FINL",   "TRAN",   "XSUV",   "XSUU",   "XSUD",
    "XSUH",   "XSUL",   "XSUA",  "XSUC", "PRMR  ", "TB91  ", "T182  ", "USTB-C", "SP-15 ",
    "SALO  ", "DJB ",   "DJPU",  "DJIL", "VALUL",  "R2000",
};

// The keywords of "ticker.cnf", each the default name without its blanks.
constexpr struct {
  const char* keyword;
  // The place is stored beside the keyword because row and place differ: AMEX has no row, so XMI
  // is row 12 here but place 13 in the table.
  IndexTicker ticker;
  // clang-format off
} kTickerKeywords[kTickerKeywordCount] = {
    {"SP-500", kSp500}, {"SP-100", kSp100}, {"DJ-30", kDj30},   {"DJUA", kDjua},
    {"DJTA", kDjta},    {"AVOL", kAvol},    {"NVOL", kNvol},    {"NYAD", kNyad},
    {"NYDE", kNyde},    {"NYSE", kNyse},    {"SPNU", kSpnu},    {"SPND", kSpnd},
    {"XMI", kXmi},      {"XOI", kXoi},      {"XII", kXii},      {"XCI", kXci},
    {"SPAU", kSpau},    {"SPAD", kSpad},    {"AMSH", kAmsh},    {"AMSL", kAmsl},
    {"AXAD", kAxad},    {"AXDE", kAxde},    {"NYNH", kNynh},    {"NYNL", kNynl},
    {"NYNHNL", kNynhnl}, {"AMNHNL", kAmnhnl}, {"XSNHNL", kXsnhnl}, {"COMP", kComp},
    {"INSR", kInsr},    {"BANK", kBank},    {"FINL", kFinl},    {"TRAN", kTran},
    {"XSUV", kXsuv},    {"XSUU", kXsuu},    {"XSUD", kXsud},    {"XSUH", kXsuh},
    {"XSUL", kXsul},    {"XSUA", kXsua},    {"XSUC", kXsuc},    {"PRMR", kPrmr},
    {"TB91", kTb91},    {"T182", kT182},    {"USTB-C", kUstbC}, {"SP-15", kSp15},
    {"SALO", kSalo},    {"DJB", kDjb},      {"DJPU", kDjpu},    {"DJIL", kDjil},
};
// clang-format on

}  // namespace

MarketState::MarketState() { reset_index_tickers(*this); }

// Trailing blanks of the defaults are kept in the table.
void reset_index_tickers(MarketState& market) {
  for (int i = 0; i < kIndexTickerCount; ++i) {
    std::strncpy(market.index_tickers[i], kDefaultTickers[i], kIndexTickerSize - 1);
    // strncpy writes no terminator when the name fills the space it is given.
    market.index_tickers[i][kIndexTickerSize - 1] = '\0';
  }
}

// The entries point into market, so it must outlive the returned table; the table itself may be
// copied freely.
std::array<KeywordEntry, kTickerKeywordCount> ticker_keywords(MarketState& market) {
  std::array<KeywordEntry, kTickerKeywordCount> table{};
  for (int i = 0; i < kTickerKeywordCount; ++i) {
    // The size passed is that of the whole field, terminator included.
    table[i] = KeywordEntry{kTickerKeywords[i].keyword, "%s", nullptr,
                            market.index_tickers[kTickerKeywords[i].ticker], kIndexTickerSize};
  }
  return table;
}

void read_index_tickers(CaptureRun& run) {
  MarketState& market = run.services.of<MarketState>();
  reset_index_tickers(market);
  auto table = ticker_keywords(market);
  // The reader's complaints about the file go where the import's messages go.
  read_keyword_file("ticker.cnf", table, [&run](const char* format, const char* text) {
    std::string message = format;
    size_t at = message.find("%s");
    if (at != std::string::npos) message.replace(at, 2, text);
    run.console.write(message);
  });
}
