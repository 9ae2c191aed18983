#include "platform/console.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "platform/ending_signals.h"
#include "platform/format_text.h"
#include "platform/terminal.h"
#include "platform/terminal_capabilities.h"

void Console::print(const char* format, ...) {
  va_list args;
  va_start(args, format);
  vprint(format, args);
  va_end(args);
}

void Console::vprint(const char* format, va_list args) {
  format_and_write([this](std::string_view text) { write(text); }, format, args);
}

namespace {

// Keys are read one at a time, without echo, as the DOS console did.
struct RawMode {
  termios saved{};
  // Set only once the mode was really changed, so the destructor does not write back settings that
  // were never read.
  bool active = false;
  RawMode() {
    if (tcgetattr(STDIN_FILENO, &saved) != 0) return;
    termios raw = saved;
    // Without ICANON a key arrives before Enter is pressed. ISIG is left alone, so the interrupt
    // key still raises its signal.
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    // With VMIN 1 and VTIME 0 a read blocks until one byte is there, without a time limit.
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    // TCSANOW, unlike TCSAFLUSH, does not discard keys typed ahead.
    active = tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0;
  }
  ~RawMode() {
    if (active) tcsetattr(STDIN_FILENO, TCSANOW, &saved);
  }
  // A copy would restore the terminal a second time.
  RawMode(const RawMode&) = delete;
  RawMode& operator=(const RawMode&) = delete;
};

bool both_are_terminals() { return isatty(STDIN_FILENO) && isatty(STDOUT_FILENO); }

bool terminal_key_waiting() {
  if (!both_are_terminals()) return false;
  // Needed for a mere poll too: in line mode a key does not count as input until Enter.
  RawMode raw;
  pollfd pfd{STDIN_FILENO, POLLIN, 0};
  return poll(&pfd, 1, 0) > 0;
}

int terminal_read_key() {
  if (!both_are_terminals()) return 0;
  RawMode raw;
  unsigned char byte = 0;
  // One byte per call, so a key that sends an escape sequence takes several calls. End of input
  // and errors give 0, like a missing terminal.
  if (::read(STDIN_FILENO, &byte, 1) != 1) return 0;
  return byte;
}

}  // namespace

// The state of the row lives in members because a line end may be split between calls. "abc\r"
// followed by "def" comes out as two lines, while "abc\r" followed by "\n" ends just one.
void PlainConsole::write(std::string_view text) {
  // Written a run at a time: the line ends are the only bytes looked at.
  size_t start = 0;
  auto put_run = [&](size_t end) {
    // An empty run must not settle a pending return, or "\r\n" would end the line twice.
    if (end > start) {
      if (pending_return_) {
        // A return on an empty row adds nothing, so "\n\r" also counts as one line end.
        if (row_has_text_) std::fputc('\n', out_);
        pending_return_ = false;
      }
      std::fwrite(text.data() + start, 1, end - start, out_);
      row_has_text_ = true;
    }
  };
  for (size_t at = 0; at < text.size(); ++at) {
    char ch = text[at];
    if (ch != '\n' && ch != '\r') continue;
    put_run(at);
    start = at + 1;
    if (ch == '\n') {
      std::fputc('\n', out_);
      row_has_text_ = false;
      pending_return_ = false;
    } else {
      // Nothing is written yet: the next character decides whether this return ends the row.
      pending_return_ = true;
    }
  }
  put_run(text.size());
}

// Does nothing on an empty row, so repeated moves and clears leave no blank lines.
void PlainConsole::end_line() {
  if (row_has_text_) std::fputc('\n', out_);
  row_has_text_ = false;
  pending_return_ = false;
}

void PlainConsole::move_cursor(int column, int row) {
  (void)column;
  (void)row;
  end_line();
}

void PlainConsole::set_window(int left, int top, int right, int bottom) {
  (void)left;
  (void)top;
  (void)right;
  (void)bottom;
  end_line();
}

bool PlainConsole::key_waiting() { return wait_for_keys_ && terminal_key_waiting(); }

int PlainConsole::read_key() {
  if (!wait_for_keys_) return 0;
  // Brings the question out before the wait for its answer.
  std::fflush(out_);
  return terminal_read_key();
}

void PlainConsole::flush() { std::fflush(out_); }

RecordingConsole::RecordingConsole() {
  for (auto& row : screen_)
    for (Cell& cell : row) cell = {' ', 0x07};
}

void RecordingConsole::new_line() {
  cursor_column_ = 1;
  // Only the window's last row scrolls. On any other row the cursor moves down and stops at the
  // bottom of the screen.
  if (cursor_row_ != window_bottom_) {
    if (cursor_row_ < kRows) ++cursor_row_;
    return;
  }
  // Rows count from 1 and the array from 0, so screen_[row] is the row below. In a window starting
  // at row 5, row 6 is first copied onto row 5.
  for (int row = window_top_; row < window_bottom_; ++row)
    std::copy(std::begin(screen_[row]), std::end(screen_[row]), std::begin(screen_[row - 1]));
  for (Cell& cell : screen_[window_bottom_ - 1]) cell = {' ', attribute};
}

void RecordingConsole::write(std::string_view text) {
  for (char ch : text) {
    // Control characters are recorded here too, though they take no cell on the screen.
    cells.push_back({ch, attribute});
    if (ch == '\r') {
      cursor_column_ = 1;
    } else if (ch == '\n') {
      new_line();
    } else if (static_cast<unsigned char>(ch) >= 0x20) {
      // The wrap waits for the next character. After 80 characters the column is 81, and a line
      // feed then moves down one row, not two.
      if (cursor_column_ > kColumns) new_line();
      screen_[cursor_row_ - 1][cursor_column_ - 1] = {ch, attribute};
      ++cursor_column_;
    }
  }
}
void RecordingConsole::set_attribute(uint8_t value) { attribute = value; }
void RecordingConsole::clear_screen() {
  events.push_back("clear");
  // Clears the whole screen, not just the window, but the cursor goes to the window's corner.
  for (auto& row : screen_)
    for (Cell& cell : row) cell = {' ', attribute};
  cursor_row_ = window_top_;
  cursor_column_ = window_left_;
}
void RecordingConsole::clear_to_eol() {
  events.push_back("eol");
  for (int column = cursor_column_; column <= kColumns; ++column)
    screen_[cursor_row_ - 1][column - 1] = {' ', attribute};
}
void RecordingConsole::move_cursor(int column, int row) {
  events.push_back("goto " + std::to_string(column) + "," + std::to_string(row));
  // Positions are relative to the window: with its top at 5, row 1 is screen row 5. The limit is
  // the screen, not the window.
  cursor_row_ = std::clamp(window_top_ + row - 1, 1, kRows);
  cursor_column_ = std::clamp(window_left_ + column - 1, 1, kColumns);
}
void RecordingConsole::set_window(int left, int top, int right, int bottom) {
  events.push_back("window " + std::to_string(left) + "," + std::to_string(top) + "," +
                   std::to_string(right) + "," + std::to_string(bottom));
  // As on the terminal: the rows top to bottom scroll, the whole width.
  window_left_ = std::clamp(left, 1, kColumns);
  window_top_ = std::clamp(top, 1, kRows);
  // Needs window_top_ already clamped, as it is the lower bound here.
  window_bottom_ = std::clamp(bottom, window_top_, kRows);
  cursor_row_ = window_top_;
  cursor_column_ = window_left_;
}
std::string RecordingConsole::screen_row(int row) const {
  std::string text;
  for (const Cell& cell : screen_[std::clamp(row, 1, kRows) - 1]) text.push_back(cell.ch);
  return text;
}
RecordingConsole::Cell RecordingConsole::screen_cell(int row, int column) const {
  return screen_[std::clamp(row, 1, kRows) - 1][std::clamp(column, 1, kColumns) - 1];
}
bool RecordingConsole::key_waiting() { return terminal && !pending_keys.empty(); }
int RecordingConsole::read_key() {
  events.push_back("key");
  std::vector<std::string> rows;
  for (int row = 1; row <= kRows; ++row) rows.push_back(screen_row(row));
  // The screen is kept even when no key is handed out, so tests without a terminal can see it too.
  screens_at_key.push_back(rows);
  if (!terminal || pending_keys.empty()) return 0;
  int key = pending_keys.front();
  pending_keys.erase(pending_keys.begin());
  return key;
}
void RecordingConsole::save_screen() { events.push_back("save"); }
void RecordingConsole::restore_screen() { events.push_back("restore"); }
std::string RecordingConsole::text() const {
  std::string all;
  all.reserve(cells.size());
  for (const Cell& cell : cells) all.push_back(cell.ch);
  return all;
}

namespace {

// While a question has the saved screen up (the alternate screen), a
// signal that ends the program first gives the terminal back: the normal
// screen, the cursor where it was, plain attributes.
constexpr char kScreenBack[] = "\033[0m\033[?1049l\0338";
EndingSignalActions g_previous_actions;

void on_ending_signal(int signal_number) {
  write_to_terminal(kScreenBack, sizeof kScreenBack - 1);
  end_by_signal(signal_number);
}

class TerminalConsole : public Console {
 public:
  TerminalConsole() { std::setvbuf(stdout, nullptr, _IOFBF, 1 << 16); }
  ~TerminalConsole() override {
    std::fputs("\033[0m", stdout);
    std::fflush(stdout);
  }
  void write(std::string_view text) override { std::fwrite(text.data(), 1, text.size(), stdout); }
  void set_attribute(uint8_t attribute) override {
    const std::string sgr = attribute_sgr(attribute, false);
    std::fwrite(sgr.data(), 1, sgr.size(), stdout);
  }
  void clear_screen() override {
    std::fputs("\033[2J", stdout);
    move_cursor(1, 1);
  }
  void clear_to_eol() override { std::fputs("\033[K", stdout); }
  void move_cursor(int column, int row) override {
    std::printf("\033[%d;%dH", row + top_ - 1, column + left_ - 1);
  }
  void set_window(int left, int top, int right, int bottom) override {
    left_ = left;
    top_ = top;
    (void)right;
    std::printf("\033[%d;%dr", top, bottom);
    move_cursor(1, 1);
  }
  bool key_waiting() override {
    flush();
    return terminal_key_waiting();
  }
  int read_key() override {
    flush();
    return terminal_read_key();
  }
  void save_screen() override {
    if (!screen_saved_) catch_ending_signals(on_ending_signal, &g_previous_actions);
    screen_saved_ = true;
    std::fputs("\0337\033[?1049h", stdout);
  }
  void restore_screen() override {
    std::fputs("\033[?1049l\0338", stdout);
    flush();
    if (screen_saved_) release_ending_signals(g_previous_actions);
    screen_saved_ = false;
  }
  bool is_terminal() const override { return true; }
  void flush() override { std::fflush(stdout); }

 private:
  int left_ = 1;
  int top_ = 1;
  bool screen_saved_ = false;
};

}  // namespace

std::unique_ptr<Console> make_stdout_console() {
  const bool plain = !isatty(STDOUT_FILENO) || colour_switched_off() || dumb_terminal();
  if (plain) return std::make_unique<PlainConsole>(stdout, both_are_terminals());
  return std::make_unique<TerminalConsole>();
}
