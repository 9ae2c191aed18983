#include "loader/interchange/interchange_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "config/settings.h"
#include "platform/console.h"
#include "platform/text_file.h"
#include "tests/support/test_files.h"

namespace {

struct LineCase {
  int layout;
  const char* file_name;
  const char* line;
  bool accepted;
  const char* symbol = "";
  float date = 0, high = 0, low = 0, close = 0, volume = 0, open = 0, open_interest = 0;
};

// Every line is read by a fresh reader of its layout; column_number 2 for 99.
// clang-format off
const LineCase kLineCases[] = {
    // Layout 2: symbol, YYMMDD, high, low, close, volume.
    {2, "Q.PRN", "IBM,920409,101.5,99.25,100.125,12345\n", true, "IBM", 920409, 101.5, 99.25, 100.125, 12345, 0, 0},
    {2, "Q.PRN", "IBM,260409,1,2,3,4\n", true, "IBM", 1260409, 1, 2, 3, 4, 0, 0},
    {2, "Q.PRN", "IBM,1260409,1,2,3,4\n", true, "IBM", 1260409, 1, 2, 3, 4, 0, 0},
    {2, "Q.PRN", "IBM,20260409,1,2,3,4\n", true, "IBM", 1260409, 1, 2, 3, 4, 0, 0},
    {2, "Q.PRN", "IBM,19920409,1,2,3,4\n", true, "IBM", 920409, 1, 2, 3, 4, 0, 0},
    {2, "Q.PRN", "IBM ,920409, 1.5e2,-2,+3,4  trailing text\n", true, "IBM", 920409, 150, -2, 3, 4, 0, 0},
    {2, "Q.PRN", "\" IBM \",920409,1,2,3,4\n", true, "IBM", 920409, 1, 2, 3, 4, 0, 0},
    {2, "Q.PRN", "IBM,920409,1,2,3\n", false},
    {2, "Q.PRN", ",920409,1,2,3,4\n", false},
    {2, "Q.PRN", "   ,920409,1,2,3,4\n", false},
    {2, "Q.PRN", "\n", false},
    {2, "Q.PRN", "IBM,920409,nan,2,3,4\n", false},
    {2, "Q.PRN", "IBM,920409,inf,2,3,4\n", false},
    {2, "Q.PRN", "IBM,920409,0x10,2,3,4\n", false},
    // Beyond a float without an exponent too: infinity, or 0 when too small.
    {2, "Q.PRN", "IBM,920409,4000000000000000000000000000000000000000,2,3,4\n", true, "IBM", 920409, HUGE_VALF, 2, 3, 4, 0, 0},
    {2, "Q.PRN", "IBM,920409,-40000000000000000000000000000000000000000.5e-1,0.00000000000000000000000000000000000000000000000001,3,4\n", true, "IBM", 920409, -HUGE_VALF, 0, 3, 4, 0, 0},
    // Layouts 3 and 9: symbol, YYMMDD, open, high, low, close, volume, open interest.
    {3, "Q.PRN", "IBM,920409,1,2,3,4,5,6\n", true, "IBM", 920409, 2, 3, 4, 5, 1, 6},
    {3, "Q.PRN", "IBM,920409,1,2,3,4,5\n", true, "IBM", 920409, 2, 3, 4, 5, 1, 0},
    {3, "Q.PRN", "IBM,920409,1,2,3,4\n", false},
    {3, "Q.PRN", "T,20260102,1,2,3,4,5,6\n", true, "T", 1260102, 2, 3, 4, 5, 1, 6},
    {9, "Q.PRN", "IBM,260409,1,2,3,4,5\n", true, "IBM", 1260409, 2, 3, 4, 5, 1, 0},
    {9, "Q.PRN", "IBM,920409,1,2,3,4\n", false},
    // Layouts 0 and 1: symbol, M/D/Y, high, low, close, volume (, open, open interest).
    {0, "Q.PRN", "\"IBM\",\"04/09/92\",101.5,99.25,100.125,12345\n", true, "IBM", 920409, 101.5, 99.25, 100.125, 12345, 0, 0},
    {0, "Q.PRN", "\"IBM\",\"04/09/92\",101.5,99.25,100.125,12345,100,7\n", false},
    {1, "Q.PRN", "\"IBM\",\"04/09/92\",101.5,99.25,100.125,12345,100,7\n", true, "IBM", 920409, 101.5, 99.25, 100.125, 12345, 100, 7},
    {1, "Q.PRN", "\"IBM\",\"04/09/92\",101.5,99.25,100.125,12345\n", false},
    {0, "Q.PRN", "IBM,4/9/92,1,2,3,4\n", true, "IBM", 920409, 1, 2, 3, 4, 0, 0},
    {0, "Q.PRN", "\"IBM\",\"04/09/26\",1,2,3,4\n", true, "IBM", 1260409, 1, 2, 3, 4, 0, 0},
    {1, "Q.PRN", "IBM,4/9/2026,1,2,3,4,5,6\n", true, "IBM", 1260409, 1, 2, 3, 4, 5, 6},
    // Layout 6: symbol, high, low, close, volume; the date from the file name.
    {6, "920409.PRN", "IBM,1,2,3,4\n", true, "IBM", 920409, 1, 2, 3, 4, 0, 0},
    {6, "in/260409.prn", "IBM,1,2,3,4\n", true, "IBM", 1260409, 1, 2, 3, 4, 0, 0},
    {6, "20260409.PRN", "IBM,1,2,3\n", false},
    // Layout 7: "MM/DD/YY", open, high, low, close, volume, open interest.
    {7, "IBM.PRN", "\"04/09/92\",1,2,3,4,5,6\n", true, "IBM", 920409, 2, 3, 4, 5, 1, 6},
    {7, "data/ibm.prn", "\"04/09/26\",1,2,3,4,5,6\n", true, "IBM", 1260409, 2, 3, 4, 5, 1, 6},
    {7, "IBM.PRN", "04/09/92,1,2,3,4,5,6\n", false},
    // Layout 8: YYMMDD in three two-digit fields, high, low, close, volume.
    {8, "IBM.PRN", "920409,1,2,3,4\n", true, "IBM", 920409, 1, 2, 3, 4, 0, 0},
    {8, "IBM.PRN", "260409,1,2,3,4\n", true, "IBM", 1260409, 1, 2, 3, 4, 0, 0},
    {8, "IBM.PRN", "9204,1,2,3,4\n", false},
    // Layout 99 (column_number 2): the second number after the date is the close.
    {99, "IBM.PRN", "04/09/92 1.5 2.25 3\n", true, "IBM", 920409, 2.25, 2.25, 2.25, 0, 2.25, 0},
    {99, "IBM.PRN", "04/09/26,1.5,-2,3\n", true, "IBM", 1260409, 2, 2, 2, 0, 2, 0},
    {99, "IBM.PRN", "04/09/92 1.5\n", false},
    {99, "IBM.PRN", "4-9-92 1.5 2\n", false},
    // Dates: every written form that is a calendar date is stored as YYYMMDD
    // counted from 1900; anything else makes the line unreadable.
    {2, "Q.PRN", "D,500103,1,2,3,4\n", true, "D", 500103, 1, 2, 3, 4, 0, 0},
    {2, "Q.PRN", "D,490615,1,2,3,4\n", true, "D", 1490615, 1, 2, 3, 4, 0, 0},
    {2, "Q.PRN", "D,000103,1,2,3,4\n", true, "D", 1000103, 1, 2, 3, 4, 0, 0},
    {2, "Q.PRN", "D,10104,1,2,3,4\n", true, "D", 1010104, 1, 2, 3, 4, 0, 0},
    {2, "Q.PRN", "D,1050105,1,2,3,4\n", true, "D", 1050105, 1, 2, 3, 4, 0, 0},
    {2, "Q.PRN", "D,19990105,1,2,3,4\n", true, "D", 990105, 1, 2, 3, 4, 0, 0},
    {2, "Q.PRN", "D,20991231,1,2,3,4\n", true, "D", 1991231, 1, 2, 3, 4, 0, 0},
    {2, "Q.PRN", "D,21000104,1,2,3,4\n", true, "D", 2000104, 1, 2, 3, 4, 0, 0},
    {2, "Q.PRN", "D,20000229,1,2,3,4\n", true, "D", 1000229, 1, 2, 3, 4, 0, 0},
    {2, "Q.PRN", "D,20051332,1,2,3,4\n", false},
    {2, "Q.PRN", "D,20050230,1,2,3,4\n", false},
    {2, "Q.PRN", "D,19000229,1,2,3,4\n", false},
    {2, "Q.PRN", "D,20050100,1,2,3,4\n", false},
    {3, "Q.PRN", "D,0,1,2,3,4,5,6\n", false},
    {3, "Q.PRN", "D,-920409,1,2,3,4,5,6\n", false},
    {9, "Q.PRN", "D,200501060,1,2,3,4,5,6\n", false},
    {2, "Q.PRN", "D,18991231,1,2,3,4\n", false},
    {1, "Q.PRN", "D,13/09/2005,1,2,3,4,5,6\n", false},
    {0, "Q.PRN", "D,2/30/92,1,2,3,4\n", false},
    {8, "IBM.PRN", "920230,1,2,3,4\n", false},
    {6, "921332.PRN", "IBM,1,2,3,4\n", false},
    // A four-digit year in the two-digit fields of layouts 7 and 99.
    {7, "IBM.PRN", "\"04/09/2026\",1,2,3,4,5,6\n", true, "IBM", 1260409, 2, 3, 4, 5, 1, 6},
    {7, "IBM.PRN", "\"12/31/1999\",1,2,3,4,5,6\n", true, "IBM", 991231, 2, 3, 4, 5, 1, 6},
    {7, "IBM.PRN", "\"04/09/202\",1,2,3,4,5,6\n", false},
    {99, "IBM.PRN", "04/09/2026 1.5 2.25 3\n", true, "IBM", 1260409, 2.25, 2.25, 2.25, 0, 2.25, 0},
    {99, "IBM.PRN", "04/31/2026 1.5 2.25 3\n", false},
};
// clang-format on

void PrintTo(const LineCase& c, std::ostream* os) {
  std::string line = c.line;
  if (!line.empty() && line.back() == '\n') line.pop_back();
  *os << "layout " << c.layout << " " << c.file_name << " " << line;
}

class LayoutTable : public ::testing::TestWithParam<LineCase> {};

TEST_P(LayoutTable, ReadsOrRefusesTheLine) {
  const LineCase& c = GetParam();
  Settings settings;
  settings.ASCII_OUTPUT_FORMAT = static_cast<short>(c.layout);
  RecordingConsole console;
  InterchangeReader reader(settings, console, nullptr);
  reader.column_number = 2;
  start_interchange_file(reader, c.file_name);
  if (c.layout == 6) file_name_date(reader, c.file_name);
  char symbol[kSymbolBufferSize] = "unchanged";
  PriceRecord price;
  int result = parse_interchange_line(reader, c.line, symbol, price);
  if (!c.accepted) {
    EXPECT_EQ(result, 0);
    EXPECT_EQ(console.text(), std::string("ZANRUN - Cannot parse : ") + c.line + "\r\n");
    return;
  }
  ASSERT_EQ(result, 1) << console.text();
  EXPECT_STREQ(symbol, c.symbol);
  EXPECT_EQ(price.date, c.date);
  EXPECT_EQ(price.high, c.high);
  EXPECT_EQ(price.low, c.low);
  EXPECT_EQ(price.close, c.close);
  EXPECT_EQ(price.volume, c.volume);
  EXPECT_EQ(price.open, c.open);
  EXPECT_EQ(price.open_interest, c.open_interest);
  EXPECT_EQ(console.text(), "");
}

INSTANTIATE_TEST_SUITE_P(Lines, LayoutTable, ::testing::ValuesIn(kLineCases));

struct ReaderFixture {
  Settings settings;
  RecordingConsole console;
  std::string input;  // the answers the user types
  std::FILE* answers = nullptr;
  InterchangeReader reader{settings, console, nullptr};
  ReaderFixture(int layout, const char* file_name, std::string typed) : input(std::move(typed)) {
    settings.ASCII_OUTPUT_FORMAT = static_cast<short>(layout);
    if (!input.empty()) answers = fmemopen(input.data(), input.size(), "r");
    reader.answers = answers;
    start_interchange_file(reader, file_name);
  }
  ~ReaderFixture() {
    if (answers) std::fclose(answers);
  }
};

const char* kPrompt =
    "This file does not contain a symbol in the first position,\r\n"
    "but there are numeric fields in the record. \r\n"
    "If you want to apply all following records to a Security File,\r\n"
    "please enter the Security SYMBOL or <CR> to QUIT\r\n";

TEST(AskFileSymbol, AsksOncePerFileAndUpperCasesTheAnswer) {
  ReaderFixture f(7, "dir/IBM.TXT", "  ibm \nnot read\n");
  char symbol[kSymbolBufferSize];
  PriceRecord price;
  ASSERT_EQ(parse_interchange_line(f.reader, "\"04/09/92\",1,2,3,4,5,6\n", symbol, price), 1);
  EXPECT_STREQ(symbol, "IBM");
  ASSERT_EQ(parse_interchange_line(f.reader, "\"04/10/92\",1,2,3,4,5,6\n", symbol, price), 1);
  EXPECT_STREQ(symbol, "IBM");
  EXPECT_EQ(f.console.text(), kPrompt);
  EXPECT_TRUE(f.reader.file_symbol_set);
}

TEST(AskFileSymbol, EmptyAnswerOrEndOfInputGivesTheEmptySymbol) {
  for (const char* input : {"\n", ""}) {
    ReaderFixture f(8, "QUOTES.TXT", input);
    char symbol[kSymbolBufferSize] = "old";
    PriceRecord price;
    ASSERT_EQ(parse_interchange_line(f.reader, "920409,1,2,3,4\n", symbol, price), 1);
    EXPECT_STREQ(symbol, "");
    ASSERT_EQ(parse_interchange_line(f.reader, "920410,1,2,3,4\n", symbol, price), 1);
    EXPECT_STREQ(symbol, "");
    EXPECT_EQ(f.console.text(), kPrompt);
  }
}

TEST(AskFileSymbol, TakesAPrnBaseNameWithoutAQuestion) {
  ReaderFixture f(7, "/data/Quotes.d/msft.prn", "");
  char symbol[kSymbolBufferSize] = {};
  EXPECT_EQ(ask_file_symbol(f.reader, "/data/Quotes.d/msft.prn", symbol), 1);
  EXPECT_STREQ(symbol, "MSFT");
  EXPECT_EQ(f.console.text(), "");
}

TEST(SymbolChecks, SymbolsLongerThanEightCharactersAreSkippedByName) {
  ReaderFixture f(2, "Q.PRN", "");
  char symbol[kSymbolBufferSize] = {};
  PriceRecord price;
  EXPECT_EQ(parse_interchange_line(f.reader, "TOOLONGSYM,920409,1,2,3,4\n", symbol, price), 0);
  EXPECT_EQ(f.console.text(),
            "ZANRUN - symbol TOOLONGSYM is longer than 8 characters - skipped\r\n");

  // A file symbol that is too long is said once for the whole file.
  ReaderFixture g(8, "Q.TXT", "abcdefghijklmnopq\n");
  EXPECT_EQ(parse_interchange_line(g.reader, "920409,1,2,3,4\n", symbol, price), 0);
  EXPECT_EQ(parse_interchange_line(g.reader, "920410,1,2,3,4\n", symbol, price), 0);
  EXPECT_EQ(g.console.text(),
            std::string(kPrompt) +
                "ZANRUN - symbol ABCDEFGHIJKLMNO is longer than 8 characters - skipped\r\n");
}

TEST(ColumnNumber, ColumnSymbolNamesTheFileWithoutAQuestion) {
  ReaderFixture f(99, "QUOTES.TXT", "");
  f.reader.column_number = 1;
  f.reader.column_symbol_given = true;
  std::snprintf(f.reader.column_symbol, sizeof f.reader.column_symbol, "%s", "Dji");
  char symbol[kSymbolBufferSize] = {};
  PriceRecord price;
  ASSERT_EQ(parse_interchange_line(f.reader, "04/09/92 3300.5\n", symbol, price), 1);
  EXPECT_STREQ(symbol, "Dji");
  EXPECT_EQ(price.close, 3300.5f);
  EXPECT_FALSE(f.reader.file_symbol_set);
  EXPECT_EQ(f.console.text(), "");
}

TEST(ColumnNumber, FindsTheNthNumberAfterTheDate) {
  struct Case {
    const char* line;
    int column;
    int found;
    float close;
    // clang-format off
  } cases[] = {
      {"04/09/92 1.5 2.25 3\n", 1, 1, 1.5f},  {"04/09/92 1.5 2.25 3\n", 3, 1, 3.0f},
      {"04/09/92 1.5 2.25 3\n", 4, 0, 0},     {"04/09/92 1.5\n", 0, 1, 1.5f},
      {"04/09/92,1.5\n", 0, 0, 0},            {"04/09/92,-7,.5\n", 2, 1, 0.5f},
      {"no digits here\n", 1, 0, 0},          {"04/09/92 . 5\n", 1, 0, 0},
  };
  // clang-format on
  for (const Case& c : cases) {
    float close = 0;
    EXPECT_EQ(find_column_number(c.line, c.column, close), c.found) << c.line << " " << c.column;
    EXPECT_EQ(close, c.close) << c.line;
  }
}

TEST(FileNames, SplitAtTheLastSlashAndTheLastDotOfTheBaseName) {
  struct Case {
    const char* path;
    const char* base;
    const char* extension;
    // clang-format off
  } cases[] = {
      {"QUOTES.PRN", "QUOTES", "PRN"},         {"dir.d/sub/920409.prn", "920409", "prn"},
      {"a/b.c.d", "b.c", "d"},                {"LONGFILENAME.TEXT", "LONGFILE", "TEX"},
      {"dir.d/noext", "noext", ""},           {"", "", ""},
  };
  // clang-format on
  for (const Case& c : cases) {
    FileNameParts parts = split_file_name(c.path);
    EXPECT_STREQ(parts.base, c.base) << c.path;
    EXPECT_STREQ(parts.extension, c.extension) << c.path;
  }
}

TEST(Dates, NumbersAndFieldsBecomeStoredDates) {
  EXPECT_EQ(date_from_number(920409), 920409);
  EXPECT_EQ(date_from_number(260409), 1260409);
  EXPECT_EQ(date_from_number(491231), 1491231);
  EXPECT_EQ(date_from_number(500101), 500101);
  EXPECT_EQ(date_from_number(409), 1000409);  // 000409: 9 April 2000
  EXPECT_EQ(date_from_number(1260409), 1260409);
  EXPECT_EQ(date_from_number(20260409), 1260409);
  EXPECT_EQ(date_from_fields(92, 4, 9), 920409);
  EXPECT_EQ(date_from_fields(26, 4, 9), 1260409);
  EXPECT_EQ(date_from_fields(2026, 4, 9), 1260409);
  EXPECT_EQ(date_from_fields(1999, 12, 31), 991231);
  EXPECT_EQ(leading_name_date("in/920409.PRN"), 920409);
  EXPECT_EQ(leading_name_date("20260409.csv"), 1260409);
  EXPECT_EQ(leading_name_date("QUOTES.PRN"), 0);
  EXPECT_EQ(leading_name_date("000000.PRN"), 0);
}

// The two stops of the reader: the message is told and the status is
// handed back for the run control, which ends the program with it.
TEST(FatalStops, UnknownLayoutStopsAtTheFirstLine) {
  Settings settings;
  settings.ASCII_OUTPUT_FORMAT = 4;
  RecordingConsole console;
  InterchangeReader reader(settings, console, nullptr);
  char symbol[kSymbolBufferSize];
  PriceRecord price;
  EXPECT_EQ(parse_interchange_line(reader, "IBM,920409,1,2,3,4\n", symbol, price), 0);
  EXPECT_TRUE(reader.stop.stopped());
  EXPECT_EQ(reader.stop.exit_status(), 255);
  EXPECT_EQ(console.text(), "ZANRUN - error in ASCII_FILE_FORMAT parm of ZAN.CNF (4) \n");
}

TEST(FatalStops, LayoutSixNeedsADateName) {
  Settings settings;
  settings.ASCII_OUTPUT_FORMAT = 6;
  RecordingConsole console;
  InterchangeReader reader(settings, console, nullptr);
  const RunStatus status = file_name_date(reader, "QUOTES.PRN");
  EXPECT_TRUE(status.stopped());
  EXPECT_EQ(status.exit_status(), 236);
  EXPECT_EQ(console.text(), "HDS format-filename must be YYDDMM.* format\n");
  EXPECT_FALSE(file_name_date(reader, "920409.PRN").stopped());
  EXPECT_EQ(console.text(), "HDS format-filename must be YYDDMM.* format\n");
}

// A line holds at most 511 characters with its line end: a longer one is
// read as its first 511, and the rest is no line of its own, told once a
// run, whichever file it stands in.
TEST(LineReader, TheRestOfALongLineIsSkippedAndToldOnce) {
  TempDir dir;
  const std::string head(511, 'x');
  // The tail of a garbage line reads as a quote when it is taken as a line.
  write_file(dir.file("long.prn"),
             crlf(head + "IBM,920409,1,2,3,4\n" + std::string(1200, 'y') + "\n" +
                  std::string(510, 'z') + "\nMSFT,920409,1,2,3,4\n" + head + "\n"));
  write_file(dir.file("more.prn"), crlf(head + "T,920409,1,2,3,4\nGM,920409,1,2,3,4\n"));
  Settings settings;
  settings.ASCII_OUTPUT_FORMAT = 2;
  RecordingConsole console;
  InterchangeReader reader(settings, console, nullptr);
  std::vector<std::string> lines, quotes;
  for (const char* name : {"long.prn", "more.prn"}) {
    const std::string path = dir.file(name);
    start_interchange_file(reader, path.c_str());
    TextReader file;
    ASSERT_TRUE(file.open(path));
    char buffer[kInterchangeLineSize];
    for (int length; (length = read_interchange_line(reader, file, buffer)) >= 0;) {
      EXPECT_EQ(static_cast<size_t>(length), std::strlen(buffer));
      lines.push_back(buffer);
      char symbol[kSymbolBufferSize];
      PriceRecord price;
      if (parse_interchange_line(reader, buffer, symbol, price)) quotes.push_back(symbol);
    }
  }
  // A line of exactly 510 characters and its line end is whole.
  EXPECT_EQ(lines,
            (std::vector<std::string>{head, std::string(511, 'y'), std::string(510, 'z') + "\n",
                                      "MSFT,920409,1,2,3,4\n", head, head, "GM,920409,1,2,3,4\n"}));
  EXPECT_EQ(quotes, (std::vector<std::string>{"MSFT", "GM"}));
  const std::string told = "ZANRUN - a line of " + dir.file("long.prn") +
                           " is longer than 511 characters..read as its first 511, the rest "
                           "skipped (told once a run)\r\n";
  EXPECT_EQ(console.text().find(told), 0u) << console.text();
  EXPECT_EQ(console.text().find("longer than 511", told.size()), std::string::npos);
}

// The last line of a file may end without a line end; 511 characters of
// it are a whole line, and nothing is skipped or told.
TEST(LineReader, ALastLineOf511CharactersWithoutLineEndIsWhole) {
  TempDir dir;
  const std::string last = "IBM,920409,1,2,3,4" + std::string(493, ' ');
  write_file(dir.file("last.prn"), last);
  Settings settings;
  RecordingConsole console;
  InterchangeReader reader(settings, console, nullptr);
  TextReader file;
  ASSERT_TRUE(file.open(dir.file("last.prn")));
  char buffer[kInterchangeLineSize];
  EXPECT_EQ(read_interchange_line(reader, file, buffer), 511);
  EXPECT_EQ(std::string(buffer), last);
  EXPECT_EQ(read_interchange_line(reader, file, buffer), -1);
  EXPECT_EQ(console.text(), "");
}

}  // namespace
