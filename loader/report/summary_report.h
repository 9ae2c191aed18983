// The update summary report: one line per finished security in zan.rpt,
// in pages of 60 lines, and one coloured line in the screen listing.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "index/symbol_index.h"
#include "io/data_store.h"
#include "platform/text_file.h"

class Console;
struct Settings;

constexpr const char* kReportFileName = "zan.rpt";
constexpr int kReportPageLines = 60;
constexpr int kReportHeaderLines = 5;

struct ReportFigures {
  float average_volume = 0;
  float change = 0;
  float volume_pct = 0;
  float price_pct = 0;
  const char* new_high_mark = "";  // "NH" or ""
  const char* new_low_mark = "";   // "NL" or ""
};

// The figures of one security, from its latest record and the one before
// it (all zero when there is none); stores the price percent in the
// summary's price_change_pct.
ReportFigures compute_report_figures(const PriceRecord& previous, const PriceRecord& latest,
                                     SymbolSummary& summary);

// The report of one run: the file, its line counter, the screen headings.
struct SummaryReport {
  SummaryReport(const Settings& settings_in, Console& console_in, std::string directory_in = "")
      : settings(settings_in), console(console_in), directory(std::move(directory_in)) {}

  const Settings& settings;  // AVERAGE_CHANGE_PCTG, FLAG_PRICE_CHANGE_PCTG
  Console& console;
  std::string directory;  // where zan.rpt is made; "" is the current directory
  TextWriter file;
  int16_t line_counter = 0;
  bool headings_shown = false;
  int screen_row = 1;  // the listing's cursor row inside rows 4 to 24
};

// Creates zan.rpt anew and opens the symbol index; the index_open result.
// When zan.rpt cannot be created that is said and the run goes on without
// a report file (the screen listing still comes).
int open_report(SummaryReport& report, SymbolIndex& index);
// zan.rpt is written beside under a temporary name and takes its name at
// close_report, so the old report stays whole until then; a failed run
// (run_failed) that reported no security leaves the old report as it was.
// Closes the symbol index too; false when a write of zan.rpt failed (told
// on standard error).
bool close_report(SummaryReport& report, SymbolIndex& index, bool run_failed = false);

// One security's line of zan.rpt (with a page header when due).
void report_line(SummaryReport& report, const PriceRecord& previous, const PriceRecord& latest,
                 const SecurityRecord& security, SymbolSummary& summary);
// One security's line of the screen listing.
void screen_line(SummaryReport& report, const PriceRecord& previous, const PriceRecord& latest,
                 const SecurityRecord& security, SymbolSummary& summary);

// Formatted text at (column, row) of the current window in attribute,
// cut or padded with blanks to exactly width characters.
void show_text(Console& console, int row, int column, uint8_t attribute, int width,
               const char* format, ...) __attribute__((format(printf, 6, 7)));
