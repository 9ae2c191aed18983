// zan in a real terminal (tmux) where the terminal is not what the screen
// was drawn for: no colours, too small a window, no cursor addressing; and
// the data directory form's row that tells the data format.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/test_files.h"
#include "tests/support/tmux_session.h"

namespace {

std::string line_with(const std::string& screen, const std::string& text) {
  std::stringstream lines(screen);
  std::string line;
  while (std::getline(lines, line))
    if (line.find(text) != std::string::npos) return line;
  return "";
}

const std::string kBlankField(47, ' ');

// Under NO_COLOR every part keeps an attribute of its own: the bar and the
// field being edited in reverse video, the other fields underlined, the
// quick letters and the help's cross-references bold.
TEST(ZanTerminal, NoColorShowsEveryPartByItsAttribute) {
  std::string tmux = find_on_path("tmux");
  if (tmux.empty()) GTEST_SKIP() << "tmux is not installed";
  TempDir dir;
  TmuxSession session(tmux, dir.path(),
                      std::string("env NO_COLOR=1 '") + ZAN_PATH + "'; echo ZAN-EXIT=$?; sleep 60");
  ASSERT_TRUE(session.started());
  ASSERT_TRUE(session.wait_for("Define Data Directories"));
  std::string screen = session.capture(true);
  EXPECT_EQ(colours_before(line_with(screen, "Define Data"), " Define Data Directories"),
            std::set<int>{7});
  // The quick letters bold, the rest of each item plain.
  EXPECT_NE(line_with(screen, "Updating").find("Describe ZAN Updating \x1b[1mP\x1b[0m"),
            std::string::npos)
      << line_with(screen, "Updating");
  EXPECT_NE(line_with(screen, "un ZAN to update").find("     \x1b[1mR\x1b[0m"), std::string::npos);
  EXPECT_NE(line_with(screen, "ave Changes").find("     \x1b[1mS\x1b[0m"), std::string::npos);
  // No colour at all.
  for (int colour : {31, 32, 33, 34, 35, 36, 37, 41, 42, 43, 44, 45, 46, 47, 90, 97})
    EXPECT_EQ(screen.find("\x1b[" + std::to_string(colour) + "m"), std::string::npos) << colour;

  session.send({"F1"});
  ASSERT_TRUE(session.wait_for("More:"));
  screen = session.capture(true);
  EXPECT_EQ(colours_before(line_with(screen, "More:"), "Data Directory"), std::set<int>{7});
  EXPECT_EQ(colours_before(line_with(screen, "More:"), "Editing Keys"), std::set<int>{1});
  session.send({"Escape"});
  ASSERT_TRUE(session.wait_for("More:", false));

  session.send({"Enter"});
  ASSERT_TRUE(session.wait_for("DATA DIRECTORY 1"));
  screen = session.capture(true);
  EXPECT_NE(line_with(screen, "DATA DIRECTORY 1 ").find("\x1b[7m" + kBlankField), std::string::npos)
      << line_with(screen, "DATA DIRECTORY 1 ");
  for (int n = 2; n <= 10; ++n) {
    const std::string label = "DATA DIRECTORY " + std::to_string(n) + " ";
    EXPECT_NE(line_with(screen, label).find("\x1b[4m" + kBlankField), std::string::npos) << label;
  }
  // The edited field moves, and its look with it.
  session.send({"Down"});
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  screen = session.capture(true);
  EXPECT_NE(line_with(screen, "DATA DIRECTORY 1 ").find("\x1b[4m" + kBlankField),
            std::string::npos);
  EXPECT_NE(line_with(screen, "DATA DIRECTORY 2 ").find("\x1b[7m" + kBlankField),
            std::string::npos);
  session.send({"Escape"});
  session.send({"Escape"});
  EXPECT_TRUE(session.wait_for("ZAN-EXIT=0"));
}

TEST(ZanTerminal, DirectoryFormTellsTheDataFormat) {
  std::string tmux = find_on_path("tmux");
  if (tmux.empty()) GTEST_SKIP() << "tmux is not installed";
  TempDir dir;
  std::filesystem::create_directory(dir.file("Meta"));
  std::filesystem::create_directory(dir.file("Pro"));
  write_file(dir.file("Meta/Master"), "");
  write_file(dir.file("zan.cnf"), crlf("DATA_FORMAT 1\n"));
  TmuxSession session(tmux, dir.path(),
                      std::string("'") + ZAN_PATH + "'; echo ZAN-EXIT=$?; sleep 60");
  ASSERT_TRUE(session.started());
  ASSERT_TRUE(session.wait_for("Define Data Directories"));
  session.send({"d"});
  ASSERT_TRUE(session.wait_for("Data format: .PRO files")) << session.capture();
  session.type("Meta");
  session.send({"Tab"});
  ASSERT_TRUE(session.wait_for("Data format: MetaStock")) << session.capture();
  EXPECT_EQ(session.capture().find("decides"), std::string::npos);
  session.type("Pro");
  session.send({"Tab"});
  ASSERT_TRUE(
      session.wait_for("Data format: .PRO files - directory 2 decides, not all hold a MASTER"))
      << session.capture();
  // The row stands on a free row of the window, below the ten fields.
  const std::string screen = session.capture();
  std::stringstream lines(screen);
  std::string line;
  int row = 0, format_row = -1, last_field_row = -1;
  for (; std::getline(lines, line); ++row) {
    if (line.find("Data format:") != std::string::npos) format_row = row;
    if (line.find("DATA DIRECTORY 10") != std::string::npos) last_field_row = row;
  }
  EXPECT_GT(format_row, last_field_row);
  EXPECT_GE(last_field_row, 0);
  session.send({"Up"});
  session.send({"Home"});
  session.send({"DC", "DC", "DC", "DC"});
  session.send({"Tab"});
  ASSERT_TRUE(session.wait_for("Data format: .PRO files  ")) << session.capture();
  session.send({"Escape"});
  session.send({"Escape"});
  EXPECT_TRUE(session.wait_for("ZAN-EXIT=0"));
}

// A terminal smaller than 80 x 25 shows its whole message, wrapped, at any
// width down to 20 columns; every key but the quit keys waits behind it.
TEST(ZanTerminal, SmallTerminalShowsItsMessageAndIgnoresKeys) {
  std::string tmux = find_on_path("tmux");
  if (tmux.empty()) GTEST_SKIP() << "tmux is not installed";
  struct Size {
    int columns, rows;
  };
  for (Size size : {Size{20, 10}, Size{33, 12}, Size{79, 25}, Size{80, 24}}) {
    SCOPED_TRACE(std::to_string(size.columns) + "x" + std::to_string(size.rows));
    TempDir dir;
    TmuxSession session(tmux, dir.path(),
                        std::string("'") + ZAN_PATH + "'; echo ZAN-EXIT=$?; sleep 60", size.columns,
                        size.rows);
    ASSERT_TRUE(session.started());
    ASSERT_TRUE(session.wait_for("columns")) << session.capture();
    std::string words;
    std::stringstream lines(session.capture());
    std::string line;
    while (std::getline(lines, line)) {
      while (!line.empty() && line.back() == ' ') line.pop_back();
      EXPECT_LE(static_cast<int>(line.size()), size.columns);
      if (line.empty()) continue;
      if (!words.empty()) words += ' ';
      words += line;
    }
    EXPECT_EQ(words, "The screen needs at least 80 columns and 25 rows (it has " +
                         std::to_string(size.columns) + " x " + std::to_string(size.rows) +
                         "). Make the window larger to go on.");
    // "s" would save zan.cnf, Enter would open a form, "r" would run.
    session.send({"s"});
    session.send({"d"});
    session.send({"Enter"});
    session.send({"F1"});
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    session.resize(80, 25);
    ASSERT_TRUE(session.wait_for("Define Data Directories")) << session.capture();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(session.capture().find("DATA DIRECTORY 1"), std::string::npos) << session.capture();
    EXPECT_EQ(session.capture().find("More:"), std::string::npos);
    EXPECT_FALSE(path_exists(dir.file("zan.cnf")));
    session.send({"Escape"});
    EXPECT_TRUE(session.wait_for("ZAN-EXIT=0"));
  }
  // Esc still quits behind the message.
  TempDir dir;
  TmuxSession session(tmux, dir.path(),
                      std::string("'") + ZAN_PATH + "'; echo ZAN-EXIT=$?; sleep 60", 40, 10);
  ASSERT_TRUE(session.started());
  ASSERT_TRUE(session.wait_for("larger to go on."));
  session.send({"Escape"});
  EXPECT_TRUE(session.wait_for("ZAN-EXIT=0")) << session.capture();
}

// A terminal that cannot place the cursor: a message and status 1, and
// nothing sent that it would show as text.
TEST(ZanTerminal, DumbTerminalIsRefused) {
  std::string tmux = find_on_path("tmux");
  if (tmux.empty()) GTEST_SKIP() << "tmux is not installed";
  for (const char* setting : {"TERM=dumb", "-u TERM"}) {
    SCOPED_TRACE(setting);
    TempDir dir;
    TmuxSession session(
        tmux, dir.path(),
        std::string("env ") + setting + " '" + ZAN_PATH + "'; echo ZAN-EXIT=$?; sleep 60");
    ASSERT_TRUE(session.started());
    ASSERT_TRUE(session.wait_for("ZAN-EXIT=1")) << session.capture();
    EXPECT_NE(session.capture().find("zan: this terminal cannot place the cursor"),
              std::string::npos)
        << session.capture();
    EXPECT_EQ(session.pane_format("#{alternate_on}"), "0");
    EXPECT_FALSE(path_exists(dir.file("zan.cnf")));
  }
}

}  // namespace
