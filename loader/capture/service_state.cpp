// The other services' parsers are not built yet: they take no line, so a
// capture of those services is scanned as unknown.
#include "loader/capture/service_state.h"

int parse_hq_line(CaptureRun&, char*, int, QuoteRecord&) { return 0; }
int parse_tradeline_line(CaptureRun&, char*, int, QuoteRecord&) { return 0; }
int parse_genie_closing(CaptureRun&, char*, int, QuoteRecord&) { return 0; }
int parse_genie_quotes(CaptureRun&, char*, int, QuoteRecord&) { return 0; }
int parse_qquote_line(CaptureRun&, char*, int, QuoteRecord&) { return 0; }
int parse_cim_line(CaptureRun&, char*, int, QuoteRecord&) { return 0; }
int read_market_statistics(CaptureRun&, char*, int, QuoteRecord&) { return 0; }
void read_index_tickers(CaptureRun&) {}
