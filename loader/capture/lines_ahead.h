// The lines of a capture that a crew of threads reads ahead of the scan,
// for the parsers of one service: what the crew read of the line the scan
// has just read is handed to the parsers through a pointer of the run.
#pragma once

#include <cstdint>
#include <utility>

#include "loader/capture/capture.h"
#include "loader/capture/line_lookahead.h"

class LinesAhead {
 public:
  virtual ~LinesAhead() = default;
  // The scan has read the line that began at position (in the file's
  // text) and is bytes long: what was read ahead of it goes to the
  // parsers, in place of what the line before had.  False when the line
  // was not read ahead (the parsers then see nothing ahead).
  virtual bool find(CaptureRun& run, uint64_t position, int bytes) = 0;
  // The scan of the file is over: the parsers see nothing ahead.
  virtual void forget(CaptureRun& run) = 0;
};

// The columns of a service's lines, read by a LineLookahead and handed to
// the parsers through the run's pointer ahead.
template <typename Columns, const Columns* CaptureRun::*ahead>
class ColumnsAhead final : public LinesAhead {
 public:
  ColumnsAhead(TextReader& capture, unsigned workers, int longest,
               typename LineLookahead<Columns>::BlockReader block_reader)
      : lines_(capture, workers, longest, std::move(block_reader)) {}

  bool find(CaptureRun& run, uint64_t position, int bytes) override {
    run.*ahead = lines_.find(position, bytes);
    return run.*ahead != nullptr;
  }
  void forget(CaptureRun& run) override { run.*ahead = nullptr; }

 private:
  LineLookahead<Columns> lines_;
};
