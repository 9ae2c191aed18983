// Dow Jones captures: //HQ daily histories under a STOCK or INDUSTRIALS
// line, and //TRADELINE histories under the TRADELINE (R) banner and an
// "Issue:" line.
#pragma once

#include "loader/capture/capture_service.h"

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

int parse_hq_line(CaptureRun& run, char* line, int length, QuoteRecord& scratch);
int parse_tradeline_line(CaptureRun& run, char* line, int length, QuoteRecord& scratch);

extern const CaptureServiceEntry kHqService;
extern const CaptureServiceEntry kTradelineService;
