#include "setup/kit/menu.h"

#include <gtest/gtest.h>

#include "setup/kit/test_display.h"
#include "tests/support/help_bytes.h"
#include "tests/support/test_files.h"

namespace {

// A menu like the setup program's main menu.
MenuDefinition main_menu(std::vector<int>* actions = nullptr) {
  MenuDefinition menu;
  menu.top = 6;
  menu.left = 14;
  menu.bottom = 18;
  menu.right = 66;
  menu.border = Border::single_double_top;
  menu.border_attribute = 0x1E;
  menu.interior_attribute = 0x0F;
  menu.item_attribute = 0x0F;
  menu.quick_attribute = 0x0B;
  menu.bar_attribute = 0x78;
  menu.after_open = [](Kit& kit) { kit.add_shadow(); };
  menu.items = {
      {1, 4, " Define Data Directories    ", 'D', 0, 60, nullptr},
      {3, 4, " Describe ZAN Updating Parameters", 'P', 0, 61, nullptr},
      {5, 4, " Run ZAN to update Data files     ", 'R', 2, 62, nullptr},
      {7, 4, " Generate Data Update Reports Only", 'G', 4, 64, nullptr},
      {9, 4, " Save Changes                    ", 'S', 3, 63, nullptr},
  };
  if (actions) {
    menu.items[0].action = [actions] { actions->push_back(0); };
    menu.items[1].action = [actions] { actions->push_back(1); };
  }
  return menu;
}

// Screen row of item n (window row 6, border, item row).
int item_row(int n) { return 7 + 1 + 2 * n; }

TEST(Menu, BarQuickLettersAndShadow) {
  ScriptedKeys keys{kKeyEsc};
  RecordingDisplay display;
  Kit kit(&keys, &display);
  EXPECT_EQ(run_menu(kit, main_menu()), kMenuEscape);
  ASSERT_EQ(display.frames.size(), 1u);
  const ScreenCopy& frame = display.frames[0];
  EXPECT_EQ(RecordingDisplay::cell(frame, 6, 14).ch, 0xD5);
  EXPECT_EQ(RecordingDisplay::cell(frame, 6, 14).attribute, 0x1E);
  // The bar on the first item, as wide as its text.
  EXPECT_EQ(RecordingDisplay::text(frame, item_row(0), 19, 28), " Define Data Directories    ");
  for (int column = 19; column < 19 + 28; ++column)
    EXPECT_EQ(RecordingDisplay::cell(frame, item_row(0), column).attribute, 0x78) << column;
  EXPECT_EQ(RecordingDisplay::cell(frame, item_row(0), 19 + 28).attribute, 0x0F);
  // Other items: text in 0x0F, the quick letter in 0x0B at its first place.
  EXPECT_EQ(RecordingDisplay::text(frame, item_row(1), 19, 33),
            " Describe ZAN Updating Parameters");
  EXPECT_EQ(RecordingDisplay::cell(frame, item_row(1), 19 + 23).attribute, 0x0B);  // "P"
  EXPECT_EQ(RecordingDisplay::cell(frame, item_row(1), 19 + 1).attribute, 0x0F);   // "D"
  EXPECT_EQ(RecordingDisplay::cell(frame, item_row(3), 19 + 1).attribute, 0x0B);   // "G"
  EXPECT_EQ(RecordingDisplay::cell(frame, item_row(4), 19 + 2).attribute, 0x0F);
  // The shadow, and the cursor hidden while the menu waits.
  EXPECT_EQ(RecordingDisplay::cell(frame, 19, 30).attribute, 0x07);
  EXPECT_EQ(RecordingDisplay::cell(frame, 10, 67).attribute, 0x07);
  EXPECT_FALSE(frame.cursor.visible);
  // Esc closes the window.
  EXPECT_EQ(kit.window_count(), 0);
  EXPECT_EQ(kit.screen().at(6, 14), (Cell{' ', 0x07}));
}

struct MenuKeysCase {
  const char* name;
  std::vector<int> keys;
  int result;
};

TEST(Menu, KeysChooseItems) {
  const MenuKeysCase cases[] = {
      {"enter on the first item runs its action, then esc", {kKeyEnter, kKeyEsc}, kMenuEscape},
      {"down twice and enter", {kKeyDown, kKeyDown, kKeyEnter}, 2},
      {"up wraps to the last item", {kKeyUp, kKeyEnter}, 3},
      {"down from the last wraps to the first",
       {kKeyEnd, kKeyDown, kKeyDown, kKeyDown, kKeyEnter},
       2},
      {"home", {kKeyDown, kKeyDown, kKeyHome, kKeyDown, kKeyDown, kKeyEnter}, 2},
      {"quick letter in lower case", {0x2267}, 4},
      {"quick letter in upper case", {0x1F53}, 3},
      {"r as auto-run queues it", {0x1372}, 2},
      {"other letters do nothing", {0x2D78, kKeyDown, kKeyDown, kKeyDown, kKeyEnter}, 4},
      {"wheel moves as the arrows", {kKeyDown, kKeyDown, kKeyUp, kKeyDown, kKeyEnter}, 2},
  };
  for (const MenuKeysCase& c : cases) {
    ScriptedKeys keys;
    for (int key : c.keys) keys.add(key);
    std::vector<int> actions;
    Kit kit(&keys);
    EXPECT_EQ(run_menu(kit, main_menu(&actions)), c.result) << c.name;
    EXPECT_EQ(keys.reads_past_end(), 0) << c.name;
    EXPECT_EQ(kit.window_count(), 0) << c.name;
  }
}

TEST(Menu, ActionRunsWithTheMenuOpen) {
  ScriptedKeys keys{kKeyDown, kKeyEnter, 0x2064, kKeyEsc};
  std::vector<int> actions;
  int windows_during = 0;
  Kit kit(&keys);
  MenuDefinition menu = main_menu();
  menu.items[1].action = [&] {
    actions.push_back(1);
    windows_during = kit.window_count();
    kit.open_window(6, 1, 20, 78, Border::none, 0x1F, 0x1F);  // a form's window
    kit.close_window();
  };
  menu.items[0].action = [&] { actions.push_back(0); };
  EXPECT_EQ(run_menu(kit, menu), kMenuEscape);
  EXPECT_EQ(actions, (std::vector<int>{1, 0}));
  EXPECT_EQ(windows_during, 1);
}

TEST(Menu, F1ShowsTheHelpOfTheItemUnderTheBar) {
  // A help file with one category, 62, laid out byte by byte.
  TempDir dir;
  write_file(dir.file("ZAN.HLP"), help_file({{62, "Run", "Runs the loader.\r\n*E\r\n"}}));

  ScriptedKeys keys{kKeyDown, kKeyDown, kKeyF1, kKeyEsc, kKeyDown, kKeyF1, kKeyEsc, kKeyEsc};
  RecordingDisplay display;
  Kit kit(&keys, &display);
  HelpDefinition help;
  help.file_name = dir.file("ZAN.HLP");
  kit.define_help(help);
  kit.set_help_category(5);
  EXPECT_EQ(run_menu(kit, main_menu()), kMenuEscape);
  // One frame for each key: the help of 62 waits in frame 3, that of 64
  // (not in the file) in frame 6.
  ASSERT_EQ(display.frames.size(), 8u);
  EXPECT_EQ(RecordingDisplay::text(display.frames[3], 4, 9, 16), "Runs the loader.");
  EXPECT_EQ(RecordingDisplay::text(display.frames[6], 4, 9, 28), "Help category not found:  64");
  EXPECT_EQ(kit.help_category(), 5);  // put back afterwards
}

TEST(Menu, MouseChoosesTheItemItIsOn) {
  struct Case {
    int row, column;
    int result;
  };
  const Case cases[] = {
      {item_row(3), 19 + 5, 4},  // on "Generate ...": that item
      {item_row(4), 19, 3},      // the first column of "Save Changes"
      {2, 2, 2},                 // off the items: Enter on the bar ("Run ...")
      {item_row(2) + 1, 30, 2},  // the empty row below an item is no item
  };
  for (const Case& c : cases) {
    ScriptedKeys keys{kKeyDown, kKeyDown};
    keys.add_mouse(kKeyMouseLeft, c.row, c.column);
    Kit kit(&keys);
    EXPECT_EQ(run_menu(kit, main_menu()), c.result) << c.row << "," << c.column;
    EXPECT_EQ(keys.reads_past_end(), 0);
  }
}

TEST(Menu, WindowThatCannotOpen) {
  Kit kit;
  MenuDefinition menu = main_menu();
  menu.bottom = 30;
  EXPECT_EQ(run_menu(kit, menu), kMenuError);
  EXPECT_EQ(kit.last_error(), KitError::coordinates);
}

}  // namespace
