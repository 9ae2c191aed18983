// Run-wide state of the parsers of Dow Jones //HQ and //TRADELINE, GEnie,
// CompuServe QQUOTE/BASICQUOTE and CIM, and the Prodigy market statistics,
// with the parser entry points that the scan dispatches to.
#pragma once

#include <cstdint>

struct CaptureRun;
struct QuoteRecord;

struct ServiceState {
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
