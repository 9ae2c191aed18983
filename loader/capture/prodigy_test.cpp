#include "loader/capture/prodigy.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/parser_test_run.h"

namespace {

// The shared parser run, with a line handed over as the scan would:
// a newline is added.
struct Import : ParserRun {
  Import() : ParserRun(LocalTime{}, 100) {}
  int offer(const std::string& text) { return line(parse_prodigy_line, text + "\n"); }
};

// A screen line with each text placed at its column.
std::string columns(const std::vector<std::pair<int, std::string>>& fields) {
  std::string line(90, ' ');
  for (const auto& [column, text] : fields) line.replace(column, text.size(), text);
  line.erase(line.find_last_not_of(' ') + 1);
  return line;
}

const char* kStockHeader = "Stock        Last/    Change     Open       High       Low      Volume";

TEST(ProdigyBanner, DatesTheScreenByTheTradingDay) {
  struct Case {
    const char* banner;
    uint32_t date;
  };
  // clang-format off
  const Case cases[] = {
      {"PRODIGY (R) interactive personal service 4/10/92 4:35 PM", 0x920410},
      {"PRODIGY (R) interactive personal service 4/10/92 8:35 AM", 0x920409},
      {"PRODIGY (R) interactive personal service 4/11/92 2:00 PM", 0x920410},  // Saturday
      {"PRODIGY (R) interactive personal service 4/13/92 8:00 AM", 0x920410},  // Monday early
      {"PRODIGY (R) interactive personal service 4/14/92 9:00 AM", 0x920414},
      {"PRODIGY (R) interactive personal service 4/10/1992 4:35 PM", 0x920410},
      {" PRODIGY(R) interactive personal service 4/10/92 4:35 PM", 0x920410},
      // 12:10 PM is hour 24: 0:10 of the next day, before the opening.
      {"PRODIGY (R) interactive personal service 4/9/92 12:10 PM", 0x920409},
      {"PRODIGY (R) interactive personal service 4/9/92 12:10 AM", 0x920409},
      {"PRODIGY (R) interactive personal service 4/9/26 4:00 PM", 0x1260409},
      {"PRODIGY (R) interactive personal service 1/1/2000 10:00 AM", 0x991231},  // Saturday
      {"PRODIGY (R) interactive personal service 3/1/2024 8:59 AM", 0x1240229},
      {"PRODIGY (R) interactive personal service 4/31/92 4:00 PM", 0x920501},   // day runs over
  };
  // clang-format on
  for (const Case& test : cases) {
    Import import;
    EXPECT_EQ(import.offer(test.banner), 1) << test.banner;
    EXPECT_EQ(import.run.current_quote_date, test.date) << test.banner;
  }
}

TEST(ProdigyBanner, AnIncompleteBannerIsNoBanner) {
  Import import;
  import.run.current_quote_date = 0x920401;
  EXPECT_EQ(import.offer("PRODIGY (R) interactive personal service 4/10/92 4:35"), 0);
  EXPECT_EQ(import.offer(" PRODIGY(R) interactive personal service"), 0);
  EXPECT_EQ(import.run.current_quote_date, 0x920401u);
  // Numbers that make no day: still the banner, the date stays.
  EXPECT_EQ(import.offer("PRODIGY (R) interactive personal service 4/10/-3000 4:35 PM"), 1);
  EXPECT_EQ(import.run.current_quote_date, 0x920401u);
}

TEST(ProdigyHeaders, SetTheScreenKind) {
  struct Case {
    const char* header;
    short kind;
  };
  // clang-format off
  const Case cases[] = {
      {"Stock        Last/    Change", 3}, {"Stock         Last    Change", 3},
      {"Bond         Last/   Change", 4},  {"Bond          Last   Change", 4},
      {"Security      Net Asset     Offering   Change", 5},
  };
  // clang-format on
  for (const Case& test : cases) {
    Import import;
    EXPECT_EQ(import.offer(test.header), 1);
    EXPECT_EQ(import.run.screen_kind, test.kind) << test.header;
  }
  Import import;
  EXPECT_EQ(import.offer("Stock       Last/"), 0);  // not the header's blanks
  EXPECT_EQ(import.run.screen_kind, 0);
}

TEST(ProdigyStockLine, ReadsThePriceColumns) {
  struct Case {
    std::string line;
    float close, open, high, low, volume;
  };
  // clang-format off
  const Case cases[] = {
      {columns({{0, "IBM"}, {10, "  12 3/8"}, {29, "        12"}, {40, "    12 1/2"},
                {51, "    12 1/4"}, {64, "    105300"}}),
       12.375f, 12.0f, 12.5f, 12.25f, 1053.0f},
      // No last price: column 29 is high, close and open, column 18 the low.
      {columns({{0, "XYZ"}, {18, "     4 1/2"}, {29, "         5"}, {64, "      2000"}}),
       5.0f, 5.0f, 5.0f, 4.5f, 20.0f},
      // No volume and no high or low: every price is the last.
      {columns({{0, "ABC"}, {10, "   7 1/2"}}), 7.5f, 7.5f, 7.5f, 7.5f, 0.0f},
      // A "/" at column 70 or later means there is no volume.
      {columns({{0, "DEF"}, {10, "      10"}, {29, "        10"}, {40, "        11"},
                {51, "         9"}, {64, "     1 1/2"}}),
       10.0f, 10.0f, 11.0f, 9.0f, 0.0f},
  };
  // clang-format on
  for (const Case& test : cases) {
    Import import;
    import.offer("PRODIGY (R) interactive personal service 4/10/92 4:35 PM");
    import.offer(kStockHeader);
    ASSERT_EQ(import.offer(test.line), 1) << test.line;
    ASSERT_EQ(import.run.quote_count, 1u);
    const QuoteRecord& quote = import.run.quote_table[0];
    EXPECT_STREQ(quote.symbol, test.line.substr(0, 3).c_str());
    EXPECT_EQ(quote.date, 0x920410u);
    EXPECT_EQ(quote.close, test.close) << test.line;
    EXPECT_EQ(quote.open, test.open) << test.line;
    EXPECT_EQ(quote.high, test.high) << test.line;
    EXPECT_EQ(quote.low, test.low) << test.line;
    EXPECT_EQ(quote.volume, test.volume) << test.line;
  }
}

TEST(ProdigyStockLine, RefusesWhatIsNoQuote) {
  const std::string good_tail = "          12                   12         13         11      1000";
  const std::string refused[] = {
      "Ibm" + good_tail.substr(0),                                  // lower case in the symbol
      columns({{0, "IBM"}, {10, "  12 3/8"}, {29, "  12 abc"}}),    // letters in a column
      columns({{0, "IBM"}, {10, "  12.375"}}),                      // a decimal point
      columns({{0, "IBM"}, {10, "      12"}, {40, "        11"}}),  // high below close
      columns({{0, "IBM"}, {10, "      12"}, {64, "     -"}}),      // unreadable volume
      "1BM" + good_tail,                                            // no letter first
      std::string(10, 'A') + std::string(81, ' ') + "1",            // longer than 90 bytes
  };
  for (const std::string& line : refused) {
    Import import;
    import.offer(kStockHeader);
    EXPECT_EQ(import.offer(line), 0) << line;
    EXPECT_EQ(import.run.quote_count, 0u) << line;
  }
  Import import;  // no header yet: no quote lines
  EXPECT_EQ(import.offer(columns({{0, "IBM"}, {10, "      12"}})), 0);
}

TEST(ProdigyStockLine, ALineOfMoreThan90BytesIsNoQuote) {
  const std::string quote = columns({{0, "IBM"},
                                     {10, "  12 3/8"},
                                     {29, "        12"},
                                     {40, "    12 1/2"},
                                     {51, "    12 1/4"},
                                     {64, "    105300"}});
  for (const auto& [bytes, taken] : {std::pair{90, 1}, std::pair{91, 0}}) {
    Import import;
    import.offer(kStockHeader);
    std::string line = quote;
    line.resize(static_cast<size_t>(bytes) - 1, ' ');  // the newline makes it whole
    EXPECT_EQ(import.offer(line), taken) << bytes;
    EXPECT_EQ(import.run.quote_count, static_cast<uint32_t>(taken)) << bytes;
  }
}

TEST(ProdigyStockLine, FormFeedsBecomeBlanksInTheCallersLine) {
  Import import;
  import.offer(kStockHeader);
  std::string text = columns({{0, "IBM"}, {10, "      12"}}) + "\f\n";
  std::vector<char> line(text.begin(), text.end());
  line.push_back('\0');
  EXPECT_EQ(
      parse_prodigy_line(import.run, line.data(), static_cast<int>(text.size()), import.scratch),
      1);
  EXPECT_EQ(std::string(line.data()).find('\f'), std::string::npos);
}

TEST(ProdigyFundLine, TakesTheNetAssetValueForEveryPrice) {
  Import import;
  import.run.quote_table[0].open = 77.0f;  // what an earlier refused quote left in the slot
  import.offer("Security      Net Asset     Offering");
  EXPECT_EQ(import.offer("ABCDX  10.25*"), 1);
  EXPECT_EQ(import.offer("ABCDE  10.25"), 0);  // neither X nor Z at the end
  EXPECT_EQ(import.offer("ABCZ   n/a"), 0);
  ASSERT_EQ(import.run.quote_count, 1u);
  const QuoteRecord& fund = import.run.quote_table[0];
  EXPECT_STREQ(fund.symbol, "ABCDX");
  EXPECT_EQ(fund.high, 10.25f);
  EXPECT_EQ(fund.low, 10.25f);
  EXPECT_EQ(fund.close, 10.25f);
  EXPECT_EQ(fund.open, 10.25f);
  EXPECT_EQ(fund.volume, 0.0f);
}

}  // namespace
