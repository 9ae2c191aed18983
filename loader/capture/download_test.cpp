#include "loader/capture/download.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "loader/capture/download_fields.h"
#include "tests/support/parser_test_run.h"
#include "tests/support/test_files.h"

namespace {

// Gives the result of split_row in a form EXPECT_EQ can compare and print. A refused row has the
// count -1, so the copying loop does not run and the single entry "<refused>" stands for it.
std::vector<std::string> split(const std::string& row, char separator) {
  // Must hold kMaxRowFields entries, since split_row is told no size and may fill that many.
  FieldText fields[kMaxRowFields];
  int count = split_row(row.data(), static_cast<int>(row.size()), separator, fields);
  std::vector<std::string> out;
  for (int i = 0; i < count; ++i) out.emplace_back(fields[i].text, fields[i].length);
  if (count < 0) out.push_back("<refused>");
  return out;
}

// Rows without a double quote go through split_unquoted_row, the others through the character loop
// of split_row, so the table needs cases of both kinds. Blanks just inside the quotes are cut too:
// " q " gives q. A doubled quote stays as two characters.
TEST(DownloadFields, RowsAreCutAtSeparatorsOutsideQuotes) {
  struct Case {
    std::string row;
    char separator;
    std::vector<std::string> fields;
  };
  // clang-format off
  const Case cases[] = {
      {"a,b,c", ',', {"a", "b", "c"}},
      {" a , b ,c ", ',', {"a", "b", "c"}},
      {"\"1,234\",x", ',', {"1,234", "x"}},
      {"\" q \" ,y", ',', {"q", "y"}},
      {"a,,", ',', {"a", "", ""}},
      {"", ',', {""}},
      {"a;b,c", ';', {"a", "b,c"}},
      {"a\tb c\t", '\t', {"a", "b c", ""}},
      {"ab\"c,d", ',', {"<refused>"}},      // a quote inside an unquoted field
      {"\"ab\"c,d", ',', {"<refused>"}},    // text after the closing quote
      {"\"abc,d", ',', {"<refused>"}},      // never closed
      {"\"a\"\"b\",c", ',', {"a\"\"b", "c"}},
  };
  // clang-format on
  for (const Case& c : cases) EXPECT_EQ(split(c.row, c.separator), c.fields) << c.row;
  // 256 separators make 257 fields, one too many. The split gives up at the last separator with
  // 255 fields stored, before anything is written past the array.
  EXPECT_EQ(split(std::string(kMaxRowFields, ','), ','), std::vector<std::string>{"<refused>"});
  // 255 separators make 256 fields, the largest row that is accepted.
  EXPECT_EQ(split(std::string(kMaxRowFields - 1, ','), ',').size(),
            static_cast<size_t>(kMaxRowFields));
}

// Aims at the seams of separator_bits and of the 64-character loop in split_unquoted_row, where an
// index off by one would lose or shift a separator.
TEST(DownloadFields, LongRowsAreCutAtEverySeparator) {
  // Separators on both sides of every 64-character stretch of the row.
  for (int first : {60, 62, 63, 64, 65, 127, 128}) {
    // The first comma lands at index first: 63 is the last bit of the first stretch, 64 the lowest
    // bit of the second.
    const std::string head(static_cast<size_t>(first), 'a');
    // With first = 60 the commas stand at 60, 64 and 136. The 70 blanks make the field "c" longer
    // than one stretch, so its start has to be carried from stretch to stretch and its trailing
    // blanks trimmed back across a seam.
    const std::string row = head + ", b ,c" + std::string(70, ' ') + ",d";
    EXPECT_EQ(split(row, ','), (std::vector<std::string>{head, "b", "c", "d"})) << first;
    // The enclosing quotes send the same long text through the character loop, which must cut it
    // alike.
    EXPECT_EQ(split("\"" + head + "\",x", ','), (std::vector<std::string>{head, "x"})) << first;
  }
  // A separator at every place of rows of every length up to past 128.
  for (size_t length = 1; length <= 130; ++length) {
    // Reaches the tail handling of separator_bits. With SSE2, length 20 and place 17, the second
    // load starts at character 4 and sees the separator as bit 13; the shift down by 12 makes it
    // bit 1, and the shift up by 16 puts it at bit 17.
    for (size_t place = 0; place < length; ++place) {
      std::string row(length, 'a');
      row[place] = ';';
      const std::vector<std::string> fields = {std::string(place, 'a'),
                                               std::string(length - place - 1, 'a')};
      // ASSERT ends the test at the first wrong row, so one broken index does not print thousands
      // of failures.
      ASSERT_EQ(split(row, ';'), fields) << length << " " << place;
    }
  }
}

TEST(DownloadFields, PlainNumbersReadAsTheCLibraryReadsThem) {
  // Every form of up to nine digits around a point, each read as strtof
  // reads it: one rounding of the exact decimal value.
  const char* const digit_runs[] = {"0",         "5",       "05",     "12",      "100",
                                    "1234",      "98765",   "123456", "1234567", "12345678",
                                    "123456789", "0000001", "9999999"};
  // The runs lie on both sides of the limit of quick_plain_number. Up to seven digits, the whole
  // number and the power of ten are both exact floats (9999999 is below 2^24), so the one division
  // rounds once as strtof does. Eight or nine digits fall through to scan_float.
  for (const char* run : digit_runs) {
    const std::string digits = run;
    // Point 0 gives ".5", point equal to the size gives "5.", and the one value beyond that leaves
    // the number without a point.
    for (size_t point = 0; point <= digits.size() + 1; ++point) {
      for (const char* sign : {"", "-", "+"}) {
        std::string text = sign + digits;
        if (point <= digits.size()) text.insert(std::strlen(sign) + point, ".");
        FieldText field{text.data(), static_cast<int>(text.size()), false};
        float value = -99;
        ASSERT_TRUE(read_download_number(field, false, value)) << text;
        const float expected = std::strtof(text.c_str(), nullptr);
        EXPECT_EQ(value, expected) << text;
        // Negative zero compares equal to zero, so the sign needs its own check: "-0" must read as
        // -0.0.
        EXPECT_EQ(std::signbit(value), std::signbit(expected)) << text;
      }
    }
  }
  // One character that is no digit, at any place of a field of up to
  // eight characters, makes it no number (the bytes next to the digits,
  // a NUL, a byte that carries when added to).
  for (size_t length = 1; length <= 8; ++length) {
    for (size_t place = 0; place < length; ++place) {
      for (size_t point = 0; point <= length; ++point) {  // length: no point
        // The characters '/' (0x2F) and ':' (0x3A) are the neighbours of the digits. ':' has the
        // high half of a digit and is caught only by the test that adds 6, while 0xFA and 0xFF
        // carry into the next byte there. A sign or an 'e' would not do here, because "-7" and
        // "7e7" are numbers.
        for (char odd : {'/', ':', 'x', ' ', '\0', '\xFA', '\xFF'}) {
          // The odd character would overwrite the point and only repeat the case without one.
          if (point == place) continue;
          std::string text(length, '7');
          if (point < length) text[point] = '.';
          text[place] = odd;
          // The length comes from the string's size, so a NUL in the middle counts as a character
          // of the field.
          FieldText field{text.data(), static_cast<int>(text.size()), false};
          float value = -99;
          EXPECT_FALSE(read_download_number(field, false, value)) << text << " " << int{odd};
        }
      }
    }
  }
}

TEST(DownloadFields, NumbersInTheFormsOfCommaAndSemicolonFiles) {
  struct Case {
    const char* text;
    bool quoted;
    bool decimal_comma;
    bool reads;
    float value;
  };
  // The same text can change meaning with the two flags. "1.234" stays 1.234 even with
  // decimal_comma, since a single point is the plain form, while the two points of "1.234.567" can
  // only be group marks. In "1.234,5" the comma comes last, so it is the decimal mark and the text
  // handed to scan_float is "1234.5".
  const Case cases[] = {
      {"12.375", false, false, true, 12.375f},
      {"-0.5", false, false, true, -0.5f},
      {"+7", false, false, true, 7},
      {"1e3", false, false, true, 1000},
      {".5", false, false, true, 0.5f},
      {"1,234,567", true, false, true, 1234567},
      {"1,234.5", true, false, true, 1234.5f},
      {"1,23,4", true, false, false, 0},    // groups of three only
      {"1234,567", true, false, false, 0},  // the first group has at most three
      {"1,234", false, false, false, 0},    // unquoted: no thousands separators
      {"12,5", false, true, true, 12.5f},
      {"1.234,5", false, true, true, 1234.5f},
      {"1.234.567", false, true, true, 1234567},
      {"1.234", false, true, true, 1.234f},
      {"12,5,1", false, true, false, 0},
      {"12.5.1", false, false, false, 0},
      {"12a", false, false, false, 0},
      {"nan", false, false, false, 0},
      {"inf", false, false, false, 0},
      {"0x10", false, false, false, 0},
      {"1e99", false, false, false, 0},  // no float holds it
      {"-", false, false, false, 0},
      {"", false, false, false, 0},
      {"$12", false, false, false, 0},
  };
  for (const Case& c : cases) {
    // The field is built by hand, so its text holds no enclosing quotes; the quoted flag alone
    // tells the reader that commas may be group marks.
    FieldText field{c.text, static_cast<int>(std::strlen(c.text)), c.quoted};
    float value = -99;
    EXPECT_EQ(read_download_number(field, c.decimal_comma, value), c.reads) << c.text;
    if (c.reads) {
      EXPECT_EQ(value, c.value) << c.text;
    }
  }
}

TEST(DownloadFields, MissingValues) {
  for (const char* text : {"", "null", "NULL", "N/A", "n/a", "NA", "-"}) {
    FieldText field{text, static_cast<int>(std::strlen(text)), false};
    EXPECT_TRUE(is_missing_field(field)) << text;
  }
  // Zero is a value, as in a day without volume, and must not be taken for a missing one.
  FieldText zero{"0", 1, false};
  EXPECT_FALSE(is_missing_field(zero));
}

TEST(DownloadFields, DateForms) {
  struct Case {
    const char* text;
    DateForm form;
    int year, first, second;
  };
  // The first three odd-character cases have the length and marks of the quick form, so its digit
  // checks must refuse them: ':' gives 10, and '/' wraps round to a huge unsigned number. Seven
  // digits are no date, because only a run of eight is cut as YYYYMMDD. The run of twenty is
  // dropped after nine digits, before the number could overflow.
  const Case cases[] = {
      {"2026-04-09", DateForm::year_first, 2026, 4, 9},
      {"2026/4/9", DateForm::year_first, 2026, 4, 9},
      {"20260409", DateForm::year_first, 2026, 4, 9},
      {"2026-04-09 00:00:00", DateForm::year_first, 2026, 4, 9},
      {"2026-04-09T00:00:00Z", DateForm::year_first, 2026, 4, 9},
      {"04/09/2026", DateForm::slashed, 2026, 4, 9},
      {"9/4/2026", DateForm::slashed, 2026, 9, 4},
      {"09.04.2026", DateForm::dotted, 2026, 9, 4},
      {"2026-04/09", DateForm::none, 0, 0, 0},
      {"04/09/26", DateForm::none, 0, 0, 0},
      {"2026-04-09x", DateForm::none, 0, 0, 0},
      {"2026/04/09", DateForm::year_first, 2026, 4, 9},
      {"1999-12-31", DateForm::year_first, 1999, 12, 31},
      {"2026-0a-09", DateForm::none, 0, 0, 0},
      {"20:6-04-09", DateForm::none, 0, 0, 0},
      {"2026-04-/9", DateForm::none, 0, 0, 0},
      {"1260409", DateForm::none, 0, 0, 0},
      {"Date", DateForm::none, 0, 0, 0},
      {"", DateForm::none, 0, 0, 0},
      {"12345678901234567890", DateForm::none, 0, 0, 0},
  };
  for (const Case& c : cases) {
    FieldText field{c.text, static_cast<int>(std::strlen(c.text)), false};
    DateParts parts = read_download_date(field);
    EXPECT_EQ(parts.form, c.form) << c.text;
    if (c.form != DateForm::none) {
      EXPECT_EQ(parts.year, c.year) << c.text;
      // The two numbers keep the order of the text: 04/09/2026 gives 4 and 9 whichever is the
      // month, and 09.04.2026 gives the day first. The caller has to tell them apart by the form.
      EXPECT_EQ(parts.first, c.first) << c.text;
      EXPECT_EQ(parts.second, c.second) << c.text;
    }
  }
}

TEST(DownloadFields, CalendarDates) {
  uint32_t date = 0;
  EXPECT_TRUE(calendar_quote_date(2026, 4, 9, date));
  // Years are counted from 1900 and each decimal digit takes four bits: 2026 is 126, so the date
  // is 1, 26, 04, 09 in hex. Such numbers sort in calendar order across the year 2000, as 0x920409
  // for 1992 is smaller.
  EXPECT_EQ(date, 0x1260409u);
  EXPECT_TRUE(calendar_quote_date(1992, 4, 9, date));
  EXPECT_EQ(date, 0x920409u);
  EXPECT_TRUE(calendar_quote_date(2024, 2, 29, date));
  // 2000 is a leap year because 400 divides it; 1900 below is not, as 100 divides it and 400 does
  // not.
  EXPECT_TRUE(calendar_quote_date(2000, 2, 29, date));
  // The table of month lengths gives February 29 days, so only the separate leap-year check
  // refuses this date.
  EXPECT_FALSE(calendar_quote_date(2026, 2, 29, date));
  EXPECT_FALSE(calendar_quote_date(1900, 2, 29, date));
  EXPECT_FALSE(calendar_quote_date(2026, 4, 31, date));
  EXPECT_FALSE(calendar_quote_date(2026, 13, 1, date));
  EXPECT_FALSE(calendar_quote_date(2026, 0, 1, date));
  EXPECT_FALSE(calendar_quote_date(2026, 1, 0, date));
  EXPECT_FALSE(calendar_quote_date(1899, 12, 31, date));
  EXPECT_FALSE(calendar_quote_date(2100, 1, 1, date));
}

TEST(DownloadHeader, NamesTagsAndSeparators) {
  struct Case {
    std::string header;
    bool recognised;
    bool tagged;
    char separator;
    int date, close, symbol, volume;
  };
  // clang-format off
  const Case cases[] = {
      {"Date,Open,High,Low,Close,Adj Close,Volume", true, false, ',', 0, 4, -1, 6},
      {"\"Date\",\"Close\"", true, false, ',', 0, 1, -1, -1},
      {" date ; CLOSE ", true, false, ';', 0, 1, -1, -1},
      {"Ticker\tDay\tLast\tVol", true, false, '\t', 1, 2, 0, 3},
      {"Date,Adj Close,Price", true, false, ',', 0, 2, -1, -1},  // Price before Adj Close
      {"Date,Adj Close", true, false, ',', 0, 1, -1, -1},
      {"Timestamp,Code,Close,Open Interest", true, false, ',', 0, 2, 1, -1},
      {"<TICKER>,<PER>,<DTYYYYMMDD>,<TIME>,<OPEN>,<HIGH>,<LOW>,<CLOSE>,<VOL>,<OPENINT>", true, true, ',',
       2, 7, 0, 8},
      {"<ticker>,<date>,<close>,<volume>", true, true, ',', 1, 2, 0, 3},
      {"<TICKER>,<CLOSE>", false, false, ',', 0, 0, 0, 0},  // no date
      {"Date,Open,High,Low", false, false, ',', 0, 0, 0, 0},  // no close
      {"Date", false, false, ',', 0, 0, 0, 0},
      {"Date Close", false, false, ',', 0, 0, 0, 0},
      {"The date, and the close", false, false, ',', 0, 0, 0, 0},
      {"2026-04-09,1,2,3,4", false, false, ',', 0, 0, 0, 0},
  };
  // clang-format on
  for (const Case& c : cases) {
    DownloadLayout layout;
    // ASSERT keeps the layout from being compared when the header was judged wrongly.
    ASSERT_EQ(read_download_header(c.header.data(), static_cast<int>(c.header.size()), layout),
              c.recognised)
        << c.header;
    // The zeros in the refused cases are only fillers; the layout is not looked at after a
    // refusal.
    if (!c.recognised) continue;
    EXPECT_EQ(layout.tagged, c.tagged) << c.header;
    EXPECT_EQ(layout.separator, c.separator) << c.header;
    // The numbers are field positions counted from 0, and -1 stands for a column the header does
    // not have.
    EXPECT_EQ(layout.field(DownloadColumn::date), c.date) << c.header;
    EXPECT_EQ(layout.field(DownloadColumn::close), c.close) << c.header;
    EXPECT_EQ(layout.field(DownloadColumn::symbol), c.symbol) << c.header;
    EXPECT_EQ(layout.field(DownloadColumn::volume), c.volume) << c.header;
  }
}

TEST(DownloadHeader, SymbolsFromFileNames) {
  struct Case {
    const char* path;
    const char* symbol;
  };
  // clang-format off
  const Case cases[] = {
      {"aapl.us.txt", "AAPL"}, {"AAPL.csv", "AAPL"}, {"/data/in/msft", "MSFT"},
      {"dir.x/ibm.csv", "IBM"}, {".csv", ""},        {"a-b_c.csv", "A-B_C"},
  };
  // clang-format on
  for (const Case& c : cases) {
    char symbol[16];
    // Only the last part of the path counts, so the dot in "dir.x" cuts nothing. The name ends at
    // its first dot, which drops both endings of "aapl.us.txt", and letters come out in capitals.
    file_name_symbol(c.path, symbol, sizeof symbol);
    EXPECT_STREQ(symbol, c.symbol) << c.path;
  }
}

// A capture file scanned by the whole scan: the quotes it gave as lines
// "SYMBOL,YYMMDD,open,high,low,close,volume", the service, the messages.
struct Scanned {
  std::vector<std::string> quotes;
  std::string service;
  std::string messages;
  int stop_status = 0;  // nonzero: the scan stopped the import
};

Scanned scan_file(const std::string& name, const std::string& contents, uint32_t limit = 64) {
  TempDir dir;
  write_file(dir.file(name), contents);
  ParserRun parser(LocalTime{2026, 4, 10, 16, 35, 0, 5}, limit);
  scan_capture_file(parser.run, dir.file(name).c_str());
  Scanned scanned;
  for (uint32_t i = 0; i < parser.run.quote_count; ++i) {
    const QuoteRecord& q = parser.quote(i);
    char line[160];
    std::snprintf(line, sizeof line, "%s,%x,%g,%g,%g,%g,%g", q.symbol, q.date, q.open, q.high,
                  q.low, q.close, q.volume);
    scanned.quotes.push_back(line);
  }
  scanned.messages = parser.console.text();
  scanned.stop_status = parser.run.stop_status;
  const size_t at = scanned.messages.rfind(" quotes in ");
  if (at != std::string::npos) {
    const size_t end = scanned.messages.find(" file ", at);
    scanned.service = scanned.messages.substr(at + 11, end - at - 11);
  }
  return scanned;
}

TEST(DownloadScan, EachHeaderStyleGivesItsQuotes) {
  struct Case {
    const char* name;
    std::string contents;
    const char* service;
    std::vector<std::string> quotes;
  };
  // Where a file has only a close, it serves as open, high and low too, and a missing volume
  // becomes 0. In sap.de.csv the low "1.230" is 1.23, since one point is a decimal mark even in a
  // semicolon file. The weekly row (W) of quotes.txt gives no quote.
  const Case cases[] = {
      {"aapl.us.csv",
       "Date,Open,High,Low,Close,Adj Close,Volume\r\n2026-04-09,10.5,11,10,10.75,9.9,12345\r\n"
       "2026-04-10,11,12,10.5,11.5,10,20000",
       "CSV",
       {"AAPL,1260409,10.5,11,10,10.75,12345", "AAPL,1260410,11,12,10.5,11.5,20000"}},
      {"x.csv",
       "Symbol,Date,Close,Volume\nIBM,20260409,100.25,5\nGM,20260409,40,6\nIBM,20260410,101,7\n",
       "CSV",
       {"IBM,1260409,100.25,100.25,100.25,100.25,5", "GM,1260409,40,40,40,40,6",
        "IBM,1260410,101,101,101,101,7"}},
      {"sap.de.csv",
       "Datum;Date;Open;High;Low;Close;Volume\n1;09.04.2026;\"1.234,5\";1.240,25;1.230;1.235,75;1."
       "234.567\n",
       "CSV",
       {"SAP,1260409,1234.5,1240.25,1.23,1235.75,1.23457e+06"}},
      {"quotes.txt",
       "<TICKER>,<PER>,<DTYYYYMMDD>,<TIME>,<OPEN>,<HIGH>,<LOW>,<CLOSE>,<VOL>,<OPENINT>\n"
       "AAPL.US,D,20260409,000000,1,2,0.5,1.5,100,0\n"
       "AAPL.US,W,20260410,000000,1,2,0.5,1.5,100,0\n",
       "METASTOCK ASCII",
       {"AAPL.US,1260409,1,2,0.5,1.5,100"}},
      {"tabbed.csv",
       "Ticker\tDate\tLast\nT\t2026/04/09\t\"1,5\"\n",
       "CSV",
       {"T,1260409,1.5,1.5,1.5,1.5,0"}},
      {"ms.csv",
       "\"Date\",\"Close\"\n\"04/09/2026\",\"1,234.5\"\n",
       "CSV",
       {"MS,1260409,1234.5,1234.5,1234.5,1234.5,0"}},
  };
  for (const Case& c : cases) {
    Scanned scanned = scan_file(c.name, c.contents);
    EXPECT_EQ(scanned.service, c.service) << c.name << "\n" << scanned.messages;
    EXPECT_EQ(scanned.quotes, c.quotes) << c.name << "\n" << scanned.messages;
  }
}

TEST(DownloadScan, SlashedDatesAreDecidedForTheWholeFile) {
  // Month first while no first number is above 12 ...
  Scanned us = scan_file("us.csv", "Date,Close\n04/09/2026,1\n04/10/2026,2\n12/31/2026,3\n");
  EXPECT_EQ(us.quotes, (std::vector<std::string>{"US,1260409,1,1,1,1,0", "US,1260410,2,2,2,2,0",
                                                 "US,1261231,3,3,3,3,0"}));
  // ... day first once one is, for the rows before it too; a row whose
  // second number is then no month is no quote.
  Scanned eu = scan_file("eu.csv", "Date,Close\n04/09/2026,1\n05/13/2026,9\n13/04/2026,2\n");
  // The first row becomes 4 September although the row that settles the order, 13/04, comes after
  // it. Under that order 05/13 would need a month 13, so it is the one row reported as dropped.
  EXPECT_EQ(eu.quotes, (std::vector<std::string>{"EU,1260904,1,1,1,1,0", "EU,1260413,2,2,2,2,0"}));
  EXPECT_NE(eu.messages.find("ZAN - 1 rows of file "), std::string::npos) << eu.messages;
  EXPECT_NE(eu.messages.find("scanned 2 quotes in CSV file"), std::string::npos) << eu.messages;
}

TEST(DownloadScan, IntradayTimesAreNoDailyQuotes) {
  Scanned scanned = scan_file("t.csv",
                              "Date,Time,Close\n2026-04-09,09:30,1\n2026-04-09,09:31,2\n"
                              "2026-04-10,00:00,3\n2026-04-09,09:32,4\n");
  // A time of 00:00 counts as a daily row; the three rows with a time of day are dropped and
  // counted together.
  EXPECT_EQ(scanned.quotes, (std::vector<std::string>{"T,1260410,3,3,3,3,0"}));
  EXPECT_NE(scanned.messages.find("ZAN - 3 rows of file "), std::string::npos) << scanned.messages;
  EXPECT_NE(scanned.messages.find("are not daily"), std::string::npos) << scanned.messages;
}

TEST(DownloadScan, RowsThatAreNoQuotesAreCountedOnce) {
  const std::string file =
      "Date,Open,High,Low,Close,Volume\n"
      "2026-04-09,1,2,0.5,1.5,100\n"
      "\n"                                 // blank: not counted
      "2026-04-10,1,2,0.5,,100\n"          // empty close
      "2026-04-13,null,2,0.5,1.5,100\n"    // null
      "2026-04-14,1,2,0.5,N/A,100\n"       // N/A
      "2026-02-30,1,2,0.5,1.5,100\n"       // no calendar date
      "2026-04-15,1,2,0.5,1.5\n"           // a field short
      "2026-04-16,1,2,0.5,1.5,100,7\n"     // a field over
      "2026-04-17,1,2,0.5,\"1.5,100\n"     // a quote never closed
      "2026-04-20,1,2,1.6,1.5,100\n"       // low above close
      "2026-04-21,1,1.4,0.5,1.5,100\n"     // close above high
      "Date,Open,High,Low,Close,Volume\n"  // a header again
      "2026-04-22,1,2,0.5,1.5,100\n";
  Scanned scanned = scan_file("abc.csv", file);
  // The nine bad rows fall into three counts: four unreadable (empty close, null, N/A, 30
  // February), three with a wrong cut (short, long, unclosed quote) and two whose prices
  // contradict each other. The repeated header adds to none of them.
  EXPECT_EQ(scanned.quotes, (std::vector<std::string>{"ABC,1260409,1,2,0.5,1.5,100",
                                                      "ABC,1260422,1,2,0.5,1.5,100"}));
  for (const char* told :
       {"ZAN - 4 rows of file ", "hold an empty or unreadable field", "ZAN - 3 rows of file ",
        "more or fewer fields", "ZAN - 2 rows of file ", "a low above the close"}) {
    EXPECT_NE(scanned.messages.find(told), std::string::npos) << told << "\n" << scanned.messages;
  }
}

TEST(DownloadScan, SymbolsThatCannotBeKeptAreToldOnce) {
  Scanned scanned =
      scan_file("s.csv",
                "Symbol,Date,Close\nTOOLONGSYM,2026-04-09,1\nTOOLONGSYM,2026-04-10,1\n"
                ",2026-04-09,1\n,2026-04-10,1\nABCDEFGH,2026-04-09,2\n"
                "\"A\"\"B\",2026-04-09,3\n");
  // Eight characters is the longest symbol kept, and ABCDEFGH just fits.
  EXPECT_EQ(scanned.quotes, std::vector<std::string>{"ABCDEFGH,1260409,2,2,2,2,0"});
  const std::string& m = scanned.messages;
  const size_t long_told = m.find("symbol TOOLONGSYM");
  EXPECT_NE(long_told, std::string::npos) << m;
  // Searching again from one character past the first find shows that the second TOOLONGSYM row
  // added no message.
  EXPECT_EQ(m.find("symbol TOOLONGSYM", long_told + 1), std::string::npos) << m;
  const size_t none_told = m.find("have no symbol");
  EXPECT_NE(none_told, std::string::npos) << m;
  EXPECT_EQ(m.find("have no symbol", none_told + 1), std::string::npos) << m;
  // A quote inside a symbol makes an unreadable row, not a long symbol.
  EXPECT_EQ(m.find("symbol \"A"), std::string::npos) << m;
  EXPECT_NE(m.find("ZAN - 1 rows of file "), std::string::npos) << m;

  // A symbol taken from the file name is held to the same length as one from a column.
  Scanned named = scan_file("longer-than-eight.csv", "Date,Close\n2026-04-09,1\n");
  EXPECT_TRUE(named.quotes.empty());
  EXPECT_NE(named.messages.find("symbol LONGER-THAN-EIGHT"), std::string::npos) << named.messages;
}

TEST(DownloadScan, OnlyALineEveryOtherServiceDeclinedIsAHeader) {
  // A Prodigy capture whose later line looks like a header stays Prodigy,
  // and the header line gives it nothing.
  const std::string prodigy =
      "PRODIGY (R) interactive personal service 4/10/92 4:35 PM\n"
      "Stock        Last/    Change     Open       High       Low      Volume\n"
      "Date,Close\n"
      "2026-04-09,1\n";
  Scanned scanned = scan_file("p.csv", prodigy);
  // The service that claims the first line keeps the file, so the rows under the later
  // "Date,Close" are not read as CSV.
  EXPECT_EQ(scanned.service, "PRODIGY QUOTE");
  EXPECT_TRUE(scanned.quotes.empty());

  // Once a header took the file, later lines of other services' forms are
  // rows of its own.
  Scanned csv = scan_file("q.csv",
                          "Date,Close\n2026-04-09,1\n"
                          "PRODIGY (R) interactive personal service 4/10/92 4:35 PM\n");
  EXPECT_EQ(csv.service, "CSV");
  EXPECT_EQ(csv.quotes, std::vector<std::string>{"Q,1260409,1,1,1,1,0"});
}

TEST(DownloadScan, DamagedTextGivesNoWrongQuote) {
  // A NUL byte inside a row, a line longer than the line buffer whose
  // pieces look like rows, binary bytes.
  std::string nul_row = "Date,Close\n2026-04-09,12";
  // Appended as a single character, because a NUL inside a string literal would end the text
  // there. The close must come out neither as 12 nor as 125.
  nul_row += '\0';
  nul_row += "5\n2026-04-10,2\n";
  Scanned scanned = scan_file("n.csv", nul_row);
  EXPECT_EQ(scanned.quotes, std::vector<std::string>{"N,1260410,2,2,2,2,0"});

  std::string long_line = "Date,Close\n";
  std::string piece;
  while (piece.size() < 10000) piece += "2026-04-09,1,";
  // The piece is over 10000 characters of repeated "2026-04-09,1,", so a chunk cut from it could
  // pass for a good row. The whole line must count as one bad row, and the next line must be read
  // normally again.
  long_line += piece + "\n2026-04-10,2\n";
  scanned = scan_file("l.csv", long_line);
  EXPECT_EQ(scanned.quotes, std::vector<std::string>{"L,1260410,2,2,2,2,0"});
  EXPECT_NE(scanned.messages.find("ZAN - 1 rows of file "), std::string::npos) << scanned.messages;

  std::string garbage = "Date,Close\n";
  for (int i = 0; i < 4096; ++i) {
    // The remainder plus 1 runs from 1 to 251, so no NUL occurs, and as 251 is prime the 4096
    // steps pass through each of these values many times, line ends and double quotes included.
    const char byte = static_cast<char>((i * 7919) % 251 + 1);
    if (byte != '\x1A') garbage += byte;  // Ctrl-Z would end the text file
  }
  // The leading line end closes the last garbage line, so the good row starts on a line of its
  // own.
  garbage += "\n2026-04-10,2\n";
  scanned = scan_file("g.csv", garbage);
  // Must stop the test when there are no quotes, since back() on an empty vector is undefined.
  ASSERT_FALSE(scanned.quotes.empty());
  EXPECT_EQ(scanned.quotes.back(), "G,1260410,2,2,2,2,0");
}

TEST(DownloadScan, TheQuoteLimitStopsTheRun) {
  std::string file = "Date,Close\n";
  for (int day = 1; day <= 9; ++day) file += "2026-04-0" + std::to_string(day) + ",1\n";
  Scanned scanned = scan_file("z.csv", file, 5);
  EXPECT_EQ(scanned.stop_status, 255);
  EXPECT_EQ(scanned.quotes.size(), 5u);
  // The messages come last: no summary line follows them.
  const std::string last = "\n     Split file and rerun with individual files\n";
  ASSERT_GE(scanned.messages.size(), last.size());
  EXPECT_EQ(scanned.messages.substr(scanned.messages.size() - last.size()), last)
      << scanned.messages;
  EXPECT_NE(scanned.messages.find("ZAN - Too many quotes (5) in file "), std::string::npos);
  EXPECT_EQ(scanned.service, "") << scanned.messages;
}

}  // namespace
