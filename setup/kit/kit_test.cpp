/*
 * Checks the Kit from outside: what its calls leave in the screen's cells and cursor, what they
 * return, and what reaches a display. Many tests run headless and read the cells directly; those
 * about the error box and the display attach a recording display, which keeps the frames sent to
 * it. Expected positions are screen coordinates, so for a bordered window they are the text
 * position plus the window's corner plus one.
 */
#include "setup/kit/kit.h"

#include <gtest/gtest.h>

#include "setup/kit/test_display.h"

namespace {

// One field serves both sides, since each style uses the same character left and right.
struct BorderCase {
  Border border;
  uint8_t top_left, top, top_right, side, bottom_left, bottom, bottom_right;
};

TEST(KitWindow, EachBorderStyle) {
  const BorderCase cases[] = {
      {Border::single, 0xDA, 0xC4, 0xBF, 0xB3, 0xC0, 0xC4, 0xD9},
      {Border::double_line, 0xC9, 0xCD, 0xBB, 0xBA, 0xC8, 0xCD, 0xBC},
      {Border::single_double_top, 0xD5, 0xCD, 0xB8, 0xB3, 0xD4, 0xCD, 0xBE},
      {Border::half_block, 0xDB, 0xDF, 0xDB, 0xDB, 0xDB, 0xDC, 0xDB},
  };
  for (const BorderCase& c : cases) {
    // A new Kit for each style, so the cells outside the window are still those of an untouched
    // screen.
    Kit kit;
    ASSERT_NE(kit.open_window(6, 14, 18, 66, c.border, 0x1E, 0x0F), 0);
    const Screen& s = kit.screen();
    // Added to the failure messages to tell which style of the table failed.
    int style = static_cast<int>(c.border);
    EXPECT_EQ(s.at(6, 14).ch, c.top_left) << style;
    EXPECT_EQ(s.at(6, 40).ch, c.top) << style;
    EXPECT_EQ(s.at(6, 66).ch, c.top_right) << style;
    EXPECT_EQ(s.at(12, 14).ch, c.side) << style;
    EXPECT_EQ(s.at(12, 66).ch, c.side) << style;
    EXPECT_EQ(s.at(18, 14).ch, c.bottom_left) << style;
    EXPECT_EQ(s.at(18, 40).ch, c.bottom) << style;
    EXPECT_EQ(s.at(18, 66).ch, c.bottom_right) << style;
    EXPECT_EQ(s.attribute(6, 14), 0x1E);
    EXPECT_EQ(s.attribute(18, 66), 0x1E);
    EXPECT_EQ(s.at(7, 15), (Cell{' ', 0x0F}));
    EXPECT_EQ(s.at(17, 65), (Cell{' ', 0x0F}));
    EXPECT_EQ(s.at(5, 14), (Cell{' ', 0x07}));  // outside untouched
    // Text position 0, 0 is inside the border.
    kit.print_at(0, 0, "X");
    EXPECT_EQ(s.at(7, 15), (Cell{'X', 0x0F}));
  }
}

TEST(KitWindow, NoBorderTextStartsAtTheCorner) {
  Kit kit;
  ASSERT_NE(kit.open_window(5, 1, 22, 78, Border::none, 0x1F, 0x1F), 0);
  // Without a border the edge rows and columns hold text: 22 - 5 + 1 = 18 rows and 78 - 1 + 1 = 78
  // columns.
  EXPECT_EQ(kit.text_rows(), 18);
  EXPECT_EQ(kit.text_columns(), 78);
  kit.set_title("DATA DIRECTORY LIST", TitlePosition::centre, 0x1E);
  EXPECT_EQ(kit.screen().text(5, 1, 78), std::string(78, ' '));  // no title without border
  kit.print_at(15, 16, "Fill");
  // Text position 15, 16 is added to the corner 5, 1 with nothing for a border, giving 20, 17.
  EXPECT_EQ(kit.screen().text(20, 17, 4), "Fill");
  EXPECT_EQ(kit.screen().attribute(20, 17), 0x1F);
}

TEST(KitWindow, TitleCentredOnTheTopBorder) {
  Kit kit;
  ASSERT_NE(kit.open_window(3, 8, 21, 71, Border::single, 0x0F, 0x0F), 0);
  kit.set_title("[ Help ]", TitlePosition::centre, 0x0E);
  // 64 columns wide, 8 characters: starts 28 columns in.
  EXPECT_EQ(kit.screen().text(3, 36, 8), "[ Help ]");
  EXPECT_EQ(kit.screen().attribute(3, 36), 0x0E);
  // The title takes columns 36 to 43, so the cells on both sides must still be border line.
  EXPECT_EQ(kit.screen().at(3, 35).ch, 0xC4);
  EXPECT_EQ(kit.screen().at(3, 44).ch, 0xC4);
  kit.set_title("L", TitlePosition::left, 0x0E);
  // A left title begins right after the corner at column 8.
  EXPECT_EQ(kit.screen().at(3, 9).ch, 'L');
}

TEST(KitWindow, ShadowKeepsCharactersAndClosingRestoresAll) {
  Kit kit;
  // Something under the window and its shadow.
  for (int row = 0; row < kScreenRows; ++row)
    for (int column = 0; column < kScreenColumns; ++column)
      kit.screen().put_char(row, column, static_cast<uint8_t>('a' + (row + column) % 26), 0x1F);
  // The pattern gives neighbouring cells different letters, so a cell put back in the wrong place
  // would show in the comparison at the end.
  ScreenCopy before = kit.screen().copy();
  ASSERT_NE(kit.open_window(14, 44, 18, 77, Border::single, 0x3F, 0x0F), 0);
  kit.add_shadow();
  const Screen& s = kit.screen();
  // Two columns right of it, from the second row down to one row below.
  for (int row = 15; row <= 19; ++row) {
    for (int column = 78; column <= 79; ++column) {
      EXPECT_EQ(s.at(row, column).attribute, 0x07) << row << "," << column;
      EXPECT_EQ(s.at(row, column).ch, before.cells[row * 80 + column].ch);
    }
  }
  // The row below, from the third column on.
  for (int column = 46; column <= 77; ++column)
    EXPECT_EQ(s.at(19, column).attribute, 0x07) << column;
  // The bottom shadow starts two columns in and the right one a row down, so these two cells just
  // before them keep their colour.
  EXPECT_EQ(s.at(19, 45).attribute, 0x1F);
  EXPECT_EQ(s.at(14, 78).attribute, 0x1F);
  EXPECT_EQ(s.at(19, 46).ch, before.cells[19 * 80 + 46].ch);

  // Text position 2, 3 is screen row 14 + 1 + 2 = 17 and column 44 + 1 + 3 = 48. Opening the
  // second window moves the cursor away, and closing it must bring it back there.
  kit.move_cursor(2, 3);
  ASSERT_NE(kit.open_window(0, 0, 4, 10, Border::double_line, 0x07, 0x07), 0);
  EXPECT_EQ(kit.window_count(), 2);
  EXPECT_TRUE(kit.close_window());
  EXPECT_EQ(kit.screen().cursor().row, 17);
  EXPECT_EQ(kit.screen().cursor().column, 48);
  EXPECT_TRUE(kit.close_window());
  // Compares the whole screen, so the window and its shadow must both be gone without a trace.
  EXPECT_EQ(kit.screen().cells(), before.cells);
  EXPECT_FALSE(kit.close_window());
}

TEST(KitWindow, OpeningFailsWithTheKitsError) {
  Kit kit;
  // Row 25 is one past the last row, 24.
  EXPECT_EQ(kit.open_window(0, 0, 25, 79, Border::none, 0x07, 0x07), 0);
  EXPECT_STREQ(kit_error_text(kit.last_error()), "Invalid coordinates");
  // The edges differ by one row, which leaves nothing between the two border lines.
  EXPECT_EQ(kit.open_window(5, 5, 6, 20, Border::single, 0x07, 0x07), 0);  // no room inside
  EXPECT_EQ(kit.last_error(), KitError::coordinates);
  EXPECT_EQ(kit.open_window(5, 5, 10, 20, static_cast<Border>(9), 0x07, 0x07), 0);
  EXPECT_STREQ(kit_error_text(kit.last_error()), "Invalid box type");
  // The switch makes the same valid window fail here that would open otherwise, and saving the
  // screen fails with it.
  kit.set_out_of_memory(true);
  EXPECT_EQ(kit.open_window(5, 5, 10, 20, Border::single, 0x07, 0x07), 0);
  EXPECT_STREQ(kit_error_text(kit.last_error()), "Memory allocation error");
  EXPECT_FALSE(kit.save_screen().has_value());
  kit.set_out_of_memory(false);
  EXPECT_NE(kit.open_window(0, 0, 24, 79, Border::half_block, 0x1E, 0x1F), 0);
  // The failed calls above must have left no window behind.
  EXPECT_EQ(kit.window_count(), 1);
}

TEST(KitText, AttributeEscapesAndCentring) {
  Kit kit;
  ASSERT_NE(kit.open_window(0, 0, 24, 79, Border::half_block, 0x1E, 0x1F), 0);
  kit.print_centered(0, "Quorvane (ZAN) Version 5.3");
  // 26 characters in 78 columns start at (78 - 26) / 2 = 26, which is screen column 27.
  EXPECT_EQ(kit.screen().text(1, 27, 26), "Quorvane (ZAN) Version 5.3");
  kit.print_at(22, 8, "Press \033-ESC\033+ to QUIT");
  EXPECT_EQ(kit.screen().text(23, 9, 17), "Press ESC to QUIT");
  // Six cells for "Press " in the window's 0x1F, three for "ESC" lowered by one to 0x1E, then 0x1F
  // again once the second escape has raised it.
  const uint8_t expected[] = {0x1F, 0x1F, 0x1F, 0x1F, 0x1F, 0x1F, 0x1E, 0x1E, 0x1E, 0x1F};
  for (int i = 0; i < 10; ++i) EXPECT_EQ(kit.screen().attribute(23, 9 + i), expected[i]) << i;
  // Escapes do not count in the width of a centred text.
  kit.print_centered(5, "\033-ab\033+");
  // Only two characters count: (78 - 2) / 2 = 38, screen column 39. Counting the escapes would
  // move the text left.
  EXPECT_EQ(kit.screen().text(6, 39, 2), "ab");

  ASSERT_NE(kit.open_window(14, 44, 18, 77, Border::single, 0x3F, 0x0F), 0);
  // The hex escape ends before the Y, which is no hex digit, so the attribute byte is 0x0E. The
  // newline leads to screen row 16; the 30 characters of the question fill columns 45 to 74 and
  // the Y lands in 75, where the backspace puts the cursor back.
  kit.print("\n Is this information correct? \033A\x0EY\b");
  EXPECT_EQ(kit.screen().text(16, 45, 31), " Is this information correct? Y");
  EXPECT_EQ(kit.screen().attribute(16, 74), 0x0F);
  EXPECT_EQ(kit.screen().attribute(16, 75), 0x0E);
  EXPECT_EQ(kit.screen().cursor().row, 16);
  EXPECT_EQ(kit.screen().cursor().column, 75);
  EXPECT_EQ(kit.text_attribute(), 0x0E);
  // A zero attribute byte is an attribute like any other.
  kit.print(std::string_view("\033A\0Z", 4));
  EXPECT_EQ(kit.screen().at(16, 75), (Cell{'Z', 0x00}));
}

TEST(KitText, LastRowNeverScrolls) {
  Kit kit;
  ASSERT_NE(kit.open_window(10, 10, 14, 20, Border::single, 0x07, 0x07), 0);  // 3 rows of 9
  // Four lines for three rows: the last newline stays on row 2, so "four" overwrites the start of
  // "three" and its final "e" remains.
  kit.print("one\ntwo\nthree\nfour");
  EXPECT_EQ(kit.screen().text(11, 11, 9), "one      ");
  EXPECT_EQ(kit.screen().text(12, 11, 9), "two      ");
  EXPECT_EQ(kit.screen().text(13, 11, 9), "foure    ");
  // Nine characters fill the last row; "ABC" is dropped and reaches neither the border nor the
  // rows above.
  kit.print_at(2, 0, "123456789ABC");
  EXPECT_EQ(kit.screen().text(13, 11, 9), "123456789");
  EXPECT_EQ(kit.screen().at(13, 20).ch, 0xB3);  // the border stays
  EXPECT_EQ(kit.screen().text(11, 11, 9), "one      ");
  // Text reaching the right edge goes on at the next row.
  kit.print_at(0, 6, "wxyz");
  EXPECT_EQ(kit.screen().text(11, 11, 9), "one   wxy");
  EXPECT_EQ(kit.screen().text(12, 11, 3), "zwo");
}

TEST(KitText, WithoutAWindowTextGoesToTheScreen) {
  Kit kit;
  kit.move_cursor(3, 5);
  kit.print("ZAN - unknown flag x\r\n");
  EXPECT_EQ(kit.screen().text(3, 5, 20), "ZAN - unknown flag x");
  // Both line characters count on the bare screen as well: one row down and column 0.
  EXPECT_EQ(kit.screen().cursor().row, 4);
  EXPECT_EQ(kit.screen().cursor().column, 0);
}

// Cursor position and message length going in, the box's top left corner expected to come out.
struct ErrorBoxCase {
  int cursor_row, cursor_column;
  int message_length;
  int top, left;
};

TEST(KitErrorBox, PlacedByTheCursor) {
  const ErrorBoxCase cases[] = {
      {6, 27, 10, 8, 27},                          // two rows below, at the cursor's column
      {20, 27, 10, 22, 27},                        // row 20 is still below
      {21, 27, 10, 17, 27},                        // from row 21 on: four rows above
      {24, 0, 5, 20, 0},    {10, 70, 20, 12, 57},  // moved left to stay on the screen
      {10, 30, 49, 12, 28},  // a padded 47-character path in quotes and its message
      {3, 5, 200, 5, 0},     // longer than the screen: cut to fit
  };
  for (const ErrorBoxCase& c : cases) {
    // One key is enough: it ends the wait in error_box and closes the box.
    ScriptedKeys keys{kKeyEnter};
    RecordingDisplay display;
    Kit kit(&keys, &display);
    kit.screen().set_cursor(c.cursor_row, c.cursor_column);
    ScreenCopy before = kit.screen().copy();
    std::string message(static_cast<size_t>(c.message_length), 'm');
    kit.error_box(message);
    // read_key sends the screen once before waiting, so the single frame shows the box while it is
    // open. After the call it is gone from the Kit's own screen.
    ASSERT_EQ(display.frames.size(), 1u);
    const ScreenCopy& box = display.frames[0];
    // The kit cuts a message to 77 characters, the 80 columns less two borders and a blank.
    int length = std::min(c.message_length, 77);
    int right = c.left + length + 2;
    EXPECT_EQ(RecordingDisplay::cell(box, c.top, c.left), (Cell{0xDA, 0x4F})) << c.cursor_row;
    EXPECT_EQ(RecordingDisplay::cell(box, c.top, right), (Cell{0xBF, 0x4F})) << c.cursor_row;
    EXPECT_EQ(RecordingDisplay::cell(box, c.top + 2, right), (Cell{0xD9, 0x4F}));
    EXPECT_EQ(RecordingDisplay::cell(box, c.top + 1, c.left + 1), (Cell{' ', 0x4E}));
    EXPECT_EQ(RecordingDisplay::text(box, c.top + 1, c.left + 2, length),
              message.substr(0, length));
    EXPECT_EQ(RecordingDisplay::cell(box, c.top + 1, c.left + 2).attribute, 0x4E);
    // In a narrow box the title itself can be cut, so it is checked only where it fits whole. For
    // 10 characters the box is 13 wide and the title starts (13 - 9) / 2 = 2 columns in.
    if (length >= 9) {
      int title = c.left + (length + 3 - 9) / 2;
      EXPECT_EQ(RecordingDisplay::text(box, c.top, title, 9), "[ Error ]");
    }
    EXPECT_EQ(display.beeps, 1);
    EXPECT_EQ(kit.screen().cells(), before.cells);
    EXPECT_EQ(kit.screen().cursor(), before.cursor);
  }
}

TEST(KitKeys, PendingKeysComeFirstAndSurviveAFlush) {
  ScriptedKeys keys{kKeyF1 + 0x100, kKeyDown};
  Kit kit(&keys);
  kit.push_key(0x1372);
  kit.push_key(kKeyEnter);
  EXPECT_TRUE(kit.key_waiting());
  kit.flush_keyboard();  // the keyboard's keys go, the queue stays
  EXPECT_EQ(keys.remaining(), 0u);
  EXPECT_EQ(kit.read_key(), 0x1372);
  EXPECT_EQ(kit.read_key(), kKeyEnter);
  // An input is attached, so this Esc comes from the used-up script and not from the kit's own
  // headless answer.
  EXPECT_EQ(kit.read_key(), kKeyEsc);  // nothing more to come
}

TEST(KitScreen, SaveAndRestoreWithTheCursor) {
  Kit kit;
  kit.open_window(2, 2, 8, 30, Border::double_line, 0x1E, 0x1F);
  kit.print_at(1, 1, "kept");
  // Hidden before the copy and shown again after it, so the last check passes only if restoring
  // brings the cursor's visibility back too.
  kit.hide_cursor();
  std::optional<ScreenCopy> copy = kit.save_screen();
  ASSERT_TRUE(copy.has_value());
  kit.clear_screen();
  kit.show_cursor();
  // Text position 1, 1 in a window at 2, 2 is screen cell 4, 4; it is seen empty first, so the
  // later match must come from the copy.
  EXPECT_EQ(kit.screen().text(4, 4, 4), "    ");
  kit.restore_screen(*copy);
  EXPECT_EQ(kit.screen().text(4, 4, 4), "kept");
  EXPECT_EQ(kit.screen().cursor(), copy->cursor);
  EXPECT_FALSE(kit.cursor_visible());
}

TEST(KitDisplay, SuspendAndResumeRedraw) {
  ScriptedKeys keys;
  RecordingDisplay display;
  Kit kit(&keys, &display);
  kit.suspend_display();
  EXPECT_TRUE(display.is_suspended);
  kit.resume_display();
  EXPECT_FALSE(display.is_suspended);
  EXPECT_EQ(display.frames.size(), 1u);  // drawn again at once
  EXPECT_TRUE(kit.mouse_present());
  kit.enable_mouse();
  EXPECT_TRUE(display.mouse);
}

}  // namespace
