// The kit's screen: 80 x 25 cells of character and attribute, and the text
// cursor.  Everything the kit draws goes here first; the display shows it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/terminal_cells.h"

// A copy of the whole screen with its cursor.
struct ScreenCopy {
  CellGrid cells{};
  CursorState cursor{};
};

class Screen {
 public:
  Screen();

  // Cells outside the screen read as a blank in 0x07 and are never written.
  Cell at(int row, int column) const;
  void put(int row, int column, Cell cell);
  void put_char(int row, int column, uint8_t ch, uint8_t attribute);
  void set_attribute(int row, int column, uint8_t attribute);
  // Fills the rectangle (inclusive corners, cut to the screen).
  void fill(int top, int left, int bottom, int right, Cell cell);
  void clear(uint8_t attribute = 0x07);

  const CellGrid& cells() const { return cells_; }
  const CursorState& cursor() const { return cursor_; }
  void set_cursor(int row, int column);
  void show_cursor(bool visible) { cursor_.visible = visible; }

  ScreenCopy copy() const { return {cells_, cursor_}; }
  void restore(const ScreenCopy& copy);

  // For tests: the characters of a row from a column, and its attributes.
  std::string text(int row, int column = 0, int length = kScreenColumns) const;
  uint8_t attribute(int row, int column) const { return at(row, column).attribute; }

 private:
  CellGrid cells_{};
  CursorState cursor_{};
};
