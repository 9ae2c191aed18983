#include "loader/interchange/interchange_writer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "loader/interchange/interchange_reader.h"
#include "platform/text_file.h"
#include "tests/support/test_files.h"

namespace {

QuoteRecord quote(const char* symbol, uint32_t date, float open, float high, float low, float close,
                  float volume) {
  QuoteRecord record{};
  std::snprintf(record.symbol, sizeof record.symbol, "%s", symbol);
  record.date = date;
  record.open = open;
  record.high = high;
  record.low = low;
  record.close = close;
  record.volume = volume;
  return record;
}

struct Import {
  explicit Import(std::vector<QuoteRecord> quotes) {
    run.quote_limit = static_cast<uint32_t>(quotes.size()) + 1;
    run.quote_table =
        static_cast<QuoteRecord*>(heap.allocate(run.quote_limit * sizeof(QuoteRecord)));
    run.quote_capacity = run.quote_limit;
    for (const QuoteRecord& record : quotes) run.quote_table[run.quote_count++] = record;
  }
  // Sorts and writes to a file; its bytes.
  std::string write(short layout) {
    settings.ASCII_OUTPUT_FORMAT = layout;
    TextWriter out;
    EXPECT_TRUE(out.open(dir.file("out.prn"), "w"));
    EXPECT_EQ(sort_and_write(run, out, "out.prn"), 0);
    return read_file(dir.file("out.prn"));
  }
  TempDir dir;
  Settings settings;
  RecordingConsole console;
  FixedClock clock{LocalTime{}};
  TableHeap heap;
  CaptureRun run{settings, console, clock, heap};
};

// Each layout's lines as the import writes them, then read back in the
// same layout where the update reads it: a layout that is both written and
// read gives back what it wrote.
TEST(InterchangeWriter, WritesEveryLayoutAndReadsItBack) {
  struct Case {
    short layout;
    const char* line_1992;
    const char* line_2026;
    bool read_back;
    float open, open_interest;  // as read back
  };
  // clang-format off
  const Case cases[] = {
      {0, "\"IBM\",\"04/09/92\",98.250,97.000,98.000,12345", "\"IBM\",\"04/09/26\",98.250,97.000,98.000,12345", true, 0, 0},
      {1, "\"IBM\",\"04/09/92\",98.250,97.000,98.000,12345,97.500,0",
       "\"IBM\",\"04/09/26\",98.250,97.000,98.000,12345,97.500,0", true, 97.5f, 0},
      {2, "IBM,920409,98.250,97.000,98.000,12345", "IBM,1260409,98.250,97.000,98.000,12345", true, 0, 0},
      {3, "IBM,920409,97.500,98.250,97.000,98.000,12345,0",
       "IBM,1260409,97.500,98.250,97.000,98.000,12345,0", true, 97.5f, 0},
      {4, "IBM,98.000", "IBM,98.000", false, 0, 0},
      {9, "IBM,920409,97.500,98.250,97.000,98.000,12345,12345",
       "IBM,1260409,97.500,98.250,97.000,98.000,12345,12345", true, 97.5f, 12345},
      {-7, "IBM,920409,97.500,98.250,97.000,98.000,12345,12345",
       "IBM,1260409,97.500,98.250,97.000,98.000,12345,12345", false, 0, 0},
  };
  // clang-format on
  for (const Case& test : cases) {
    SCOPED_TRACE(test.layout);
    Import import({quote("IBM", 0x1260409, 97.5f, 98.25f, 97, 98, 12345),
                   quote("IBM", 0x920409, 97.5f, 98.25f, 97, 98, 12345)});
    ASSERT_EQ(import.write(test.layout),
              std::string(test.line_1992) + "\r\n" + test.line_2026 + "\r\n");
    if (!test.read_back) continue;
    RecordingConsole console;
    InterchangeReader reader(import.settings, console, nullptr);
    start_interchange_file(reader, import.dir.file("out.prn").c_str());
    TextReader file;
    ASSERT_TRUE(file.open(import.dir.file("out.prn")));
    char line[kInterchangeLineSize];
    for (float date : {920409.0f, 1260409.0f}) {
      ASSERT_GE(read_interchange_line(reader, file, line), 0);
      char symbol[kSymbolBufferSize] = {};
      PriceRecord price;
      ASSERT_EQ(parse_interchange_line(reader, line, symbol, price), 1) << console.text();
      EXPECT_STREQ(symbol, "IBM");
      EXPECT_EQ(price.date, date);
      EXPECT_EQ(price.open, test.open);
      EXPECT_EQ(price.high, 98.25f);
      EXPECT_EQ(price.low, 97.0f);
      EXPECT_EQ(price.close, 98.0f);
      EXPECT_EQ(price.volume, 12345.0f);
      EXPECT_EQ(price.open_interest, test.open_interest);
    }
    EXPECT_EQ(read_interchange_line(reader, file, line), -1);
  }
}

TEST(InterchangeWriter, KeepsTheLargestVolumeOfEachSymbolAndDay) {
  Import import({
      quote("IBM", 0x920410, 1, 1, 1, 1, 500),
      quote("IBM", 0x920409, 2, 2, 2, 2, 100),
      quote("IBM", 0x920410, 3, 3, 3, 3, 900),
      quote("PRMR  ", 0x920410, 6.5f, 6.5f, 6.5f, 6.5f, 0),
      quote("PRMR", 0x920410, 7, 7, 7, 7, 0),
      quote("PRMR  ", 0x920409, 6, 6, 6, 6, 0),
      quote("ABCDEFGH", 0x920410, 4, 4, 4, 4, 0),
      quote("GM-E", 0x920410, 5, 5, 5, 5, 0),
      quote("GM", 0x920410, 5, 5, 5, 5, 0),
  });
  EXPECT_EQ(import.write(2), crlf("ABCDEFGH,920410,4.000,4.000,4.000,0\n"
                                  "GM,920410,5.000,5.000,5.000,0\n"
                                  "GM-E,920410,5.000,5.000,5.000,0\n"
                                  "IBM,920409,2.000,2.000,2.000,100\n"
                                  "IBM,920410,3.000,3.000,3.000,900\n"
                                  "PRMR,920409,6.000,6.000,6.000,0\n"
                                  "PRMR,920410,7.000,7.000,7.000,0\n"));
  EXPECT_EQ(import.console.text(),
            "ZAN - sorting 9 quotes...\nZAN - writing quotes to out.prn...7 written (2 duplicates "
            "discarded)\n");
}

TEST(InterchangeWriter, ALargeTableWritesAsPrintfWould) {
  // Enough quotes for the formatting to be split over threads and over
  // several batches; every third quote repeats the day of the one before
  // and is dropped.
  std::vector<QuoteRecord> quotes;
  std::string expected;
  for (int i = 0; i < 400000; ++i) {
    char symbol[9];
    std::snprintf(symbol, sizeof symbol, "S%06d", i / 3);
    uint32_t date = 0x1260101 + static_cast<uint32_t>(i % 3 == 2 ? 1 : 0);
    float price = static_cast<float>(i % 8191) / 7.0f, volume = static_cast<float>(i % 5000) + 0.5f;
    quotes.push_back(quote(symbol, date, price, price + 1, price / 2, price, volume));
    if (i % 3 == 1) continue;
    char line[256];
    std::snprintf(line, sizeof line, "%s,%6lx,%.3f,%.3f,%.3f,%.3f,%.0f,%.0f\r\n", symbol,
                  static_cast<unsigned long>(date), static_cast<double>(price),
                  static_cast<double>(price + 1), static_cast<double>(price / 2),
                  static_cast<double>(price), static_cast<double>(volume),
                  static_cast<double>(volume));
    expected += line;
  }
  // Of the two quotes of each first day the one with the larger volume
  // stays; give the dropped one the smaller.
  for (size_t i = 1; i < quotes.size(); i += 3) quotes[i].volume = -1;
  Import import(quotes);
  EXPECT_EQ(import.write(9), expected);
}

TEST(InterchangeWriter, ASymbolOfBlanksIsWrittenAsItIs) {
  Import import({quote("   ", 0x920410, 1, 1, 1, 1, 0)});
  EXPECT_EQ(import.write(4), crlf("   ,1.000\n"));
}

TEST(InterchangeWriter, DebugCountsTheSortedEntries) {
  Import import({quote("B", 0x920410, 1, 1, 1, 1, 0), quote("A", 0x920410, 1, 1, 1, 1, 0)});
  import.run.debug = true;
  import.write(4);
  EXPECT_EQ(import.console.text(),
            "ZAN - sorting 2 quotes...\n2 sorted entries\nZAN - writing quotes to out.prn...2 "
            "written (0 duplicates discarded)\n");
}

}  // namespace
