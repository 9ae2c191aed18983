#include "loader/capture/dow_jones.h"

#include <gtest/gtest.h>

#include "tests/support/parser_test_run.h"

namespace {

// A //HQ history line: date at 0, the two price columns ending before 20
// and 31, close before 42, volume before 54.
std::string hq_line(const std::string& date, const std::string& first, const std::string& second,
                    const std::string& close, const std::string& volume) {
  // Prices of different widths keep their right edge, as right places a text to end just before
  // its column.
  return placed(
      {{0, date}, right(20, first), right(31, second), right(42, close), right(54, volume)});
}

using Lines = std::vector<std::string>;

TEST(HqParser, ReadsHighLowAndBidAskedBlocks) {
  struct Case {
    const char* header;
    Lines expected;
    // clang-format off
  } cases[] = {
      {"  DATE        HIGH        LOW        CLOSE      VOLUME\n",
       {"IBM 920409 98.250 97.000 98.000 98.000 12345", "IBM 920410 99.000 97.500 98.500 98.500 2000"}},
      // The asked price (second column) is the high, the bid the low.
      {"  DATE         BID      ASKED        CLOSE      VOLUME\n",
       {"IBM 920409 97.000 98.250 98.000 98.000 12345", "IBM 920410 97.500 99.000 98.500 98.500 2000"}},
  };
  // clang-format on
  for (const Case& c : cases) {
    ParserRun p;
    std::string capture = std::string("STOCK IBM\n") + c.header +
                          hq_line("04/09/92", "98 1/4", "97", "98", "12345") +
                          hq_line("04/10/92", "99", "97 1/2", "98.5", "2000");
    // Four lines go in and three are taken: the STOCK line and the two quotes. High and low come
    // out the same from both column orders.
    EXPECT_EQ(p.scan(parse_hq_line, capture), 3) << c.header;  // the header is not taken
    EXPECT_EQ(describe_all(p), c.expected) << c.header;
    // The //HQ parser leaves this date at zero, unlike the //TRADELINE parser, which leaves the
    // date of its last quote here.
    EXPECT_EQ(p.run.current_quote_date, 0u);
    EXPECT_EQ(p.run.result, 0);
  }
}

TEST(HqParser, EmptyCloseTakesTheHighAndIndustrialsScaleTheVolume) {
  ParserRun p;
  // Blanks and a tab after INDUSTRIALS are allowed. Its block gives the symbol DJ-30 and
  // multiplies volumes by ten, 1702 to 17020; the STOCK line ends that, so 77 stays 77.
  std::string capture = "INDUSTRIALS  \t\n" + hq_line("04/09/92", "3300.5", "3250.25", "", "1702") +
                        "STOCK GM\n" + hq_line("12/31/01", "40", "39", "39.5", "77");
  EXPECT_EQ(p.scan(parse_hq_line, capture), 4);
  EXPECT_EQ(describe_all(p), (Lines{"DJ-30 920409 3300.500 3250.250 3300.500 3300.500 17020",
                                    "GM 1011231 40.000 39.000 39.500 39.500 77"}));
  // A month without its leading zero reads the same.
  EXPECT_EQ(p.line(parse_hq_line, hq_line(" 1/02/02", "41", "40", "40.5", "10")), 1);
  // The date is packed as hex digits with the year counted from 1900: 2002 gives 102, and January
  // 2 gives 0102.
  EXPECT_EQ(p.quote(2).date, 0x1020102u);
}

TEST(HqParser, LinesThatAreNoQuotes) {
  ParserRun p;
  EXPECT_EQ(p.line(parse_hq_line, "STOCK QUOTE\n"), 0);
  EXPECT_FALSE(p.run.services.of<HqState>().block_started);
  // Before any block, even a well-formed history line is not taken.
  EXPECT_EQ(p.line(parse_hq_line, hq_line("04/09/92", "98", "97", "98", "100")), 0);
  EXPECT_EQ(p.line(parse_hq_line, "STOCKS\n"), 1);
  EXPECT_STREQ(p.run.services.of<HqState>().symbol, "S");
  EXPECT_EQ(p.line(parse_hq_line, "INDUSTRIALS AVERAGE\n"), 0);

  std::string short_line = hq_line("04/09/92", "98", "97", "98", "1");  // 54 bytes
  EXPECT_EQ(p.line(parse_hq_line, short_line.substr(0, 47) + "\n"), 0);
  EXPECT_EQ(p.line(parse_hq_line, hq_line("04-09-92", "98", "97", "98", "100")), 0);
  EXPECT_EQ(p.line(parse_hq_line, hq_line("14/09/92", "98", "97", "98", "100")), 0);
  EXPECT_EQ(p.line(parse_hq_line, hq_line("04/09/92", "98", "", "98", "100")), 0);  // no low
  EXPECT_EQ(p.run.quote_count, 0u);
}

// A history line needs 49 bytes, its newline included, whatever it holds.
TEST(HqParser, AQuoteLineHasAtLeast49Bytes) {
  // The end of the volume sets the length: 48 characters and a newline make 49 bytes and a quote,
  // 47 characters make 48 bytes and none.
  for (const auto& [volume_end, taken] : {std::pair{48, 1}, std::pair{47, 0}}) {
    ParserRun p;
    EXPECT_EQ(p.line(parse_hq_line, "STOCK IBM\n"), 1);
    const std::string line = placed({{0, "04/09/92"},
                                     right(20, "98"),
                                     right(31, "97"),
                                     right(42, "98"),
                                     right(volume_end, "5")});
    ASSERT_EQ(line.size(), static_cast<size_t>(volume_end) + 1);
    EXPECT_EQ(p.line(parse_hq_line, line), taken) << line.size() << " bytes";
    EXPECT_EQ(p.run.quote_count, static_cast<uint32_t>(taken));
  }
}

TEST(HqParser, QuoteWithoutSymbolIsReportedAndStored) {
  ParserRun p;
  p.run.services.of<HqState>().block_started = true;
  std::string line = hq_line("04/09/92", "98", "97", "98", "100");
  EXPECT_EQ(p.line(parse_hq_line, line), 1);
  EXPECT_EQ(p.console.text(), "ZAN - Bogus //DJHQ Line follows\n" + line);
  EXPECT_EQ(p.run.result, -1);
  EXPECT_EQ(describe_all(p), (Lines{" 920409 98.000 97.000 98.000 98.000 100"}));
}

// //TRADELINE: date and volume, then prices in fields at 28, 44 and 57 or
// free-format from column 28.
const char* kBanner = "                            TRADELINE (R)\n";

TEST(TradelineParser, FixedAndFreeFormatPrices) {
  ParserRun p;
  std::string capture = std::string(kBanner) + "Issue:  ibm   INTL BUSINESS MACHINES\n" +
                        placed({{0, "04/09/92  12345"}, {28, "98 1/4"}, {44, "97"}, {57, "98"}}) +
                        placed({{0, "4/10/26 500"}, {28, "99.5 97.25 98"}});
  EXPECT_EQ(p.scan(parse_tradeline_line, capture), 4);
  ASSERT_EQ(p.run.quote_count, 2u);
  // Volumes are divided by a hundred, so 12345 becomes 123.45. The text shows no fraction, which
  // is why the next check reads the float itself.
  EXPECT_EQ(describe(p.quote(0)), "IBM 920409 98.250 97.000 98.000 98.000 123");
  EXPECT_FLOAT_EQ(p.quote(0).volume, 123.45f);
  // The two-digit year 26 is read as 2026 and stored as 126, while 92 above stays 1992.
  EXPECT_EQ(describe(p.quote(1)), "IBM 1260410 99.500 97.250 98.000 98.000 5");
  EXPECT_EQ(p.run.current_quote_date, 0x1260410u);
}

TEST(TradelineParser, BannerIssueAndCheckMessage) {
  ParserRun p;
  EXPECT_EQ(p.line(parse_tradeline_line, "                            TRADELINE (R) \n"), 0);
  EXPECT_EQ(p.line(parse_tradeline_line, "Issue:  IBM\n"), 0);  // before the banner
  EXPECT_EQ(p.line(parse_tradeline_line, kBanner), 1);
  EXPECT_EQ(p.line(parse_tradeline_line, "Issue:  \n"), 1);  // taken, no symbol yet
  EXPECT_EQ(p.run.services.of<TradelineState>().progress, 2);
  EXPECT_EQ(p.line(parse_tradeline_line, "Issue:  gm\n"), 1);
  EXPECT_EQ(p.line(parse_tradeline_line, "Issue:  ford\n"), 1);
  EXPECT_STREQ(p.run.services.of<TradelineState>().symbol, "FORD");

  std::string low_above_close = placed({{0, "04/09/92 100"}, {28, "12 11 10"}});
  EXPECT_EQ(p.line(parse_tradeline_line, low_above_close), 0);
  EXPECT_EQ(p.console.text(), "ZAN: check following //TRADELINE quote\n" + low_above_close);
  // One or two prices: taken, no quote; none: not taken.
  EXPECT_EQ(p.line(parse_tradeline_line, placed({{0, "04/09/92 100"}, {28, "12 11"}})), 1);
  EXPECT_EQ(p.line(parse_tradeline_line, "04/09/92 100\n"), 0);
  EXPECT_EQ(p.line(parse_tradeline_line, "April 9, 1992 a quiet day\n"), 0);
  EXPECT_EQ(p.run.quote_count, 0u);
}

}  // namespace
