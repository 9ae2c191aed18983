#include "loader/capture/compuserve.h"

#include <gtest/gtest.h>

#include "tests/support/parser_test_run.h"

namespace {

using Lines = std::vector<std::string>;

const std::string kAnswerHeading =
    "Name                       Volume    Hi/Ask   Low/Bid     Last  Change Update\n";

// An answer line: the name, then volume, high, low, last and change ending
// before columns 33, 43, 53, 62 and 70, and the update at 71.
std::string answer(const std::string& name, const std::string& numbers, const std::string& update) {
  // The numbers are split at single blanks and each is set to end before its column. When the
  // string runs out, the remaining fields stay empty, which is how a test makes an unreadable
  // line: "12345 98.25 97" has no last price and no change.
  std::vector<std::pair<int, std::string>> fields{{0, name}};
  static const int ends[] = {33, 43, 53, 62, 70};
  size_t at = 0;
  for (int end : ends) {
    size_t next = numbers.find(' ', at);
    std::string number =
        numbers.substr(at, next == std::string::npos ? std::string::npos : next - at);
    fields.push_back(right(end, number));
    // Stopping at size() keeps the next substr valid: a start equal to the length gives an empty
    // string, one beyond it would throw.
    at = next == std::string::npos ? numbers.size() : next + 1;
  }
  fields.push_back({71, update});
  return placed(fields);
}

// Puts four lines in front of the answers: the heading, the issue line, the column heading and the
// dashes. The parser takes each of them and returns 1.
std::string qquote_capture(const std::string& issues, const Lines& answers) {
  std::string capture = "Quick Quote QQUOTE\nIssue: " + issues + "\n" + kAnswerHeading +
                        "-------------------------------------------------------------\n";
  for (const std::string& line : answers) capture += line;
  return capture;
}

TEST(QquoteParser, AnswersPairWithTypedSymbols) {
  ParserRun p;
  std::string capture =
      qquote_capture("ibm,gm", {answer("INTL BUSINESS MACH", "12345 98.25 97 98 +1", "4/9"),
                                answer("GENERAL MOTORS", "500 40 39 39.5 -0.25", "4/9")});
  EXPECT_EQ(p.scan(parse_qquote_line, capture), 6);
  EXPECT_EQ(describe_all(p), (Lines{"IBM 1260409 98.250 97.000 98.000 98.000 12345",
                                    "GM 1260409 40.000 39.000 39.500 39.500 500"}));
  EXPECT_EQ(p.run.services.of<QquoteState>().progress, 1);  // the list is used up
  // With the list used up, another answer line is not taken.
  EXPECT_EQ(p.line(parse_qquote_line, answer("FORD", "1 2 1 2 0", "4/9")), 0);
}

// The cases share one idea: each answer or "not found" line uses up one symbol, so the line after
// it still pairs correctly. A time borrows the day of the last dated line, giving 4/9 for 10:42,
// but with no dated line before it the quote is lost and only GM is stored. In April, 12/31 and
// 5/1 both fall in the year before, 125.
TEST(QquoteParser, NotFoundTimesAndFailedLinesMoveTheList) {
  struct Case {
    const char* name;
    std::string issues;
    Lines answers;
    Lines expected;
    // clang-format off
  } cases[] = {
      {"not found", "IBM,XYZ,GM",
       {answer("INTL BUSINESS MACH", "12345 98.25 97 98 +1", "4/9"), "XYZ not found.\n",
        answer("GENERAL MOTORS", "500 40 39 39.5 -0.25", "4/9")},
       {"IBM 1260409 98.250 97.000 98.000 98.000 12345", "GM 1260409 40.000 39.000 39.500 39.500 500"}},
      {"time after a date", "IBM,GM",
       {answer("INTL BUSINESS MACH", "12345 98.25 97 98 +1", "4/9"),
        answer("GENERAL MOTORS", "500 40 39 39.5 -0.25", "10:42")},
       {"IBM 1260409 98.250 97.000 98.000 98.000 12345", "GM 1260409 40.000 39.000 39.500 39.500 500"}},
      {"time with no date yet", "IBM,GM",
       {answer("INTL BUSINESS MACH", "12345 98.25 97 98 +1", "10:42"),
        answer("GENERAL MOTORS", "500 40 39 39.5 -0.25", "3/27")},
       {"GM 1260327 40.000 39.000 39.500 39.500 500"}},
      {"backspace", "IBX\bM,\bGM", {answer("INTL BUSINESS MACH", "12345 98.25 97 98 +1", "4/9"),
                                   answer("GENERAL MOTORS", "500 40 39 39.5 -0.25", "4/9")},
       {"IBM 1260409 98.250 97.000 98.000 98.000 12345", "GM 1260409 40.000 39.000 39.500 39.500 500"}},
      {"blanks around entries", " ibm , gm ", {answer("INTL BUSINESS MACH", "12345 98.25 97 98 +1", "4/9"),
                                               answer("GENERAL MOTORS", "500 40 39 39.5 -0.25", "4/9")},
       {"IBM 1260409 98.250 97.000 98.000 98.000 12345", "GM 1260409 40.000 39.000 39.500 39.500 500"}},
      {"unreadable line skips its symbol", "IBM,GM",
       {answer("INTL BUSINESS MACH", "12345 98.25 97", "4/9"),
        answer("GENERAL MOTORS", "500 40 39 39.5 -0.25", "4/9")},
       {"GM 1260409 40.000 39.000 39.500 39.500 500"}},
      {"months after April are last year", "IBM,GM",
       {answer("INTL BUSINESS MACH", "12345 98.25 97 98 +1", "12/31"),
        answer("GENERAL MOTORS", "500 40 39 39.5 -0.25", "5/1")},
       {"IBM 1251231 98.250 97.000 98.000 98.000 12345", "GM 1250501 40.000 39.000 39.500 39.500 500"}},
  };
  // clang-format on
  for (const Case& c : cases) {
    // Progress, list position and last date live in the run, so each case starts from a new one.
    ParserRun p;
    p.scan(parse_qquote_line, qquote_capture(c.issues, c.answers));
    EXPECT_EQ(describe_all(p), c.expected) << c.name;
    // An out-of-step list would show up here as a console message.
    EXPECT_EQ(p.console.text(), "") << c.name;
  }
}

// The month 12 is later than the current month 1, so the year is 2026, written 126, and not the
// clock's 2027.
TEST(QquoteParser, DecemberReadInJanuaryIsLastYear) {
  ParserRun p(LocalTime{2027, 1, 4, 9, 30, 0, 1});
  p.scan(parse_qquote_line,
         qquote_capture("IBM", {answer("INTL BUSINESS MACH", "12345 98.25 97 98 +1", "12/31")}));
  EXPECT_EQ(describe_all(p), (Lines{"IBM 1261231 98.250 97.000 98.000 98.000 12345"}));
}

TEST(QquoteParser, OutOfSyncNotFoundKeepsTheExpectedSymbol) {
  ParserRun p;
  std::string capture = qquote_capture("IBM,GM", {"XYZ not found.\n"});
  p.scan(parse_qquote_line, capture);
  EXPECT_EQ(p.console.text(),
            "ZAN - Out of sync on QQUOTE quotes for following line\nXYZ not found.\n\n");
  EXPECT_STREQ(p.run.services.of<QquoteState>().symbol, "IBM");
  EXPECT_EQ(p.run.services.of<QquoteState>().progress, 2);
}

TEST(QquoteParser, HeadingsAndIssueLines) {
  ParserRun p;
  EXPECT_EQ(p.line(parse_qquote_line, "Issue: IBM\n"), 0);  // before a heading
  EXPECT_EQ(p.line(parse_qquote_line, "Basic Quote BASICQUOTE\n"), 1);
  EXPECT_EQ(p.line(parse_qquote_line, "Issue: \n"), 0);  // nothing typed
  EXPECT_EQ(p.run.services.of<QquoteState>().progress, 1);
  EXPECT_EQ(p.line(parse_qquote_line, "Issue: ibm\n"), 1);
  EXPECT_STREQ(p.run.services.of<QquoteState>().symbol, "IBM");
  EXPECT_EQ(p.line(parse_qquote_line, "Quick\n"), 0);  // under 10 bytes
}

// The return value tells whether text remains, not whether a symbol was found: it is false for GM,
// which is valid, and false again once the list is used up and the symbol is empty.
TEST(NextIssueSymbol, WalksTheTypedList) {
  QquoteState state;
  std::snprintf(state.issue_list, sizeof state.issue_list, "IBM,GM\n");
  EXPECT_TRUE(next_issue_symbol(state));
  EXPECT_STREQ(state.symbol, "IBM");
  EXPECT_FALSE(next_issue_symbol(state));
  EXPECT_STREQ(state.symbol, "GM");
  EXPECT_FALSE(next_issue_symbol(state));
  EXPECT_STREQ(state.symbol, "");
}

// The CIM table: ticker in 1-8, volume, high, low and last from 9, the
// update at 61.
std::string cim_line(const std::string& ticker, const std::string& numbers,
                     const std::string& update) {
  // The numbers go in as one string because the parser reads them by the blanks between them; only
  // the ticker, the start of the numbers and the update need exact columns.
  return placed({{1, ticker}, {9, numbers}, {61, update}});
}

// Three of the six lines count: the heading, IBM and F. The others fail for one reason each: no
// ticker, a month of 13, and a low of 41 above the high of 40. F passes without a change column,
// since the parser asks for just four numbers.
TEST(CimParser, HeadingThenTickerLines) {
  ParserRun p;
  std::string capture =
      " Ticker   Volume      High       Low      Last     Change    Update\n" +
      cim_line("IBM", " 12345      98.25      97         98        +1", " 4/09") +
      cim_line("", " 500        40         39         39.5      -0.25", " 4/09") +
      cim_line("GM", " 500        40         39         39.5      -0.25", "13/09") +
      cim_line("GM", " 500        40         41         39.5      -0.25", " 4/09") +
      cim_line("F", " 7          5          4          4.5", "12/31");
  EXPECT_EQ(p.scan(parse_cim_line, capture), 3);
  EXPECT_EQ(describe_all(p), (Lines{"IBM 1260409 98.250 97.000 98.000 98.000 12345",
                                    "F 1251231 5.000 4.000 4.500 4.500 7"}));
  // The run's date follows the last line stored, F with 12/31 of the year before.
  EXPECT_EQ(p.run.current_quote_date, 0x1251231u);
}

// The same line is refused before the heading and taken after it, so the heading alone makes the
// difference.
TEST(CimParser, NoLineBeforeTheHeadingAndDecemberInJanuary) {
  ParserRun p(LocalTime{2027, 1, 4, 9, 30, 0, 1});
  std::string line = cim_line("IBM", " 12345      98.25      97         98        +1", "12/30");
  EXPECT_EQ(p.line(parse_cim_line, line), 0);
  EXPECT_EQ(p.line(parse_cim_line,
                   " Ticker   Volume      High       Low      Last     Change    Update\n"),
            1);
  EXPECT_EQ(p.line(parse_cim_line, line), 1);
  EXPECT_EQ(describe_all(p), (Lines{"IBM 1261230 98.250 97.000 98.000 98.000 12345"}));
}

}  // namespace
