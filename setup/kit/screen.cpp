/*
 * Keeps the character grid as one flat array, row after row, with the cursor beside it. Writes
 * outside the grid are dropped or cut to its edges, so callers may draw partly off the screen.
 */
#include "setup/kit/screen.h"

#include <algorithm>

namespace {
// The column needs its own check: column 80 of row 3 would be index 320, the first cell of row 4.
bool on_screen(int row, int column) {
  return row >= 0 && row < kScreenRows && column >= 0 && column < kScreenColumns;
}
}  // namespace

Screen::Screen() { clear(); }

Cell Screen::at(int row, int column) const {
  if (!on_screen(row, column)) return Cell{};
  return cells_[row * kScreenColumns + column];
}

void Screen::put(int row, int column, Cell cell) {
  if (on_screen(row, column)) cells_[row * kScreenColumns + column] = cell;
}

void Screen::put_char(int row, int column, uint8_t ch, uint8_t attribute) {
  put(row, column, Cell{ch, attribute});
}

void Screen::set_attribute(int row, int column, uint8_t attribute) {
  if (on_screen(row, column)) cells_[row * kScreenColumns + column].attribute = attribute;
}

// A rectangle wholly outside draws nothing: rows 30 to 40 become 30 to 24, and the loop never
// starts.
void Screen::fill(int top, int left, int bottom, int right, Cell cell) {
  top = std::max(top, 0);
  left = std::max(left, 0);
  bottom = std::min(bottom, kScreenRows - 1);
  right = std::min(right, kScreenColumns - 1);
  for (int row = top; row <= bottom; ++row)
    for (int column = left; column <= right; ++column) cells_[row * kScreenColumns + column] = cell;
}

// Cursor visibility stays as it was; only the position is reset.
void Screen::clear(uint8_t attribute) {
  cells_.fill(Cell{' ', attribute});
  cursor_.row = 0;
  cursor_.column = 0;
}

// Unlike a cell write, a position outside is moved to the nearest edge.
void Screen::set_cursor(int row, int column) {
  cursor_.row = std::clamp(row, 0, kScreenRows - 1);
  cursor_.column = std::clamp(column, 0, kScreenColumns - 1);
}

void Screen::restore(const ScreenCopy& copy) {
  cells_ = copy.cells;
  cursor_ = copy.cursor;
}

std::string Screen::text(int row, int column, int length) const {
  std::string out;
  for (int i = 0; i < length && column + i < kScreenColumns; ++i)
    out.push_back(static_cast<char>(at(row, column + i).ch));
  return out;
}
