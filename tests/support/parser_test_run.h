// For the parser tests: a fresh import run with a small quote table, a
// fixed clock and a recording console, capture lines placed by column, and
// a scan of a capture text through one parser.
#pragma once

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "loader/capture/capture.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/memory_budget.h"
#include "platform/text_file.h"

struct ParserRun {
  explicit ParserRun(LocalTime today = LocalTime{2026, 4, 10, 16, 35, 0, 5}, uint32_t limit = 64)
      : clock(today), table(limit), run(settings, console, clock, heap) {
    run.quote_table = table.data();
    run.quote_limit = limit;
    run.quote_capacity = run.quote_limit;
  }
  ~ParserRun() {
    reader.close();
    if (stream) std::fclose(stream);
  }

  // Hands one line (normally ending in "\n") to a parser.
  int line(CaptureParser parser, const std::string& text) {
    std::vector<char> buffer(text.begin(), text.end());
    buffer.resize(512, '\0');
    return parser(run, buffer.data(), static_cast<int>(text.size()), scratch);
  }

  // Reads a capture text line by line, as the scan does, handing each line
  // to the parser; parsers that read ahead read from the same text.
  // Returns how many lines the parser took.
  int scan(CaptureParser parser, const std::string& capture) {
    reader.close();
    if (stream) std::fclose(stream);
    contents = capture;
    stream = fmemopen(contents.data(), contents.size(), "r");
    reader.attach(stream);
    run.capture = &reader;
    int taken = 0;
    char buffer[512];
    int length;
    while ((length = reader.read_line(buffer, sizeof buffer)) > 0) {
      if (parser(run, buffer, length, scratch)) ++taken;
      if (run.quote_count >= run.quote_limit) break;
    }
    run.capture = nullptr;
    return taken;
  }

  const QuoteRecord& quote(uint32_t index) const { return table.at(index); }

  Settings settings;
  RecordingConsole console;
  FixedClock clock;
  TableHeap heap;
  std::vector<QuoteRecord> table;
  CaptureRun run;
  QuoteRecord scratch{};
  TextReader reader;
  std::string contents;
  std::FILE* stream = nullptr;
};

// A line made of texts placed at columns (from 0), blanks between, ended
// by "\n".
inline std::string placed(std::vector<std::pair<int, std::string>> fields) {
  std::string line;
  for (auto& [column, text] : fields) {
    if (line.size() < static_cast<size_t>(column)) line.resize(column, ' ');
    line.replace(column, text.size(), text);
  }
  return line + "\n";
}

// A text right-aligned so that it ends just before column end.
inline std::pair<int, std::string> right(int end, const std::string& text) {
  return {end - static_cast<int>(text.size()), text};
}

// A record as "SYMBOL date high low close open volume", printed here with
// the C library so that the check does not go through the code under test.
inline std::string describe(const QuoteRecord& quote) {
  char text[160];
  std::snprintf(text, sizeof text, "%s %lx %.3f %.3f %.3f %.3f %.0f", quote.symbol,
                static_cast<unsigned long>(quote.date), quote.high, quote.low, quote.close,
                quote.open, quote.volume);
  return text;
}

inline std::vector<std::string> describe_all(const ParserRun& p) {
  std::vector<std::string> out;
  for (uint32_t i = 0; i < p.run.quote_count; ++i) out.push_back(describe(p.quote(i)));
  return out;
}
