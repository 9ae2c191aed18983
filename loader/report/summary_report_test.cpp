#include "loader/report/summary_report.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/settings.h"
#include "platform/console.h"
#include "platform/memory_budget.h"
#include "tests/support/test_files.h"

namespace {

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

SymbolSummary summary_of(float volume_sum, int16_t volume_days, float high_date, float low_date) {
  SymbolSummary summary;
  summary.volume_sum = volume_sum;
  summary.volume_days = volume_days;
  summary.high_date = high_date;
  summary.low_date = low_date;
  return summary;
}

struct ReportRun {
  TempDir dir;
  Settings settings;
  RecordingConsole console;
  TableHeap heap;
  SymbolIndex index{console, heap, dir.path()};
  SummaryReport report{settings, console, dir.path()};
};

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
  report_line(run.report, price(1260408, 0, 0, 100, 0), price(1260409, 101.5f, 99.25f, 100.125f, 12345),
              ibm, ibm_summary);
  EXPECT_FLOAT_EQ(ibm_summary.price_change_pct, 0.125f);
  // No previous record (all zero), no volume days: both marks, no V.
  SecurityRecord t = security_named("AT&T", "T", 2);
  SymbolSummary t_summary = summary_of(0, 0, 1260409, 1260409);
  report_line(run.report, PriceRecord{}, price(1260409, 30, 29, 29.5f, 800), t, t_summary);
  // A fall of ten percent on average volume.
  SecurityRecord ge = security_named("GENERAL ELEC", "GE", 60);
  SymbolSummary ge_summary = summary_of(10000, 10, 0, 0);
  report_line(run.report, price(1260408, 0, 0, 50, 0), price(1260409, 51, 44.5f, 45, 1000), ge, ge_summary);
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
    report_line(run.report, price(1260408, 1, 1, 1, 0), price(1260409, 1, 1, 1, c.volume), security, summary);
    close_report(run.report, run.index);
    EXPECT_EQ(read_file(run.dir.file("zan.rpt")), kHeader + std::string(c.line));
  }
}

TEST(ReportLine, TheFiftySixthSecurityStartsPageTwo) {
  ReportRun run;
  open_report(run.report, run.index);
  SecurityRecord security = security_named("X", "X", 2);
  SymbolSummary summary;
  for (int i = 0; i < 56; ++i) report_line(run.report, PriceRecord{}, price(1260409, 1, 1, 1, 1), security, summary);
  close_report(run.report, run.index);
  std::string line = "X                 1.000   1.000   1.000        1    +0% +1.000    +0%  \r\n";
  std::string page_lines;
  for (int i = 0; i < 55; ++i) page_lines += line;
  EXPECT_EQ(read_file(run.dir.file("zan.rpt")), kHeader + page_lines + "\f" + kHeader + line);
}

TEST(ReportFile, AnExistingReportIsFoundWithoutRegardToCaseAndRewritten) {
  ReportRun run;
  write_file(run.dir.file("ZAN.RPT"), "old report\r\n");
  open_report(run.report, run.index);
  close_report(run.report, run.index);
  EXPECT_EQ(read_file(run.dir.file("ZAN.RPT")), "");
  EXPECT_FALSE(path_exists(run.dir.file("zan.rpt")));
}

TEST(ReportFile, AReportThatCannotBeCreatedLeavesTheRunGoing) {
  ReportRun run;
  SummaryReport report(run.settings, run.console, run.dir.file("missing/directory"));
  EXPECT_EQ(open_report(report, run.index), kIndexOpened);
  EXPECT_EQ(run.console.text(), "ZANRUN - no summary report file this run\r\n");
  SecurityRecord security = security_named("X", "X", 2);
  SymbolSummary summary;
  report_line(report, price(1260408, 0, 0, 10, 0), price(1260409, 1, 1, 11, 1), security, summary);
  EXPECT_FLOAT_EQ(summary.price_change_pct, 10.0f);  // the figures are still kept
  close_report(report, run.index);
}

struct ColourCase {
  const char* rule;
  float previous_close, close, volume;
  uint8_t attribute;
};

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
    screen_line(run.report, price(1260408, 0, 0, c.previous_close, 0), price(1260409, 0, 0, c.close, c.volume),
                security, summary);
    // The cell after the headings' 160 characters starts the line.
    ASSERT_GT(run.console.cells.size(), 161u);
    EXPECT_EQ(run.console.cells[160].ch, 'S');
    EXPECT_EQ(run.console.cells[160].attribute, c.attribute);
  }
}

TEST(ScreenLine, HeadingsOnceThenLinesWithTheirMarks) {
  ReportRun run;
  SecurityRecord ibm = security_named("INTL BUSINESS MA", "IBM", 301);
  SymbolSummary summary = summary_of(50000, 10, 1260409, 1260409);
  screen_line(run.report, price(1260408, 0, 0, 100, 0), price(1260409, 101.5f, 99.25f, 100.125f, 12345), ibm,
              summary);
  SecurityRecord t = security_named("AT&T", "T", 1);
  SymbolSummary t_summary;
  screen_line(run.report, PriceRecord{}, price(1260409, 0, 0, 29.5f, 800), t, t_summary);

  std::string heading1 = "COMPANY          SYMBOL    PRICE  CHANGE VOLUME   %VOL   %PRICE  QUOTES";
  std::string heading2 = "---------------- -------- ------ ------ ------  -------   ------ ------";
  heading1.resize(80, ' ');
  heading2.resize(80, ' ');
  std::string line1 = "INTL BUSINESS MA IBM      100.125 +0.125 12345  +146.9%    +0.1%   300 ";
  std::string line2 = "AT&T             T         29.500 +29.500   800    +0.0%    +0.0%       ";
  EXPECT_EQ(run.console.text(), heading1 + heading2 + line1 + "NH NL \n\r" + line2 + "\n\r");

  // Attributes: headings yellow, the line white on green, NH white on green,
  // NL white on red, the line end light grey.
  std::vector<uint8_t> expected;
  expected.insert(expected.end(), 160, 14);
  expected.insert(expected.end(), line1.size(), 0x2F);
  expected.insert(expected.end(), 3, 0x2F);
  expected.insert(expected.end(), 3, 0x4F);
  expected.insert(expected.end(), 2, 0x07);
  expected.insert(expected.end(), line2.size() + 2, 0x07);
  std::vector<uint8_t> actual;
  for (const auto& cell : run.console.cells) actual.push_back(cell.attribute);
  EXPECT_EQ(actual, expected);

  EXPECT_EQ(run.console.events,
            (std::vector<std::string>{"window 1,1,80,24", "clear", "goto 1,1", "goto 1,2", "window 1,4,80,24",
                                      "goto 1,1", "eol", "eol"}));
}

TEST(ScreenLine, AKeyPressedPausesTheListingOnce) {
  ReportRun run;
  run.console.terminal = true;
  run.console.pending_keys = {'x'};
  SecurityRecord security = security_named("S", "S", 2);
  SymbolSummary summary;
  screen_line(run.report, PriceRecord{}, price(1260409, 1, 1, 1, 1), security, summary);
  screen_line(run.report, PriceRecord{}, price(1260409, 1, 1, 1, 1), security, summary);
  EXPECT_EQ(run.console.events,
            (std::vector<std::string>{"window 1,1,80,24", "clear", "goto 1,1", "goto 1,2", "window 1,4,80,24",
                                      "goto 1,1", "eol", "key", "window 1,25,80,25", "goto 1,1", "key",
                                      "goto 1,1", "eol", "window 1,4,80,24", "goto 1,2", "eol"}));
  std::string prompt = "Press any key to continue";
  std::string text = run.console.text();
  size_t at = text.find(prompt);
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(text.substr(at, 81), prompt + std::string(80 - prompt.size(), ' ') + "\r");
  EXPECT_EQ(run.console.cells[at].attribute, 0x82);
  EXPECT_EQ(text.find(prompt, at + 1), std::string::npos);
}

TEST(ScreenLine, NoKeyNoPause) {
  ReportRun run;
  run.console.terminal = true;
  SecurityRecord security = security_named("S", "S", 2);
  SymbolSummary summary;
  for (int i = 0; i < 3; ++i) screen_line(run.report, PriceRecord{}, price(1260409, 1, 1, 1, 1), security, summary);
  EXPECT_EQ(run.console.text().find("Press any key"), std::string::npos);
}

TEST(ShowText, CutsOrPadsToTheWidth) {
  RecordingConsole console;
  show_text(console, 3, 5, 0x1E, 6, "%s-%d", "abcdef", 7);
  show_text(console, 4, 1, 0x70, 4, "%s", "ab");
  EXPECT_EQ(console.text(), "abcdefab  ");
  EXPECT_EQ(console.events, (std::vector<std::string>{"goto 5,3", "goto 1,4"}));
  EXPECT_EQ(console.cells[0].attribute, 0x1E);
  EXPECT_EQ(console.cells[9].attribute, 0x70);
}

}  // namespace
