// The run-wide table of index ticker names under which the Prodigy market
// screens store their values, and "ticker.cnf", in which the user renames
// them ("SP-500 = SPX").
#pragma once

#include <array>

#include "config/keyword_file.h"
#include "loader/capture/service_state.h"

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
