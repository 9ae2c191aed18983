#include "loader/capture/market_statistics.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "loader/capture/dow_jones.h"
#include "tests/support/parser_test_run.h"
#include "tests/support/test_files.h"

namespace {

using Lines = std::vector<std::string>;

// The rows of an exchange screen, each indented by two blanks.
std::string exchange_screen(const std::string& caption) {
  // "Up Vol" has to stand before "Dn Vol": its 45 new highs are remembered, and the later row
  // subtracts its 20 new lows from them.
  return caption +
         "\n"
         "  Up Vol  85.3  New Highs  45\n"
         "  Dn Vol  60.1  New Lows  20\n"
         "Advance/Decline\n"
         "  900\n"
         "  700\n"
         "Copyright 1992 Prodigy Services Co.\n";
}

// The date of the banner of the screens: 10 April 1992.
constexpr uint32_t kScreenDate = 0x920410;

// The composite row stores nothing by itself; the volume row, 170.2 * 1000 = 170200, writes it
// under NYSE and then adds NVOL. NYNHNL comes twice with 45 - 20 = 25: once through the link in
// record_index_value for NYNL, once from the "Dn Vol" row itself.
TEST(MarketStatistics, NyseScreen) {
  ParserRun p;
  p.run.current_quote_date = kScreenDate;
  std::string capture =
      "NYSE\n"
      "  NYSE Comp   229.14\n"
      "  NYSE Volume  170.2\n" +
      exchange_screen("").substr(1);
  EXPECT_EQ(p.scan(read_market_statistics, capture), 1);
  EXPECT_EQ(describe_all(p), (Lines{
                                 "NYSE 920410 229.140 229.140 229.140 229.140 170200",
                                 "NVOL 920410 170200.000 170200.000 170200.000 170200.000 0",
                                 "SPNU 920410 85300.000 85300.000 85300.000 85300.000 0",
                                 "NYNH 920410 45.000 45.000 45.000 45.000 0",
                                 "SPND 920410 60100.000 60100.000 60100.000 60100.000 0",
                                 "NYNL 920410 20.000 20.000 20.000 20.000 0",
                                 "NYNHNL 920410 25.000 25.000 25.000 25.000 0",
                                 "NYNHNL 920410 25.000 25.000 25.000 25.000 0",
                                 "NYAD 920410 900.000 900.000 900.000 900.000 0",
                                 "NYDE 920410 700.000 700.000 700.000 700.000 0",
                             }));
}

// The order shows how rows are stored: volume, then count, for up and down, then the difference.
// These exchanges get the difference only once, as the extra link exists for NYNL alone.
TEST(MarketStatistics, SectionTickersOfTheExchanges) {
  struct Case {
    const char* caption;
    Lines symbols;
  } cases[] = {
      {"AMEX", {"SPAU", "AMSH", "SPAD", "AMSL", "AMNHNL", "AXAD", "AXDE"}},
      {"NASDAQ", {"XSUU", "XSUH", "XSUD", "XSUL", "XSNHNL", "XSUA", "XSUC"}},
      // The special rows have no tickers outside the exchanges.
      {"KEY RATES/BONDS", {}},
  };
  for (const Case& c : cases) {
    ParserRun p;
    p.run.current_quote_date = kScreenDate;
    // A second caption inside a section is a row of no kind.
    EXPECT_EQ(p.scan(read_market_statistics, exchange_screen(std::string(c.caption) + "\nNYSE")),
              1);
    Lines symbols;
    for (uint32_t i = 0; i < p.run.quote_count; ++i) symbols.push_back(p.quote(i).symbol);
    EXPECT_EQ(symbols, c.symbols) << c.caption;
  }
}

TEST(MarketStatistics, OrdinaryRowsAndScaling) {
  ParserRun p;
  p.run.current_quote_date = kScreenDate;
  std::string capture =
      "KEY RATES/BONDS\n"
      "  Prime rate    6.50\n"
      "  NASDAQ Volume  150.3\n"
      "  AMEX Volume  12.5\n"
      "  NYSE Regular Vol  100\n"
      "  DJ 20 bonds  95.1\n"
      "  Russell 2000  -1.5\n"
      "  Up Vol  70\n"
      "  S&P 500 no number\n"
      "  Gold  350\n";  // no Copyright line: the section runs to the end
  EXPECT_EQ(p.scan(read_market_statistics, capture), 1);
  Lines rows;
  for (uint32_t i = 0; i < p.run.quote_count; ++i) {
    char text[64];
    std::snprintf(text, sizeof text, "%s|%.3f|%.0f", p.quote(i).symbol, p.quote(i).close,
                  p.quote(i).volume);
    rows.push_back(text);
  }
  EXPECT_EQ(rows,
            (Lines{"PRMR  |6.500|0", "XSUV|150.300|0", "AVOL|12500.000|0", "NYSE|0.000|100000",
                   "NVOL|100000.000|0", "DJB |95.100|0", "R2000|-1.500|0"}));
}

// A row with a volume alone, or with nothing after "New", still stores the volume. Once a word
// follows without a count, read_volume_row returns 2 and the whole row is dropped, so the volume
// of 2 is missing.
TEST(MarketStatistics, UpVolumeWithoutNewHighs) {
  ParserRun p;
  p.run.current_quote_date = kScreenDate;
  p.scan(read_market_statistics,
         "NYSE\n  Up Vol  85.3\n  Up Vol  1 New\n  Up Vol  2 New Highs\nCopyright\n");
  EXPECT_EQ(describe_all(p), (Lines{"SPNU 920410 85300.000 85300.000 85300.000 85300.000 0",
                                    "SPNU 920410 1000.000 1000.000 1000.000 1000.000 0"}));
}

TEST(MarketStatistics, LinesThatBeginNoSection) {
  ParserRun p;
  p.run.current_quote_date = kScreenDate;
  EXPECT_EQ(p.line(read_market_statistics, "  NYSE\n"), 0);
  EXPECT_EQ(p.line(read_market_statistics, "Amex\n"), 0);
}

// SPNU, NYNH and SPND fill the three records; the new lows of the same "Dn Vol" row then find no
// room and are dropped.
TEST(MarketStatistics, StopsAtTheTableLimit) {
  ParserRun p(LocalTime{2026, 4, 10, 16, 35, 0, 5}, 3);
  p.run.current_quote_date = kScreenDate;
  p.scan(read_market_statistics, exchange_screen("NYSE"));
  EXPECT_EQ(p.run.quote_count, 3u);
  EXPECT_STREQ(p.quote(2).symbol, "SPND");
}

// Reads ticker.cnf from the working directory of a temporary directory.
class TickerFile : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(getcwd(old_directory_, sizeof old_directory_), nullptr);
    ASSERT_EQ(chdir(directory_.path().c_str()), 0);
  }
  // The working directory belongs to the whole process, so it is restored for later tests, and
  // before directory_ is destroyed.
  void TearDown() override { ASSERT_EQ(chdir(old_directory_), 0); }
  TempDir directory_;
  char old_directory_[4096];
};

TEST_F(TickerFile, RenamesTickersByKeyword) {
  write_file("ticker.cnf", crlf("PRMR = PRIME\nSP-500 SPX\ndj-30 = DJIA\nNYSE = NYA\nAMEX = AMX\n"
                                "NYNH = TOOLONGNAME\nNYNHNL = HILO\n"));
  ParserRun p;
  p.run.current_quote_date = kScreenDate;
  read_index_tickers(p.run);
  EXPECT_EQ(p.console.text(), "INVALID KEYWORD 'AMEX'\nINVALID VALUE for NYNH\n");
  p.scan(read_market_statistics,
         "US STOCKS\n  Prime rate    6.50\n  S&P 500  415.1\n  DJ Indus  3300\n  Market Val  380\n"
         "  NYSE Comp  229.14\n  New Highs  45\n  New Lows  20\nCopyright\n");
  Lines symbols;
  for (uint32_t i = 0; i < p.run.quote_count; ++i) symbols.push_back(p.quote(i).symbol);
  EXPECT_EQ(symbols, (Lines{"PRIME", "SPX", "DJIA", "AMEX", "NYNH", "NYNL", "HILO"}));
  EXPECT_FLOAT_EQ(p.quote(6).close, 25);

  // The //HQ industrials keep their own fixed name.
  write_file("ticker.cnf", "DJ-30 = DJIA\n");
  read_index_tickers(p.run);
  EXPECT_EQ(p.line(parse_hq_line, "INDUSTRIALS\n"), 1);
  EXPECT_STREQ(p.run.services.of<HqState>().symbol, "DJ-30");

  // A new run starts from the defaults again.
  write_file("ticker.cnf", "");
  read_index_tickers(p.run);
  EXPECT_STREQ(p.run.services.of<MarketState>().index_tickers[kPrmr], "PRMR  ");
}

TEST_F(TickerFile, MissingFileKeepsTheDefaults) {
  ParserRun p;
  read_index_tickers(p.run);
  EXPECT_EQ(p.console.text(), "");
  EXPECT_STREQ(p.run.services.of<MarketState>().index_tickers[kSp500], "SP-500");
  EXPECT_STREQ(p.run.services.of<MarketState>().index_tickers[kDjb], "DJB ");
  EXPECT_EQ(ticker_keywords(p.run.services.of<MarketState>()).size(), 48u);
}

}  // namespace
