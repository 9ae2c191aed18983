#include "setup/run_loader_action.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "setup/help_setup.h"
#include "setup/loader_process.h"
#include "setup/setup_program.h"
#include "tests/support/help_bytes.h"
#include "tests/support/setup_test_keys.h"

namespace {

// A help file of the given categories, each topic named after its number.
std::string help_file(const std::vector<std::pair<int, std::string>>& topics) {
  std::vector<RawTopic> raw;
  for (const auto& [category, text] : topics)
    raw.push_back({static_cast<uint16_t>(category), "Topic " + std::to_string(category),
                   text + "\r\n*E\r\n"});
  // The argument's type selects the overload that takes RawTopic, so this is no recursion.
  return help_file(raw);
}

TEST(RunLoader, ClearsTheScreenRunsThePromptAndRestores) {
  TestZan zan;
  zan.kit.open_window(0, 0, 24, 79, Border::double_line, 0x1E, 0x1F);
  zan.kit.print_at(3, 3, "menu text");
  ScreenCopy before = zan.kit.screen().copy();
  bool cleared = false;
  zan.program.start_loader = [&](const std::string& text) {
    zan.loader_calls.push_back(text);
    // Only inside the loader call can the cleared screen be seen. The text printed at window row 3
    // stood on screen row 4, one lower because of the frame, and the corner has lost its border
    // attribute 0x1E.
    cleared = zan.kit.screen().text(4, 0, 80) == std::string(80, ' ') &&
              zan.kit.screen().attribute(0, 0) == 0x07;
    return 3;
  };
  // A key already queued answers the prompt: the flush keeps the queue.
  zan.kit.push_key(0x1372);
  EXPECT_EQ(run_loader(zan.program, "TODAY.CAP   "), 3);
  EXPECT_TRUE(cleared);
  // The trailing blanks are still there: run_loader passes the text on unchanged, and splitting it
  // is left to start_loader.
  EXPECT_EQ(zan.loader_calls, std::vector<std::string>{"TODAY.CAP   "});
  EXPECT_EQ(zan.output, "\aZAN run complete\nPress a key to continue \n");
  EXPECT_EQ(zan.kit.pending_keys(), 0u);
  // Zero here, with the queue empty, shows that the prompt took the queued key and asked the
  // script for none.
  EXPECT_EQ(zan.keys.reads_past_end(), 0);
  EXPECT_TRUE(zan.kit.screen().cells() == before.cells);
}

TEST(RunLoader, WithoutATerminalNoPromptIsWrittenAndNoKeyWaitedFor) {
  TestZan zan;
  zan.program.prompt_after_run = false;
  zan.program.start_loader = [&](const std::string& text) {
    zan.loader_calls.push_back(text);
    return 255;
  };
  zan.kit.push_key(0x1372);
  EXPECT_EQ(run_loader(zan.program, "-r"), 255);
  EXPECT_EQ(zan.program.loader_status, 255);
  EXPECT_EQ(zan.output, "ZAN run complete\n");
  EXPECT_EQ(zan.kit.pending_keys(), 1u);  // left for whatever reads keys next
  EXPECT_EQ(zan.keys.reads_past_end(), 0);
}

TEST(RunLoader, WithoutMemoryForTheCopyTheScreenStays) {
  TestZan zan;
  zan.kit.open_window(0, 0, 24, 79, Border::double_line, 0x1E, 0x1F);
  // Set only after the window is open, because opening a window fails as well once memory is out.
  zan.kit.set_out_of_memory(true);
  bool kept = false;
  zan.program.start_loader = [&](const std::string&) {
    kept = zan.kit.screen().attribute(0, 0) == 0x1E;
    return 0;
  };
  zan.keys.key(kKeyEnter);
  run_loader(zan.program, "-r");
  EXPECT_TRUE(kept);
}

TEST(RunLoader, StartsTheLoaderOfTheCurrentDirectoryWithTheWordsOfTheText) {
  TestZan zan;
  // An empty directory serves as the program directory, so that a search there finds no loader.
  std::string beside = zan.directory.file("beside");
  mkdir(beside.c_str(), 0755);
  zan.program.start_loader = [&beside](const std::string& text) {
    return start_loader_program(beside, text);
  };
  write_file("zanrun",
             "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]' \"$a\" >> args.txt; done\n"
             "echo end >> args.txt\nexit 4\n");
  chmod("zanrun", 0755);
  // One Enter for the prompt of each of the two runs.
  zan.keys.key(kKeyEnter, 2);
  EXPECT_EQ(run_loader(zan.program, " a.cap  b.cap   "), 4);
  // 43 blanks hold no words, so the loader gets no arguments and adds only "end" to the file.
  EXPECT_EQ(run_loader(zan.program, std::string(43, ' ')), 4);
  EXPECT_EQ(read_file("args.txt"), "[a.cap][b.cap]end\nend\n");
  // No loader anywhere: the prompt follows all the same.
  unlink("zanrun");
  const char* old_path = std::getenv("PATH");
  // Copied into a string because setenv may invalidate the pointer that getenv returned.
  std::string saved_path = old_path ? old_path : "";
  ::setenv("PATH", beside.c_str(), 1);
  zan.keys.key(kKeyEnter);
  zan.output.clear();
  // The current directory has lost its zanrun, and the program directory and PATH both name the
  // empty directory, so all three places fail.
  EXPECT_EQ(run_loader(zan.program, "-r"), -1);
  ::setenv("PATH", saved_path.c_str(), 1);
  EXPECT_EQ(zan.output, "\aZAN run complete\nPress a key to continue \n");
}

TEST(RunLoader, HelpAtThePromptShowsTheItemThatStartedTheRun) {
  struct Case {
    const char* item;
    const char* text;
  } cases[] = {{"r", "Help of the run"}, {"g", "Help of the reports"}};
  // Both topics are in the file each time, so a wrong category would show the other item's text
  // instead of none.
  for (const Case& c : cases) {
    TestZan zan;
    write_file("ZAN.HLP", help_file({{62, "Help of the run"}, {64, "Help of the reports"}}));
    ScreenCopy help;
    // The item's letter starts the run, F1 opens help at the prompt, the first Esc closes help,
    // Enter answers the prompt and the last Esc leaves the menu.
    zan.keys.text(c.item).key(kKeyF1).snapshot(help).key(kKeyEsc).key(kKeyEnter).key(kKeyEsc);
    EXPECT_EQ(zan.run(), 0);
    // A single call shows that F1 and the Esc after it did not start the loader again.
    EXPECT_EQ(zan.loader_calls.size(), 1u);
    EXPECT_EQ(copy_text(help, 3, 36, 8), "[ Help ]");
    EXPECT_EQ(copy_text(help, 4, 9, static_cast<int>(std::strlen(c.text))), c.text);
  }
}

TEST(SetupHelp, MenuItemsHaveTheirCategoriesAndAMissingFileIsReported) {
  TestZan zan;
  ScreenCopy missing;
  // Down moves to the second item before F1. Enter then dismisses the message about the missing
  // file, and Esc quits.
  zan.keys.key(kKeyDown).key(kKeyF1).snapshot(missing).key(kKeyEnter).key(kKeyEsc);
  EXPECT_EQ(zan.run(), 0);
  EXPECT_EQ(copy_text(missing, 4, 9, 29), "Help file not found:  ZAN.HLP");
  EXPECT_EQ(copy_text(missing, 5, 9, 24), "Press a key to continue.");

  // A second TestZan has a directory of its own, without files from the first. It is destroyed
  // first, which returns to the first one's directory before that one is left in turn.
  TestZan with_file;
  write_file("zan.hlp", help_file({{61, "Parameters help"}, {2, "Directory help"}}));
  ScreenCopy item, field;
  with_file.keys.key(kKeyDown).key(kKeyF1).snapshot(item).key(kKeyEsc);
  // Up returns to the first item and Enter opens its form, where F1 shows the topic of the field,
  // not of the menu item. The three Escs close the help, the form and the menu.
  with_file.keys.key(kKeyUp)
      .key(kKeyEnter)
      .key(kKeyF1)
      .snapshot(field)
      .key(kKeyEsc)
      .key(kKeyEsc)
      .key(kKeyEsc);
  EXPECT_EQ(with_file.run(), 0);
  EXPECT_EQ(copy_text(item, 4, 9, 15), "Parameters help");
  EXPECT_EQ(copy_text(field, 4, 9, 14), "Directory help");
  // The help window has a shadow.
  EXPECT_EQ(copy_attribute(item, 22, 20), 0x07);
}

}  // namespace

namespace {

// A display that notes what is asked of it.
class NotingDisplay : public Display {
 public:
  void present(const CellGrid&, const CursorState&) override { events.push_back("present"); }
  void beep() override { events.push_back("beep"); }
  void suspend() override {
    events.push_back("suspend");
    suspended_ = true;
  }
  void resume() override {
    events.push_back("resume");
    suspended_ = false;
  }
  bool suspended() const override { return suspended_; }
  bool has_mouse() const override { return true; }
  void enable_mouse(bool on) override { events.push_back(on ? "mouse on" : "mouse off"); }

  std::vector<std::string> events;

 private:
  bool suspended_ = false;
};

TEST(RunLoader, TheTerminalIsGivenBackWhileTheLoaderRunsAndThePromptWaits) {
  TestKeys keys;
  NotingDisplay display;
  Kit kit(&keys, &display);
  keys.attach(&kit);
  SetupProgram program(kit);
  program.start_loader = [&](const std::string&) {
    display.events.push_back("loader");
    return 0;
  };
  program.write_output = [&](std::string_view text) {
    if (text == "Press a key to continue \n") display.events.push_back("prompt");
  };
  keys.then([&] { display.events.push_back("key"); }).key(kKeyEnter);
  init_help(program);
  EXPECT_TRUE(kit.mouse_enabled());
  display.events.clear();

  run_loader(program, "-r");
  std::vector<std::string> order;
  for (const std::string& event : display.events)
    if (event != "present") order.push_back(event);
  EXPECT_EQ(order, (std::vector<std::string>{"suspend", "loader", "prompt", "key", "resume"}));
  EXPECT_EQ(display.events.back(), "present");  // the screen drawn again
  EXPECT_FALSE(display.suspended());
}

}  // namespace
