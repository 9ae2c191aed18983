// Run-wide state of the parsers of Dow Jones //HQ and //TRADELINE, GEnie,
// CompuServe QQUOTE/BASICQUOTE and CIM, and the Prodigy market statistics,
// with the parser entry points that the scan dispatches to.  Nothing here
// is reset when a new capture file begins: a file of a second service finds
// the parsers as the first file left them.
#pragma once

#include <cstdint>

#include "loader/capture/download.h"

struct CaptureRun;
struct QuoteRecord;

constexpr int kIndexTickerCount = 51;
constexpr int kIndexTickerSize = 9;  // 8 characters and the terminator
constexpr int kCaptureLineSize = 512;

// //HQ: the security of the block being read.
struct HqState {
  char symbol[8] = {};          // up to 7 characters; empty until a STOCK line
  bool block_started = false;   // set by the first STOCK or INDUSTRIALS line
  float volume_divisor = 1.0f;  // 1 for a stock, 0.1 for the industrials
};

// //TRADELINE: 0 before the banner, 2 after it, 3 after an issue line.
struct TradelineState {
  int progress = 0;
  char symbol[9] = {};
};

// GEnie closing quotes and GEnie Quotes.
struct GenieState {
  char closing_ticker[kCaptureLineSize] = {};  // ticker of the last closing-quotes header
  int quotes_progress = 0;  // 0, 1 after the welcome, 3 after the CUSIP header, 4 after a ticker
  char quotes_symbol[9] = {};
};

// QQUOTE/BASICQUOTE: the typed issue list and the entry now expected.
struct QquoteState {
  int progress = 0;  // 0 before a heading, 1 waiting for "Issue:", 2 in the answers
  char issue_list[kCaptureLineSize] = {};
  int position = 0;
  char symbol[kCaptureLineSize] = {};  // the entry now expected
  int last_month = 0;                  // of the last dated quote line
  int last_day = 0;
};

// Prodigy market screens: the index ticker names and the values that later
// rows link to.
struct MarketState {
  char index_tickers[kIndexTickerCount][kIndexTickerSize] = {};
  float nyse_composite = 0;    // the last NYSE composite, stored with NVOL
  float nynh_new_highs = 0;    // the last value recorded under NYNH
  float up_vol_new_highs = 0;  // the new highs of the last "Up Vol" row
};

struct ServiceState {
  ServiceState();

  HqState hq;
  TradelineState tradeline;
  GenieState genie;
  QquoteState qquote;
  bool cim_table_started = false;
  MarketState market;
  DownloadState download;  // CSV and MetaStock ASCII downloads: the file being read
};

int parse_hq_line(CaptureRun& run, char* line, int length, QuoteRecord& scratch);
int parse_tradeline_line(CaptureRun& run, char* line, int length, QuoteRecord& scratch);
int parse_genie_closing(CaptureRun& run, char* line, int length, QuoteRecord& scratch);
int parse_genie_quotes(CaptureRun& run, char* line, int length, QuoteRecord& scratch);
int parse_qquote_line(CaptureRun& run, char* line, int length, QuoteRecord& scratch);
int parse_cim_line(CaptureRun& run, char* line, int length, QuoteRecord& scratch);
int read_market_statistics(CaptureRun& run, char* line, int length, QuoteRecord& scratch);

// Reads "ticker.cnf" (index ticker names) before any capture is scanned.
void read_index_tickers(CaptureRun& run);
