#include "loader/report/summary_report.h"

#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "config/settings.h"
#include "loader/report/report_messages.h"
#include "platform/console.h"
#include "platform/file_lookup.h"
#include "platform/version.h"

namespace {

constexpr char kFormFeed = '\f';
// Screen layout: fixed headings on rows 1 and 2, lines scrolling in
// rows 4 to 24, the pause prompt on row 25.
constexpr int kScreenWidth = 80;
constexpr int kListTop = 4;
constexpr int kListBottom = 24;
constexpr int kPromptRow = 25;

// Attributes: background * 16 + foreground.
constexpr uint8_t kHeadingAttribute = 14;       // yellow on black
constexpr uint8_t kNormalAttribute = 7;         // light grey on black
constexpr uint8_t kVolumeUpAttribute = 0x2F;    // white on green
constexpr uint8_t kVolumeDownAttribute = 0x4F;  // white on red
constexpr uint8_t kPriceUpAttribute = 0x2E;     // yellow on green
constexpr uint8_t kPriceDownAttribute = 0x4E;   // yellow on red
constexpr uint8_t kNewHighAttribute = 0x2F;
constexpr uint8_t kNewLowAttribute = 0x4F;
constexpr uint8_t kPromptAttribute = 0x82;  // blinking green on black

void write_page_header(SummaryReport& report, float date) {
  TextWriter& file = report.file;
  // The first page gets no form feed, as the counter is still 0 then.
  if (report.line_counter != 0) file.write(&kFormFeed, 1);
  // A date read from a damaged data file may be no date at all.
  long number = date >= 0 && date < 100000000.0f ? static_cast<long>(date) : 0;
  // The date is a number with two digits each for month and day at its end. 1260409 gives year
  // 126, day 9 and month (1260409 - 9 - 1260000) / 100 = 4, shown as 04/09/26.
  long year = number / 10000;
  long day = number % 100;
  long month = (number - day - year * 10000) / 100;
  file.print("                   Quorvane (ZAN %d.%d) \n", kVersionMajor, kVersionMinor);
  // The year as its last two digits, 2026 as 26.
  file.print("                     Summary Report for %02ld/%02ld/%02ld\n", month, day, year % 100);
  file.print("                                                   VOL%% PRICE  PRICE%%\n");
  file.print("EQUITY NAME        HIGH     LOW   CLOSE   VOLUME CHANGE CHANGE CHANGE\n\n");
  // Set, not added to: the five header lines count towards the page of 60, which leaves 55 for
  // securities.
  report.line_counter = kReportHeaderLines;
}

// The price rule comes last and so overrides the volume colour. High volume with an unchanged
// price keeps the normal colour, and a figure exactly at its limit does not count as above it.
uint8_t line_attribute(const SummaryReport& report, const ReportFigures& figures) {
  uint8_t attribute = kNormalAttribute;
  if (figures.volume_pct > report.settings.AVERAGE_CHANGE_PCTG) {
    if (figures.change > 0) attribute = kVolumeUpAttribute;
    if (figures.change < 0) attribute = kVolumeDownAttribute;
  }
  if (std::fabs(figures.price_pct) > report.settings.FLAG_PRICE_CHANGE_PCTG)
    attribute = figures.price_pct < 0 ? kPriceDownAttribute : kPriceUpAttribute;
  return attribute;
}

void show_headings(SummaryReport& report) {
  Console& console = report.console;
  // The window first covers the headings so that they can be cleared and written. It is then
  // narrowed to rows 4 to 24, so that scrolling leaves the headings alone.
  console.set_window(1, 1, kScreenWidth, kListBottom);
  console.clear_screen();
  show_text(console, 1, 1, kHeadingAttribute, kScreenWidth,
            "COMPANY          SYMBOL    PRICE  CHANGE VOLUME   %%VOL   %%PRICE  QUOTES");
  show_text(console, 2, 1, kHeadingAttribute, kScreenWidth,
            "---------------- -------- ------ ------ ------  -------   ------ ------");
  console.set_window(1, kListTop, kScreenWidth, kListBottom);
  console.move_cursor(1, 1);
  report.headings_shown = true;
  report.screen_row = 1;
}

// A key pressed during the listing holds it once, until the next key.
void pause_if_key_pressed(SummaryReport& report) {
  Console& console = report.console;
  bool any = false;
  int last = 0;
  while (console.key_waiting()) {
    last = console.read_key();
    any = true;
  }
  if (!any || last == 0) return;
  console.set_window(1, kPromptRow, kScreenWidth, kPromptRow);
  // The prompt is padded to the row, then the cursor goes back to its start.
  show_text(console, 1, 1, kPromptAttribute, kScreenWidth, kPressAnyKey);
  console.write("\r");
  console.read_key();
  console.move_cursor(1, 1);
  console.set_attribute(kNormalAttribute);
  console.clear_to_eol();
  console.set_window(1, kListTop, kScreenWidth, kListBottom);
  console.move_cursor(1, report.screen_row);
}

}  // namespace

ReportFigures compute_report_figures(const PriceRecord& previous, const PriceRecord& latest,
                                     SymbolSummary& summary) {
  // With a volume sum of 50000 over 10 days the average is 5000, and a volume of 12345 gives 12345
  // / 5000 * 100 - 100 = +146.9 percent. No volume days or a previous close of 0 would mean a
  // division by zero, so the percentage is 0 there.
  ReportFigures figures;
  // 32-bit reals at every step: the thresholds compare exactly these.
  figures.average_volume = summary.volume_days != 0
                               ? summary.volume_sum / static_cast<float>(summary.volume_days)
                               : 0.0f;
  figures.change = latest.close - previous.close;
  figures.volume_pct =
      figures.average_volume > 0 ? latest.volume / figures.average_volume * 100.0f - 100.0f : 0.0f;
  figures.price_pct = previous.close != 0 ? figures.change / previous.close * 100.0f : 0.0f;
  figures.new_high_mark = latest.date == summary.high_date ? "NH" : "";
  figures.new_low_mark = latest.date == summary.low_date ? "NL" : "";
  summary.price_change_pct = figures.price_pct;
  return figures;
}

int open_report(SummaryReport& report, SymbolIndex& index) {
  std::string path = resolve_file_nocase(report.directory, kReportFileName);
  if (report.file.open(path, "w")) {
    report.console.print(kReportIn, kShownReportName);
  } else {
    std::fprintf(stderr, kReportNotCreated, kShownReportName, file_error_text(errno));
    report.console.print(kNoReportThisRun);
  }
  report.line_counter = 0;
  report.headings_shown = false;
  return index_open(index);
}

bool close_report(SummaryReport& report, SymbolIndex& index, bool run_failed) {
  bool written = true;
  // The report of the last run that updated stays until a new one is
  // written whole: a run that failed before its first security (nothing
  // to import) leaves it as it was.
  if (run_failed && report.line_counter == 0) {
    report.file.abandon();
  } else if (report.file.is_open() && !report.file.close()) {
    std::fprintf(stderr, kReportNotWritten, kShownReportName, std::strerror(errno));
    written = false;
  }
  index_close(index);
  return written;
}

void report_line(SummaryReport& report, const PriceRecord& previous, const PriceRecord& latest,
                 const SecurityRecord& security, SymbolSummary& summary) {
  // Computed before the check for an open file, because this call also stores the price percent in
  // the summary, which must happen without a report file too.
  ReportFigures figures = compute_report_figures(previous, latest, summary);
  if (!report.file.is_open()) return;
  TextWriter& file = report.file;
  // After 5 header and 55 security lines the counter is 60, so the 56th security starts a new
  // page.
  if (report.line_counter % kReportPageLines == 0) write_page_header(report, latest.date);
  file.print("%-15.15s", security.name);
  file.print(" %7.3f %7.3f %7.3f %8.0f %+5.0f%% %+5.3f %+5.0f%%", latest.high, latest.low,
             latest.close, latest.volume, figures.volume_pct, figures.change, figures.price_pct);
  if (figures.volume_pct > report.settings.AVERAGE_CHANGE_PCTG) file.print(" V");
  file.print(" %s %s\n", figures.new_low_mark, figures.new_high_mark);
  ++report.line_counter;
}

void screen_line(SummaryReport& report, const PriceRecord& previous, const PriceRecord& latest,
                 const SecurityRecord& security, SymbolSummary& summary) {
  Console& console = report.console;
  if (!report.headings_shown) show_headings(report);
  ReportFigures figures = compute_report_figures(previous, latest, summary);
  console.set_attribute(line_attribute(report, figures));
  // The precision 0 in %5.0d prints no digit for the value 0, so a security whose last_record is 1
  // gets five blanks under QUOTES.
  console.print("%-16s %-8s %7.3f %+6.3f %5.0f %+7.1f%% %+7.1f%% %5.0d ", security.name,
                security.symbol, latest.close, figures.change, latest.volume, figures.volume_pct,
                figures.price_pct, security.last_record - 1);
  if (*figures.new_high_mark) {
    console.set_attribute(kNewHighAttribute);
    console.print("%s ", figures.new_high_mark);
  }
  if (*figures.new_low_mark) {
    console.set_attribute(kNewLowAttribute);
    console.print("%s ", figures.new_low_mark);
  }
  // Back to the normal colour before clearing, or the rest of the row would take the colour of the
  // line or mark.
  console.set_attribute(kNormalAttribute);
  console.clear_to_eol();
  console.write("\n\r");
  // Stops at 21, the number of rows in the window; from there on the list scrolls and the cursor
  // stays on the bottom row.
  if (report.screen_row < kListBottom - kListTop + 1) ++report.screen_row;
  pause_if_key_pressed(report);
}

void show_text(Console& console, int row, int column, uint8_t attribute, int width,
               const char* format, ...) {
  char buffer[512];
  va_list args;
  va_start(args, format);
  // Text beyond 511 characters is cut here, so a greater width is filled up with blanks.
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  std::string text(buffer);
  if (width < 0) width = 0;
  text.resize(static_cast<size_t>(width), ' ');
  console.set_attribute(attribute);
  // The cursor call takes the column first, the other way round from this function's own
  // parameters.
  console.move_cursor(column, row);
  console.write(text);
}
