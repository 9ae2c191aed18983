#include "platform/console.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/format_text.h"

void Console::print(const char* format, ...) {
  va_list args;
  va_start(args, format);
  vprint(format, args);
  va_end(args);
}

void Console::vprint(const char* format, va_list args) {
  format_and_write([this](std::string_view text) { write(text); }, format, args);
}

void PlainConsole::write(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), out_);
}

void PlainConsole::flush() { std::fflush(out_); }

RecordingConsole::RecordingConsole() {
  for (auto& row : screen_)
    for (Cell& cell : row) cell = {' ', 0x07};
}

void RecordingConsole::new_line() {
  cursor_column_ = 1;
  if (cursor_row_ != window_bottom_) {
    if (cursor_row_ < kRows) ++cursor_row_;
    return;
  }
  for (int row = window_top_; row < window_bottom_; ++row)
    std::copy(std::begin(screen_[row]), std::end(screen_[row]), std::begin(screen_[row - 1]));
  for (Cell& cell : screen_[window_bottom_ - 1]) cell = {' ', attribute};
}

void RecordingConsole::write(std::string_view text) {
  for (char ch : text) {
    cells.push_back({ch, attribute});
    if (ch == '\r') {
      cursor_column_ = 1;
    } else if (ch == '\n') {
      new_line();
    } else if (static_cast<unsigned char>(ch) >= 0x20) {
      if (cursor_column_ > kColumns) new_line();
      screen_[cursor_row_ - 1][cursor_column_ - 1] = {ch, attribute};
      ++cursor_column_;
    }
  }
}
void RecordingConsole::set_attribute(uint8_t value) { attribute = value; }
void RecordingConsole::clear_screen() {
  events.push_back("clear");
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
  cursor_row_ = std::clamp(window_top_ + row - 1, 1, kRows);
  cursor_column_ = std::clamp(window_left_ + column - 1, 1, kColumns);
}
void RecordingConsole::set_window(int left, int top, int right, int bottom) {
  events.push_back("window " + std::to_string(left) + "," + std::to_string(top) + "," +
                   std::to_string(right) + "," + std::to_string(bottom));
  // As on the terminal: the rows top to bottom scroll, the whole width.
  window_left_ = std::clamp(left, 1, kColumns);
  window_top_ = std::clamp(top, 1, kRows);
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

// ANSI colour index of an IBM colour number: IBM has blue in bit 0 and red
// in bit 2, ANSI the other way round.
int ansi_colour(int ibm) { return ((ibm & 1) << 2) | (ibm & 2) | ((ibm & 4) >> 2); }

class TerminalConsole : public Console {
 public:
  TerminalConsole() {
    std::setvbuf(stdout, nullptr, _IOFBF, 1 << 16);
  }
  ~TerminalConsole() override {
    std::fputs("\033[0m", stdout);
    std::fflush(stdout);
  }
  void write(std::string_view text) override {
    std::fwrite(text.data(), 1, text.size(), stdout);
  }
  void set_attribute(uint8_t attribute) override {
    int fg = attribute & 0x0F;
    int bg = (attribute >> 4) & 0x07;
    std::printf("\033[0;%d;%d%sm", (fg & 8 ? 90 : 30) + ansi_colour(fg & 7),
                40 + ansi_colour(bg), attribute & 0x80 ? ";5" : "");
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
    if (!isatty(STDIN_FILENO)) return false;
    RawMode raw;
    pollfd pfd{STDIN_FILENO, POLLIN, 0};
    return poll(&pfd, 1, 0) > 0;
  }
  int read_key() override {
    flush();
    if (!isatty(STDIN_FILENO)) return 0;
    RawMode raw;
    unsigned char byte = 0;
    if (::read(STDIN_FILENO, &byte, 1) != 1) return 0;
    return byte;
  }
  void save_screen() override { std::fputs("\0337\033[?1049h", stdout); }
  void restore_screen() override { std::fputs("\033[?1049l\0338", stdout); }
  bool is_terminal() const override { return true; }
  void flush() override { std::fflush(stdout); }

 private:
  // Keys are read one at a time, without echo, as the DOS console did.
  struct RawMode {
    termios saved{};
    bool active = false;
    RawMode() {
      if (tcgetattr(STDIN_FILENO, &saved) != 0) return;
      termios raw = saved;
      raw.c_lflag &= ~(ICANON | ECHO);
      raw.c_cc[VMIN] = 1;
      raw.c_cc[VTIME] = 0;
      active = tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0;
    }
    ~RawMode() {
      if (active) tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    }
  };
  int left_ = 1;
  int top_ = 1;
};

}  // namespace

std::unique_ptr<Console> make_stdout_console() {
  const char* no_color = std::getenv("NO_COLOR");
  const char* term = std::getenv("TERM");
  bool plain = !isatty(STDOUT_FILENO) || (no_color && *no_color) ||
               (term && std::strcmp(term, "dumb") == 0);
  if (plain) return std::make_unique<PlainConsole>(stdout);
  return std::make_unique<TerminalConsole>();
}
