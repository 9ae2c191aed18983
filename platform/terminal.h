// The terminal layer: puts the kit's 80 x 25 cells on a Linux terminal and
// reads its keys.  Raw input through termios (CR and LF kept apart), the
// alternate screen, the cursor hidden where the kit hides it, each frame one
// write of only the cells that changed, code page 437 shown as Unicode,
// IBM attributes as ANSI colours.  Modified-key reports ("\e[>4;1m") and
// mouse reports (1000, 1002, 1006) are switched on while it is active.  The
// terminal is restored on every exit, also on signals.  A terminal smaller
// than 80 x 25 shows a message instead of the screen until it is large
// enough; a larger one shows the screen at its top left.
#pragma once

#include <memory>
#include <string>

#include "platform/keys.h"
#include "platform/terminal_cells.h"

// The Unicode code point shown for a code-page-437 character.
char32_t cp437_to_unicode(uint8_t ch);
// The code-page-437 character of a code point, 0 when it has none (and for
// U+0000 itself).
uint8_t unicode_to_cp437(char32_t code_point);
// Appends the UTF-8 bytes of a code point.
void append_utf8(std::string& out, char32_t code_point);

// The SGR sequence of an IBM attribute byte: "\e[0;<fg>;<bg>m", bits 0 and
// 2 of each nibble swapped for the ANSI colour index, bright foregrounds as
// 90-97, backgrounds 40-47, 0x80 as blink (";5").  With monochrome set,
// light foregrounds show bold, blue on black underlined, a light
// background reverse video.
std::string attribute_sgr(uint8_t attribute, bool monochrome);

// The bytes that show a terminal of columns x rows, smaller than 80 x 25,
// its message: the words wrapped onto rows of its width (a word longer
// than the width cut), each row placed by address.
std::string too_small_screen(int columns, int rows);

// The keys that still reach the program behind that message: Esc, Ctrl-C
// and Ctrl-\.
bool is_quit_key(int key);

// Builds the bytes of one frame: only the cells that differ from the
// previous frame (all of them, on a cleared terminal, when there is none),
// then the cursor.  Kept
// apart from the device so that tests can read what a frame sends.
class FrameWriter {
 public:
  explicit FrameWriter(bool monochrome = false) : monochrome_(monochrome) {}
  // Forgets what the terminal shows: the next frame is drawn whole.
  void invalidate() { have_previous_ = false; }
  std::string frame(const CellGrid& cells, const CursorState& cursor);

 private:
  bool monochrome_;
  bool have_previous_ = false;
  CellGrid previous_{};
  CursorState previous_cursor_{};
};

class Terminal : public Display, public KeyInput {
 public:
  // Takes the terminal when standard input and output are terminals;
  // nullptr otherwise.  Only one Terminal exists at a time.
  static std::unique_ptr<Terminal> open();
  ~Terminal() override;  // restores the terminal

  // Display
  void present(const CellGrid& cells, const CursorState& cursor) override;
  void beep() override;
  void suspend() override;
  void resume() override;
  bool suspended() const override { return suspended_; }
  bool has_mouse() const override { return true; }
  void enable_mouse(bool on) override;
  bool monochrome() const override { return monochrome_; }

  // KeyInput: while suspended, keys are read without echo on the normal
  // screen.
  KeyEvent wait_key() override;
  bool key_waiting() override;
  void discard_waiting() override;

  // The wait for the rest of an Esc sequence, in milliseconds.
  static constexpr int kEscapeWaitMs = 30;

 private:
  Terminal();
  void enter();  // raw mode, alternate screen, reports on
  void leave();  // everything back as it was found
  void write_all(const std::string& bytes);
  int read_into_decoder(int timeout_ms);
  void check_size();

  KeyDecoder decoder_;
  FrameWriter frames_;
  CellGrid last_cells_{};
  CursorState last_cursor_{};
  bool have_frame_ = false;
  bool suspended_ = false;
  bool mouse_on_ = false;
  bool monochrome_ = false;
  bool too_small_ = false;
  int small_columns_ = 0;  // the size the message was last laid out for
  int small_rows_ = 0;
};
