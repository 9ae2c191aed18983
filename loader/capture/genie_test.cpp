#include "loader/capture/genie.h"

#include <gtest/gtest.h>

#include "tests/support/parser_test_run.h"

namespace {

using Lines = std::vector<std::string>;

// The closing-quotes header with its layout letter at column 45.
std::string closing_header(char letter) {
  std::string header = "Tick  Description               TP C Date  ";
  // The literal is 43 characters long, so two blanks are added and the letter lands at index 45.
  header.resize(45, ' ');
  return header + letter + " Volume\n";
}

// A quote line: the ticker and name, type at 32 and 33, class at 35, the
// numbers from 37.
std::string closing_line(const std::string& name, const std::string& type, const std::string& kind,
                         const std::string& numbers) {
  return placed({{0, name}, {32, type}, {35, kind}, {37, numbers}});
}

TEST(GenieClosing, LayoutsReadTheirNumbers) {
  struct Case {
    char letter;
    const char* numbers;
    const char* expected;
  } cases[] = {
      {'H', "04/09  98.25  97  98  12345", "IBM 1260409 98.250 97.000 98.000 98.000 12345"},
      {'N', "04/09 10.25 10.80", "IBM 1260409 10.250 10.250 10.250 10.250 0"},
      {'B', "04/09 19.5 19.75 300", "IBM 1260409 19.750 19.500 19.750 19.750 300"},
      {'H', "04/09  5  4  0  100", "IBM 1260409 5.000 4.000 5.000 5.000 100"},  // close 0
  };
  for (const Case& c : cases) {
    ParserRun p;
    // Two quote lines, because a header gives 1 only when its second line was quoted too.
    std::string capture = closing_header(c.letter) +
                          closing_line("IBM   INTL BUSINESS MACHINES", "", "", c.numbers) +
                          closing_line("IBM   INTL BUSINESS MACHINES", "", "", c.numbers);
    EXPECT_EQ(p.scan(parse_genie_closing, capture), 1) << c.letter;
    ASSERT_EQ(p.run.quote_count, 2u) << c.letter;
    // The text runs high, low, close, open, volume. For 'B' the input is low 19.5, high 19.75, and
    // the high also serves as close and open.
    EXPECT_EQ(describe(p.quote(0)), c.expected) << c.letter;
    EXPECT_EQ(p.run.current_quote_date, 0x1260409u);
  }
}

// The suffix comes from columns 32 and 35. An unknown type such as "X" adds nothing, so its class
// "A" is dropped as well.
TEST(GenieClosing, TickerTakesTypeAndClass) {
  struct Case {
    const char* type;
    const char* kind;
    const char* symbol;
  } cases[] = {
      {"", "B", "XYZB"}, {"P", "A", "XYZ.A"}, {"WS", "", "XYZ.WS"},
      {"X", "A", "XYZ"}, {"", "", "XYZ"},
  };
  for (const Case& c : cases) {
    ParserRun p;
    std::string quote = closing_line("XYZ XYZ CORP", c.type, c.kind, "04/09  10  9  10  5");
    p.scan(parse_genie_closing, closing_header('H') + quote + quote);
    ASSERT_EQ(p.run.quote_count, 2u) << c.symbol;
    // The second quote is checked: its symbol was kept from the first line after the header.
    EXPECT_STREQ(p.quote(1).symbol, c.symbol);
  }
}

TEST(GenieClosing, HeadersThatAreNotTaken) {
  std::string quote =
      closing_line("IBM   INTL BUSINESS MACHINES", "", "", "04/09  98.25  97  98  12345");
  {
    // An unknown layout leaves its lines to the scan.
    ParserRun p;
    EXPECT_EQ(p.scan(parse_genie_closing,
                     closing_header('Q') + quote + closing_header('H') + quote + quote),
              1);
    EXPECT_EQ(p.console.text(), "GEnie has changed their format again!");
    EXPECT_EQ(p.run.quote_count, 2u);
  }
  {
    // 13/01 stops the header: its second line is never read.
    ParserRun p;
    // The numbers read completely, but month 13 makes no date and the parser returns at once. Had
    // it gone on, it would have swallowed the next header as its second line.
    std::string bad =
        closing_line("IBM   INTL BUSINESS MACHINES", "", "", "13/01  98.25  97  98  12345");
    EXPECT_EQ(p.scan(parse_genie_closing,
                     closing_header('H') + bad + closing_header('H') + quote + quote),
              1);
    EXPECT_EQ(p.run.quote_count, 2u);
  }
  {
    // The end of the file right after a header, and a header too short.
    ParserRun p;
    // The first quote stays in the table although the header gives 0.
    EXPECT_EQ(p.scan(parse_genie_closing, closing_header('H') + quote), 0);
    EXPECT_EQ(p.run.quote_count, 1u);
    EXPECT_EQ(p.line(parse_genie_closing, "Tick  Description\n"), 0);
  }
}

TEST(GenieClosing, StopsAtTheTableLimit) {
  ParserRun p(LocalTime{2026, 4, 10, 16, 35, 0, 5}, 1);
  std::string quote =
      closing_line("IBM   INTL BUSINESS MACHINES", "", "", "04/09  98.25  97  98  12345");
  std::string next = "GM    GENERAL MOTORS\n";
  // Room is checked before each read, so with one quote stored the parser returns without
  // consuming the next line.
  EXPECT_EQ(p.scan(parse_genie_closing, closing_header('H') + quote + next), 0);
  EXPECT_EQ(p.run.quote_count, 1u);
  // The second line was left unread.
  char line[80];
  EXPECT_STREQ(p.reader.read_line(line, sizeof line) > 0 ? line : "", next.c_str());
}

TEST(GenieClosing, MonthAfterTheCurrentMonthIsLastYear) {
  ParserRun p(LocalTime{2027, 1, 5, 9, 0, 0, 2});
  std::string quote =
      closing_line("IBM   INTL BUSINESS MACHINES", "", "", "12/31  98.25  97  98  12345");
  p.scan(parse_genie_closing, closing_header('H') + quote + quote);
  ASSERT_EQ(p.run.quote_count, 2u);
  // December lies after January 2027, so the year is 2026, stored as 126.
  EXPECT_EQ(p.quote(0).date, 0x1261231u);
}

TEST(GenieQuotes, WelcomeHeaderTickerAndQuotes) {
  ParserRun p;
  std::string capture =
      "Welcome to GEnie Quotes\n"
      "CUSIP      TICKER  ISSUER                 ISSUE DESCRIPTION\n"
      "459200101  ibm     INTL BUSINESS MACHINES COM\n"
      "920409, 12345, 98.25, 97, 98\n"
      "260410, 500, 99, 97.5, 98.5\n"
      "920411, 100, 97, 98, 99\n"        // low above close: dropped, taken
      "9204xx, 1, 2, 3, 4 and more\n"    // does not read
      "abcdef, 1, 2, 3, 4 a b c d e\n";  // no date
  // The six are the welcome, header and ticker lines and three dated lines, the dropped one
  // included.
  EXPECT_EQ(p.scan(parse_genie_quotes, capture), 6);
  EXPECT_EQ(describe_all(p), (Lines{"IBM 920409 98.250 97.000 98.000 98.000 12345",
                                    "IBM 1260410 99.000 97.500 98.500 98.500 500"}));
  // The current date is set before the quote is accepted or dropped, so the dropped line still
  // moves it.
  EXPECT_EQ(p.run.current_quote_date, 0x920411u);
  EXPECT_EQ(p.line(parse_genie_quotes, "920409, 1, 2, 1, 2\n"), 0);  // under 23 bytes
}

}  // namespace
