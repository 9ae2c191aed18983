// The text screen as the kit keeps it: 80 x 25 cells, each a code-page-437
// character and an IBM attribute byte (background * 16 + foreground), the
// way text memory held them.  The terminal layer puts these cells on a
// Linux terminal.
#pragma once

#include <array>
#include <cstdint>

constexpr int kScreenRows = 25;
constexpr int kScreenColumns = 80;

struct Cell {
  uint8_t ch = ' ';
  uint8_t attribute = 0x07;
  bool operator==(const Cell&) const = default;
};

using CellGrid = std::array<Cell, kScreenRows * kScreenColumns>;

// Where the text cursor stands on the screen and whether it shows.
struct CursorState {
  int row = 0;
  int column = 0;
  bool visible = true;
  bool operator==(const CursorState&) const = default;
};

// What shows the cells: the terminal, or nothing in headless use.
class Display {
 public:
  virtual ~Display() = default;
  // Shows the whole screen; only what changed since the last frame needs
  // to reach the device.
  virtual void present(const CellGrid& cells, const CursorState& cursor) = 0;
  // Sounds the bell (BEL through the console output).
  virtual void beep() = 0;
  // Gives the terminal back to ordinary line-mode use (normal screen,
  // cooked input) and takes it again; resume() draws the whole screen anew
  // at the next present().
  virtual void suspend() = 0;
  virtual void resume() = 0;
  virtual bool suspended() const = 0;
  // The device reports mouse buttons and the wheel.
  virtual bool has_mouse() const = 0;
  virtual void enable_mouse(bool on) = 0;
  // The device shows no colours (NO_COLOR, or a terminal without them):
  // the program draws with the attribute bytes of a monochrome screen.
  virtual bool monochrome() const { return false; }
};
