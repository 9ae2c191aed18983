// The run-wide table of index ticker names under which the Prodigy market
// screens store their values, and "ticker.cnf", in which the user renames
// them ("SP-500 = SPX").
#pragma once

#include <array>

#include "config/keyword_file.h"
#include "loader/capture/capture_service.h"

constexpr int kIndexTickerCount = 51;
constexpr int kIndexTickerSize = 9;  // 8 characters and the terminator

// Prodigy market screens: the index ticker names and the values that later
// rows link to.
struct MarketState {
  MarketState();  // the default names
  char index_tickers[kIndexTickerCount][kIndexTickerSize] = {};
  float nyse_composite = 0;    // the last NYSE composite, stored with NVOL
  float nynh_new_highs = 0;    // the last value recorded under NYNH
  float up_vol_new_highs = 0;  // the new highs of the last "Up Vol" row
};

// Places in the table; records are linked by place, not by name, so the
// links hold whatever names "ticker.cnf" gives.
enum IndexTicker : int {
  kSp500,
  kSp100,
  kDj30,
  kDjua,
  kDjta,
  kAvol,
  kNvol,
  kNyad,
  kNyde,
  kNyse,
  kSpnu,
  kSpnd,
  kAmex,
  kXmi,
  kXoi,
  kXii,
  kXci,
  kSpau,
  kSpad,
  kAmsh,
  kAmsl,
  kAxad,
  kAxde,
  kNynh,
  kNynl,
  kNynhnl,
  kAmnhnl,
  kXsnhnl,
  kComp,
  kInsr,
  kBank,
  kFinl,
  kTran,
  kXsuv,
  kXsuu,
  kXsud,
  kXsuh,
  kXsul,
  kXsua,
  kXsuc,
  kPrmr,
  kTb91,
  kT182,
  kUstbC,
  kSp15,
  kSalo,
  kDjb,
  kDjpu,
  kDjil,
  kValul,
  kR2000,
};

// AMEX, VALUL and R2000 keep their names; every other ticker has a keyword.
constexpr int kTickerKeywordCount = 48;

// Puts every ticker name back to its default.
void reset_index_tickers(MarketState& market);

// The keyword table of "ticker.cnf" bound to the names of one table: the
// keyword is the default name without trailing blanks, the value one word
// of at most 8 characters.
std::array<KeywordEntry, kTickerKeywordCount> ticker_keywords(MarketState& market);

// Reads "ticker.cnf" (index ticker names) before any capture is scanned.
void read_index_tickers(CaptureRun& run);
