// A display for headless tests: keeps every frame the kit presents (the
// kit presents one just before it waits for a key) and counts the bells.
#pragma once

#include <vector>

#include "platform/terminal_cells.h"
#include "setup/kit/screen.h"

class RecordingDisplay : public Display {
 public:
  void present(const CellGrid& cells, const CursorState& cursor) override {
    frames.push_back({cells, cursor});
  }
  void beep() override { ++beeps; }
  void suspend() override {
    is_suspended = true;
    ++suspends;
  }
  void resume() override {
    is_suspended = false;
    ++resumes;
  }
  bool suspended() const override { return is_suspended; }
  bool has_mouse() const override { return true; }
  void enable_mouse(bool on) override { mouse = on; }

  // A frame read like the kit's screen.
  static Cell cell(const ScreenCopy& frame, int row, int column) {
    return frame.cells[row * kScreenColumns + column];
  }
  static std::string text(const ScreenCopy& frame, int row, int column, int length) {
    std::string out;
    for (int i = 0; i < length; ++i)
      out.push_back(static_cast<char>(cell(frame, row, column + i).ch));
    return out;
  }

  std::vector<ScreenCopy> frames;
  int beeps = 0;
  int suspends = 0, resumes = 0;
  bool is_suspended = false;
  bool mouse = false;
};
