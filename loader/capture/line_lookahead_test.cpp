#include "loader/capture/line_lookahead.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

#include "loader/capture/capture.h"
#include "tests/support/test_files.h"

namespace {

// What one scan of a capture file gave: every record of the table, and
// everything it told.
struct ScanResult {
  std::string table;
  std::string told;
  uint32_t quotes = 0;
  uint64_t read_ahead = 0;
};

ScanResult scan_file(const std::string& path, bool read_ahead) {
  Settings settings;
  RecordingConsole console;
  FixedClock clock{LocalTime{1992, 4, 10, 16, 35, 0, 5}};
  TableHeap heap;
  CaptureRun run{settings, console, clock, heap};
  run.quote_limit = 400000;
  run.quote_capacity = 1024;
  run.quote_table = static_cast<QuoteRecord*>(heap.allocate(1024 * sizeof(QuoteRecord)));
  run.lookahead_from_bytes = read_ahead ? 0 : SIZE_MAX;
  run.lookahead_workers = 3;
  scan_capture_file(run, path.c_str());
  ScanResult result;
  result.quotes = run.quote_count;
  result.table.assign(reinterpret_cast<const char*>(run.quote_table),
                      run.quote_count * sizeof(QuoteRecord));
  result.told = console.text();
  result.read_ahead = run.lines_read_ahead;
  heap.release(run.quote_table);
  return result;
}

// The file scanned with and without lines read ahead gives the same
// records and messages; at least read_ahead lines were read ahead and at
// least quotes quotes kept, so that both ways were really taken.
void expect_same_scans(const std::string& path, uint64_t read_ahead, uint32_t quotes) {
  const ScanResult plain = scan_file(path, false);
  const ScanResult ahead = scan_file(path, true);
  EXPECT_EQ(plain.read_ahead, 0u) << path;
  EXPECT_GT(ahead.read_ahead, read_ahead) << path;
  EXPECT_GT(plain.quotes, quotes) << path;
  EXPECT_EQ(plain.quotes, ahead.quotes) << path;
  EXPECT_TRUE(plain.table == ahead.table) << path;
  EXPECT_EQ(plain.told, ahead.told) << path;
}

// A price in eighths as a screen shows it: "12", "12 3/8", "3/4", "12.375".
std::string price(std::mt19937& random, int eighths) {
  const int whole = eighths / 8, part = eighths % 8;
  if (random() % 5 == 0) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", eighths / 8.0);
    return text;
  }
  if (part == 0) return std::to_string(whole);
  const std::string fraction =
      part % 2 == 0 ? std::to_string(part / 2) + "/4" : std::to_string(part) + "/8";
  return whole == 0 ? fraction : std::to_string(whole) + " " + fraction;
}

std::string right_in(std::string line, size_t end, const std::string& text) {
  if (line.size() < end) line.resize(end, ' ');
  line.replace(end - text.size(), text.size(), text);
  return line;
}

std::string symbol(std::mt19937& random) {
  std::string name;
  const size_t length = 1 + random() % 7;
  for (size_t i = 0; i < length; ++i) name.push_back(static_cast<char>('A' + random() % 26));
  return name;
}

// A stock or bond line in its columns, sometimes bent in one of the ways
// real captures are: lower case, stray characters, form feeds, NUL bytes,
// a slash where the volume goes, one byte too long.
std::string stock_line(std::mt19937& random) {
  const int low = 1 + static_cast<int>(random() % 1600),
            high = low + static_cast<int>(random() % 40);
  auto between = [&] {
    return low + static_cast<int>(random() % static_cast<unsigned>(high - low + 1));
  };
  std::string line = symbol(random);
  line = right_in(line, 18, price(random, between()));
  line = right_in(line, 39, price(random, between()));
  line = right_in(line, 50, price(random, high));
  line = right_in(line, 61, price(random, low));
  if (random() % 8 != 0) line = right_in(line, 74, std::to_string(random() % 5000000));
  switch (random() % 24) {
    case 0:
      line[0] = static_cast<char>(line[0] - 'A' + 'a');
      break;
    case 1:
      line[20] = '\f';
      break;
    case 2:
      line[30] = '\0';
      break;
    case 3:
      line = right_in(line, 80, "5/8");
      break;
    case 4:
      line.resize(89, ' ');  // with its newline, 90 bytes: still a quote
      break;
    case 5:
      line.resize(90, ' ');  // 91 bytes: none
      break;
    case 6:
      line[45] = ',';
      break;
    case 7:
      line = "  " + line;
      break;
    default:
      break;
  }
  return line;
}

// A capture of screens of every kind, with exchange sections that read on
// past the lines they were given (so the scan leaves the line order the
// crew read), lines longer than the scan's buffer, and both line ends.
std::string mixed_capture(unsigned seed, size_t bytes) {
  std::mt19937 random(seed);
  std::string capture;
  while (capture.size() < bytes) {
    std::string line;
    const unsigned kind = static_cast<unsigned>(random() % 100);
    if (kind < 70) {
      line = stock_line(random);
    } else if (kind < 73) {
      line = "PRODIGY (R) interactive personal service " + std::to_string(1 + random() % 12) + "/" +
             std::to_string(1 + random() % 28) + "/92 " + std::to_string(1 + random() % 12) +
             ":35 " + (random() % 2 ? "PM" : "AM");
    } else if (kind < 74) {
      line = " PRODIGY(R) interactive personal service 13/45/92 9:99 PM";
    } else if (kind < 75) {
      line = "PRODIGY (R) is no banner";
    } else if (kind < 78) {
      line = "Stock        Last/    Change     Open       High       Low      Volume";
    } else if (kind < 79) {
      line = "Bond          Last   Change";
    } else if (kind < 80) {
      line = "Security      Net Asset     Offering";
    } else if (kind < 84) {
      line = symbol(random) + "X  " + price(random, 1 + static_cast<int>(random() % 800)) +
             (random() % 2 ? "*" : "");
    } else if (kind < 86) {
      line = random() % 2 ? "NYSE" : "AMEX";
      line += "\n  NYSE Comp   229.14\n  Up Vol  85.3  New Highs  45\n  Dn Vol  60.1  New Lows  20";
      // A section without its end reads the quote lines after it.
      if (random() % 3 != 0) line += "\nCopyright 1992 Prodigy Services Co.";
    } else if (kind < 88) {
      line = std::string(100 + random() % 900, static_cast<char>('A' + random() % 26));
    } else if (kind < 90) {
      line = "";
    } else {
      line = "  Market closed " + std::to_string(random());
    }
    capture += line;
    capture += random() % 3 == 0 ? "\n" : "\r\n";
  }
  return capture;
}

TEST(LineLookahead, AProdigyScanGivesTheSameRecordsAndMessagesWithLinesReadAhead) {
  TempDir dir;
  for (unsigned seed : {1u, 2u, 3u}) {
    const std::string path = dir.file("capture" + std::to_string(seed));
    // Blocks are 1 MB: the capture spans several, and a last line without
    // a newline ends it.
    write_file(path, mixed_capture(seed, 3'500'000) + "ZZZ         12    ");
    expect_same_scans(path, 20000, 10000);
  }
}

// A download of rows of every kind: good rows in several date forms,
// missing and unreadable fields, quoted numbers with thousands, symbols
// too long or missing, rows that are no row, month-first dates that turn
// day first, and a header again that moves the columns.
std::string mixed_download(unsigned seed, size_t bytes) {
  std::mt19937 random(seed);
  std::string download = "Symbol,Date,Open,High,Low,Close,Volume\n";
  bool moved = false;  // the columns after a header again
  int day = 0;
  while (download.size() < bytes) {
    std::string row;
    const unsigned kind = static_cast<unsigned>(random() % 100);
    const int low = 100 + static_cast<int>(random() % 9000),
              high = low + static_cast<int>(random() % 300);
    const int open = low + static_cast<int>(random() % static_cast<unsigned>(high - low + 1));
    const int close = low + static_cast<int>(random() % static_cast<unsigned>(high - low + 1));
    auto cents = [](int value) {
      return std::to_string(value / 100) + "." + std::to_string(value % 100 / 10) +
             std::to_string(value % 10);
    };
    day = (day + 1) % 28;
    std::string date = "2024-0" + std::to_string(1 + day % 9) + "-" + (day < 9 ? "0" : "") +
                       std::to_string(day + 1);
    if (kind < 8) date = std::to_string(1 + day % 12) + "/" + std::to_string(1 + day) + "/2024";
    if (kind == 8) date = "2024-02-30";
    if (kind == 9) date = "yesterday";
    std::string symbol = "S" + std::to_string(random() % 4000);
    if (kind == 10) symbol = "TOOLONGSYMBOL";
    if (kind == 11) symbol = "";
    if (kind == 12) symbol = "\"Q,R\"";
    std::string volume = std::to_string(random() % 9000000);
    if (kind == 13) volume = "\"1,234,567\"";
    if (kind == 14) volume = "null";
    if (kind == 15) volume = "12x";
    const std::string prices[] = {cents(open), cents(high), cents(low), cents(close)};
    // Moved columns that a row still fills under the old ones, so that a
    // row read with the columns of before gives other numbers.
    if (moved)
      row = symbol + "," + date + "," + prices[3] + "," + prices[0] + "," + prices[1] + "," +
            prices[2] + "," + volume;
    else
      row = symbol + "," + date + "," + prices[0] + "," + prices[1] + "," + prices[2] + "," +
            prices[3] + "," + volume;
    if (kind == 16) row += ",extra";
    if (kind == 17) row = "   ";
    if (kind == 18) row = std::string(600 + random() % 400, 'x');
    if (kind == 19) row[row.size() / 2] = '\0';
    if (kind == 20 && random() % 20 == 0) {
      moved = !moved;
      row = moved ? "Symbol,Date,Close,Open,High,Low,Volume"
                  : "Symbol,Date,Open,High,Low,Close,Volume";
    }
    download += row + (random() % 4 == 0 ? "\r\n" : "\n");
  }
  return download;
}

TEST(LineLookahead, ADownloadScanGivesTheSameRecordsAndMessagesWithRowsReadAhead) {
  TempDir dir;
  for (unsigned seed : {1u, 2u}) {
    const std::string path = dir.file("quotes" + std::to_string(seed) + ".csv");
    write_file(path, mixed_download(seed, 3'000'000));
    expect_same_scans(path, 15000, 30000);
  }
}

}  // namespace
