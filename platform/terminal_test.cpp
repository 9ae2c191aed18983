#include "platform/terminal.h"

#include <gtest/gtest.h>

namespace {

TEST(Cp437, BoxLinesBlocksAndLetters) {
  struct Row {
    uint8_t ch;
    char32_t unicode;
  };
  const Row rows[] = {
      {0x00, U' '},    {'A', U'A'},     {0x01, U'\u263A'}, {0x7F, U'\u2302'},
      {0x82, U'é'},    {0xB3, U'│'},    {0xBA, U'║'},      {0xC4, U'─'},
      {0xCD, U'═'},    {0xDA, U'┌'},    {0xC9, U'╔'},      {0xD5, U'╒'},
      {0xB8, U'╕'},    {0xD4, U'╘'},    {0xBE, U'╛'},      {0xDB, U'█'},
      {0xDC, U'▄'},    {0xDF, U'▀'},    {0xB0, U'░'},      {0xB2, U'▓'},
      {0xE1, U'ß'},    {0xFE, U'■'},    {0xFF, U'\u00A0'},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(cp437_to_unicode(row.ch), row.unicode) << int(row.ch);
    if (row.ch != 0) {
      EXPECT_EQ(unicode_to_cp437(row.unicode), row.ch) << int(row.ch);
    }
  }
  // Every character maps to a distinct code point (0 shows as a blank).
  for (int a = 1; a < 256; ++a)
    EXPECT_EQ(unicode_to_cp437(cp437_to_unicode(static_cast<uint8_t>(a))), a) << a;
}

TEST(Cp437, Utf8Encoding) {
  std::string out;
  append_utf8(out, U'A');
  append_utf8(out, U'é');
  append_utf8(out, U'─');
  append_utf8(out, U'\U0001F600');
  EXPECT_EQ(out, "A\xc3\xa9\xe2\x94\x80\xf0\x9f\x98\x80");
}

TEST(AttributeSgr, IbmColoursAsAnsi) {
  struct Row {
    uint8_t attribute;
    const char* colour;
    const char* mono;
  };
  const Row rows[] = {
      {0x07, "\033[0;37;40m", "\033[0m"},
      {0x1F, "\033[0;97;44m", "\033[0;1m"},        // bright white on blue
      {0x1E, "\033[0;93;44m", "\033[0;1m"},        // yellow on blue
      {0x4E, "\033[0;93;41m", "\033[0;1m"},        // yellow on red
      {0x70, "\033[0;30;47m", "\033[0;7m"},        // black on light grey
      {0x78, "\033[0;90;47m", "\033[0;7;1m"},      // dark grey on light grey
      {0x0B, "\033[0;96;40m", "\033[0;1m"},        // bright cyan on black
      {0x01, "\033[0;34;40m", "\033[0m"},          // blue on black
      {0x04, "\033[0;31;40m", "\033[0m"},          // red on black
      {0x00, "\033[0;30;40m", "\033[0;8m"},
      {0x8C, "\033[0;91;40;5m", "\033[0;1;5m"},    // blinking bright red
  };
  for (const Row& row : rows) {
    EXPECT_EQ(attribute_sgr(row.attribute, false), row.colour) << int(row.attribute);
    EXPECT_EQ(attribute_sgr(row.attribute, true), row.mono) << int(row.attribute);
  }
}

TEST(FrameWriter, FirstFrameWholeThenOnlyChangedCells) {
  FrameWriter writer;
  CellGrid cells{};
  cells[0] = Cell{0xC9, 0x1E};
  CursorState cursor{2, 3, true};
  std::string first = writer.frame(cells, cursor);
  EXPECT_EQ(first.rfind("\033[?25l\033[1;1H\033[0;93;44m\xe2\x95\x94\033[0;37;40m ", 0), 0u);
  EXPECT_NE(first.find("\033[3;4H\033[?25h"), std::string::npos);

  EXPECT_EQ(writer.frame(cells, cursor), "");  // nothing changed

  cells[5 * kScreenColumns + 10] = Cell{'A', 0x07};
  cells[5 * kScreenColumns + 11] = Cell{'B', 0x07};
  cells[24 * kScreenColumns + 79] = Cell{0xDB, 0x4F};
  EXPECT_EQ(writer.frame(cells, cursor),
            "\033[?25l\033[6;11H\033[0;37;40mAB\033[25;80H\033[0;97;41m\xe2\x96\x88"
            "\033[3;4H\033[?25h");

  cursor.visible = false;
  EXPECT_EQ(writer.frame(cells, cursor), "\033[?25l");
  writer.invalidate();
  EXPECT_GT(writer.frame(cells, cursor).size(), 2000u);
}

}  // namespace
