// Keys for the headless tests of zan's screens: a script of keys, each
// typed when the program waits for one, with snapshots of the screen taken
// at chosen waits.  Nothing counts as waiting at the keyboard, so the
// program's flushes of the keyboard do not eat the script.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <deque>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/keys.h"
#include "setup/kit/kit.h"
#include "setup/setup_program.h"
#include "tests/support/test_files.h"

class TestKeys : public KeyInput {
 public:
  void attach(Kit* kit) { kit_ = kit; }

  TestKeys& key(int key, int count = 1) {
    for (int i = 0; i < count; ++i) steps_.push_back(KeyEvent{key, -1, -1});
    return *this;
  }
  TestKeys& text(std::string_view text) {
    for (char ch : text) steps_.push_back(KeyEvent{key_for_char(static_cast<uint8_t>(ch)), -1, -1});
    return *this;
  }
  // Keeps a copy of the screen as it is when the program next waits.
  TestKeys& snapshot(ScreenCopy& into) {
    steps_.push_back(std::function<void()>([this, &into] { into = kit_->screen().copy(); }));
    return *this;
  }
  // Runs a check when the program next waits.
  TestKeys& then(std::function<void()> action) {
    steps_.push_back(std::move(action));
    return *this;
  }

  KeyEvent wait_key() override {
    while (!steps_.empty()) {
      auto step = std::move(steps_.front());
      steps_.pop_front();
      if (auto* action = std::get_if<std::function<void()>>(&step)) {
        (*action)();
        continue;
      }
      ++keys_read_;
      return std::get<KeyEvent>(step);
    }
    ++reads_past_end_;
    if (reads_past_end_ > 200) std::abort();  // a screen that never ends
    return KeyEvent{kKeyEsc, -1, -1};
  }
  bool key_waiting() override { return false; }
  void discard_waiting() override {}

  bool finished() const { return steps_.empty(); }
  int reads_past_end() const { return reads_past_end_; }

 private:
  Kit* kit_ = nullptr;
  std::deque<std::variant<KeyEvent, std::function<void()>>> steps_;
  int keys_read_ = 0;
  int reads_past_end_ = 0;
};

// A headless zan in a temporary current directory: keys from a script,
// the loader and standard output recorded.
struct TestZan {
  TestZan() : kit(&keys, nullptr), program(kit), previous_directory(current_directory()) {
    keys.attach(&kit);
    program.program_directory.clear();
    program.share_directory.clear();
    program.start_loader = [this](const std::string& text) {
      loader_calls.push_back(text);
      return 0;
    };
    program.write_output = [this](std::string_view text) { output.append(text); };
    if (chdir(directory.path().c_str()) != 0) std::abort();
  }
  ~TestZan() {
    if (chdir(previous_directory.c_str()) != 0) std::abort();
  }
  static std::string current_directory() {
    char buffer[4096];
    return getcwd(buffer, sizeof buffer) ? buffer : "/";
  }
  // Runs zan with these arguments after the program's name.
  int run(std::initializer_list<const char*> arguments = {}) {
    std::vector<const char*> argv{"zan"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return zan_main(program, static_cast<int>(argv.size()), argv.data());
  }

  TempDir directory;
  TestKeys keys;
  Kit kit;
  SetupProgram program;
  std::vector<std::string> loader_calls;
  std::string output;
  std::string previous_directory;
};

// The characters of a screen copy's row from a column.
inline std::string copy_text(const ScreenCopy& copy, int row, int column, int length) {
  std::string text;
  for (int c = column; c < column + length && c < kScreenColumns; ++c)
    text.push_back(static_cast<char>(copy.cells[row * kScreenColumns + c].ch));
  return text;
}
inline uint8_t copy_attribute(const ScreenCopy& copy, int row, int column) {
  return copy.cells[row * kScreenColumns + column].attribute;
}
