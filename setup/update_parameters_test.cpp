#include "setup/update_parameters.h"

#include <gtest/gtest.h>

#include "tests/support/setup_test_keys.h"

namespace {

// Screen positions: the window's text starts at row 6, column 1.
constexpr int kTop = 6;
constexpr int kLeft = 1;

// The text must not be longer than width: the subtraction is unsigned and would wrap to a huge
// count. "Today.cap" gets 43 - 9 = 34 blanks.
std::string padded(const std::string& text, size_t width = 43) {
  return text + std::string(width - text.size(), ' ');
}

// Queues the menu key that opens the form and returns the key script, so that the keys for the
// form can be chained on.
TestKeys& open_form(TestZan& zan) { return zan.keys.text("p"); }

TEST(UpdateParametersForm, LabelsAndFieldsShowTheSettings) {
  TestZan zan;
  // Names just two settings, so the other fields show the defaults, such as 50 days and a price
  // threshold of 10. The 1000 fills its four-column field completely.
  write_file("zan.cnf", crlf("RAW_QUOTE_FILE Today.cap\nAVERAGE_CHANGE_PCTG 1000\n"));
  ScreenCopy screen;
  // The first Esc leaves the form and the second leaves the menu; without both the script would
  // not end the program.
  open_form(zan).snapshot(screen).key(kKeyEsc).key(kKeyEsc);
  EXPECT_EQ(zan.run(), 0);

  struct Label {
    int row, column;
    std::string text;
  } labels[] = {
      {0, 1, "RAW QUOTE INPUT FILE"},
      {2, 1, "FORMATTED ASCII FILE "},
      {4, 1, "ASCII FORMAT TYPE?"},
      {4, 30, "SAVE ASCII OUTPUT?"},
      {4, 56, "APPEND IT?"},
      {6, 1, "PROMPT FOR MISSING SYMBOLS?"},
      {6, 41, "REVERIFY DATA FILES?"},
      {8, 1, "NUMBER OF DAYS TO USE IN AVERAGE VOLUME CALCULATIONS"},
      {10, 1, "FLAG CHANGES IN VOLUME ABOVE"},
      {10, 39, "IN PRICE ABOVE "},
      {10, 34, "%"},
      {10, 59, "%"},
      {13, 16, "To accept changes, press CTRL-ENTER"},
      {14, 16, "To cancel changes, press ESC"},
  };
  for (const Label& label : labels) {
    EXPECT_EQ(copy_text(screen, kTop + label.row, kLeft + label.column,
                        static_cast<int>(label.text.size())),
              label.text);
    EXPECT_EQ(copy_attribute(screen, kTop + label.row, kLeft + label.column), 0x1F) << label.text;
  }
  struct Field {
    int row, column;
    std::string text;
    uint8_t attribute;
  } fields[] = {
      {0, 22, padded("Today.cap"), 0x0E},  // being edited
      {2, 22, padded(""), 0x0F},
      {4, 22, "0", 0x0F},
      {4, 51, " Y", 0x0F},
      {4, 68, " N", 0x0F},
      {6, 30, " Y", 0x0F},  // SKIP_MISSING_SYMBOLS 0: the prompt is yes
      {6, 61, " N", 0x0F},
      {8, 55, "  50", 0x0F},
      {10, 30, "1000", 0x0F},
      {10, 55, "  10", 0x0F},
  };
  for (const Field& field : fields) {
    int size = static_cast<int>(field.text.size());
    EXPECT_EQ(copy_text(screen, kTop + field.row, kLeft + field.column, size), field.text);
    // Looks at the last column of the field, so that the colour is shown to cover the blank
    // padding too. For the raw quote field that is column 22 + 43 - 1 = 64 of the window.
    EXPECT_EQ(copy_attribute(screen, kTop + field.row, kLeft + field.column + size - 1),
              field.attribute)
        << field.text;
  }
  EXPECT_EQ(screen.cursor.row, kTop);
  EXPECT_EQ(screen.cursor.column, kLeft + 22);
}

TEST(UpdateParametersForm, AcceptedUnchangedKeepsEverySetting) {
  TestZan zan;
  // The name has 7 + 45 + 4 = 56 characters, more than the 43 columns of its field, so it shows
  // that a name wider than the field is not cut.
  std::string long_name = "quotes/" + std::string(45, 'q') + ".prn";
  write_file("zan.cnf",
             crlf("AVERAGE_CHANGE_PCTG 1000\nASCII_OUTPUT_FORMAT 99\nAVERAGE_VOLUME_DAYS 12345\n"
                  "SAVE_ASCII_OUTPUT 0\nVERIFY_MSP_FILES 1\nASCII_OUTPUT_FILE " +
                  long_name + "\n"));
  // Enter alone answers the question with yes, as the confirmed flag below shows; "s" then saves
  // and Esc ends the program.
  open_form(zan).key(kKeyCtrlEnter).key(kKeyEnter).text("s").key(kKeyEsc);
  EXPECT_EQ(zan.run(), 0);
  const Settings& s = zan.program.settings;
  EXPECT_EQ(s.AVERAGE_CHANGE_PCTG, 1000);
  EXPECT_EQ(s.ASCII_OUTPUT_FORMAT, 99);     // shown as "9"
  EXPECT_EQ(s.AVERAGE_VOLUME_DAYS, 12345);  // shown as "1234"
  EXPECT_EQ(s.FLAG_PRICE_CHANGE_PCTG, 10);
  EXPECT_EQ(s.SAVE_ASCII_OUTPUT, 0);
  EXPECT_EQ(s.VERIFY_MSP_FILES, 1);
  EXPECT_EQ(s.SKIP_MISSING_SYMBOLS, 0);
  EXPECT_EQ(std::string(s.ASCII_OUTPUT_FILE), long_name);
  // No raw quote file was configured, yet the setting comes back as 43 blanks, because opening the
  // form pads both names.
  EXPECT_EQ(std::string(s.RAW_QUOTE_FILE), padded(""));
  EXPECT_EQ(zan.program.parameters_confirmed, 1);
  std::string saved = read_file("zan.cnf");
  EXPECT_NE(saved.find("\tASCII_OUTPUT_FILE = " + long_name + " \r\n"), std::string::npos);
  EXPECT_NE(saved.find("\tAVERAGE_VOLUME_DAYS = 12345 \r\n"), std::string::npos);
}

TEST(UpdateParametersForm, TypedValuesAreStored) {
  TestZan zan;
  // Raw file, ASCII file, format 3, save N, append y, prompt blanked,
  // reverify Y, days blanked, thresholds 200 and 5.
  open_form(zan).text("Today.cap").key(kKeyTab).text("Out.prn").key(kKeyTab).text("3").key(kKeyTab);
  // The lower-case n and y are typed on purpose: the fields upper-case them before they are
  // stored.
  zan.keys.text("n").key(kKeyTab).text("y").key(kKeyTab).key(kKeyDel).key(kKeyTab).text("Y").key(
      kKeyTab);
  // Four Dels blank the days field, which is then stored as 0. Enter in the last field accepts the
  // form, and the Enter after it answers the question.
  zan.keys.key(kKeyDel, 4).key(kKeyTab).text("200 ").key(kKeyTab).text("5").key(kKeyEnter);
  zan.keys.key(kKeyEnter).text("s").key(kKeyEsc);
  EXPECT_EQ(zan.run(), 0);
  const Settings& s = zan.program.settings;
  EXPECT_EQ(std::string(s.RAW_QUOTE_FILE), padded("Today.cap"));
  EXPECT_EQ(std::string(s.ASCII_OUTPUT_FILE), padded("Out.prn"));
  EXPECT_EQ(s.ASCII_OUTPUT_FORMAT, 3);
  EXPECT_EQ(s.SAVE_ASCII_OUTPUT, 0);
  EXPECT_EQ(s.APPEND_ASCII_OUTPUT, 1);
  EXPECT_EQ(s.SKIP_MISSING_SYMBOLS, 1);  // the prompt field was blanked
  EXPECT_EQ(s.VERIFY_MSP_FILES, 1);
  EXPECT_EQ(s.AVERAGE_VOLUME_DAYS, 0);  // a blank days field
  EXPECT_EQ(s.AVERAGE_CHANGE_PCTG, 200);
  EXPECT_EQ(s.FLAG_PRICE_CHANGE_PCTG, 5);
  std::string saved = read_file("zan.cnf");
  EXPECT_NE(saved.find("\tRAW_QUOTE_FILE = " + padded("Today.cap") + " \r\n"), std::string::npos);
  // This setting and FULL_FILE_VERIFY have no field on the form; saving must still write them.
  EXPECT_NE(saved.find("\tINVESTEXT_OUTPUT = 1 \r\n"), std::string::npos);
  EXPECT_NE(saved.find("\tFULL_FILE_VERIFY = 1 \r\n"), std::string::npos);
  EXPECT_NE(saved.find("\tSKIP_MISSING_SYMBOLS = 1 \r\n"), std::string::npos);
}

TEST(UpdateParametersForm, FormatsSixToEightOnlyWithoutRawQuoteFile) {
  TestZan zan;
  ScreenCopy box, after;
  // Format 7 with the raw field blank passes.
  open_form(zan).key(kKeyTab, 2).text("7").key(kKeyCtrlEnter).text("y");
  // Naming a raw quote file refuses the 7 when the form is accepted.
  open_form(zan).text("today.cap").key(kKeyCtrlEnter).snapshot(box).key(kKeyEnter).snapshot(after);
  zan.keys.key(kKeyEsc).key(kKeyEsc);
  EXPECT_EQ(zan.run(), 0);
  // The 7 is left from the first visit; the refused second visit ended with Esc and stored
  // nothing.
  EXPECT_EQ(zan.program.settings.ASCII_OUTPUT_FORMAT, 7);
  EXPECT_EQ(std::string(zan.program.settings.RAW_QUOTE_FILE), padded(""));  // Esc copied nothing
  // The box stands two rows below the format field.
  EXPECT_EQ(copy_text(box, kTop + 4 + 3, kLeft + 22 + 2, 53),
            "That ASCII Format is not allowed with Raw Quote Input");
  EXPECT_EQ(after.cursor.row, kTop + 4);
  EXPECT_EQ(after.cursor.column, kLeft + 22);
  EXPECT_EQ(zan.kit.beep_count(), 1);  // the error box's own beep
}

TEST(UpdateParametersForm, FormatFiveBeepsWithoutMessage) {
  TestZan zan;
  ScreenCopy after;
  open_form(zan)
      .key(kKeyTab, 2)
      .text("5")
      .key(kKeyCtrlEnter)
      .snapshot(after)
      .key(kKeyEsc)
      .key(kKeyEsc);
  EXPECT_EQ(zan.run(), 0);
  EXPECT_EQ(zan.kit.beep_count(), 1);
  EXPECT_EQ(after.cursor.row, kTop + 4);
  EXPECT_EQ(after.cursor.column, kLeft + 22);
  // The row searched is the one where the error box puts its message in the test above, 4 + 3 rows
  // below the top, so a box opened for format 5 would be noticed.
  EXPECT_EQ(copy_text(after, kTop + 7, 0, 80).find("Error"), std::string::npos);
  EXPECT_EQ(zan.program.settings.ASCII_OUTPUT_FORMAT, 0);
}

TEST(UpdateParametersForm, NoReturnsToTheFormUntilOnceConfirmed) {
  TestZan zan;
  ScreenCopy again;
  // Tabs from the first field to the tenth, the price threshold.
  constexpr int kToPrice = 9;
  // First visit: N returns to the form with the value just typed.
  open_form(zan).key(kKeyTab, kToPrice).text("  20").key(kKeyCtrlEnter).text("n").snapshot(again);
  zan.keys.key(kKeyCtrlEnter).text("y");
  // A later visit answered N closes and keeps what was typed.
  open_form(zan).key(kKeyTab, kToPrice).text("  30").key(kKeyCtrlEnter).text("n");
  // One Esc is enough here, for the menu: the N has already closed the form, since an earlier
  // visit was answered Y.
  zan.keys.key(kKeyEsc);
  EXPECT_EQ(zan.run(), 0);
  // The form refills its texts from the settings on each pass, so seeing 20 again proves that it
  // was stored before the N.
  EXPECT_EQ(copy_text(again, kTop + 10, kLeft + 55, 4), "  20");
  EXPECT_EQ(copy_text(again, kTop + 13, kLeft + 16, 9), "To accept");
  EXPECT_EQ(zan.program.settings.FLAG_PRICE_CHANGE_PCTG, 30);
  EXPECT_EQ(zan.program.parameters_confirmed, 1);
  EXPECT_EQ(zan.kit.window_count(), 0);
}

TEST(UpdateParametersForm, EscLeavesSettingsButPadsTheFileNames) {
  TestZan zan;
  write_file("zan.cnf",
             crlf("RAW_QUOTE_FILE a.cap\nASCII_OUTPUT_FILE out.prn\nAVERAGE_VOLUME_DAYS 20\n"));
  // Seven Tabs lead from the raw quote field to the days field. Both typed values must be lost on
  // Esc, leaving a.cap and 20.
  open_form(zan).text("b.cap").key(kKeyTab, 7).text("  99").key(kKeyEsc).key(kKeyEsc);
  EXPECT_EQ(zan.run(), 0);
  EXPECT_EQ(std::string(zan.program.settings.RAW_QUOTE_FILE), padded("a.cap"));
  EXPECT_EQ(std::string(zan.program.settings.ASCII_OUTPUT_FILE), padded("out.prn"));
  EXPECT_EQ(zan.program.settings.AVERAGE_VOLUME_DAYS, 20);
  EXPECT_EQ(zan.program.parameters_confirmed, 0);
}

TEST(CheckAsciiFormat, Table) {
  struct Case {
    const char* text;
    short raw_blank;
    int result;
    int beeps;
    // clang-format off
  } cases[] = {
      {"0", 0, 0, 0}, {"4", 0, 0, 0}, {"9", 0, 0, 0}, {" ", 0, 0, 0}, {"6", 1, 0, 0},
      {"8", 1, 0, 0}, {"6", 0, 1, 1}, {"5", 1, 1, 1},
      // Every digit: the import's layouts always, those only read without
      // a raw quote file, 5 never.
      {"1", 0, 0, 0}, {"2", 0, 0, 0}, {"3", 0, 0, 0}, {"7", 0, 1, 1}, {"8", 0, 1, 1},
      {"1", 1, 0, 0}, {"4", 1, 0, 0}, {"7", 1, 0, 0}, {"9", 1, 0, 0}, {"5", 0, 1, 1},
  };
  // clang-format on
  for (const Case& c : cases) {
    TestZan zan;
    zan.kit.open_window(0, 0, 24, 79, Border::none, 0x07, 0x07);
    zan.program.raw_input_blank = c.raw_blank;
    EXPECT_EQ(check_ascii_format(zan.program, c.text), c.result) << c.text;
    EXPECT_EQ(zan.kit.beep_count(), c.beeps) << c.text;
  }
  TestZan zan;
  EXPECT_EQ(check_raw_quote_field(zan.program, std::string(43, ' ')), 0);
  EXPECT_EQ(zan.program.raw_input_blank, 1);
  EXPECT_EQ(check_raw_quote_field(zan.program, "x.cap"), 0);
  EXPECT_EQ(zan.program.raw_input_blank, 0);
}

}  // namespace
