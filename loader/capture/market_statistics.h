// Prodigy market screens: statistics and index values shown by caption
// (the Dow industrials, NYSE volume, up volume with new highs, the prime
// rate, ...) stored as quotes under the index tickers.
#pragma once

#include "loader/capture/index_tickers.h"

// Stores a value under an index ticker, with the links between tickers:
// NYSE only remembers the composite, NVOL also stores the composite with
// its volume under NYSE, NYNH remembers its new highs, and NYNL also stores
// new highs minus new lows under NYNHNL.  Nothing is stored once the quote
// table is full.
void record_index_value(CaptureRun& run, IndexTicker ticker, float value);

// The reader of the Prodigy lines that the quote parser declines: a
// section caption reads the section's rows, up to "Copyright".
int read_market_statistics(CaptureRun& run, char* line, int length, QuoteRecord& scratch);
