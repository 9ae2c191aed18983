#include "loader/capture/capture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "io/data_store.h"
#include "loader/capture/download.h"
#include "loader/capture/genie.h"
#include "tests/support/price_reference.h"
#include "tests/support/test_files.h"

namespace {

// The run is built from references to the four members above it, so it has to stay declared last:
// members are constructed in declaration order. The constructor body runs after that, when the
// heap is ready to hand out the table.
struct Import {
  explicit Import(uint32_t limit = 100) {
    run.quote_limit = limit;
    run.quote_table = static_cast<QuoteRecord*>(heap.allocate(limit * sizeof(QuoteRecord)));
    run.quote_capacity = run.quote_limit;
  }
  Settings settings;
  RecordingConsole console;
  FixedClock clock{LocalTime{1992, 4, 10, 16, 35, 0, 5}};
  TableHeap heap;
  CaptureRun run{settings, console, clock, heap};
};

// The date and the open price are fixed, which is why the debug echo further down shows 920410 and
// 1.000 for quotes that never mention them. Fields not set here are zero.
QuoteRecord quote(const char* symbol, float high, float low, float close, float volume) {
  QuoteRecord record{};
  std::snprintf(record.symbol, sizeof record.symbol, "%s", symbol);
  record.date = 0x920410;
  record.high = high;
  record.low = low;
  record.close = close;
  record.open = 1;
  record.volume = volume;
  return record;
}

const char* kBanner = "PRODIGY (R) interactive personal service 4/10/92 4:35 PM\r\n";
const char* kHeader = "Stock        Last/    Change     Open       High       Low      Volume\r\n";
// The Change column is blank here, so the five values present are last 12 3/8, open 12, high 12
// 1/2, low 12 1/4 and volume 105300.
const char* kIbm = "IBM         12 3/8                   12     12 1/2     12 1/4       105300\r\n";

// A result of -1 means no price. A fraction must lie strictly between 0 and 1, so 8/8, 0/8 and 1/0
// are refused, and it may not carry its own sign. The fraction is added to the signed whole
// number, so "-12 1/2" gives -12 + 0.5 = -11.5. With width 4, "12 3/8" is seen as "12 3", and the
// lone 3 is dropped.
TEST(PriceField, ReadsFractionsAndDecimals) {
  struct Case {
    const char* field;
    int width;
    float value;
  };
  // clang-format off
  const Case cases[] = {
      {"12 3/8", 11, 12.375f}, {"3/8", 11, 0.375f},   {"12", 11, 12.0f},
      {"12.5", 11, 12.5f},     {"      ", 6, -1.0f},  {"", 11, -1.0f},
      {"12 8/8", 11, -1.0f},   {"12 0/8", 11, -1.0f}, {"abc", 11, -1.0f},
      {"12*", 11, 12.0f},      {"  12 1/2", 11, 12.5f}, {"12 3/8", 4, 12.0f},  // cut at the width
      {"12 3 /8", 11, 12.0f},  {"12 3/ 8", 11, 12.375f}, {"8/8", 11, -1.0f},
      {"1/0", 11, -1.0f},      {"-3/8", 11, -1.0f},   {"12 -3/8", 11, -1.0f},
      {"-12 1/2", 11, -11.5f}, {"1e2", 11, 100.0f},   {"12 1/3", 11, 12.333333f},
  };
  // clang-format on
  for (const Case& test : cases)
    EXPECT_FLOAT_EQ(parse_price_field(test.field, test.width), test.value) << test.field;
}

// The reference reading of the field's first width bytes.
float reference_price(const std::string& field, int width) {
  // Without a NUL, find returns npos, the largest size_t, so the minimum falls back to the width.
  std::string copy = field.substr(0, std::min<size_t>(width, field.find('\0')));
  // The leading :: is needed because the function of the same name in this namespace hides the
  // global one.
  return ::reference_price(copy);
}

// The generator has a fixed seed, so each run tries the same fields and a failure can be repeated.
TEST(PriceField, MatchesTheCLibraryStepsOnRandomFields) {
  std::mt19937 random(2024);
  // Blanks and slashes are repeated to make them more frequent, since they decide how whole
  // numbers and fractions are split.
  const std::string alphabet = "0123456789   //.-+*e\t";
  for (int round = 0; round < 300000; ++round) {
    std::string field;
    // Lengths run from 0 to 13 and widths from 1 to 12, so fields occur both shorter and longer
    // than the width.
    int length = static_cast<int>(random() % 14);
    for (int i = 0; i < length; ++i) field.push_back(alphabet[random() % alphabet.size()]);
    int width = 1 + static_cast<int>(random() % 12);
    float expected = reference_price(field, width), got = parse_price_field(field.c_str(), width);
    // Comparing the bytes demands the identical float, where FLOAT_EQ would let a small rounding
    // difference or a negative zero pass. ASSERT stops at the first mismatch instead of reporting
    // up to 300000.
    ASSERT_EQ(std::memcmp(&expected, &got, sizeof got), 0)
        << "[" << field << "] width " << width << ": " << expected << " vs " << got;
  }
}

// To pass, a quote needs a symbol, a low that is not negative, a volume that is not negative, and
// a close between low and high. The last case shows that the bounds are inclusive: a close equal
// to the high and a volume of 0 both pass.
TEST(AcceptQuote, ChecksPricesAndVolume) {
  struct Case {
    QuoteRecord quote;
    bool passes;
  };
  const Case cases[] = {
      {quote("IBM", 12, 11, 11.5, 10), true},  {quote("", 12, 11, 11.5, 10), false},
      {quote("IBM", 11, 10, 11.5, 10), false}, {quote("IBM", 12, 12, 11.5, 10), false},
      {quote("IBM", 12, -1, 0, 10), false},    {quote("IBM", 12, 11, 11.5, -1), false},
      {quote("IBM", 12, 11, 12, 0), true},
  };
  for (const Case& test : cases) {
    Import import;
    // accept_quote may rewrite the symbol, so it gets a copy and the const table stays as it is.
    QuoteRecord record = test.quote;
    EXPECT_EQ(accept_quote(import.run, record), test.passes) << record.high << " " << record.low;
  }
}

// With this store a slash becomes a hyphen and a blank an underscore. Both the rewriting and the
// debug echo happen even for a quote that is then refused.
TEST(AcceptQuote, MakesSymbolsFitForFileNamesAndEchoesInDebug) {
  Import import;
  // The run keeps only a raw pointer to the store, so this owner must outlive the calls below.
  std::unique_ptr<DataStoreOps> pro_files = select_data_store(1, import.console);
  import.run.store = pro_files.get();
  import.run.debug = true;
  QuoteRecord brk = quote("BRK/A", 98.25f, 97, 98, 12345);
  QuoteRecord gm = quote("GM E", 1, 2, 3, 4);  // refused, and still changed
  EXPECT_TRUE(accept_quote(import.run, brk));
  EXPECT_FALSE(accept_quote(import.run, gm));
  EXPECT_STREQ(brk.symbol, "BRK-A");
  EXPECT_STREQ(gm.symbol, "GM_E");
  // The echoed order is symbol, date, open, high, low, close, volume.
  EXPECT_EQ(import.console.text(),
            "BRK-A,920410,1.000,98.250,97.000,98.000,12345\n"
            "GM_E,920410,1.000,1.000,2.000,3.000,4\n");
}

TEST(AcceptQuote, KeepsSymbolsAsTheyAreForMetaStock) {
  Import import;
  std::unique_ptr<DataStoreOps> metastock = select_data_store(0, import.console);
  // The cast gives both list elements one type; with a bare nullptr the loop's list type could not
  // be deduced.
  for (const DataStoreOps* store : {metastock.get(), static_cast<DataStoreOps*>(nullptr)}) {
    import.run.store = store;
    QuoteRecord brk = quote("BRK/A B", 98.25f, 97, 98, 12345);
    EXPECT_TRUE(accept_quote(import.run, brk));
    EXPECT_STREQ(brk.symbol, "BRK/A B");
  }
}

// Each run makes every listed service's state afresh, so nothing one run's
// parsers keep reaches another run; services of one state type share it.
TEST(ServiceStates, FreshForEachRunAndSharedByType) {
  Import first;
  first.run.services.of<GenieQuotesState>().progress = 4;
  first.run.services.of<DownloadState>().unreadable_rows = 7;
  Import second;
  EXPECT_EQ(second.run.services.of<GenieQuotesState>().progress, 0);
  EXPECT_EQ(second.run.services.of<DownloadState>().unreadable_rows, 0u);
  EXPECT_EQ(first.run.services.of<GenieQuotesState>().progress, 4);
  EXPECT_EQ(kCsvService.state, kMetastockAsciiService.state);
  for (const CaptureServiceEntry* entry : capture_services()) {
    EXPECT_NE(entry->recognise, nullptr) << entry->name;
    EXPECT_NE(entry->parse, nullptr) << entry->name;
  }
}

// The memory is divided by 33 bytes a quote, then by ten, and only then multiplied by nine. So
// 1009 quotes give 100 * 9 = 900, where multiplying first would give 908. Huge amounts are capped
// at the largest signed 32-bit value.
TEST(QuoteLimit, NinetyPercentInWholeTenths) {
  EXPECT_EQ(quote_limit_for(33000), 900u);
  EXPECT_EQ(quote_limit_for(33 * 1009), 900u);
  EXPECT_EQ(quote_limit_for(33 * 1010), 909u);
  EXPECT_EQ(quote_limit_for(32), 0u);
  EXPECT_EQ(quote_limit_for(uint64_t{1} << 62), 0x7FFFFFFFu);
}

TEST(ScanCapture, StopsAtALineThatBeginsWithNul) {
  TempDir dir;
  std::string bytes = std::string(kBanner) + kHeader + kIbm;
  // The explicit length 17 keeps the leading NUL in the string. The DEF line would count as a
  // quote if the scan went on past the NUL line.
  bytes += std::string("\0XYZ         12\r\n", 17) + "DEF          9\r\n";
  write_file(dir.file("capture"), bytes);
  Import import;
  EXPECT_EQ(scan_capture_file(import.run, dir.file("capture").c_str()), 0);
  EXPECT_EQ(import.run.quote_count, 1u);
  EXPECT_STREQ(import.run.quote_table[0].symbol, "IBM");
}

TEST(ScanCapture, ALineEndsForTheParsersAtANulByte) {
  // What follows the NUL would make the line no quote; the parsers never
  // see it.
  TempDir dir;
  std::string bytes = std::string(kBanner) + kHeader + kIbm;
  bytes += std::string("DEF          9\0GARBAGE\r\n", 24);
  write_file(dir.file("capture"), bytes);
  Import import;
  EXPECT_EQ(scan_capture_file(import.run, dir.file("capture").c_str()), 0);
  // ASSERT guards the next line, which reads the second record.
  ASSERT_EQ(import.run.quote_count, 2u);
  EXPECT_STREQ(import.run.quote_table[1].symbol, "DEF");
}

TEST(ScanCapture, LongLinesBinaryBytesAndNoLineEndDoNoHarm) {
  TempDir dir;
  std::string bytes = std::string(kBanner) + kHeader;
  bytes += std::string(5000, 'A') + "\r\n";  // arrives in pieces, none a quote
  // The loop starts at 1 because a NUL at the start of a line would end the scan before the IBM
  // line. The newline byte is among those written, so these bytes arrive as more than one line.
  for (int i = 1; i < 256; ++i)
    if (i != 0x1A) bytes.push_back(static_cast<char>(i));  // Ctrl-Z would end the file
  bytes += "\r\n";
  bytes +=
      "IBM         12 3/8                   12     12 1/2     12 1/4       105300";  // last line
  write_file(dir.file("capture"), bytes);
  Import import;
  EXPECT_EQ(scan_capture_file(import.run, dir.file("capture").c_str()), 0);
  EXPECT_EQ(import.run.quote_count, 1u);
}

TEST(ScanCapture, ShowsTheNameInUpperCaseAndTheService) {
  TempDir dir;
  // The same quote twice counts as two: scanning does not discard duplicates.
  write_file(dir.file("today"), std::string(kBanner) + kHeader + kIbm + kIbm);
  write_file(dir.file("other"), "nothing to see here\r\n");
  Import import;
  std::string name = dir.file("today");
  scan_capture_file(import.run, name.c_str());
  // The table still holds the two earlier quotes, yet 0 is reported, because the count shown is
  // for the one file.
  scan_capture_file(import.run, dir.file("other").c_str());
  std::string shown = name, other = dir.file("other");
  // The cast to unsigned char matters: toupper is undefined for negative values other than EOF.
  for (char& ch : shown) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  for (char& ch : other) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  EXPECT_EQ(import.console.text(),
            "ZAN - scanning file " + shown + " for quotes\n" +
                "ZAN - scanned 2 quotes in PRODIGY QUOTE file " + shown + "\n" +
                "ZAN - scanning file " + other + " for quotes\n" +
                "ZAN - scanned 0 quotes in UNKNOWN file " + other + "\n" +
                "ZAN - no quote service recognised this file; a file of your own in an interchange "
                "layout\n"
                "      is read with -a FILE and -f LAYOUT (see zanrun(1))\n");
}

TEST(ScanCapture, ADirectoryOrAMissingFileFailsTheRun) {
  TempDir dir;
  Import import;
  EXPECT_EQ(scan_capture_file(import.run, dir.path().c_str()), -1);
  EXPECT_EQ(scan_capture_file(import.run, dir.file("none").c_str()), -1);
  EXPECT_NE(import.console.text().find("scanned 0 quotes in UNKNOWN file"), std::string::npos);
}

// The import run, called directly: the name handed back, appending, and
// an empty table.
struct ProcessRun {
  // 330000 bytes at 33 a quote make 10000, and nine tenths of that is the 9000 quotes the tests
  // expect in the message. The destructor removes the variable so that later tests don't inherit
  // it.
  ProcessRun() { setenv("ZAN_FREE_MEMORY", "330000", 1); }
  ~ProcessRun() { unsetenv("ZAN_FREE_MEMORY"); }
  // The names are taken by value because the run wants writable char pointers, as in argv; they
  // stay valid until the call returns. The interchange buffer must hold kFileNameSize bytes.
  short run(std::vector<std::string> names, char* interchange) {
    std::vector<char*> pointers;
    for (std::string& name : names) pointers.push_back(name.data());
    return process_captures(import.run, static_cast<int>(pointers.size()), pointers.data(),
                            interchange, kFileNameSize);
  }
  Import import{0};
};

TEST(ProcessCaptures, AnEmptyTableWritesAnEmptyFile) {
  TempDir dir;
  write_file(dir.file("empty"), "");
  ProcessRun process;
  char interchange[kFileNameSize];
  std::snprintf(interchange, sizeof interchange, "%s", dir.file("out.prn").c_str());
  EXPECT_EQ(process.run({dir.file("empty")}, interchange), 0);
  EXPECT_EQ(read_file(dir.file("out.prn")), "");
  EXPECT_NE(process.import.console.text().find("ZAN - memory available for 9000 quotes\n"),
            std::string::npos);
  EXPECT_NE(process.import.console.text().find(
                "ZAN - sorting 0 quotes...\nZAN - writing quotes to " + dir.file("out.prn") +
                "...0 written (0 duplicates discarded)\n"),
            std::string::npos);
  // The run hands its table back and clears the count, so the run object ends as empty as it
  // began.
  EXPECT_EQ(process.import.run.quote_table, nullptr);
  EXPECT_EQ(process.import.run.quote_count, 0u);
}

TEST(ProcessCaptures, AppendsWhenAskedAndHandsTheNameBack) {
  TempDir dir;
  write_file(dir.file("capture"), std::string(kBanner) + kHeader + kIbm);
  write_file(dir.file("out.prn"), crlf("OLD,1\n"));
  ProcessRun process;
  process.import.settings.APPEND_ASCII_OUTPUT = 1;
  // Format 4 writes the symbol and the close, so 12 3/8 comes out as IBM,12.375.
  process.import.settings.ASCII_OUTPUT_FORMAT = 4;
  char interchange[kFileNameSize];
  std::snprintf(interchange, sizeof interchange, "%s", dir.file("out.prn").c_str());
  EXPECT_EQ(process.run({dir.file("capture")}, interchange), 0);
  EXPECT_EQ(read_file(dir.file("out.prn")), crlf("OLD,1\nIBM,12.375\n"));
  EXPECT_EQ(std::string(interchange), dir.file("out.prn"));
}

TEST(ProcessCaptures, AFileThatCannotBeWrittenFailsTheImport) {
  TempDir dir;
  write_file(dir.file("capture"), std::string(kBanner) + kHeader + kIbm);
  // /dev/full can be opened but every write to it fails, while the second path fails already at
  // opening. Together they cover both ways the output can go wrong.
  for (std::string target : {std::string("/dev/full"), dir.file("no/such/dir/out.prn")}) {
    ProcessRun process;
    char interchange[kFileNameSize];
    std::snprintf(interchange, sizeof interchange, "%s", target.c_str());
    // GoogleTest allows one stderr capture at a time, so each pass has to fetch its own before the
    // next begins.
    testing::internal::CaptureStderr();
    EXPECT_EQ(process.run({dir.file("capture")}, interchange), -1) << target;
    std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_NE(errors.find(target), std::string::npos) << errors;
    EXPECT_EQ(process.import.console.text().find("1 written"), std::string::npos);
  }
}

// A full table stops the import as a value: its messages come last,
// nothing more is scanned or written, and the interchange file stays as it
// was: a file made anew takes its name only when it is whole.
TEST(ProcessCaptures, AFullTableStopsTheImportWithStatus255) {
  TempDir dir;
  std::string capture = std::string(kBanner) + kHeader;
  const std::string line = kIbm;
  for (int i = 0; i < 20; ++i)
    capture += std::string{static_cast<char>('A' + i), 'B', 'C'} + line.substr(3);
  write_file(dir.file("capture"), capture);
  write_file(dir.file("other"), capture);
  std::string shown = dir.file("capture");
  for (char& ch : shown) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  for (int append : {0, 1}) {
    write_file(dir.file("out.prn"), crlf("OLD,1\n"));
    ProcessRun process;
    setenv("ZAN_FREE_MEMORY", "627", 1);  // 19 records, a table of 9
    process.import.settings.APPEND_ASCII_OUTPUT = static_cast<short>(append);
    char interchange[kFileNameSize];
    std::snprintf(interchange, sizeof interchange, "%s", dir.file("out.prn").c_str());
    process.run({dir.file("capture"), dir.file("other")}, interchange);
    EXPECT_EQ(process.import.run.stop_status, 255);
    const std::string text = process.import.console.text();
    const std::string last = "ZAN - Too many quotes (9) in file " + shown +
                             "\n     Split file and rerun with individual files\n";
    ASSERT_GE(text.size(), last.size()) << text;
    EXPECT_EQ(text.substr(text.size() - last.size()), last) << text;
    EXPECT_EQ(text.find("OTHER"), std::string::npos) << text;
    EXPECT_EQ(read_file(dir.file("out.prn")), crlf("OLD,1\n"));
  }
}

// The table takes memory as it fills: it starts small and doubles, never
// to the whole budget, and keeps every quote it grows over.
TEST(ProcessCaptures, TheTableGrowsAsItFills) {
  TempDir dir;
  std::string capture = std::string(kBanner) + kHeader;
  const std::string line = kIbm;
  for (int i = 0; i < 3000; ++i) {
    // The index is written as three base-26 letters, so each symbol differs and no quote is
    // discarded as a duplicate. The last, 2999, gives 4, 11, 9, which is ELJ.
    std::string symbol = {static_cast<char>('A' + i / 676), static_cast<char>('A' + i / 26 % 26),
                          static_cast<char>('A' + i % 26)};
    // Dropping the three letters of IBM and putting three others in front keeps the columns in
    // place.
    capture += symbol + line.substr(3);
  }
  write_file(dir.file("capture"), capture);
  ProcessRun process;  // a budget of 9000 quotes
  char interchange[kFileNameSize];
  std::snprintf(interchange, sizeof interchange, "%s", dir.file("out.prn").c_str());
  EXPECT_EQ(process.run({dir.file("capture")}, interchange), 0);
  EXPECT_NE(process.import.console.text().find("ZAN - memory available for 9000 quotes\n"),
            std::string::npos);
  EXPECT_NE(process.import.console.text().find("...3000 written (0 duplicates discarded)"),
            std::string::npos)
      << process.import.console.text();
  EXPECT_EQ(lines_of(read_file(dir.file("out.prn"))).size(), 3000u);
  // The table's block ended at 4096 records (1024, 2048, 4096), far below
  // the budget's 9000, and was freed.
  size_t largest = 0;
  for (const TableHeap::Block& block : process.import.heap.blocks()) {
    largest = std::max(largest, block.size);
    if (block.size > 0) {
      EXPECT_FALSE(block.in_use);
    }
  }
  EXPECT_EQ(largest, 4096 * sizeof(QuoteRecord));
}

}  // namespace
