// Prodigy quote lines read ahead of the scan by a crew of threads.
//
// The scan of a Prodigy capture is one pass in file order (banners set the
// date, column headers the screen kind, and a line that is no quote may
// start a section that reads on), but what a stock line's columns give
// does not depend on any of that.  So the crew reads the columns of the
// lines ahead (read_stock_columns), block by block, while the scan goes
// on, and the scan takes the result of each line it reaches instead of
// reading the columns itself.  A line is known by where it starts in the
// file's text and by its length, so a line the scan reads in another way
// (in pieces, or by a parser that reads on) simply finds no result.
#pragma once

#include <cstdint>
#include <vector>

#include "loader/capture/capture.h"
#include "loader/capture/work_crew.h"
#include "platform/text_file.h"

class StockLookahead {
 public:
  // A crew of workers threads for the reader's file; no line is read
  // ahead when workers is 0 or no thread can be started.
  StockLookahead(TextReader& reader, unsigned workers);
  StockLookahead(const StockLookahead&) = delete;
  StockLookahead& operator=(const StockLookahead&) = delete;
  ~StockLookahead();

  // The columns of the line that the scan has just read: it began at
  // position (the reader's position before the read) and is bytes long.
  // nullptr when it was not read ahead.  Each call reads on to keep the
  // crew ahead of the reader.
  const StockColumns* find(uint64_t position, int bytes);

  // Threads that a scan of this machine uses for the crew: the scan and
  // the file's reading thread take two.
  static unsigned workers_to_use() { return WorkCrew::threads_to_use(2, 8); }

 private:
  struct Line {
    uint64_t start = 0;  // in the file's text
    int bytes = 0;
    StockColumns columns;
  };
  struct Block {
    uint64_t start = 0, end = 0;  // the text the block covers
    bool starts_line = false;     // its first byte begins a line
    std::vector<char> text;
    std::vector<std::vector<Line>> parts;  // one list per part, in order
  };

  void read_part(const Block& block, size_t part, std::vector<Line>& lines) const;
  // Hands the text from start on (a line boundary when starts_line) to the
  // crew as the next block; false at the end of the text.
  bool begin_block(uint64_t start, bool starts_line);

  TextReader& reader_;
  WorkCrew crew_;
  size_t parts_ = 0;  // of each block

  Block current_;               // the block the scan is in
  Block next_;                  // the block the crew reads
  bool pending_ = false;        // next_ was handed to the crew
  bool ended_ = false;          // no more text to read ahead
  size_t part_ = 0, line_ = 0;  // where find is in current_
};
