/*
 * Drives forms with scripted keys and compares the caller's buffers, the screen, the cursor and
 * the beeps with what is expected. The keys are queued before read(), which uses them up until the
 * form is accepted or cancelled, so a script has to finish with a key that ends the form. Screen
 * positions are absolute: in a borderless window opened at row 5, column 1, a field at row 1,
 * column 26 starts at screen row 6, column 27. The field tables further down run one small form
 * per case.
 */
#include "setup/kit/form.h"

#include <gtest/gtest.h>

#include <cstring>

#include "setup/kit/test_display.h"

namespace {

const std::string k47(47, '*');

// Keys that note the help category in force whenever the kit waits.
class ProbeKeys : public ScriptedKeys {
 public:
  KeyEvent wait_key() override {
    // The kit is built on these keys, so the pointer can be set only afterwards; until then
    // nothing is noted.
    if (kit) categories.push_back(kit->help_category());
    return ScriptedKeys::wait_key();
  }
  Kit* kit = nullptr;
  std::vector<int> categories;
};

// The buffers that take a whole field have room for its width and a terminator: four positions
// need five bytes, and 60 is ample for the 47 of a directory.
struct Buffers {
  char directories[3][60] = {};
  char yes[5] = "Y";
  char days[5] = "  50";
};

TEST(Form, FilledByKeysAndAccepted) {
  ProbeKeys keys;
  RecordingDisplay display;
  Kit kit(&keys, &display);
  keys.kit = &kit;
  Buffers b;
  std::strcpy(b.directories[1], "/old/path");
  kit.open_window(5, 1, 22, 78, Border::none, 0x1F, 0x1F);
  Form form(kit, 0x1F, 0x0F);
  for (int n = 0; n < 3; ++n)
    ASSERT_TRUE(form.define_field(n + 1, 26, b.directories[n], 60, k47, 'U', true, nullptr, 2));
  ASSERT_TRUE(form.define_field(5, 26, b.yes, 5, "' 'Y", 'U', true, nullptr, 3));
  ASSERT_TRUE(form.define_field(6, 26, b.days, 5, "%%%%", '9', true, nullptr, 6));
  keys.add_text("c:/data");
  keys.add(kKeyEnter);
  // End puts the cursor at position 9, just after "/old/path", so "/x" is appended to the text.
  keys.add(kKeyEnd);
  keys.add_text("/x");
  // The first Down goes to the third directory in row 3, the second to the yes/no field in row 5.
  keys.add(kKeyDown);
  keys.add(kKeyDown);
  keys.add_text("xn");  // x does not fit "Y"; n becomes N
  keys.add(kKeyTab);
  // At the first position, three Dels turn "  50" into " 50 ", "50  " and "0   "; the 7 then types
  // over the 0.
  keys.add(kKeyDel);
  keys.add(kKeyDel);
  keys.add(kKeyDel);
  keys.add_text("7");  // "7   ", right-justified when accepted
  keys.add(kKeyCtrlEnter);
  EXPECT_EQ(form.read(), 0);
  // A changed field is copied at its full width: 7 characters and 40 blanks make 47.
  EXPECT_EQ(std::string(b.directories[0]), "C:/DATA" + std::string(40, ' '));
  // Only typed letters are made upper case.
  EXPECT_EQ(std::string(b.directories[1]), "/old/path/X" + std::string(36, ' '));
  EXPECT_EQ(std::string(b.directories[2]), "");  // left blank as it started: untouched
  EXPECT_EQ(std::string(b.yes), "N");
  EXPECT_EQ(std::string(b.days), "   7");
  EXPECT_EQ(keys.reads_past_end(), 0);

  // The first frame: the first field being edited, the others in the
  // field attribute, the cursor at its first position.
  const ScreenCopy& first = display.frames.front();
  EXPECT_EQ(RecordingDisplay::cell(first, 6, 27).attribute, 0x0F);
  EXPECT_EQ(RecordingDisplay::cell(first, 6, 27 + 46).attribute, 0x0F);
  EXPECT_EQ(RecordingDisplay::text(first, 7, 27, 9), "/old/path");
  EXPECT_EQ(RecordingDisplay::cell(first, 7, 27).attribute, 0x1F);
  EXPECT_EQ(first.cursor, (CursorState{6, 27, true}));
  // The yes/no field shows its blank, then its one position.
  EXPECT_EQ(RecordingDisplay::text(first, 10, 27, 2), " Y");
  // Help categories followed the fields.
  EXPECT_EQ(keys.categories.front(), 2);
  EXPECT_NE(std::find(keys.categories.begin(), keys.categories.end(), 3), keys.categories.end());
  // The last wait is the one for Ctrl-Enter, with the cursor still in the days field.
  EXPECT_EQ(keys.categories.back(), 6);
}

TEST(Form, EscCopiesNothingAndAnUnchangedFieldKeepsItsLongerText) {
  std::string fifty(50, 'd');
  // The same script runs twice, ended by Ctrl-Enter the first time and by Esc the second.
  for (int cancel = 0; cancel < 2; ++cancel) {
    char longer[60];
    std::strcpy(longer, fifty.c_str());
    char other[60] = "abc";
    ScriptedKeys keys;
    Kit kit(&keys);
    kit.open_window(5, 1, 22, 78, Border::none, 0x1F, 0x1F);
    Form form(kit, 0x1F, 0x0F);
    form.define_field(1, 26, longer, 60, k47, 0, true, nullptr, 2);
    form.define_field(2, 26, other, 60, k47, 0, true, nullptr, 2);
    // The field shows 47 of the 50 characters; the 48th cell is the window's own blank.
    EXPECT_EQ(kit.screen().text(6, 27, 48), std::string(47, 'd') + " ");
    keys.add(kKeyTab);
    keys.add_text("X");
    keys.add(cancel ? kKeyEsc : kKeyCtrlEnter);
    EXPECT_EQ(form.read() != 0, cancel == 1);
    // The text still equals the cut copy it started from, so even acceptance does not write it
    // back and all 50 characters remain.
    EXPECT_EQ(std::string(longer), fifty);
    EXPECT_EQ(std::string(other), cancel ? "abc" : "Xbc" + std::string(44, ' '));
  }
}

TEST(Form, CheckHookSeesTheCursorOnItsField) {
  ScriptedKeys keys;
  RecordingDisplay display;
  Kit kit(&keys, &display);
  char first[60] = "good";
  char second[60] = "bad";
  std::vector<std::string> checked;
  std::vector<CursorState> cursors;
  // Notes the text and the cursor at the moment of the call, then refuses a text starting with
  // "bad" after showing an error box, which takes a key of its own from the script.
  auto check = [&](const std::string& text) {
    checked.push_back(text);
    cursors.push_back(kit.screen().cursor());
    if (text.rfind("bad", 0) == 0) {
      kit.error_box("'" + text + "' is not a directory");
      return 1;
    }
    return 0;
  };
  kit.open_window(5, 1, 22, 78, Border::none, 0x1F, 0x1F);
  Form form(kit, 0x1F, 0x0F);
  form.define_field(1, 26, first, 60, k47, 0, true, check, 2);
  form.define_field(2, 26, second, 60, k47, 0, true, check, 2);
  keys.add(kKeyEnd);        // in the first field
  keys.add(kKeyCtrlEnter);  // checks both: the second refuses
  keys.add(kKeyEnter);      // the error box's key
  keys.add(kKeyDel);        // the cursor is back at the start of field 2
  keys.add(kKeyDel);
  keys.add(kKeyDel);
  keys.add_text("ok");
  keys.add(kKeyEnter);  // Enter on the last field accepts
  EXPECT_EQ(form.read(), 0);
  // Two checks for each attempt to accept: "good" and "bad" the first time, "good" and "ok" the
  // second. End and the edits cause none.
  ASSERT_EQ(checked.size(), 4u);
  EXPECT_EQ(checked[0], "good" + std::string(43, ' '));
  EXPECT_EQ(checked[1], "bad" + std::string(44, ' '));
  EXPECT_EQ(checked[3], "ok" + std::string(45, ' '));
  // Window row 2 and column 26 plus the window's origin at 5 and 1.
  EXPECT_EQ(cursors[1], (CursorState{7, 27, true}));
  // The box stood two rows below that field's row, moved left from the
  // field's column to keep the whole message on the screen.
  const int length =
      static_cast<int>(("'bad" + std::string(44, ' ') + "' is not a directory").size());
  const int left = 79 - (length + 2);
  bool box_seen = false;
  // Any recorded frame may hold the box, so all are searched.
  for (const ScreenCopy& frame : display.frames)
    if (RecordingDisplay::cell(frame, 9, left).ch == 0xDA &&
        RecordingDisplay::text(frame, 10, left + 2, 6) == "'bad  ")
      box_seen = true;
  EXPECT_TRUE(box_seen);
  EXPECT_EQ(std::string(first), "good");  // unchanged, left as it was
  EXPECT_EQ(std::string(second), "ok" + std::string(45, ' '));
}

TEST(Form, RefusedFieldKeepsTheCursorWhenMovingOff) {
  ScriptedKeys keys;
  Kit kit(&keys);
  char digit[5] = "5";
  char other[5] = "";
  int refusals = 0;
  kit.open_window(6, 1, 20, 78, Border::none, 0x1F, 0x1F);
  Form form(kit, 0x0F, 0x0E);
  // The hook refuses the starting text "5" and accepts whatever replaces it, so only the first
  // attempt to leave fails.
  form.define_field(
      4, 22, digit, 5, "%", '9', true,
      [&](const std::string& text) {
        if (text == "5") {
          ++refusals;
          kit.beep();
          return 1;
        }
        return 0;
      },
      17);
  form.define_field(4, 51, other, 5, "' 'Y", 'U', true, nullptr, 3);
  keys.add(kKeyTab);   // refused: stays
  // The refusal put the cursor back at the first position, so the 2 types over the 5.
  keys.add_text("2");  // typed into the format field
  keys.add(kKeyTab);
  keys.add_text("y");
  keys.add(kKeyCtrlEnter);
  EXPECT_EQ(form.read(), 0);
  EXPECT_EQ(refusals, 1);
  // The one beep is the hook's own: "5" fits its picture, so the picture test adds none.
  EXPECT_EQ(kit.beep_count(), 1);
  EXPECT_EQ(std::string(digit), "2");
  EXPECT_EQ(std::string(other), "Y");
}

TEST(Form, PictureTestOfAStartingTextThatDoesNotFit) {
  ScriptedKeys keys;
  Kit kit(&keys);
  // define_field() takes the starting text without testing it; the x is refused only when the form
  // is to be accepted.
  char days[5] = "12x4";
  kit.open_window(6, 1, 20, 78, Border::none, 0x1F, 0x1F);
  Form form(kit, 0x0F, 0x0E);
  form.define_field(8, 55, days, 5, "%%%%", '9', true, nullptr, 6);
  keys.add(kKeyCtrlEnter);  // refused with a beep
  // The refusal left the cursor at position 0, so two steps right reach the x at position 2.
  keys.add(kKeyRight);
  keys.add(kKeyRight);
  keys.add(kKeyDel);  // "124 "
  keys.add(kKeyCtrlEnter);
  EXPECT_EQ(form.read(), 0);
  EXPECT_EQ(kit.beep_count(), 1);
  // Del left "124 ", and the conversion moved the blank to the front.
  EXPECT_EQ(std::string(days), " 124");
}

TEST(Form, EditingKeys) {
  struct Case {
    const char* name;
    std::vector<int> keys;
    const char* result;
  };
  const int a = key_for_char('a'), b = key_for_char('b'), c = key_for_char('c');
  // Results are six characters long because a changed field is copied with its trailing blanks.
  // With all six positions taken, overwrite mode replaces the last one (Z over c), while insert
  // mode refuses the key and leaves "abcabc".
  const Case cases[] = {
      {"type over", {a, b, c, kKeyHome, key_for_char('X')}, "Xbc   "},
      {"insert", {a, b, c, kKeyHome, kKeyIns, key_for_char('X')}, "Xabc  "},
      {"backspace", {a, b, c, kKeyBackspace, kKeyBackspace}, "a     "},
      {"backspace at the start does nothing", {kKeyBackspace, a}, "a     "},
      {"del in the middle", {a, b, c, kKeyLeft, kKeyLeft, kKeyDel}, "ac    "},
      {"end goes past the last character", {a, b, kKeyHome, kKeyEnd, c}, "abc   "},
      {"typing stops at the last position", {a, b, c, a, b, c, key_for_char('Z')}, "abcabZ"},
      {"right stops at the last position",
       {kKeyRight, kKeyRight, kKeyRight, kKeyRight, kKeyRight, kKeyRight, kKeyRight, a},
       "     a"},
      {"insert never pushes a character out", {a, b, c, a, b, c, kKeyHome, kKeyIns, a}, "abcabc"},
      {"tilde fits, control bytes do not", {key_for_char('~'), 0x1E01}, "~     "},
  };
  for (const Case& test : cases) {
    // Keys, kit and form are new for each case, so insert mode and leftover keys do not carry
    // over.
    ScriptedKeys keys;
    for (int key : test.keys) keys.add(key);
    keys.add(kKeyCtrlEnter);
    Kit kit(&keys);
    char text[7] = "";
    kit.open_window(0, 0, 24, 79, Border::none, 0x07, 0x07);
    Form form(kit, 0x07, 0x70);
    form.define_field(0, 0, text, 7, "******", 0, true, nullptr, 0);
    EXPECT_EQ(form.read(), 0) << test.name;
    EXPECT_EQ(std::string(text), test.result) << test.name;
  }
}

TEST(Form, PictureCharactersTakeWhatFits) {
  struct Case {
    const char* picture;
    char conversion;
    const char* typed;
    const char* result;
  };
  // A refused character leaves the cursor where it is, so the next one tries the same position:
  // "a1b cd" under "AAAA" drops the 1 and the blank and fills all four. Where a picture takes no
  // blanks and there is no conversion '9', the typed text has to fill the field, or acceptance
  // would be refused and the script would run out.
  const Case cases[] = {
      {"****", 0, "a1 ~", "a1 ~"},
      {"%%%%", 0, "1a 2", "1 2 "},    // digits and blanks; the letter is ignored
      {"9999", 0, "1 2x34", "1234"},  // digits only
      {"9999", '9', "1 2", " 1 2"},   // a blank fits with conversion 9
      {"####", 0, "-1.5", "-1.5"},
      {"AAAA", 'U', "a1b cd", "ABCD"},
      {"LLLL", 0, "a b1", "a b "},
      {"YYYY", 0, "yNqnY", "yNnY"},
      {"YY", 'U', "yn", "YN"},
      {"'('99')'", 0, "42", "42"},  // literal text takes no input
  };
  for (const Case& c : cases) {
    ScriptedKeys keys;
    keys.add_text(c.typed);
    keys.add(kKeyCtrlEnter);
    Kit kit(&keys);
    // Larger than any field here needs, so the length of the result comes from the picture and not
    // from the buffer.
    char text[8] = "";
    kit.open_window(0, 0, 24, 79, Border::none, 0x07, 0x07);
    Form form(kit, 0x07, 0x70);
    ASSERT_TRUE(form.define_field(0, 0, text, 8, c.picture, c.conversion, true, nullptr, 0));
    EXPECT_EQ(form.read(), 0) << c.picture << " " << c.typed;
    EXPECT_EQ(std::string(text), c.result) << c.picture << " " << c.typed;
    // The brackets show on the screen, but only the two input positions reach the buffer.
    if (std::string(c.picture) == "'('99')'") {
      EXPECT_EQ(kit.screen().text(0, 0, 4), "(42)");
    }
  }
}

TEST(Form, UpAndDownGoToTheNearestFieldInTheRowAboveOrBelow) {
  // The updating parameters form's layout.
  struct Spec {
    int row, column;
    const char* picture;
  };
  const Spec specs[] = {
      {0, 22, "*******************************************"},
      {2, 22, "*******************************************"},
      {4, 22, "%"},
      {4, 51, "' 'Y"},
      {4, 68, "' 'Y"},
      {6, 30, "' 'Y"},
      {6, 61, "' 'Y"},
      {8, 55, "%%%%"},
      {10, 30, "%%%%"},
      {10, 55, "%%%%"},
  };
  struct Case {
    const char* name;
    std::vector<int> moves;
    int row, column;  // where the cursor ends, in the window
  };
  // A field with the picture "' 'Y" holds its cursor one column to the right of its start, hence
  // 31 and 62 for the fields at 30 and 61. From column 31, Up compares the distances 9, 20 and 37
  // in row 4 and takes the field at 22. In the last case Shift-Tab wraps from the first field to
  // the last, which has no row below.
  const Case cases[] = {
      {"down from the top", {kKeyDown}, 2, 22},
      {"down to the format field", {kKeyDown, kKeyDown}, 4, 22},
      {"append, down: reverify", {kKeyDown, kKeyDown, kKeyTab, kKeyTab, kKeyDown}, 6, 62},
      {"prompt, up: format", {kKeyDown, kKeyDown, kKeyDown}, 6, 31},
      {"from prompt up again", {kKeyDown, kKeyDown, kKeyDown, kKeyUp}, 4, 22},
      {"reverify, down: days", {kKeyDown, kKeyDown, kKeyTab, kKeyTab, kKeyDown, kKeyDown}, 8, 55},
      {"days, down: price",
       {kKeyDown, kKeyDown, kKeyTab, kKeyTab, kKeyDown, kKeyDown, kKeyDown},
       10,
       55},
      {"up from the top stays", {kKeyUp}, 0, 22},
      {"down from the bottom stays", {kKeyEnd, kKeyShiftTab, kKeyDown}, 10, 55},
  };
  for (const Case& test : cases) {
    ScriptedKeys keys;
    for (int key : test.moves) keys.add(key);
    keys.add(kKeyEsc);
    Kit kit(&keys);
    kit.open_window(6, 1, 20, 78, Border::none, 0x1F, 0x1F);
    char buffers[10][50] = {};
    Form form(kit, 0x0F, 0x0E);
    for (int i = 0; i < 10; ++i)
      form.define_field(specs[i].row, specs[i].column, buffers[i], 50, specs[i].picture, 'U', true,
                        nullptr, 0);
    form.read();
    // Cancelling redraws the field but does not move the cursor, so it still stands where the last
    // move put it.
    EXPECT_EQ(kit.cursor_row(), test.row) << test.name;
    EXPECT_EQ(kit.cursor_column(), test.column) << test.name;
  }
}

TEST(Form, MouseGoesToAField) {
  ScriptedKeys keys;
  Kit kit(&keys);
  char first[5] = "", second[5] = "";
  kit.open_window(6, 1, 20, 78, Border::none, 0x1F, 0x1F);
  Form form(kit, 0x0F, 0x0E);
  form.define_field(8, 55, first, 5, "%%%%", '9', true, nullptr, 6);
  form.define_field(10, 30, second, 5, "%%%%", '9', true, nullptr, 7);
  // Less the window's origin at 6 and 1 this is row 10, column 32, which is offset 2 in the field
  // at column 30.
  keys.add_mouse(kKeyMouseLeft, 16, 33);  // the second field's third position
  keys.add_text("9");
  keys.add(kKeyCtrlEnter);
  EXPECT_EQ(form.read(), 0);
  // The 9 was typed at the third position, giving "  9 ", and was right-justified on acceptance.
  EXPECT_EQ(std::string(second), "   9");
  // The first field was left and checked while blank, which passes, and being unchanged it was not
  // copied.
  EXPECT_EQ(std::string(first), "");
}

TEST(Form, FieldsThatDoNotFit) {
  Kit kit;
  char text[60] = "";
  kit.open_window(5, 1, 22, 78, Border::none, 0x1F, 0x1F);
  Form form(kit, 0x1F, 0x0F);
  // Column 40 plus 47 cells makes 87, more than the window's 78 columns.
  EXPECT_FALSE(form.define_field(1, 40, text, 60, k47, 0, true, nullptr, 0));
  // The quotes enclose nothing, so the picture has no input position.
  EXPECT_FALSE(form.define_field(1, 1, text, 60, "''", 0, true, nullptr, 0));
  // The window has 18 rows, 5 to 22 on the screen, so its last row is 17.
  EXPECT_FALSE(form.define_field(18, 1, text, 60, "*", 0, true, nullptr, 0));
  EXPECT_EQ(form.field_count(), 0);
}

}  // namespace
