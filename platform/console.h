// The console of the loader: one interface with two faces.  On a terminal
// it does the screen work (cursor, colours by IBM attribute byte, a window
// of rows that scrolls, saving the screen around a question); on a pipe or
// a file, or with NO_COLOR set or TERM=dumb, the same characters come out
// as plain text, one screen row a line, and no escape sequence is ever
// written.  Key waits depend on neither face: a key is waited for when
// standard input and standard output are both terminals.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class Console {
 public:
  virtual ~Console() = default;

  // Writes the bytes as they are ("\r\n" stays "\r\n").
  virtual void write(std::string_view text) = 0;
  // printf into write(), in the C locale.
  void print(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void vprint(const char* format, va_list args);

  // IBM text attribute: background * 16 + foreground.
  virtual void set_attribute(uint8_t attribute) { (void)attribute; }
  virtual void clear_screen() {}
  virtual void clear_to_eol() {}
  // 1-based column and row inside the current text window.
  virtual void move_cursor(int column, int row) {
    (void)column;
    (void)row;
  }
  // The text window, 1-based screen coordinates; text scrolls inside it.
  virtual void set_window(int left, int top, int right, int bottom) {
    (void)left;
    (void)top;
    (void)right;
    (void)bottom;
  }
  // A key is waiting in the keyboard buffer (only ever on a terminal).
  virtual bool key_waiting() { return false; }
  // Waits for one key on a terminal; returns 0 at once otherwise.
  virtual int read_key() { return 0; }
  virtual void save_screen() {}
  virtual void restore_screen() {}
  virtual bool is_terminal() const { return false; }
  virtual void flush() {}
  // After an answer was read from standard input: the next text starts a
  // row of its own.  (A terminal echoes the answer's line end itself.)
  virtual void end_line() {}
};

// Plain text to a stream: what pipes, files and tests see.  Every screen
// row becomes one line ending in "\n": "\r\n", "\n\r" and "\n" each end
// a line; a carriage return that sends the cursor back over a row's text
// (a notice written over by the next) ends the row too; a move to another
// place of the screen, a clear and a new window start a new line when the
// row holds text.  Keys are read from the terminal when wait_for_keys is
// set (standard input and output both terminals).
class PlainConsole : public Console {
 public:
  explicit PlainConsole(std::FILE* out, bool wait_for_keys = false)
      : out_(out), wait_for_keys_(wait_for_keys) {}
  void write(std::string_view text) override;
  void flush() override;
  void clear_screen() override { end_line(); }
  void move_cursor(int column, int row) override;
  void set_window(int left, int top, int right, int bottom) override;
  bool key_waiting() override;
  int read_key() override;
  void end_line() override;

 private:
  std::FILE* out_;
  bool wait_for_keys_;
  bool row_has_text_ = false;    // characters written since the last line end
  bool pending_return_ = false;  // a carriage return not yet resolved
};

// Records every character with the attribute in force when it was written,
// and the screen operations asked for, so tests can check both.
class RecordingConsole : public Console {
 public:
  struct Cell {
    char ch;
    uint8_t attribute;
  };
  RecordingConsole();
  void write(std::string_view text) override;
  void set_attribute(uint8_t attribute) override;
  void clear_screen() override;
  void clear_to_eol() override;
  void move_cursor(int column, int row) override;
  void set_window(int left, int top, int right, int bottom) override;
  bool key_waiting() override;
  int read_key() override;
  void save_screen() override;
  void restore_screen() override;
  bool is_terminal() const override { return terminal; }

  std::string text() const;         // every character written, in order
  std::vector<Cell> cells;          // the same characters with their attributes
  std::vector<std::string> events;  // "clear", "eol", "goto 1,4", ...
  std::vector<int> pending_keys;    // keys that read_key hands out
  bool terminal = false;            // pretend to be a terminal
  uint8_t attribute = 0x07;

  // The screen as a terminal shows it: 25 rows of 80 cells.  Text goes in
  // at the cursor; a line feed also returns the carriage (as the terminal
  // driver makes it), and at the window's last row it scrolls the window's
  // rows; a character past the right edge goes on the next row.
  static constexpr int kRows = 25;
  static constexpr int kColumns = 80;
  std::string screen_row(int row) const;  // 1-based
  Cell screen_cell(int row, int column) const;
  // The screen's rows each time read_key was called: what the user saw.
  std::vector<std::vector<std::string>> screens_at_key;

 private:
  void new_line();
  Cell screen_[kRows][kColumns];
  int window_left_ = 1, window_top_ = 1, window_bottom_ = kRows;
  int cursor_row_ = 1, cursor_column_ = 1;  // on the screen, 1-based
};

// The console for standard output: a terminal console when stdout is a
// terminal and neither NO_COLOR is set nor TERM is "dumb"; plain otherwise.
// Either waits for keys exactly when standard input and output are both
// terminals.
std::unique_ptr<Console> make_stdout_console();
