// zan in a real terminal: tmux gives it an 80 x 25 screen, the test types
// keys with send-keys and reads the screen back with capture-pane.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/test_files.h"
#include "tests/support/tmux_session.h"

namespace {

bool wait_for_file(const std::string& path, const std::string& text) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    if (path_exists(path) && read_file(path).find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

std::string screen_line(const std::string& screen, int row) {
  std::stringstream lines(screen);
  std::string line;
  for (int i = 0; i <= row && std::getline(lines, line); ++i) {
  }
  return line;
}

TEST(ZanInTerminal, MenuFormSaveRunHelpAndQuit) {
  std::string tmux = find_on_path("tmux");
  if (tmux.empty()) GTEST_SKIP() << "tmux is not installed";

  TempDir dir;
  // A stand-in loader that records its arguments.
  write_file(dir.file("zanrun"),
             "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]' \"$a\" >> args.txt; done\n"
             "echo >> args.txt\necho stand-in loader ran\n");
  chmod(dir.file("zanrun").c_str(), 0755);

  TmuxSession session(tmux, dir.path(),
                      std::string("'") + ZAN_PATH + "'; echo ZAN-EXIT=$?; sleep 60");
  ASSERT_TRUE(session.started());
  ASSERT_TRUE(session.wait_for("Installation and Customization Facility"));

  std::string screen = session.capture();
  EXPECT_NE(screen_line(screen, 1).find("Quorvane (ZAN) Version 5.3"), std::string::npos);
  EXPECT_NE(screen_line(screen, 8).find("Define Data Directories"), std::string::npos);
  EXPECT_NE(screen_line(screen, 23).find("Press ESC to QUIT"), std::string::npos);
  std::string colours = session.capture(true);
  std::set<int> key_name = colours_before(screen_line(colours, 23), "ESC");
  EXPECT_TRUE(key_name.count(93)) << "key names in bright yellow";
  std::set<int> bar = colours_before(screen_line(colours, 8), " Define Data Directories");
  EXPECT_TRUE(bar.count(90) && bar.count(47)) << "the bar in dark grey on light grey";

  // The parameters form: a raw quote file typed, accepted with Ctrl-Enter
  // (the terminal sends line feed), confirmed with Enter, then saved.
  session.send({"Down", "Enter"});
  ASSERT_TRUE(session.wait_for("RAW QUOTE INPUT FILE"));
  session.type("today.cap");
  session.send({"C-j"});
  ASSERT_TRUE(session.wait_for("Is this information correct?"));
  session.send({"Enter"});
  ASSERT_TRUE(session.wait_for("RAW QUOTE INPUT FILE", false));
  session.send({"s"});
  ASSERT_TRUE(wait_for_file(dir.file("zan.cnf"), "\tRAW_QUOTE_FILE = today.cap"));
  EXPECT_NE(read_file(dir.file("zan.cnf")).find("\tSAVE_ASCII_OUTPUT = 1 \r\n"), std::string::npos);

  // Run the loader: the stand-in gets the raw quote file as its argument,
  // and the completion prompt shows on the terminal's own screen.
  ASSERT_TRUE(session.wait_for("Define Data Directories"));
  session.send({"r"});
  ASSERT_TRUE(session.wait_for("Press a key to continue"));
  screen = session.capture();
  EXPECT_NE(screen.find("stand-in loader ran\nZAN run complete\nPress a key to continue"),
            std::string::npos);
  EXPECT_EQ(read_file(dir.file("args.txt")), "[today.cap]\n");

  // F1 at the prompt: the help of "Run ZAN to update Data files".
  session.send({"F1"});
  ASSERT_TRUE(session.wait_for("[ Help ]"));
  EXPECT_NE(session.capture().find("RUN ZAN TO UPDATE DATA FILES"), std::string::npos);
  session.send({"Escape"});
  ASSERT_TRUE(session.wait_for("[ Help ]", false));
  session.send({"Enter"});
  ASSERT_TRUE(session.wait_for("Installation and Customization Facility"));

  // F1 at the menu: the help of the item under the bar.
  session.send({"F1"});
  ASSERT_TRUE(session.wait_for("[ Help ]"));
  EXPECT_NE(session.capture().find("DEFINE DATA DIRECTORIES"), std::string::npos);
  session.send({"Escape"});
  ASSERT_TRUE(session.wait_for("[ Help ]", false));

  session.send({"Escape"});
  ASSERT_TRUE(session.wait_for("ZAN-EXIT=0"));
}

}  // namespace
