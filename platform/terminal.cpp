#include "platform/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/ending_signals.h"
#include "platform/terminal_capabilities.h"

namespace {

void append_number(std::string& out, int value) { out += std::to_string(value); }

void append_move(std::string& out, int row, int column) {
  out += "\033[";
  append_number(out, row + 1);
  out += ';';
  append_number(out, column + 1);
  out += 'H';
}

// What the terminal is switched into, and back out of.  Autowrap is off so
// that the last cell of the screen never scrolls it.
constexpr char kEnterSequence[] = "\033[?1049h\033[>4;1m\033[?7l\033[0m\033[H\033[2J";
constexpr char kMouseOn[] = "\033[?1000h\033[?1002h\033[?1006h";
constexpr char kMouseOff[] = "\033[?1006l\033[?1002l\033[?1000l";
constexpr char kLeaveSequence[] =
    "\033[0m\033[?1006l\033[?1002l\033[?1000l\033[>4m\033[?7h\033[?25h\033[?1049l";

// The one active terminal, for the signal handlers and the exit handler.
Terminal* g_terminal = nullptr;
termios g_saved_termios{};
bool g_have_saved = false;
volatile sig_atomic_t g_taken = 0;      // raw mode and alternate screen in force
volatile sig_atomic_t g_resized = 0;    // SIGWINCH or SIGCONT since the last look
volatile sig_atomic_t g_suspended = 0;  // another program has the terminal
volatile sig_atomic_t g_mouse_on = 0;   // mouse reports asked for

// Async-signal-safe: gives the terminal back as it was found.
void restore_terminal() {
  if (!g_taken) return;
  write_to_terminal(kLeaveSequence, sizeof kLeaveSequence - 1);
  if (g_have_saved) tcsetattr(STDIN_FILENO, TCSANOW, &g_saved_termios);
  g_taken = 0;
}

termios raw_termios() {
  termios raw = g_saved_termios;
  raw.c_iflag &=
      ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | IEXTEN);
  raw.c_cflag |= CS8;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  return raw;
}

void take_terminal() {
  termios raw = raw_termios();
  tcsetattr(STDIN_FILENO, TCSANOW, &raw);
  write_to_terminal(kEnterSequence, sizeof kEnterSequence - 1);
  if (g_mouse_on) write_to_terminal(kMouseOn, sizeof kMouseOn - 1);
  g_taken = 1;
}

// Ctrl-C and the ending signals: the terminal is restored before the
// program ends by the signal.  While another program has the terminal,
// Ctrl-C is that program's: the setup program waits on.
void on_fatal_signal(int signal_number) {
  if (g_suspended && signal_number == SIGINT) return;
  restore_terminal();
  end_by_signal(signal_number);
}

// Stops the process now: the stop signal is blocked while its handler
// runs, so it is let through for the moment of the stop.
void stop_now() {
  ::signal(SIGTSTP, SIG_DFL);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &stop, nullptr);
  ::raise(SIGTSTP);
  sigprocmask(SIG_BLOCK, &stop, nullptr);
}

// Ctrl-Z: give the terminal back, stop, and take it again on continuing.
void on_stop_signal(int) {
  int errno_saved = errno;
  bool taken = g_taken;
  restore_terminal();
  stop_now();
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  action.sa_handler = on_stop_signal;
  sigaction(SIGTSTP, &action, nullptr);
  if (taken && !g_suspended) take_terminal();
  g_resized = 1;
  errno = errno_saved;
}

void on_resize_signal(int) { g_resized = 1; }

void at_program_exit() { restore_terminal(); }

void install_handlers() {
  catch_ending_signals(on_fatal_signal);
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  action.sa_handler = on_stop_signal;
  sigaction(SIGTSTP, &action, nullptr);
  action.sa_handler = on_resize_signal;
  sigaction(SIGWINCH, &action, nullptr);
  sigaction(SIGCONT, &action, nullptr);
}

bool terminal_size(int& rows, int& columns) {
  winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_row == 0 || size.ws_col == 0)
    return false;
  rows = size.ws_row;
  columns = size.ws_col;
  return true;
}

}  // namespace

std::string attribute_sgr(uint8_t attribute, bool monochrome) {
  int foreground = attribute & 0x0F;
  int background = (attribute >> 4) & 0x07;
  std::string out = "\033[0";
  if (monochrome) {
    // As a monochrome adapter showed the bytes: light on dark as normal
    // text, bright as bold, blue on black (0x01, 0x09) underlined, a light
    // background as reverse video, and nothing-on-nothing invisible.
    if (background >= 7 || (background != 0 && foreground == 0)) out += ";7";
    if (foreground & 8) out += ";1";
    if ((foreground & 7) == 1 && background == 0) out += ";4";
    if (foreground == 0 && background == 0) out += ";8";
  } else {
    out += ';';
    append_number(out, (foreground & 8 ? 90 : 30) + ansi_colour(foreground & 7));
    out += ';';
    append_number(out, 40 + ansi_colour(background));
  }
  if (attribute & 0x80) out += ";5";
  out += 'm';
  return out;
}

std::string FrameWriter::frame(const CellGrid& cells, const CursorState& cursor) {
  std::string out;
  bool whole = !have_previous_;
  int attribute = -1;
  int next_row = -1, next_column = -1;  // where the terminal's cursor is
  for (int row = 0; row < kScreenRows; ++row) {
    for (int column = 0; column < kScreenColumns; ++column) {
      const Cell& cell = cells[row * kScreenColumns + column];
      if (!whole && cell == previous_[row * kScreenColumns + column]) continue;
      if (out.empty()) out += whole ? "\033[?25l\033[0m\033[2J" : "\033[?25l";
      if (row != next_row || column != next_column) append_move(out, row, column);
      if (cell.attribute != attribute) {
        out += attribute_sgr(cell.attribute, monochrome_);
        attribute = cell.attribute;
      }
      char32_t shown = cp437_to_unicode(cell.ch);
      append_utf8(out, shown);
      next_row = row;
      // Lines, blocks, letters and arrows take one column everywhere; for
      // the other symbols some terminals take two, so the next cell is
      // placed anew.
      next_column = shown < 0x2000 || (shown >= 0x2190 && shown <= 0x2195) ||
                            (shown >= 0x2500 && shown <= 0x259F)
                        ? column + 1
                        : -1;
    }
  }
  bool cursor_changed = whole || !(cursor == previous_cursor_);
  if (!out.empty() || cursor_changed) {
    if (cursor.visible) {
      append_move(out, cursor.row, cursor.column);
      out += "\033[?25h";
    } else if (out.empty()) {
      out += "\033[?25l";
    }
  }
  previous_ = cells;
  previous_cursor_ = cursor;
  have_previous_ = true;
  return out;
}

std::unique_ptr<Terminal> Terminal::open() {
  if (g_terminal != nullptr) return nullptr;
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) return nullptr;
  if (tcgetattr(STDIN_FILENO, &g_saved_termios) != 0) return nullptr;
  g_have_saved = true;
  std::unique_ptr<Terminal> terminal(new Terminal());
  return terminal;
}

Terminal::Terminal() {
  // The terminfo entry is read once, for the frames and the attributes.
  monochrome_ = !terminal_shows_colours();
  frames_ = FrameWriter(monochrome_);
  g_terminal = this;
  g_mouse_on = 0;
  static bool exit_handler = false;
  if (!exit_handler) {
    std::atexit(at_program_exit);
    exit_handler = true;
  }
  install_handlers();
  enter();
}

Terminal::~Terminal() {
  leave();
  g_terminal = nullptr;
}

void Terminal::enter() {
  std::fflush(stdout);
  take_terminal();
  frames_.invalidate();
  too_small_ = false;
}

void Terminal::leave() {
  std::fflush(stdout);
  restore_terminal();
}

void Terminal::write_all(const std::string& bytes) {
  write_to_terminal(bytes.data(), bytes.size());
}

std::string too_small_screen(int columns, int rows) {
  const std::string message = "The screen needs at least 80 columns and 25 rows (it has " +
                              std::to_string(columns) + " x " + std::to_string(rows) +
                              "). Make the window larger to go on.";
  // Autowrap is off: the words are laid onto rows here, each row placed
  // by address, a word longer than a row cut into pieces.
  const size_t width = columns > 0 ? static_cast<size_t>(columns) : 1;
  std::vector<std::string> lines(1);
  size_t at = 0;
  while (at < message.size()) {
    size_t end = message.find(' ', at);
    if (end == std::string::npos) end = message.size();
    std::string word = message.substr(at, end - at);
    at = end + 1;
    while (!word.empty()) {
      std::string& line = lines.back();
      const size_t needed = line.empty() ? word.size() : line.size() + 1 + word.size();
      if (needed <= width) {
        if (!line.empty()) line += ' ';
        line += word;
        word.clear();
      } else if (line.empty()) {
        line = word.substr(0, width);
        word.erase(0, width);
        lines.emplace_back();
      } else {
        lines.emplace_back();
      }
    }
  }
  if (lines.back().empty()) lines.pop_back();
  std::string out = "\033[0m\033[H\033[2J";
  for (size_t row = 0; row < lines.size() && (rows <= 0 || row < static_cast<size_t>(rows));
       ++row) {
    append_move(out, static_cast<int>(row), 0);
    out += lines[row];
  }
  return out;
}

bool is_quit_key(int key) {
  const int ch = key & 0xFF;
  return key == kKeyEsc || ch == 0x03 || ch == 0x1C;
}

void Terminal::check_size() {
  if (g_resized) {
    g_resized = 0;
    frames_.invalidate();
  }
  int rows = 0, columns = 0;
  bool small = terminal_size(rows, columns) && (rows < kScreenRows || columns < kScreenColumns);
  if (small) {
    if (!too_small_ || columns != small_columns_ || rows != small_rows_)
      write_all(too_small_screen(columns, rows));
    small_columns_ = columns;
    small_rows_ = rows;
    too_small_ = true;
    frames_.invalidate();
  } else if (too_small_) {
    too_small_ = false;
    frames_.invalidate();
  }
}

void Terminal::present(const CellGrid& cells, const CursorState& cursor) {
  last_cells_ = cells;
  last_cursor_ = cursor;
  have_frame_ = true;
  if (suspended_) return;
  check_size();
  if (too_small_) return;
  std::string bytes = frames_.frame(cells, cursor);
  if (!bytes.empty()) write_all(bytes);
}

void Terminal::beep() { write_to_terminal("\a", 1); }

void Terminal::suspend() {
  if (suspended_) return;
  leave();
  suspended_ = true;
  g_suspended = 1;
}

void Terminal::resume() {
  if (!suspended_) return;
  suspended_ = false;
  g_suspended = 0;
  enter();
  if (have_frame_) present(last_cells_, last_cursor_);
}

void Terminal::enable_mouse(bool on) {
  if (on == mouse_on_) return;
  mouse_on_ = on;
  g_mouse_on = on;
  if (suspended_) return;
  if (on)
    write_to_terminal(kMouseOn, sizeof kMouseOn - 1);
  else
    write_to_terminal(kMouseOff, sizeof kMouseOff - 1);
}

// Reads what the terminal has sent into the decoder, waiting up to the
// timeout (-1: until something comes).  1 when bytes came, 0 when the
// time ran out, -1 when a signal broke the wait.
int Terminal::read_into_decoder(int timeout_ms) {
  pollfd poller{STDIN_FILENO, POLLIN, 0};
  int ready = ::poll(&poller, 1, timeout_ms);
  if (ready < 0) return -1;
  if (ready == 0) return 0;
  uint8_t buffer[256];
  ssize_t count = ::read(STDIN_FILENO, buffer, sizeof buffer);
  if (count < 0 && (errno == EINTR || errno == EAGAIN)) return -1;
  if (count <= 0) {
    // The terminal has gone: nothing more will come.  Esc leaves every
    // screen, so the program ends instead of waiting for ever.
    decoder_.feed(0x1B);
    decoder_.expire();
    return 1;
  }
  decoder_.feed(buffer, static_cast<size_t>(count));
  return 1;
}

KeyEvent Terminal::wait_key() {
  // While another program has had the terminal, keys are read without
  // echo and one at a time, on the normal screen.
  bool cooked = suspended_;
  if (cooked) {
    termios raw = raw_termios();
    tcsetattr(STDIN_FILENO, TCSANOW, &raw);
  }
  KeyEvent event;
  for (;;) {
    // Behind the message of a small terminal nothing is chosen, saved or
    // run: only the quit keys reach the program.
    if (decoder_.next(event)) {
      if (!too_small_ || suspended_ || is_quit_key(event.key)) break;
      continue;
    }
    if (g_resized && !suspended_) {
      check_size();
      if (!too_small_ && have_frame_) write_all(frames_.frame(last_cells_, last_cursor_));
    }
    if (decoder_.pending()) {
      if (read_into_decoder(kEscapeWaitMs) == 0) decoder_.expire();
    } else {
      read_into_decoder(-1);
    }
  }
  if (cooked) tcsetattr(STDIN_FILENO, TCSANOW, &g_saved_termios);
  return event;
}

bool Terminal::key_waiting() {
  if (decoder_.has_key() || decoder_.pending()) return true;
  pollfd poller{STDIN_FILENO, POLLIN, 0};
  return ::poll(&poller, 1, 0) > 0;
}

void Terminal::discard_waiting() {
  tcflush(STDIN_FILENO, TCIFLUSH);
  decoder_.clear();
}
