#include "loader/report/summary_report.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/settings.h"
#include "platform/console.h"
#include "platform/memory_budget.h"
#include "tests/support/test_files.h"

namespace {

// The screen shows last_record - 1 as the number of quotes, so 301 here means 300 there.
SecurityRecord security_named(const char* name, const char* symbol, int16_t last_record) {
  SecurityRecord security;
  std::snprintf(security.name, sizeof security.name, "%s", name);
  std::snprintf(security.symbol, sizeof security.symbol, "%s", symbol);
  security.last_record = last_record;
  return security;
}

PriceRecord price(float date, float high, float low, float close, float volume) {
  PriceRecord record;
  record.date = date;
  record.high = high;
  record.low = low;
  record.close = close;
  record.volume = volume;
  return record;
}

// The average volume is volume_sum / volume_days: 10000 over 10 days makes the 1000 that many
// cases use. A high or low date equal to the latest price's date brings out the NH or NL mark, and
// 0 keeps the marks away.
SymbolSummary summary_of(float volume_sum, int16_t volume_days, float high_date, float low_date) {
  SymbolSummary summary;
  summary.volume_sum = volume_sum;
  summary.volume_days = volume_days;
  summary.high_date = high_date;
  summary.low_date = low_date;
  return summary;
}

// The order of the members matters: index and report are built from the directory, the console,
// the heap and the settings, which must exist before them.
struct ReportRun {
  TempDir dir;
  Settings settings;
  RecordingConsole console;
  TableHeap heap;
  SymbolIndex index{console, heap, dir.path()};
  SummaryReport report{settings, console, dir.path()};
};

// The date is that of the latest price on the page, so tests that compare with this header use
// 1260409 as the latest date. The lines end in CR LF here, though the report code prints a bare
// new line.
const char* kHeader =
    "                   Quorvane (ZAN 5.3) \r\n"
    "                     Summary Report for 04/09/26\r\n"
    "                                                   VOL% PRICE  PRICE%\r\n"
    "EQUITY NAME        HIGH     LOW   CLOSE   VOLUME CHANGE CHANGE CHANGE\r\n\r\n";

TEST(ReportLine, WritesTheFiguresAndMarksOfEachSecurity) {
  ReportRun run;
  ASSERT_EQ(open_report(run.report, run.index), kIndexOpened);
  EXPECT_EQ(run.console.text(), "ZANRUN - MSP Update Summary Report in ZAN.RPT\r\n");

  // Volume far above its average, a new high.
  SecurityRecord ibm = security_named("INTL BUSINESS MA", "IBM", 301);
  SymbolSummary ibm_summary = summary_of(50000, 10, 1260409, 1260101);
  // The average is 5000, so 12345 is 146.9 percent above it and prints as +147%, over the limit
  // for the V. The price rises by 0.125 percent, which rounds to +0%. The name is cut from 16 to
  // 15 characters.
  report_line(run.report, price(1260408, 0, 0, 100, 0),
              price(1260409, 101.5f, 99.25f, 100.125f, 12345), ibm, ibm_summary);
  EXPECT_FLOAT_EQ(ibm_summary.price_change_pct, 0.125f);
  // No previous record (all zero), no volume days: both marks, no V.
  SecurityRecord t = security_named("AT&T", "T", 2);
  SymbolSummary t_summary = summary_of(0, 0, 1260409, 1260409);
  // The change is the full 29.5, but without a previous close and an average both percentages stay
  // 0.
  report_line(run.report, PriceRecord{}, price(1260409, 30, 29, 29.5f, 800), t, t_summary);
  // A fall of ten percent on average volume.
  SecurityRecord ge = security_named("GENERAL ELEC", "GE", 60);
  SymbolSummary ge_summary = summary_of(10000, 10, 0, 0);
  // From 50 to 45 is -5 and -10%. Volume 1000 equals the average, so there is no V, and with both
  // marks empty the line ends in two blanks.
  report_line(run.report, price(1260408, 0, 0, 50, 0), price(1260409, 51, 44.5f, 45, 1000), ge,
              ge_summary);
  // Closed before reading, so that all lines have reached the file.
  close_report(run.report, run.index);

  EXPECT_EQ(read_file(run.dir.file("zan.rpt")),
            std::string(kHeader) +
                "INTL BUSINESS M 101.500  99.250 100.125    12345  +147% +0.125    +0% V  NH\r\n"
                "AT&T             30.000  29.000  29.500      800    +0% +29.500    +0% NL NH\r\n"
                "GENERAL ELEC     51.000  44.500  45.000     1000    +0% -5.000   -10%  \r\n");
}

// " V" marks a volume more than AVERAGE_CHANGE_PCTG percent above the
// average (1000 here), not one exactly that much above it.
TEST(ReportLine, MarksAVolumeAboveTheChangeSetting) {
  // A volume of 1500 is 50 percent above 1000: unmarked at a setting of 50, marked at 25.
  struct Case {
    short change_pctg;
    float volume;
    const char* line;
  };
  const Case cases[] = {
      {50, 1500, "S                 1.000   1.000   1.000     1500   +50% +0.000    +0%  \r\n"},
      {50, 1510, "S                 1.000   1.000   1.000     1510   +51% +0.000    +0% V  \r\n"},
      {25, 1250, "S                 1.000   1.000   1.000     1250   +25% +0.000    +0%  \r\n"},
      {25, 1500, "S                 1.000   1.000   1.000     1500   +50% +0.000    +0% V  \r\n"},
  };
  for (const Case& c : cases) {
    ReportRun run;
    run.settings.AVERAGE_CHANGE_PCTG = c.change_pctg;
    open_report(run.report, run.index);
    SecurityRecord security = security_named("S", "S", 2);
    SymbolSummary summary = summary_of(10000, 10, 0, 0);
    report_line(run.report, price(1260408, 1, 1, 1, 0), price(1260409, 1, 1, 1, c.volume), security,
                summary);
    close_report(run.report, run.index);
    EXPECT_EQ(read_file(run.dir.file("zan.rpt")), kHeader + std::string(c.line));
  }
}

TEST(ReportLine, TheFiftySixthSecurityStartsPageTwo) {
  ReportRun run;
  open_report(run.report, run.index);
  SecurityRecord security = security_named("X", "X", 2);
  SymbolSummary summary;
  for (int i = 0; i < 56; ++i)
    report_line(run.report, PriceRecord{}, price(1260409, 1, 1, 1, 1), security, summary);
  close_report(run.report, run.index);
  std::string line = "X                 1.000   1.000   1.000        1    +0% +1.000    +0%  \r\n";
  std::string page_lines;
  for (int i = 0; i < 55; ++i) page_lines += line;
  EXPECT_EQ(read_file(run.dir.file("zan.rpt")), kHeader + page_lines + "\f" + kHeader + line);
}

TEST(ReportFile, AnExistingReportIsFoundWithoutRegardToCaseAndRewritten) {
  ReportRun run;
  // The old file has its name in capitals, while the report code asks for zan.rpt. The same file
  // must be reused, with no second one beside it.
  write_file(run.dir.file("ZAN.RPT"), "old report\r\n");
  open_report(run.report, run.index);
  close_report(run.report, run.index);
  // Empty rather than a lone header, because the header is written with the first security line.
  EXPECT_EQ(read_file(run.dir.file("ZAN.RPT")), "");
  EXPECT_FALSE(path_exists(run.dir.file("zan.rpt")));
}

// The report of the last run that updated stays until a new one is
// written whole: a failed run that reported nothing leaves it, one that
// reported a security before it failed replaces it.
TEST(ReportFile, AFailedRunThatReportedNothingLeavesTheLastReport) {
  for (bool reported : {false, true}) {
    SCOPED_TRACE(reported ? "a security reported" : "nothing reported");
    ReportRun run;
    write_file(run.dir.file("zan.rpt"), "last report\r\n");
    open_report(run.report, run.index);
    SecurityRecord security = security_named("X", "X", 2);
    SymbolSummary summary;
    if (reported)
      report_line(run.report, PriceRecord{}, price(1260409, 1, 1, 1, 1), security, summary);
    EXPECT_EQ(read_file(run.dir.file("zan.rpt")), "last report\r\n");
    close_report(run.report, run.index, true);
    if (reported)
      EXPECT_EQ(read_file(run.dir.file("zan.rpt")),
                kHeader + std::string("X                 1.000   1.000   1.000        1    +0% "
                                      "+1.000    +0%  \r\n"));
    else
      EXPECT_EQ(read_file(run.dir.file("zan.rpt")), "last report\r\n");
  }
}

TEST(ReportFile, AReportThatCannotBeCreatedLeavesTheRunGoing) {
  ReportRun run;
  // Uses its own report with a directory that does not exist, while the index still lies in the
  // good one. Opening must therefore succeed for the index even though the report file fails.
  SummaryReport report(run.settings, run.console, run.dir.file("missing/directory"));
  EXPECT_EQ(open_report(report, run.index), kIndexOpened);
  EXPECT_EQ(run.console.text(), "ZANRUN - no summary report file this run\r\n");
  SecurityRecord security = security_named("X", "X", 2);
  SymbolSummary summary;
  report_line(report, price(1260408, 0, 0, 10, 0), price(1260409, 1, 1, 11, 1), security, summary);
  EXPECT_FLOAT_EQ(summary.price_change_pct, 10.0f);  // the figures are still kept
  close_report(report, run.index);
}

// One row of the colour table; rule names the case when a check fails.
struct ColourCase {
  const char* rule;
  float previous_close, close, volume;
  uint8_t attribute;
};

// With an average of 1000, a volume of 1600 is 60 percent above and passes the limit of 50, while
// 1500 is exactly at it. For the price, 110 after 100 is exactly ten percent and stays grey, and
// 110.1 turns yellow on green. Where both rules apply the price colour must win.
TEST(ScreenLine, ColoursTheLineByVolumeAndPriceChange) {
  // Average volume 1000; AVERAGE_CHANGE_PCTG 50, FLAG_PRICE_CHANGE_PCTG 10.
  const ColourCase cases[] = {
      {"ordinary", 100, 101, 1000, 0x07},
      {"volume up", 100, 101, 1600, 0x2F},
      {"volume down", 100, 99, 1600, 0x4F},
      {"volume unchanged price", 100, 100, 1600, 0x07},
      {"volume just at its limit", 100, 101, 1500, 0x07},
      {"price up beats volume", 100, 120, 1600, 0x2E},
      {"price down beats volume", 100, 80, 1600, 0x4E},
      {"exactly ten percent", 100, 110, 1000, 0x07},
      {"ten point one percent", 100, 110.1f, 1000, 0x2E},
  };
  for (const ColourCase& c : cases) {
    SCOPED_TRACE(c.rule);
    ReportRun run;
    SecurityRecord security = security_named("S", "S", 2);
    SymbolSummary summary = summary_of(10000, 10, 0, 0);
    // The volume colour comes from the sign of the change, so the unchanged price at volume 1600
    // stays grey.
    screen_line(run.report, price(1260408, 0, 0, c.previous_close, 0),
                price(1260409, 0, 0, c.close, c.volume), security, summary);
    // The list starts at row 4, below the headings.
    EXPECT_EQ(run.console.screen_cell(4, 1).ch, 'S');
    EXPECT_EQ(run.console.screen_cell(4, 1).attribute, c.attribute);
  }
}

// The attributes of a screen row, column by column.
std::vector<uint8_t> row_attributes(const RecordingConsole& console, int row) {
  std::vector<uint8_t> attributes;
  for (int column = 1; column <= RecordingConsole::kColumns; ++column)
    attributes.push_back(console.screen_cell(row, column).attribute);
  return attributes;
}

// Screen rows come back at full width, so an expected text is filled up with blanks before
// comparing.
std::string padded(std::string text) {
  text.resize(RecordingConsole::kColumns, ' ');
  return text;
}

TEST(ScreenLine, HeadingsOnceThenLinesWithTheirMarks) {
  ReportRun run;
  SecurityRecord ibm = security_named("INTL BUSINESS MA", "IBM", 301);
  // High and low date are both the latest date, so both marks appear, NH before NL; the report
  // file has them the other way round.
  SymbolSummary summary = summary_of(50000, 10, 1260409, 1260409);
  screen_line(run.report, price(1260408, 0, 0, 100, 0),
              price(1260409, 101.5f, 99.25f, 100.125f, 12345), ibm, summary);
  // A last_record of 1 makes 0 quotes, which shows as blanks at the end of line2 and not as a 0.
  SecurityRecord t = security_named("AT&T", "T", 1);
  SymbolSummary t_summary;
  screen_line(run.report, PriceRecord{}, price(1260409, 0, 0, 29.5f, 800), t, t_summary);

  const RecordingConsole& screen = run.console;
  EXPECT_EQ(screen.screen_row(1),
            padded("COMPANY          SYMBOL    PRICE  CHANGE VOLUME   %VOL   %PRICE  QUOTES"));
  EXPECT_EQ(screen.screen_row(2),
            padded("---------------- -------- ------ ------ ------  -------   ------ ------"));
  EXPECT_EQ(screen.screen_row(3), padded(""));
  const std::string line1 =
      "INTL BUSINESS MA IBM      100.125 +0.125 12345  +146.9%    +0.1%   300 ";
  const std::string line2 =
      "AT&T             T         29.500 +29.500   800    +0.0%    +0.0%       ";
  EXPECT_EQ(screen.screen_row(4), padded(line1 + "NH NL "));
  EXPECT_EQ(screen.screen_row(5), padded(line2));
  for (int row = 6; row <= RecordingConsole::kRows; ++row)
    EXPECT_EQ(screen.screen_row(row), padded("")) << row;

  // Headings yellow; the line white on green, NH white on green, NL white
  // on red, the rest of the row light grey; an ordinary line light grey.
  EXPECT_EQ(row_attributes(screen, 1), std::vector<uint8_t>(80, 14));
  EXPECT_EQ(row_attributes(screen, 2), std::vector<uint8_t>(80, 14));
  // The line's own colour and NH share 0x2F, so the first stretch is the line plus the three
  // characters of "NH ". Three cells of "NL " follow in 0x4F, and the rest up to column 80 is
  // grey.
  std::vector<uint8_t> expected(line1.size() + 3, 0x2F);
  expected.insert(expected.end(), 3, 0x4F);
  expected.resize(80, 0x07);
  EXPECT_EQ(row_attributes(screen, 4), expected);
  EXPECT_EQ(row_attributes(screen, 5), std::vector<uint8_t>(80, 0x07));
}

TEST(ScreenLine, TheListScrollsBelowTheHeadings) {
  ReportRun run;
  SymbolSummary summary;
  // Rows 4 to 24 hold the list; each line ends with a new line, so after
  // 22 lines rows 4 to 23 show the last 20 and row 24 waits for the next.
  for (int i = 1; i <= 22; ++i) {
    char name[17];
    std::snprintf(name, sizeof name, "SECURITY %d", i);
    screen_line(run.report, PriceRecord{}, price(1260409, 1, 1, static_cast<float>(i), 1),
                security_named(name, "S", 2), summary);
  }
  EXPECT_EQ(run.console.screen_row(1).substr(0, 7), "COMPANY");
  EXPECT_EQ(run.console.screen_row(2).substr(0, 8), "--------");
  EXPECT_EQ(run.console.screen_row(3), padded(""));
  EXPECT_EQ(run.console.screen_row(4).substr(0, 11), "SECURITY 3 ");
  EXPECT_EQ(run.console.screen_row(23).substr(0, 11), "SECURITY 22");
  EXPECT_EQ(run.console.screen_row(24), padded(""));
  EXPECT_EQ(run.console.screen_row(25), padded(""));
}

TEST(ScreenLine, AKeyPressedPausesTheListingOnce) {
  ReportRun run;
  run.console.terminal = true;
  // One waiting key starts the pause during the first line. The second line finds no key waiting
  // and must run through without a stop.
  run.console.pending_keys = {'x'};
  SecurityRecord security = security_named("S", "S", 2);
  SymbolSummary summary;
  screen_line(run.report, PriceRecord{}, price(1260409, 1, 1, 1, 1), security, summary);
  screen_line(run.report, PriceRecord{}, price(1260409, 1, 1, 1, 1), security, summary);
  const std::string prompt = "Press any key to continue";
  // The key that was pressed, then the wait with the prompt on the last row.
  const auto& screens = run.console.screens_at_key;
  // One screen is kept for each key read: the press that was waiting, and the read that ends the
  // pause. A third would mean that the second line had paused too. The rows count from 0 here, so
  // [24] is screen row 25 and [3] is row 4.
  ASSERT_EQ(screens.size(), 2u);
  EXPECT_EQ(screens[0][24], padded(""));
  EXPECT_EQ(screens[1][24], padded(prompt));
  const std::string line =
      "S                S          1.000 +1.000     1    +0.0%    +0.0%     1 ";
  EXPECT_EQ(screens[1][3], padded(line));
  // Afterwards the prompt is gone and the list goes on below its first line.
  EXPECT_EQ(run.console.screen_row(25), padded(""));
  EXPECT_EQ(run.console.screen_row(4), padded(line));
  // The second line on row 5 proves that the cursor came back to the list after the prompt.
  EXPECT_EQ(run.console.screen_row(5), padded(line));
  std::string text = run.console.text();
  size_t at = text.find(prompt);
  ASSERT_NE(at, std::string::npos);
  // The position found in the text also serves as the index into the cells, which hold the
  // attribute of each character.
  EXPECT_EQ(run.console.cells[at].attribute, 0x82);
}

// The console counts as a terminal here, so the missing pause is due to the empty key queue alone.
TEST(ScreenLine, NoKeyNoPause) {
  ReportRun run;
  run.console.terminal = true;
  SecurityRecord security = security_named("S", "S", 2);
  SymbolSummary summary;
  for (int i = 0; i < 3; ++i)
    screen_line(run.report, PriceRecord{}, price(1260409, 1, 1, 1, 1), security, summary);
  EXPECT_TRUE(run.console.screens_at_key.empty());
  EXPECT_EQ(run.console.text().find("Press any key"), std::string::npos);
}

TEST(ShowText, CutsOrPadsToTheWidth) {
  RecordingConsole console;
  // "abcdef-7" is cut to six characters, and "ab" below is filled up to four. The call gives row 3
  // and column 5, while the console records the column first, as "goto 5,3".
  show_text(console, 3, 5, 0x1E, 6, "%s-%d", "abcdef", 7);
  show_text(console, 4, 1, 0x70, 4, "%s", "ab");
  EXPECT_EQ(console.text(), "abcdefab  ");
  EXPECT_EQ(console.events, (std::vector<std::string>{"goto 5,3", "goto 1,4"}));
  EXPECT_EQ(console.cells[0].attribute, 0x1E);
  // Cell 9 is the last padding blank, so the padding must carry the attribute as well.
  EXPECT_EQ(console.cells[9].attribute, 0x70);
}

}  // namespace
