// Prodigy quote screens: the banner with the date and time a screen was
// shown, the column headers of stock, bond and mutual-fund screens, and
// one line per security with its prices in fixed columns.
#pragma once

#include <cstdint>

#include "loader/capture/capture.h"

// Longer lines are no quote lines (the newline included).
constexpr int kLongestProdigyLine = 90;

// Screen kinds kept in CaptureRun::screen_kind (the //HQ column mode
// shares the value).
constexpr short kStockScreen = 3;
constexpr short kBondScreen = 4;
constexpr short kFundScreen = 5;

// The parser call of the scan: nonzero when the line was a banner, a
// column header or a quote that was stored.  Form feeds in the line
// become blanks, also for the reader the line goes on to.
int parse_prodigy_line(CaptureRun& run, char* line, int length, QuoteRecord& scratch);

// What a stock or bond quote line gives by its columns alone: symbol,
// prices and volume, without the date and the final check that depend on
// the scan.  It reads the line as parse_prodigy_line would, without
// changing it, so lines can be read ahead of the scan
// (CaptureRun::stock_columns_ahead).  False for a line whose columns the
// scan never reads (longer than a quote line, or not beginning with a
// letter): nothing of it is worth keeping.
bool read_stock_columns(const char* line, int length, StockColumns& columns);

// The date a screen's quotes carry, from the banner's month, day, year
// (two or four digits), hour, minute and "AM"/"PM": the trading day
// that had ended or was under way (before 9:00 the day before, and never
// a Saturday or Sunday), in packed BCD.  False when the numbers make no
// date between 1900 and 9999.
bool banner_quote_date(int month, int day, int year, int hour, int minute, const char* meridiem,
                       uint32_t& date);

extern const CaptureServiceEntry kProdigyService;
