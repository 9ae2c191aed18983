// GEnie captures: the closing-quotes display (a "Tick" header and the
// lines of one security, read ahead by the parser) and GEnie Quotes (a
// welcome line, a CUSIP header, a ticker line and comma-separated dated
// quotes).
#pragma once

#include "loader/capture/capture_service.h"

// Closing quotes: the ticker of the last header's security.
struct GenieClosingState {
  char ticker[kCaptureLineSize] = {};
};

// GEnie Quotes.
struct GenieQuotesState {
  int progress = 0;  // 0, 1 after the welcome, 3 after the CUSIP header, 4 after a ticker
  char symbol[9] = {};
};

int parse_genie_closing(CaptureRun& run, char* line, int length, QuoteRecord& scratch);
int parse_genie_quotes(CaptureRun& run, char* line, int length, QuoteRecord& scratch);

extern const CaptureServiceEntry kGenieClosingService;
extern const CaptureServiceEntry kGenieQuotesService;
