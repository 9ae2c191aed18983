/*
 * Checks which key codes come out of the bytes a terminal sends, and how scripted keys are handed
 * out. Bytes are fed to a KeyDecoder, expire() settles what is still incomplete, and next() is
 * called until it returns false. The decode helper wraps that order for tests that compare codes
 * alone; tests of mouse positions or of the state between bytes drive a decoder themselves.
 */
#include "platform/keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Each call has its own decoder, so an unfinished sequence cannot leak into the next case. Mouse
// rows and columns are dropped here.
std::vector<int> decode(const std::string& bytes, bool expire = true) {
  KeyDecoder decoder;
  decoder.feed(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  // Without this a trailing ESC stays pending and yields no event; with it the "lone esc" case
  // gives kKeyEsc.
  if (expire) decoder.expire();
  std::vector<int> keys;
  KeyEvent event;
  while (decoder.next(event)) keys.push_back(event.key);
  return keys;
}

struct Case {
  const char* name;
  std::string bytes;
  std::vector<int> keys;
};

TEST(KeyDecoder, TableOfByteStrings) {
  // The low byte of a plain character's code is the character itself: 'r' (0x72) gives 0x1372 and
  // 'R' (0x52) gives 0x1352, while Alt-x has 0 there. The last row joins two literals because an a
  // right after \xc3 would be read as part of the hex escape.
  const Case cases[] = {
      {"letters", "rR1 ~", {0x1372, 0x1352, 0x0231, 0x3920, 0x297E}},
      {"enter is CR", "\r", {kKeyEnter}},
      {"line feed is Ctrl-Enter", "\n", {kKeyCtrlEnter}},
      {"tab, backspace, delete key", "\t\x7f\x08", {kKeyTab, kKeyBackspace, kKeyBackspace}},
      {"ctrl letters", "\x01\x03", {0x1E01, 0x2E03}},
      {"arrows", "\x1b[A\x1b[B\x1b[C\x1b[D", {kKeyUp, kKeyDown, kKeyRight, kKeyLeft}},
      {"application arrows", "\x1bOA\x1bOD", {kKeyUp, kKeyLeft}},
      {"home and end",
       "\x1b[H\x1b[F\x1b[1~\x1b[4~\x1bOH\x1b[7~\x1b[8~",
       {kKeyHome, kKeyEnd, kKeyHome, kKeyEnd, kKeyHome, kKeyHome, kKeyEnd}},
      {"editing keys", "\x1b[2~\x1b[3~\x1b[5~\x1b[6~", {kKeyIns, kKeyDel, kKeyPgUp, kKeyPgDn}},
      {"shift tab", "\x1b[Z", {kKeyShiftTab}},
      {"F1 to F4 by SS3", "\x1bOP\x1bOQ\x1bOR\x1bOS", {0x3B00, 0x3C00, 0x3D00, 0x3E00}},
      {"F1, F5, F6, F9 by CSI",
       "\x1b[11~\x1b[15~\x1b[17~\x1b[20~",
       {0x3B00, 0x3F00, 0x4000, 0x4300}},
      {"linux console F1", "\x1b[[A", {kKeyF1}},
      {"F10 stands for Ctrl-Enter", "\x1b[21~", {kKeyCtrlEnter}},
      {"modifyOtherKeys Ctrl-Enter", "\x1b[27;5;13~", {kKeyCtrlEnter}},
      {"modifyOtherKeys Shift-Enter", "\x1b[27;2;13~", {kKeyEnter}},
      {"CSI u Ctrl-Enter", "\x1b[13;5u", {kKeyCtrlEnter}},
      {"CSI u Ctrl-A and plain a", "\x1b[97;5u\x1b[97u", {0x1E01, 0x1E61}},
      {"ctrl arrows", "\x1b[1;5C\x1b[1;5D\x1b[5;5~", {kKeyCtrlRight, kKeyCtrlLeft, kKeyCtrlPgUp}},
      {"shift arrow is the arrow", "\x1b[1;2A", {kKeyUp}},
      {"alt letter", "\x1bx", {0x2D00}},
      {"lone esc", "\x1b", {kKeyEsc}},
      {"esc esc", "\x1b\x1b", {kKeyEsc, kKeyEsc}},
      {"esc before an arrow", "\x1b\x1b[A", {kKeyEsc, kKeyUp}},
      {"unknown sequences are dropped", "\x1b[99~a\x1b[?1;2c\x1b[>0;1m", {0x1E61}},
      {"sequence broken by a control byte", "\x1b[1\r", {kKeyEnter}},
      {"sgr mouse right button is Esc", "\x1b[<2;10;5M", {kKeyEsc}},
      {"sgr wheel is the arrows", "\x1b[<64;1;1M\x1b[<65;1;1M", {kKeyUp, kKeyDown}},
      {"sgr release and drag ignored", "\x1b[<0;3;3m\x1b[<32;3;3M", {}},
      {"x10 wheel", std::string("\x1b[M") + char(96) + char(33) + char(33), {kKeyUp}},
      {"mouse press off the screen",
       std::string("\x1b[<0;0;0M\x1b[M") + char(32) + char(20) + char(20),
       {}},
      {"utf-8 letter to code page 437", "\xc3\xa9", {0x0082}},
      {"utf-8 without a cp437 form", "\xe2\x82\xac", {}},
      {"broken utf-8",
       "\xc3"
       "a",
       {0x1E61}},
  };
  for (const Case& c : cases) EXPECT_EQ(decode(c.bytes), c.keys) << c.name;
}

TEST(KeyDecoder, MousePositionsAreZeroBased) {
  KeyDecoder decoder;
  std::string sgr = "\x1b[<0;10;5M";
  // Button, column and row follow as one byte each. Button 0 is sent as 32 and positions start at
  // 33, so 33 + 20 is column 20. The SGR form counts from 1 in decimal: 10;5 is column 9, row 4.
  std::string x10 = std::string("\x1b[M") + char(32) + char(33 + 20) + char(33 + 7);
  decoder.feed(reinterpret_cast<const uint8_t*>(sgr.data()), sgr.size());
  decoder.feed(reinterpret_cast<const uint8_t*>(x10.data()), x10.size());
  KeyEvent event;
  ASSERT_TRUE(decoder.next(event));
  EXPECT_EQ(event.key, kKeyMouseLeft);
  EXPECT_EQ(event.row, 4);
  EXPECT_EQ(event.column, 9);
  ASSERT_TRUE(decoder.next(event));
  EXPECT_EQ(event.key, kKeyMouseLeft);
  EXPECT_EQ(event.row, 7);
  EXPECT_EQ(event.column, 20);
}

TEST(KeyDecoder, EscWaitsForTheRestOfASequence) {
  KeyDecoder decoder;
  decoder.feed(0x1B);
  KeyEvent event;
  // A lone ESC may be the key or the start of a sequence, so no event is due yet. pending() tells
  // the caller to wait a limited time and then expire, as Terminal::wait_key does.
  EXPECT_FALSE(decoder.next(event));
  EXPECT_TRUE(decoder.pending());
  decoder.feed('[');
  decoder.feed('B');
  ASSERT_TRUE(decoder.next(event));
  EXPECT_EQ(event.key, kKeyDown);
  EXPECT_FALSE(decoder.pending());
  // "\e[" that never goes on: Esc, then the "[" typed on its own.
  EXPECT_EQ(decode("\x1b["), (std::vector<int>{kKeyEsc, 0x1A5B}));
  // Cut off after its parameters, a sequence is dropped whole, with no Esc and no typed digits.
  EXPECT_TRUE(decode("\x1b[1;5", true).empty());
}

TEST(KeyDecoder, OverlongSequenceIsSkippedToItsEnd) {
  // The ~ ends the skipped sequence, so q is the first byte read as a key again.
  std::string bytes = "\x1b[" + std::string(500, '1') + "~q";
  EXPECT_EQ(decode(bytes), std::vector<int>{0x1071});
}

TEST(KeyCodes, CharactersAndAlt) {
  EXPECT_EQ(key_for_char('r'), 0x1372);
  EXPECT_EQ(key_for_char('G'), 0x2247);
  EXPECT_EQ(key_for_char('9'), 0x0A39);
  EXPECT_EQ(key_for_char(0x82), 0x0082);
  EXPECT_EQ(alt_key_for_char('1'), 0x7800);
  EXPECT_EQ(alt_key_for_char('0'), 0x8100);
  EXPECT_EQ(alt_key_for_char('q'), 0x1000);
  EXPECT_EQ(key_char(0x1372), 'r');
}

TEST(ScriptedKeys, HandsOutKeysThenEsc) {
  ScriptedKeys keys{kKeyF1};
  keys.add_text("ab\r");
  keys.add_mouse(kKeyMouseLeft, 3, 4);
  std::vector<int> got;
  // Five keys are queued, counting Enter for the \r. The sixth read finds none, gets Esc and is
  // the one that reads_past_end() counts.
  for (int i = 0; i < 6; ++i) got.push_back(keys.wait_key().key);
  EXPECT_EQ(got, (std::vector<int>{kKeyF1, 0x1E61, 0x3062, kKeyEnter, kKeyMouseLeft, kKeyEsc}));
  EXPECT_EQ(keys.reads_past_end(), 1);
}

}  // namespace
