// Keys as BIOS key codes (scan code * 256 + character): 0x3B00 F1,
// 0x1C0D Enter, 0x011B Esc, 0x1372 "r", ...  The decoder turns the bytes a
// terminal sends into these codes; KeyInput is where the kit reads them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

constexpr int kKeyEsc = 0x011B;
constexpr int kKeyEnter = 0x1C0D;
constexpr int kKeyCtrlEnter = 0x1C0A;
constexpr int kKeyTab = 0x0F09;
constexpr int kKeyShiftTab = 0x0F00;
constexpr int kKeyBackspace = 0x0E08;
constexpr int kKeyUp = 0x4800;
constexpr int kKeyDown = 0x5000;
constexpr int kKeyLeft = 0x4B00;
constexpr int kKeyRight = 0x4D00;
constexpr int kKeyHome = 0x4700;
constexpr int kKeyEnd = 0x4F00;
constexpr int kKeyPgUp = 0x4900;
constexpr int kKeyPgDn = 0x5100;
constexpr int kKeyIns = 0x5200;
constexpr int kKeyDel = 0x5300;
constexpr int kKeyCtrlLeft = 0x7300;
constexpr int kKeyCtrlRight = 0x7400;
constexpr int kKeyCtrlHome = 0x7700;
constexpr int kKeyCtrlEnd = 0x7500;
constexpr int kKeyCtrlPgUp = 0x8400;
constexpr int kKeyCtrlPgDn = 0x7600;
constexpr int kKeyCtrlUp = 0x8D00;
constexpr int kKeyCtrlDown = 0x9100;
constexpr int kKeyF1 = 0x3B00;  // F2 .. F10 follow: 0x3C00 .. 0x4400
constexpr int kKeyF10 = 0x4400;
constexpr int kKeyF11 = 0x8500;
constexpr int kKeyF12 = 0x8600;
// Not BIOS codes: the left mouse button, pressed at KeyEvent::row/column.
// The right button arrives as Esc and the wheel as Up and Down.
constexpr int kKeyMouseLeft = 0xF001;

// The BIOS key code of a typed character of the US keyboard ("r" 0x1372,
// "R" 0x1352, "1" 0x0231).  Characters 128 to 255 (code-page 437 letters
// typed through the terminal) have scan code 0.
int key_for_char(uint8_t ch);
// The character part of a key code (0 for keys without one).
inline uint8_t key_char(int key) { return static_cast<uint8_t>(key & 0xFF); }
// The Alt key code of a letter or digit ("x" 0x2D00), 0 when there is none.
int alt_key_for_char(uint8_t ch);

struct KeyEvent {
  int key = 0;
  int row = -1;     // screen row of a mouse event, 0-based; -1 otherwise
  int column = -1;  // screen column of a mouse event, 0-based
};

// Decodes the terminal's bytes: plain characters, control characters,
// CSI and SS3 sequences of cursor and function keys, modified-key reports
// (CSI 27;m;c ~ and CSI c;m u), mouse reports in SGR and X10 form.  A lone
// Esc stays pending until more bytes come or expire() says the short wait
// for a following byte has passed.  Unknown sequences are dropped whole.
class KeyDecoder {
 public:
  void feed(uint8_t byte);
  void feed(const uint8_t* bytes, size_t count);
  // Bytes of an unfinished sequence are held (an Esc, "\e[1;", ...).
  bool pending() const { return !held_.empty(); }
  // A decoded key is ready for next().
  bool has_key() const { return !ready_.empty(); }
  // The wait for the rest of a sequence is over: a held lone Esc becomes
  // the Esc key; other held bytes are taken as what they are on their own.
  void expire();
  // Hands out the next decoded key; false when there is none.
  bool next(KeyEvent& event);
  // Drops everything decoded and held.
  void clear();

 private:
  // Each decodes from the front of held_ and says whether to go on: false
  // when the rest must wait for more bytes or nothing is left.
  void decode_held(bool final);
  bool decode_character(bool final);
  bool decode_escape(bool final);
  bool decode_introduced(bool final);
  void decode_sequence(uint8_t introducer, std::string_view text, uint8_t final_byte);
  void emit(int key, int row = -1, int column = -1);
  void emit_mouse(long button, int row, int column);
  std::string held_;
  std::deque<KeyEvent> ready_;
  bool skipping_ = false;  // inside an overlong sequence
};

// Where keys come from: the terminal, or a scripted queue in tests.
class KeyInput {
 public:
  virtual ~KeyInput() = default;
  // Waits for one key.
  virtual KeyEvent wait_key() = 0;
  // A key is waiting at the keyboard.
  virtual bool key_waiting() = 0;
  // Throws away every key already waiting at the keyboard.
  virtual void discard_waiting() = 0;
};

// Keys for headless use: hands out its keys in order.  When they run out
// it hands out Esc, so that every screen is left in the end, and counts
// those reads; a screen that keeps asking after many of them is a loop, and
// the program stops with an assertion rather than hang.
class ScriptedKeys : public KeyInput {
 public:
  static constexpr int kScriptedReadLimit = 1000;
  ScriptedKeys() = default;
  explicit ScriptedKeys(std::initializer_list<int> keys);
  void add(int key);
  void add_mouse(int key, int row, int column);
  // Adds each character of the text as its key code ("\r" is Enter).
  void add_text(std::string_view text);
  KeyEvent wait_key() override;
  bool key_waiting() override { return !keys_.empty(); }
  void discard_waiting() override { keys_.clear(); }
  size_t remaining() const { return keys_.size(); }
  int reads_past_end() const { return reads_past_end_; }

 private:
  std::deque<KeyEvent> keys_;
  int reads_past_end_ = 0;
};
