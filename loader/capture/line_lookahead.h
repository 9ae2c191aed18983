// Quote lines read ahead of the scan by a crew of threads.
//
// The scan of a capture is one pass in file order (a Prodigy banner sets
// the date, a column header the screen kind, a download's header its
// columns, and a line may start a section that reads on), but what the
// columns of a quote line give depends on little or none of that.  So the
// crew reads the columns of the lines ahead, block by block, while the
// scan goes on, and the scan takes the result of each line it reaches
// instead of reading the columns itself.  A line is known by where it
// starts in the file's text and by its length, so a line the scan reads in
// another way (in pieces, or by a parser that reads on) simply finds no
// result.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "loader/capture/capture.h"
#include "loader/capture/work_crew.h"
#include "platform/text_file.h"

// Threads that a scan of this machine uses for a crew: the scan and the
// file's reading thread take two.
inline unsigned lookahead_workers_to_use() { return WorkCrew::threads_to_use(2, 8); }

template <typename Columns>
class LineLookahead {
 public:
  // Reads the columns of one whole line (its newline included, no NUL byte
  // in it) on any thread; true when the scan is to find them.
  using LineReader = std::function<bool(const char* line, int bytes, Columns& columns)>;
  // Called on the scan's thread as each block is handed to the crew: the
  // reader for its lines (which may keep what the scan knows then).
  using BlockReader = std::function<LineReader()>;

  // A crew of workers threads for the reader's file, for lines of at most
  // longest bytes (at most the scan's line buffer less one); no line is
  // read ahead when workers is 0 or no thread can be started.
  LineLookahead(TextReader& reader, unsigned workers, int longest, BlockReader block_reader);
  LineLookahead(const LineLookahead&) = delete;
  LineLookahead& operator=(const LineLookahead&) = delete;
  ~LineLookahead();

  // The columns of the line that the scan has just read: it began at
  // position (the reader's position before the read) and is bytes long.
  // nullptr when it was not read ahead.  Each call reads on to keep the
  // crew ahead of the reader.
  const Columns* find(uint64_t position, int bytes);

 private:
  struct Line {
    uint64_t start = 0;  // in the file's text
    int bytes = 0;
    Columns columns;
  };
  struct Block {
    uint64_t start = 0, end = 0;  // the text the block covers
    bool starts_line = false;     // its first byte begins a line
    std::vector<char> text;
    std::vector<std::vector<Line>> parts;  // one list per part, in order
  };

  void read_part(const Block& block, size_t part, const LineReader& read_line,
                 std::vector<Line>& lines) const;
  // Hands the text from start on (a line boundary when starts_line) to the
  // crew as the next block; false at the end of the text.
  bool begin_block(uint64_t start, bool starts_line);

  TextReader& reader_;
  WorkCrew crew_;
  const int longest_;
  const BlockReader block_reader_;
  LineReader line_reader_;  // of the block the crew reads
  size_t parts_ = 0;        // of each block

  Block current_;               // the block the scan is in
  Block next_;                  // the block the crew reads
  bool pending_ = false;        // next_ was handed to the crew
  bool ended_ = false;          // no more text to read ahead
  size_t part_ = 0, line_ = 0;  // where find is in current_
};
