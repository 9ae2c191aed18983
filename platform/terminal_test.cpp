#include "platform/terminal.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

namespace {

TEST(Cp437, BoxLinesBlocksAndLetters) {
  struct Row {
    uint8_t ch;
    char32_t unicode;
  };
  const Row rows[] = {
      {0x00, U' '}, {'A', U'A'},  {0x01, U'\u263A'}, {0x7F, U'\u2302'}, {0x82, U'é'},
      {0xB3, U'│'}, {0xBA, U'║'}, {0xC4, U'─'},      {0xCD, U'═'},      {0xDA, U'┌'},
      {0xC9, U'╔'}, {0xD5, U'╒'}, {0xB8, U'╕'},      {0xD4, U'╘'},      {0xBE, U'╛'},
      {0xDB, U'█'}, {0xDC, U'▄'}, {0xDF, U'▀'},      {0xB0, U'░'},      {0xB2, U'▓'},
      {0xE1, U'ß'}, {0xFE, U'■'}, {0xFF, U'\u00A0'},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(cp437_to_unicode(row.ch), row.unicode) << int(row.ch);
    if (row.ch != 0) {
      EXPECT_EQ(unicode_to_cp437(row.unicode), row.ch) << int(row.ch);
    }
  }
  // Every character maps to a distinct code point (0 shows as a blank).
  for (int a = 1; a < 256; ++a)
    EXPECT_EQ(unicode_to_cp437(cp437_to_unicode(static_cast<uint8_t>(a))), a) << a;
}

TEST(Cp437, Utf8Encoding) {
  std::string out;
  append_utf8(out, U'A');
  append_utf8(out, U'é');
  append_utf8(out, U'─');
  append_utf8(out, U'\U0001F600');
  EXPECT_EQ(out, "A\xc3\xa9\xe2\x94\x80\xf0\x9f\x98\x80");
}

TEST(AttributeSgr, IbmColoursAsAnsi) {
  struct Row {
    uint8_t attribute;
    const char* colour;
    const char* mono;
  };
  // clang-format off
  const Row rows[] = {
      {0x07, "\033[0;37;40m", "\033[0m"},
      {0x1F, "\033[0;97;44m", "\033[0;1m"},    // bright white on blue
      {0x1E, "\033[0;93;44m", "\033[0;1m"},    // yellow on blue
      {0x4E, "\033[0;93;41m", "\033[0;1m"},    // yellow on red
      {0x70, "\033[0;30;47m", "\033[0;7m"},    // black on light grey
      {0x78, "\033[0;90;47m", "\033[0;7;1m"},  // dark grey on light grey
      {0x0B, "\033[0;96;40m", "\033[0;1m"},    // bright cyan on black
      {0x01, "\033[0;34;40m", "\033[0;4m"},    // blue on black: underlined, as on a monochrome adapter
      {0x09, "\033[0;94;40m", "\033[0;1;4m"},  // bright blue on black: bold and underlined
      {0x04, "\033[0;31;40m", "\033[0m"},      // red on black
      {0x00, "\033[0;30;40m", "\033[0;8m"},
      {0x8C, "\033[0;91;40;5m", "\033[0;1;5m"},  // blinking bright red
  };
  // clang-format on
  for (const Row& row : rows) {
    EXPECT_EQ(attribute_sgr(row.attribute, false), row.colour) << int(row.attribute);
    EXPECT_EQ(attribute_sgr(row.attribute, true), row.mono) << int(row.attribute);
  }
}

TEST(FrameWriter, FirstFrameWholeThenOnlyChangedCells) {
  FrameWriter writer;
  CellGrid cells{};
  cells[0] = Cell{0xC9, 0x1E};
  CursorState cursor{2, 3, true};
  std::string first = writer.frame(cells, cursor);
  // Drawn whole: the terminal is cleared first (a larger one shows the
  // screen at its top left and nothing else).
  EXPECT_EQ(
      first.rfind("\033[?25l\033[0m\033[2J\033[1;1H\033[0;93;44m\xe2\x95\x94\033[0;37;40m ", 0),
      0u);
  EXPECT_NE(first.find("\033[3;4H\033[?25h"), std::string::npos);

  EXPECT_EQ(writer.frame(cells, cursor), "");  // nothing changed

  cells[5 * kScreenColumns + 10] = Cell{'A', 0x07};
  cells[5 * kScreenColumns + 11] = Cell{'B', 0x07};
  cells[24 * kScreenColumns + 79] = Cell{0xDB, 0x4F};
  EXPECT_EQ(writer.frame(cells, cursor),
            "\033[?25l\033[6;11H\033[0;37;40mAB\033[25;80H\033[0;97;41m\xe2\x96\x88"
            "\033[3;4H\033[?25h");

  cursor.visible = false;
  EXPECT_EQ(writer.frame(cells, cursor), "\033[?25l");
  writer.invalidate();
  EXPECT_GT(writer.frame(cells, cursor).size(), 2000u);
}

}  // namespace

// The terminal layer on a real pseudo-terminal: raw keys with CR and LF
// kept apart, a lone Esc after its short wait, the alternate screen, and
// the terminal as it was once the layer is gone.
namespace {

// Reads what the child writes until `marker` shows up or time runs out.
bool read_until(int fd, std::string& seen, const std::string& marker, int timeout_ms = 5000) {
  while (seen.find(marker) == std::string::npos) {
    pollfd poller{fd, POLLIN, 0};
    if (::poll(&poller, 1, timeout_ms) <= 0) return false;
    char buffer[4096];
    ssize_t count = ::read(fd, buffer, sizeof buffer);
    if (count <= 0) return false;
    seen.append(buffer, static_cast<size_t>(count));
  }
  return true;
}

struct PtyRun {
  std::string output;
  int status = -1;
};

// Runs `child` on a fresh pseudo-terminal of the given size, sending
// `input` once the child has drawn its first frame.
template <typename Child>
PtyRun run_on_pty(unsigned short rows, unsigned short columns,
                  const std::vector<std::string>& input, Child child) {
  PtyRun run;
  winsize size{rows, columns, 0, 0};
  int master = -1;
  pid_t pid = forkpty(&master, nullptr, nullptr, &size);
  if (pid == 0) _exit(child());
  if (pid < 0) return run;
  read_until(master, run.output, "\033[?25");
  for (const std::string& bytes : input) {
    usleep(100 * 1000);  // longer than the Esc wait: each piece on its own
    if (::write(master, bytes.data(), bytes.size()) < 0) break;
  }
  read_until(master, run.output, "done");
  int status = 0;
  waitpid(pid, &status, 0);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128;
  close(master);
  return run;
}

TEST(TerminalOnPty, RawKeysAlternateScreenAndRestore) {
  PtyRun run = run_on_pty(25, 80, {"\r", "\n", "\x1b", "\x1b[27;5;13~"}, [] {
    termios before{};
    tcgetattr(STDIN_FILENO, &before);
    {
      std::unique_ptr<Terminal> terminal = Terminal::open();
      if (!terminal) return 10;
      CellGrid cells{};
      cells[0] = Cell{0xC9, 0x1E};
      terminal->present(cells, CursorState{0, 1, true});
      int keys[4];
      for (int& key : keys) key = terminal->wait_key().key;
      if (keys[0] != kKeyEnter || keys[1] != kKeyCtrlEnter || keys[2] != kKeyEsc ||
          keys[3] != kKeyCtrlEnter)
        return 11;
    }
    termios after{};
    tcgetattr(STDIN_FILENO, &after);
    if (after.c_lflag != before.c_lflag || after.c_iflag != before.c_iflag) return 12;
    std::printf("done\n");
    std::fflush(stdout);
    return 0;
  });
  EXPECT_EQ(run.status, 0);
  size_t enter = run.output.find("\033[?1049h");
  size_t frame = run.output.find("\033[0;93;44m\xe2\x95\x94");
  size_t leave = run.output.find("\033[?1049l");
  EXPECT_NE(enter, std::string::npos);
  EXPECT_NE(run.output.find("\033[>4;1m"), std::string::npos);  // modified keys on
  EXPECT_NE(run.output.find("\033[>4m"), std::string::npos);    // and off again
  ASSERT_NE(frame, std::string::npos);
  ASSERT_NE(leave, std::string::npos);
  EXPECT_LT(enter, frame);
  EXPECT_LT(frame, leave);
}

TEST(TerminalOnPty, TakenAgainAfterAStopTheMouseReportsAreOnAgain) {
  PtyRun run = run_on_pty(25, 80, {}, [] {
    std::unique_ptr<Terminal> terminal = Terminal::open();
    if (!terminal) return 10;
    terminal->enable_mouse(true);
    terminal->present(CellGrid{}, CursorState{});
    // The handler of Ctrl-Z gives the terminal back and takes it again
    // (a process group without a parent in its session does not stop).
    ::raise(SIGTSTP);
    std::printf("done");
    std::fflush(stdout);
    return 0;
  });
  EXPECT_EQ(run.status, 0);
  size_t left = run.output.find("\033[?1049l");
  ASSERT_NE(left, std::string::npos);
  size_t again = run.output.find("\033[?1049h", left);
  ASSERT_NE(again, std::string::npos);
  EXPECT_NE(run.output.find("\033[?1000h\033[?1002h\033[?1006h", again), std::string::npos);
}

TEST(TerminalOnPty, SmallTerminalShowsAMessage) {
  PtyRun run = run_on_pty(20, 70, {}, [] {
    std::unique_ptr<Terminal> terminal = Terminal::open();
    if (!terminal) return 10;
    CellGrid cells{};
    cells[0] = Cell{'Q', 0x1F};
    terminal->present(cells, CursorState{});
    std::printf("\033[?25done");  // lets the parent go on
    std::fflush(stdout);
    return 0;
  });
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.output.find("The screen needs at least 80 columns and 25 rows (it has 70 x 20)."),
            std::string::npos);
  EXPECT_EQ(run.output.find("Q"), std::string::npos);
}

TEST(TerminalOnPty, AGoneTerminalReadsAsEsc) {
  winsize size{25, 80, 0, 0};
  int master = -1;
  pid_t pid = forkpty(&master, nullptr, nullptr, &size);
  if (pid == 0) {
    alarm(5);  // a wait that never ends fails the test instead of hanging it
    std::unique_ptr<Terminal> terminal = Terminal::open();
    if (!terminal) _exit(10);
    signal(SIGHUP, SIG_IGN);  // the hangup itself is not what is tried here
    terminal->present(CellGrid{}, CursorState{});
    int first = terminal->wait_key().key;
    int second = terminal->wait_key().key;
    _exit(first == kKeyEsc && second == kKeyEsc ? 0 : 11);
  }
  ASSERT_GT(pid, 0);
  std::string seen;
  read_until(master, seen, "\033[?25");
  close(master);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST(TooSmallScreen, TheWholeMessageWrappedToTheWidth) {
  const std::string message =
      "The screen needs at least 80 columns and 25 rows (it has 20 x 10). Make the window larger "
      "to go on.";
  std::string screen = too_small_screen(20, 10);
  // Rows placed by address, none wider than the terminal, all words there.
  std::string words;
  size_t at = 0;
  int rows = 0;
  while ((at = screen.find("\033[", at)) != std::string::npos) {
    size_t end = screen.find('H', at);
    ASSERT_NE(end, std::string::npos);
    size_t next = screen.find("\033[", end);
    std::string row =
        screen.substr(end + 1, next == std::string::npos ? std::string::npos : next - end - 1);
    at = end;
    if (screen.compare(end - 1, 2, "[H") == 0 || row.empty()) continue;  // the clear
    EXPECT_LE(row.size(), 20u) << row;
    if (!words.empty()) words += ' ';
    words += row;
    ++rows;
  }
  EXPECT_EQ(words, message);
  EXPECT_EQ(rows, 5);
  // A word longer than the row is cut, never dropped.
  EXPECT_NE(too_small_screen(4, 40).find("\033[2;1Hscre"), std::string::npos);
}

TEST(TooSmallScreen, OnlyTheQuitKeysPass) {
  EXPECT_TRUE(is_quit_key(kKeyEsc));
  EXPECT_TRUE(is_quit_key(0x2E03));  // Ctrl-C
  EXPECT_TRUE(is_quit_key(0x2B1C));  // Ctrl-backslash
  for (int key : {kKeyEnter, 0x1F73 /* s */, 0x3B00 /* F1 */, kKeyCtrlEnter, 0x4800 /* Up */})
    EXPECT_FALSE(is_quit_key(key)) << key;
}

}  // namespace
