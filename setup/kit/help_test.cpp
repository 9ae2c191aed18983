/*
 * Checks the help file code from the bytes up: first the writer against a layout spelled out by
 * hand, then the reader on good and damaged files, then the parsing of single lines. The rest
 * drives the help window through a Kit that takes scripted keys and records what it displays.
 * Those cases share a fixture with one small help file; each queues its keys, runs the help and
 * then looks at the frames. One frame is expected for each key read, so frame n shows the screen
 * that key n, counted from 0, was pressed on.
 */
#include "setup/kit/help.h"

#include <gtest/gtest.h>

#include "setup/kit/kit.h"
#include "setup/kit/test_display.h"
#include "tests/support/help_bytes.h"
#include "tests/support/test_files.h"

namespace {

TEST(HelpWriter, LaysOutTheFile) {
  std::string error;
  std::string bytes =
      build_help_file({{60, "Menu", {"One\nSee ^Two^\n", "Last"}}, {2, "Two", {"x"}}}, &error);
  std::string expected = "*I\r\n";
  // Each record must come to 36 bytes: here 2 for the number 60 and 4 for the name, 26 zeros, 4
  // for the offset. The lengths are given because a literal with NULs inside would otherwise be
  // cut at the first one.
  expected +=
      std::string("\x3c\x00Menu", 6) + std::string(26, '\0') + std::string("\x70\x00\x00\x00", 4);
  expected +=
      std::string("\x02\x00Two", 5) + std::string(27, '\0') + std::string("\x8e\x00\x00\x00", 4);
  // The end record: number and name all zero, then the offset 0xFFFFFFFF.
  expected += std::string(32, '\0') + "\xff\xff\xff\xff";
  expected += "One\r\nSee ^Two^\r\n*P\r\nLast\r\n*E\r\n";
  expected += "x\r\n*E\r\n";
  EXPECT_EQ(bytes, expected);
  // The index takes 4 + 3 * 36 = 112 bytes, which is 0x70. The first text is 5 + 11 + 4 + 6 + 4 =
  // 30 bytes long, so the second starts at 142, which is 0x8E.
  EXPECT_EQ(expected.find("One"), 0x70u);
  EXPECT_EQ(expected.find("x\r\n*E"), 0x8Eu);

  struct Bad {
    HelpTopic topic;
    const char* reason;
  };
  // Each topic breaks one rule, the first two by a single character: 30 where 29 are allowed, 80
  // where 79 are. The reason is a word that the message must contain.
  const Bad bad[] = {
      {{1, std::string(30, 'n'), {"a"}}, "name"},
      {{1, "n", {std::string(80, 'a')}}, "79"},
      {{1, "n", {"ok\n*P\nmore"}}, "mark"},
      {{1, "n", {"a\rb"}}, "carriage"},
  };
  for (const Bad& b : bad) {
    // Cleared so that a message from the case before cannot match.
    error.clear();
    EXPECT_EQ(build_help_file({b.topic}, &error), "") << b.reason;
    EXPECT_NE(error.find(b.reason), std::string::npos) << error;
  }
  TempDir dir;
  ASSERT_TRUE(write_help_file(dir.file("ZAN.HLP"),
                              {{60, "Menu", {"One\nSee ^Two^\n", "Last"}}, {2, "Two", {"x"}}},
                              &error));
  // The same bytes must come back from disk, which also shows that no line end was translated on
  // the way.
  EXPECT_EQ(read_file(dir.file("ZAN.HLP")), expected);
}

TEST(HelpReader, IndexPagesAndMarks) {
  HelpFile file;
  // The first text mixes CR LF with plain LF. The last has no end mark, so its page runs to the
  // end of the file.
  file.load(help_file({
      {7, "Volume", "Page one\r\n*P\r\nPage two\n*P\n*E\r\n"},
      {9, "raw quotes", "Only\r\n*E\r\n"},
      {11, "Endless", "no end mark at all\r\nsecond"},
  }));
  ASSERT_EQ(file.index().size(), 3u);
  auto volume = file.find(7);
  ASSERT_TRUE(volume.has_value());
  EXPECT_EQ(volume->name, "Volume");
  EXPECT_EQ(file.find("RAW QUOTES")->category, 9);
  EXPECT_FALSE(file.find(8).has_value());
  // Names must match in full; the start of "raw quotes" is not enough.
  EXPECT_FALSE(file.find("raw").has_value());

  HelpPage first = file.read_page(volume->offset, 17);
  ASSERT_EQ(first.lines.size(), 1u);
  EXPECT_EQ(first.lines[0].text, "Page one");
  ASSERT_TRUE(first.has_next);
  HelpPage second = file.read_page(first.next_offset, 17);
  ASSERT_EQ(second.lines.size(), 1u);
  EXPECT_EQ(second.lines[0].text, "Page two");
  EXPECT_FALSE(second.has_next);  // "*P" straight before "*E": no page follows

  HelpPage endless = file.read_page(file.find(11)->offset, 17);
  ASSERT_EQ(endless.lines.size(), 2u);
  EXPECT_EQ(endless.lines[1].text, "second");
  EXPECT_FALSE(endless.has_next);
}

TEST(HelpReader, DamagedFiles) {
  // Offsets past the end, a short last record and no end record.
  std::string bytes = help_file({{1, "a", "text\r\n*E\r\n"}, {2, "b", ""}}, false);
  // The offset field of the second record: 4 bytes of first line, 36 of the first record, 32 into
  // the second. The value is not the end mark, so the entry is indexed and it is find() that must
  // refuse it.
  put_u32(bytes, 4 + 36 + 32, 0x7FFFFFFF);
  // After the two records come 10 bytes of text; with these 20 that makes 30, too few for a record
  // of 36.
  bytes += std::string(20, 'z');  // part of a record: ends the index
  HelpFile file;
  file.load(bytes);
  EXPECT_TRUE(file.find(1).has_value());
  EXPECT_FALSE(file.find(2).has_value());
  EXPECT_FALSE(file.find("b").has_value());
  // A name without its NUL stops at 30 characters.
  std::string unterminated = help_file({{3, std::string(30, 'q'), "t\r\n"}});
  file.load(unterminated);
  EXPECT_EQ(file.index().at(0).name, std::string(30, 'q'));
  // Empty and nonsense files.
  for (const std::string& junk : {std::string(), std::string("*I"), std::string(100, '\xff')}) {
    // In the last case the first line is read as 79 characters without a line end, which leaves 21
    // bytes and so no record.
    file.load(junk);
    EXPECT_FALSE(file.find(0).has_value());
  }
  // Lines are read 79 characters at a time; a page holds what it is asked for.
  std::string long_lines =
      help_file({{4, "long", std::string(100, 'L') + "\r\n" + "a\r\nb\r\nc\r\n*E\r\n"}});
  file.load(long_lines);
  HelpPage page = file.read_page(file.find(4)->offset, 3);
  // The 100 characters come as lines of 79 and 21, so "a" is the third and "b" and "c" no longer
  // fit.
  ASSERT_EQ(page.lines.size(), 3u);
  EXPECT_EQ(page.lines[0].text, std::string(79, 'L'));
  EXPECT_EQ(page.lines[1].text, std::string(21, 'L'));
  EXPECT_EQ(page.lines[2].text, "a");
}

TEST(HelpReader, CrossReferencesInALine) {
  struct Case {
    const char* raw;
    const char* shown;
    std::vector<std::pair<int, std::string>> references;
  };
  // Each case gives the raw line, the text shown, and the column and name of each reference. An
  // empty reference cannot be written, since "^^" reads as one "^".
  const Case cases[] = {
      {"See ^Volume^ and ^raw quotes^.",
       "See Volume and raw quotes.",
       {{4, "Volume"}, {15, "raw quotes"}}},
      {"2^^3 is two to the third", "2^3 is two to the third", {}},
      {"a lone ^ mark", "a lone ^ mark", {}},
      {"^^^x^", "^x", {{1, "x"}}},
      {"^^", "^", {}},
      {"empty ^^ pair", "empty ^ pair", {}},
  };
  for (const Case& c : cases) {
    HelpLine line = parse_help_line(c.raw);
    EXPECT_EQ(line.text, c.shown) << c.raw;
    // Stops the test on a wrong count, as the loop below indexes both lists.
    ASSERT_EQ(line.references.size(), c.references.size()) << c.raw;
    for (size_t i = 0; i < c.references.size(); ++i) {
      EXPECT_EQ(line.references[i].column, c.references[i].first) << c.raw;
      EXPECT_EQ(line.references[i].name, c.references[i].second) << c.raw;
    }
  }
}

// The help window: rows 3 to 21, columns 8 to 71; text from row 4, column 9.
constexpr int kMarksRow = 21, kMarksColumn = 60;

// Sets up a file with three categories: 6 with three pages, 62 with references and a line wider
// than the window, 63 with a single page.
class HelpWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string page_text;
    for (int i = 0; i < 3; ++i) page_text += "Volume page " + std::to_string(i + 1) + "\r\n*P\r\n";
    // Cuts the last "*P" and its CR LF, 4 characters, so that page three is closed by "*E" alone.
    page_text.resize(page_text.size() - 4);
    page_text += "*E\r\n";
    write_file(dir.file("ZAN.HLP"), help_file({
                                        {6, "Volume", page_text},
                                        {62, "Run",
                                         "Runs the loader; see ^volume^ or ^Nowhere^.\r\n" +
                                             std::string(79, 'w') + "\r\nnext\r\n*E\r\n"},
                                        {63, "Single", "Just one page.\n*E\n"},
                                    }));
    HelpDefinition definition;
    definition.file_name = dir.file("ZAN.HLP");
    // The shadow added here is what PagesWithTheirMarks looks for in row 22, just below the
    // window.
    definition.after_open = [](Kit& help_kit) { help_kit.add_shadow(); };
    kit.define_help(definition);
  }

  // The nine cells of the bottom border that hold the page marks, just wide enough for
  // "PgUp/PgDn". at() throws when the frame was never shown.
  std::string marks(size_t frame) const {
    return RecordingDisplay::text(display.frames.at(frame), kMarksRow, kMarksColumn, 9);
  }
  // Row 0 is the first text row. The 62 cells reach from column 9 to 70, so the border at 71 is
  // left out.
  std::string line(size_t frame, int row) const {
    return RecordingDisplay::text(display.frames.at(frame), 4 + row, 9, 62);
  }
  // Only queues the keys; they are used up once the kit reads them.
  void press(std::initializer_list<int> sequence) {
    for (int key : sequence) keys.add(key);
  }

  TempDir dir;
  ScriptedKeys keys;
  RecordingDisplay display;
  // Declared last, so it is built after the keys and display it points to and destroyed before
  // them.
  Kit kit{&keys, &display};
};

// Five cells of horizontal border line; with "PgDn" or "PgUp" behind them they fill the nine cells
// of marks().
const std::string kRun(5, '\xc4');

TEST_F(HelpWindowTest, PagesWithTheirMarks) {
  kit.set_help_category(6);
  // The third PgDn is pressed on the last page and must change nothing, so PgUp then leads from
  // page 3 to page 2.
  press({kKeyPgDn, kKeyPgDn, kKeyPgDn, kKeyPgUp, kKeyEsc});
  kit.show_help();
  ASSERT_EQ(display.frames.size(), 5u);
  EXPECT_EQ(line(0, 0).substr(0, 13), "Volume page 1");
  EXPECT_EQ(marks(0), kRun + "PgDn");
  EXPECT_EQ(line(1, 0).substr(0, 13), "Volume page 2");
  EXPECT_EQ(marks(1), "PgUp/PgDn");
  EXPECT_EQ(line(2, 0).substr(0, 13), "Volume page 3");
  EXPECT_EQ(marks(2), kRun + "PgUp");
  EXPECT_EQ(line(3, 0).substr(0, 13), "Volume page 3");  // no page after the last
  EXPECT_EQ(line(4, 0).substr(0, 13), "Volume page 2");
  const ScreenCopy& frame = display.frames[0];
  EXPECT_EQ(RecordingDisplay::text(frame, 3, 36, 8), "[ Help ]");
  EXPECT_EQ(RecordingDisplay::cell(frame, 3, 8), (Cell{0xDA, 0x0F}));
  EXPECT_EQ(RecordingDisplay::cell(frame, kMarksRow, kMarksColumn).attribute, 0x0F);
  EXPECT_EQ(RecordingDisplay::cell(frame, 22, 40).attribute, 0x07);  // shadow
  EXPECT_EQ(RecordingDisplay::cell(frame, 4, 9).attribute, 0x0F);
  EXPECT_FALSE(frame.cursor.visible);
  // Closed: the screen is as before.
  EXPECT_EQ(kit.window_count(), 0);
  EXPECT_EQ(kit.screen().at(3, 8), (Cell{' ', 0x07}));
}

TEST_F(HelpWindowTest, SinglePageShowsOnlyBorderLine) {
  kit.set_help_category(63);
  press({kKeyEsc});
  kit.show_help();
  EXPECT_EQ(marks(0), std::string(9, '\xc4'));
  EXPECT_EQ(line(0, 0).substr(0, 14), "Just one page.");
}

TEST_F(HelpWindowTest, CrossReferencesAndLinesCutToTheWindow) {
  kit.set_help_category(62);
  // By frame: Right chooses "Nowhere", Enter follows it, Enter dismisses the message, Left goes
  // back to "volume", Enter follows that, PgDn turns the page and Esc closes the help. The last
  // Enter is left for read_key() to return.
  press({kKeyRight, kKeyEnter, kKeyEnter, kKeyLeft, kKeyEnter, kKeyPgDn, kKeyEsc, kKeyEnter});
  kit.push_key(kKeyF1);
  EXPECT_EQ(kit.read_key(), kKeyEnter);  // F1 showed the help, then the next key came through
  // Frame 0: the first reference chosen.
  EXPECT_EQ(line(0, 0).substr(0, 41), "Runs the loader; see volume or Nowhere.  ");
  const ScreenCopy& first = display.frames[0];
  // "Runs the loader; see " has 21 characters, so "volume" covers text columns 21 to 26 and
  // "Nowhere" starts at 31. The chosen reference is expected in 0x1E, others in 0x0E, plain text
  // in 0x0F.
  EXPECT_EQ(RecordingDisplay::cell(first, 4, 9 + 21).attribute, 0x1E);  // "volume"
  EXPECT_EQ(RecordingDisplay::cell(first, 4, 9 + 26).attribute, 0x1E);
  EXPECT_EQ(RecordingDisplay::cell(first, 4, 9 + 31).attribute, 0x0E);  // "Nowhere"
  EXPECT_EQ(RecordingDisplay::cell(first, 4, 9 + 20).attribute, 0x0F);
  EXPECT_EQ(line(0, 1), std::string(62, 'w'));
  EXPECT_EQ(RecordingDisplay::cell(first, 5, 71).ch, 0xB3);  // cut, the border stays
  EXPECT_EQ(line(0, 2).substr(0, 5), "next ");
  // Frame 1: Right chose "Nowhere".
  EXPECT_EQ(RecordingDisplay::cell(display.frames[1], 4, 9 + 31).attribute, 0x1E);
  EXPECT_EQ(RecordingDisplay::cell(display.frames[1], 4, 9 + 21).attribute, 0x0E);
  // Frame 2: no category of that name.
  EXPECT_EQ(line(2, 0).substr(0, 33), "Help category not found:  Nowhere");
  EXPECT_EQ(line(2, 1).substr(0, 25), "Press a key to continue. ");
  // Frame 3: the page again with "Nowhere" still chosen; Left goes back.
  EXPECT_EQ(RecordingDisplay::cell(display.frames[3], 4, 9 + 31).attribute, 0x1E);
  // Frame 5: Enter on "volume" showed that category (names without case)
  // from its first page; frame 6 its second, and the window closes at Esc.
  EXPECT_EQ(line(5, 0).substr(0, 13), "Volume page 1");
  EXPECT_EQ(marks(5), kRun + "PgDn");
  EXPECT_EQ(line(6, 0).substr(0, 13), "Volume page 2");
  EXPECT_EQ(display.frames.size(), 8u);  // and one more for the key after the help
  EXPECT_EQ(kit.window_count(), 0);
}

TEST_F(HelpWindowTest, MousePressOnAReferenceFollowsIt) {
  kit.set_help_category(62);
  keys.add_mouse(kKeyMouseLeft, 10, 30);         // on no reference: nothing
  // Row 4, column 33: "volume" covers columns 30 to 35 of the screen.
  keys.add_mouse(kKeyMouseLeft, 4, 9 + 21 + 3);  // inside "volume"
  press({kKeyEsc});
  kit.show_help();
  ASSERT_EQ(display.frames.size(), 3u);
  EXPECT_EQ(line(1, 0).substr(0, 4), "Runs");
  EXPECT_EQ(line(2, 0).substr(0, 13), "Volume page 1");
}

TEST_F(HelpWindowTest, JumpsNeverGrowTheStack) {
  kit.set_help_category(62);
  // Jump to Volume, page down, then PgUp twice: only one page back.
  press({kKeyEnter, kKeyPgDn, kKeyPgUp, kKeyPgUp, kKeyEsc});
  kit.show_help();
  ASSERT_EQ(display.frames.size(), 5u);
  // Frame 3 follows the first PgUp and frame 4 the second. Both show page 1 of Volume, and no PgUp
  // mark is left, so a jump cannot be undone by paging back.
  EXPECT_EQ(line(3, 0).substr(0, 13), "Volume page 1");
  EXPECT_EQ(line(4, 0).substr(0, 13), "Volume page 1");
  EXPECT_EQ(marks(4), kRun + "PgDn");
}

TEST_F(HelpWindowTest, Messages) {
  struct Case {
    int category;
    std::string file;
    std::string first, second;
  };
  const Case cases[] = {
      {0, "", "No help category defined.", "Press a key to continue."},
      {17, "", "Help category not found:  17", "Press a key to continue."},
      {6, "missing", "Help file not found:  ", "Press a key to continue."},
  };
  for (const Case& c : cases) {
    display.frames.clear();
    // Starts from the definition now in force, so a changed file name stays for later cases; the
    // case with the missing file therefore comes last.
    HelpDefinition definition = *kit.help_definition();
    if (!c.file.empty()) definition.file_name = dir.file(c.file);
    kit.define_help(definition);
    kit.set_help_category(c.category);
    press({kKeyEnter});
    kit.show_help();
    ASSERT_EQ(display.frames.size(), 1u) << c.category;
    std::string expected = c.first + (c.file.empty() ? "" : dir.file(c.file));
    EXPECT_EQ(line(0, 0).substr(0, expected.size()), expected);
    EXPECT_EQ(line(0, 1).substr(0, c.second.size()), c.second);
    EXPECT_EQ(kit.window_count(), 0);
  }
}

TEST_F(HelpWindowTest, F1InsideHelpDoesNothingMore) {
  kit.set_help_category(63);
  press({kKeyF1, kKeyEsc});
  kit.show_help();
  // Two keys, two frames: F1 opened no second help window that would have needed an Esc of its
  // own.
  EXPECT_EQ(display.frames.size(), 2u);
  EXPECT_EQ(keys.reads_past_end(), 0);
  EXPECT_FALSE(kit.help_active());
}

}  // namespace
