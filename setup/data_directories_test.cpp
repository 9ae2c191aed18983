#include "setup/data_directories.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/support/setup_test_keys.h"

namespace {

// The form's window starts at row 5, column 1, and field n is placed at row n, column 26 inside
// it: 5 + 1 = 6 and 1 + 26 = 27.
constexpr int kFieldRow = 6;      // screen row of DATA DIRECTORY 1
constexpr int kFieldColumn = 27;  // screen column of every directory field

// The text must not be longer than width, or the unsigned subtraction wraps to a huge count. 47 is
// the width of a directory field.
std::string padded(const std::string& text, size_t width = 47) {
  return text + std::string(width - text.size(), ' ');
}

// The directory form opened from the menu.
TestKeys& open_form(TestZan& zan) { return zan.keys.text("d"); }

TEST(DataDirectoryForm, LabelsFieldsAndTexts) {
  TestZan zan;
  write_file("zan.cnf", crlf("MSP_DATA_DIR0 /charts/Stocks\n"));
  ScreenCopy screen;
  // The first Esc cancels the form, the second leaves the program.
  open_form(zan).snapshot(screen).key(kKeyEsc).key(kKeyEsc);
  EXPECT_EQ(zan.run(), 0);

  for (int n = 1; n <= 10; ++n) {
    int row = 5 + n;
    // The label's colour switches take up no screen cells, so the text is compared without them.
    std::string label = "DATA DIRECTORY " + std::to_string(n) + " -> ";
    EXPECT_EQ(copy_text(screen, row, 4, static_cast<int>(label.size())), label);
    EXPECT_EQ(copy_attribute(screen, row, 4), 0x1E);
    // Field 1 is being edited, the others show in the field attribute.
    EXPECT_EQ(copy_attribute(screen, row, kFieldColumn), n == 1 ? 0x0F : 0x1F) << n;
    // Column 27 + 46 is the last of the 47 cells: the whole width is coloured, not just the text.
    EXPECT_EQ(copy_attribute(screen, row, kFieldColumn + 46), n == 1 ? 0x0F : 0x1F) << n;
  }
  EXPECT_EQ(copy_text(screen, kFieldRow, kFieldColumn, 47), padded("/charts/Stocks"));
  EXPECT_EQ(copy_text(screen, 20, 17, 43), "Fill in full path names to DATA directories");
  EXPECT_EQ(copy_text(screen, 21, 17, 35), "To accept changes, press CTRL-ENTER");
  EXPECT_EQ(copy_attribute(screen, 21, 17), 0x1F);
  EXPECT_EQ(copy_attribute(screen, 21, 20), 0x1E);  // "accept"
  // The 25 characters of "To accept changes, press " start at column 17, which puts the key's name
  // at 42.
  EXPECT_EQ(copy_attribute(screen, 21, 42), 0x1E);  // "CTRL-ENTER"
  EXPECT_EQ(copy_text(screen, 22, 17, 28), "To cancel changes, press ESC");
  // The window has no border: its rows 5 to 22 are all blue, title unseen.
  EXPECT_EQ(copy_attribute(screen, 5, 1), 0x1F);
  EXPECT_EQ(copy_text(screen, 5, 1, 78).find("DATA DIRECTORY LIST"), std::string::npos);
  EXPECT_EQ(screen.cursor.row, kFieldRow);
  EXPECT_EQ(screen.cursor.column, kFieldColumn);

  // Esc kept the setting, now padded to the field.
  EXPECT_EQ(std::string(zan.program.settings.MSP_DATA_DIR[0]), padded("/charts/Stocks"));
}

TEST(DataDirectoryForm, TypedPathsKeepCaseAndTheLastDecidesTheFormat) {
  struct Case {
    const char* first;
    const char* second;
    short data_format;
  } cases[] = {
      {"Meta", "Pro", 1},
      {"Pro", "Meta", 0},
  };
  for (const Case& c : cases) {
    TestZan zan;
    mkdir("Meta", 0755);
    mkdir("Pro", 0755);
    write_file("Meta/master", "");  // found without regard to case
    // Tab leaves field 1 and has it checked; Ctrl-Enter checks field 2 and accepts the form; Enter
    // answers yes to the confirmation. Each check sets DATA_FORMAT, so the later one wins: Meta
    // then Pro gives 0, then 1.
    open_form(zan).text(c.first).key(kKeyTab).text(c.second).key(kKeyCtrlEnter).key(kKeyEnter);
    zan.keys.text("s").key(kKeyEsc);
    EXPECT_EQ(zan.run(), 0);
    EXPECT_EQ(zan.program.settings.DATA_FORMAT, c.data_format);
    EXPECT_EQ(std::string(zan.program.settings.MSP_DATA_DIR[0]), padded(c.first));
    std::string saved = read_file("zan.cnf");
    // The padding is saved with the path. It does no harm, as a value ends at the first blank when
    // the file is read back.
    EXPECT_NE(saved.find("\tMSP_DATA_DIR0 = " + padded(c.first) + " \r\n"), std::string::npos);
    EXPECT_NE(saved.find("\tMSP_DATA_DIR1 = " + padded(c.second) + " \r\n"), std::string::npos);
    EXPECT_NE(saved.find("\tDATA_FORMAT = " + std::to_string(c.data_format) + " \r\n"),
              std::string::npos);
  }
}

TEST(DataDirectoryForm, NotADirectoryIsRefusedAndEscRestoresTheFormat) {
  TestZan zan;
  mkdir("Pro", 0755);
  write_file("notes.txt", "a file");
  // Starts from 0, so that the 1 set by checking Pro differs from the value Esc has to bring back.
  write_file("zan.cnf", crlf("DATA_FORMAT 0\n"));
  ScreenCopy box, after;
  // Field 1 sets the format to 1 when the cursor leaves it; field 2 is a
  // file.  Esc then gives the format back.
  open_form(zan).text("Pro").key(kKeyTab).text("notes.txt").key(kKeyCtrlEnter);
  zan.keys.snapshot(box).key(kKeyEnter).snapshot(after).key(kKeyEsc).key(kKeyEsc);
  EXPECT_EQ(zan.run(), 0);

  // The error box quotes the field's text untrimmed, so the blanks that fill it to 47 characters
  // stand inside the quotes.
  std::string message = "'" + padded("notes.txt") + "' is not a directory";
  // Two rows below field 2, moved left to stay on the screen.
  EXPECT_EQ(copy_text(box, kFieldRow + 4, 80 - 3 - static_cast<int>(message.size()) + 2,
                      static_cast<int>(message.size())),
            message);
  // The message is 1 + 47 + 20 = 68 characters long and starts at column 11, so it ends at 78 and
  // the box's edge takes column 79, the last on the screen.
  EXPECT_EQ(copy_attribute(box, kFieldRow + 3, 79), 0x4F);
  EXPECT_EQ(copy_attribute(box, kFieldRow + 4, 79 - 6), 0x4E);
  // The cursor is back on the field's first position, the form open.
  EXPECT_EQ(after.cursor.row, kFieldRow + 1);
  EXPECT_EQ(after.cursor.column, kFieldColumn);
  // Checking field 1 had already changed the setting to 1; Esc puts back the value kept when the
  // form opened.
  EXPECT_EQ(zan.program.settings.DATA_FORMAT, 0);
  // The refused name was never stored: the slot holds the blanks that opening the form put there.
  EXPECT_EQ(zan.program.settings.MSP_DATA_DIR[1], padded(""));
  // If this stayed 1, edit_data_directories would return at once on the next call.
  EXPECT_EQ(zan.program.directory_form_open, 0);
}

TEST(DataDirectoryForm, BlankOrEqualsSignInsideIsRefused) {
  // zan.cnf would give back only the part before it.
  struct Case {
    const char* directory;
    const char* message;
  } cases[] = {
      {"My Data", "Blanks are not allowed in a directory name"},
      {"a=b", "An equals sign is not allowed in a directory name"},
  };
  for (const Case& c : cases) {
    TestZan zan;
    // The directory really exists, so the refusal can come from the character in its name alone
    // and not from the check for a directory.
    mkdir(c.directory, 0755);
    ScreenCopy box;
    open_form(zan).text(c.directory).key(kKeyCtrlEnter).snapshot(box).key(kKeyEnter);
    zan.keys.key(kKeyEsc).key(kKeyEsc);
    EXPECT_EQ(zan.run(), 0);
    // The message stands three rows below the field being checked. The whole row is searched, as
    // the box's column depends on the message's length.
    EXPECT_NE(copy_text(box, kFieldRow + 3, 0, 80).find(c.message), std::string::npos)
        << c.directory;
    EXPECT_EQ(std::string(zan.program.settings.MSP_DATA_DIR[0]), padded("")) << c.directory;
  }
}

TEST(DataDirectoryForm, LongerDirectoryShowsCutAndStaysWhole) {
  TestZan zan;
  // 50 characters, 3 more than the field can show.
  std::string fifty = "d" + std::string(49, 'x');
  // Only the full name exists. Were the 47 characters shown checked instead, the form would refuse
  // them.
  mkdir(fifty.c_str(), 0755);
  write_file("zan.cnf", crlf("MSP_DATA_DIR0 " + fifty + "\n"));
  ScreenCopy screen;
  // Accepted without typing: the field's text still equals the cut form, so the check goes to the
  // whole path and the slot is left alone.
  open_form(zan).snapshot(screen).key(kKeyCtrlEnter).key(kKeyEnter).text("s").key(kKeyEsc);
  EXPECT_EQ(zan.run(), 0);
  EXPECT_EQ(copy_text(screen, kFieldRow, kFieldColumn, 47), fifty.substr(0, 47));
  EXPECT_EQ(std::string(zan.program.settings.MSP_DATA_DIR[0]), fifty);
  EXPECT_NE(read_file("zan.cnf").find("\tMSP_DATA_DIR0 = " + fifty + " \r\n"), std::string::npos);
}

TEST(DataDirectoryForm, NoReturnsToTheFormWithTheAcceptedTexts) {
  TestZan zan;
  mkdir("a", 0755);
  mkdir("b", 0755);
  ScreenCopy again;
  // "n" declines the confirmation, and the form is built again from the slots, which already hold
  // "a".
  open_form(zan).text("a").key(kKeyCtrlEnter).text("n").snapshot(again);
  // No "s" here: the accepted texts are looked for in the settings, not in zan.cnf.
  zan.keys.key(kKeyTab).text("b").key(kKeyCtrlEnter).key(kKeyEnter).key(kKeyEsc);
  EXPECT_EQ(zan.run(), 0);
  EXPECT_EQ(copy_text(again, kFieldRow, kFieldColumn, 47), padded("a"));
  // The instructions are printed once, before the loop, so they must survive the confirmation
  // question.
  EXPECT_EQ(copy_text(again, 20, 17, 43), "Fill in full path names to DATA directories");
  EXPECT_EQ(std::string(zan.program.settings.MSP_DATA_DIR[0]), padded("a"));
  EXPECT_EQ(std::string(zan.program.settings.MSP_DATA_DIR[1]), padded("b"));
}

TEST(DataDirectoryForm, EscAfterNoKeepsTheFormatOfTheAcceptedTexts) {
  // Accepted, answered N: the texts stay in the slots, and Esc then keeps
  // the format they decided.
  TestZan zan;
  mkdir("Meta", 0755);
  mkdir("Pro", 0755);
  write_file("Meta/MASTER", "");
  write_file("zan.cnf", crlf("DATA_FORMAT 0\nMSP_DATA_DIR0 Meta\n"));
  // Four Dels remove "Meta". Accepting Pro sets DATA_FORMAT to 1 and makes 1 the value to keep, so
  // the Esc after "n" restores 1 and not the 0 from the file.
  open_form(zan).key(kKeyDel, 4).text("Pro").key(kKeyCtrlEnter).text("n").key(kKeyEsc).key(kKeyEsc);
  EXPECT_EQ(zan.run(), 0);
  EXPECT_EQ(std::string(zan.program.settings.MSP_DATA_DIR[0]), padded("Pro"));
  EXPECT_EQ(zan.program.settings.DATA_FORMAT, 1);
}

TEST(DataDirectoryForm, AllBlankIsAcceptedAndSavesNoDirectory) {
  TestZan zan;
  write_file("zan.cnf", crlf("DATA_FORMAT 1\n"));
  open_form(zan).key(kKeyCtrlEnter).key(kKeyEnter).text("s").key(kKeyEsc);
  EXPECT_EQ(zan.run(), 0);
  // The check accepts a blank field before it touches DATA_FORMAT, so the 1 from the file comes
  // through.
  EXPECT_EQ(zan.program.settings.DATA_FORMAT, 1);
  std::string saved = read_file("zan.cnf");
  // Slots of nothing but blanks are left out of the file altogether.
  EXPECT_EQ(saved.find("MSP_DATA_DIR"), std::string::npos);
  EXPECT_NE(saved.find("\tDATA_FORMAT = 1 \r\n"), std::string::npos);
}

}  // namespace
