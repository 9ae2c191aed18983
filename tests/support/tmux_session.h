// A tmux server of its own for end-to-end tests of the programs in a real
// terminal: send-keys types, capture-pane reads the screen back.
#pragma once

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/test_files.h"

// One tmux server of our own (its own socket), with one session running
// zan in a directory; the server ends with the test.
class TmuxSession {
 public:
  TmuxSession(std::string tmux, const std::string& directory, const std::string& command,
              int columns = 80, int rows = 25)
      : tmux_(std::move(tmux)), socket_("zan-e2e-" + std::to_string(getpid())) {
    options_.unset_env = {"NO_COLOR", "TMUX"};
    options_.timeout_seconds = 20;
    started_ = tmux_run({"-f", "/dev/null", "new-session", "-d", "-x", std::to_string(columns),
                         "-y", std::to_string(rows), "-s", "zan", "-c", directory, command})
                   .status == 0;
    if (started_) {
      socket_path_ = tmux_run({"display-message", "-p", "-t", "zan", "#{socket_path}"}).out;
      while (!socket_path_.empty() && socket_path_.back() == '\n') socket_path_.pop_back();
    }
  }
  ~TmuxSession() {
    tmux_run({"kill-server"});
    if (!socket_path_.empty()) unlink(socket_path_.c_str());
  }

  bool started() const { return started_; }

  void send(const std::vector<std::string>& keys) {
    std::vector<std::string> args{"send-keys", "-t", "zan"};
    args.insert(args.end(), keys.begin(), keys.end());
    tmux_run(args);
  }
  void type(const std::string& text) { tmux_run({"send-keys", "-t", "zan", "-l", text}); }

  // The screen as text, or with its colours as SGR sequences.
  std::string capture(bool with_colours = false) {
    std::vector<std::string> args{"capture-pane", "-p", "-t", "zan"};
    if (with_colours) args.insert(args.begin() + 2, "-e");
    return tmux_run(args).out;
  }

  // A format of the pane, as display-message -p gives it ("#{alternate_on}").
  std::string pane_format(const std::string& format) {
    std::string out = tmux_run({"display-message", "-p", "-t", "zan", format}).out;
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
  }
  void resize(int columns, int rows) {
    tmux_run(
        {"resize-window", "-t", "zan", "-x", std::to_string(columns), "-y", std::to_string(rows)});
  }

  // Waits until the screen shows the text (or no longer shows it).
  bool wait_for(const std::string& text, bool present = true) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
      if ((capture().find(text) != std::string::npos) == present) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

 private:
  RunResult tmux_run(std::vector<std::string> args) {
    args.insert(args.begin(), {"-L", socket_});
    return run_program(tmux_, args, options_);
  }

  std::string tmux_;
  std::string socket_;
  std::string socket_path_;
  RunOptions options_;
  bool started_ = false;
};

// The SGR parameters in force just before a text on a captured line.
inline std::set<int> colours_before(const std::string& line, const std::string& text) {
  std::set<int> parameters;
  size_t end = line.find(text);
  if (end == std::string::npos) return parameters;
  size_t start = end;
  while (start > 0) {
    size_t escape = line.rfind("\x1b[", start - 1);
    if (escape == std::string::npos || line.find('m', escape) != start - 1) break;
    std::stringstream numbers(line.substr(escape + 2, start - 1 - escape - 2));
    std::string number;
    while (std::getline(numbers, number, ';')) parameters.insert(std::atoi(number.c_str()));
    start = escape;
  }
  return parameters;
}
