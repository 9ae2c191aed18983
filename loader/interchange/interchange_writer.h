// The last step of the import: the quote table sorted, one quote kept per
// symbol and day, and the quotes written to the interchange file in the
// layout that ASCII_OUTPUT_FORMAT selects (the layouts and the line each
// writes: interchange/layouts.h).  Lines end with "\n", written as CR LF;
// prices are "%.3f", volumes "%.0f"; dates of layouts 0 and 1 MM/DD/YY
// from the bytes of the packed date, of the others YYMMDD through "%6lx".
#pragma once

#include <cstdint>

#include "loader/capture/capture.h"
#include "platform/text_file.h"

// Sorts the table, writes it to out and closes out, with the messages of
// the step; name is the interchange file's name for the messages.  0, or
// -1 when the file could not be written completely (a full disk).
short sort_and_write(CaptureRun& run, TextWriter& out, const char* name);

// Writes the sorted table, the first (largest-volume) quote of each symbol
// and date only; the number of lines written.
uint32_t write_interchange(const CaptureRun& run, TextWriter& out);

// One quote as a line of the given layout, "\n" included.
void append_interchange_line(std::string& out, const QuoteRecord& quote, short layout);
