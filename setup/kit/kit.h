// The window kit of the setup program: one Kit owns the screen, the stack
// of windows with what lies under each, the queue of pending keys in front
// of the key input, the help definition and the current help category.
// It works headless (a screen of cells and scripted keys) or on a terminal
// through a Display and a KeyInput.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/keys.h"
#include "platform/terminal_cells.h"
#include "setup/kit/screen.h"

class Kit;

// Border styles of windows.
enum class Border {
  single,             // ┌─┐ │ └─┘
  double_line,        // ╔═╗ ║ ╚═╝
  single_double_top,  // ╒═╕ │ ╘═╛  single sides, double top and bottom
  half_block,         // █▀█ █ █▄█
  none,               // no border: text positions start at the corner
};

enum class KitError {
  none,
  memory,       // "Memory allocation error"
  coordinates,  // "Invalid coordinates"
  box_type,     // "Invalid box type"
};
// The kit's text for an error ("" for none).
const char* kit_error_text(KitError error);

enum class TitlePosition { left, centre, right };

// Called after a window opens (add_shadow for the menu and the help).
using WindowHook = std::function<void(Kit&)>;

// The help of the F1 key.
struct HelpDefinition {
  std::string file_name = "ZAN.HLP";
  int hot_key = kKeyF1;
  uint8_t window_attribute = 0x0F;
  uint8_t text_attribute = 0x0F;
  uint8_t select_attribute = 0x0E;  // cross-references
  uint8_t bar_attribute = 0x1E;     // the chosen cross-reference
  WindowHook after_open;
};

constexpr uint8_t kShadowAttribute = 0x07;

class Kit {
 public:
  // Headless when both are null: keys then come only from the pending
  // queue and read as Esc once it is empty.  Neither is owned.
  explicit Kit(KeyInput* input = nullptr, Display* display = nullptr);
  ~Kit();
  Kit(const Kit&) = delete;
  Kit& operator=(const Kit&) = delete;

  Screen& screen() { return screen_; }
  const Screen& screen() const { return screen_; }
  Display* display() { return display_; }
  // The screen is shown without colours: programs choose monochrome
  // attribute bytes (normal 0x07, bold 0x0F, underline 0x01, reverse
  // 0x70).  Taken from the display; tests set it.
  bool monochrome() const { return monochrome_; }
  void set_monochrome(bool on) { monochrome_ = on; }

  // ---- Windows.  Screen coordinates, inclusive, 0-based.
  // Opens a window over what is there (saving it), makes it active, clears
  // its interior in text_attribute, draws the border in border_attribute and
  // puts the cursor at its text position 0, 0.  Returns a handle (> 0), or
  // 0 with last_error() set: coordinates off the screen or too small for
  // the border, a border style out of range, or no memory.
  int open_window(int top, int left, int bottom, int right, Border border, uint8_t border_attribute,
                  uint8_t text_attribute);
  // Closes the top window: puts back what lay under it and its shadow and
  // the cursor as it was when the window opened, and makes the window
  // below active.  False when no window is open.
  bool close_window();
  void close_all_windows();
  // Makes an open window the active one (text goes there); false if none.
  bool activate_window(int handle);
  int active_window() const;
  int window_count() const { return static_cast<int>(windows_.size()); }
  KitError last_error() const { return last_error_; }

  // The title of the active window, drawn on its top border; kept but not
  // drawn for a window without border.
  void set_title(std::string_view title, TitlePosition position, uint8_t attribute);
  // A shadow right of and below the active window: two columns and one
  // row; the characters stay, their attributes become the shadow's.
  void add_shadow(uint8_t attribute = kShadowAttribute);

  // Geometry of the active window's text area in screen coordinates.
  int text_top() const;
  int text_left() const;
  int text_rows() const;
  int text_columns() const;

  // ---- Text in the active window; rows and columns count from 0 inside
  // its border.  The text may hold "\n" (next row, column 0), "\r"
  // (column 0), "\b" (one column left), "\a" (a beep) and the attribute
  // escapes: "\033-" lowers the text attribute by one, "\033+" raises it by
  // one, "\033A" followed by a byte sets it to that byte.  The attribute
  // stays as the escapes leave it.  Text reaching the right edge goes on
  // at the next row; at the last row the window never scrolls: a line end
  // there stays on the last row and characters past its end are dropped.
  void print(std::string_view text);
  void print_at(int row, int column, std::string_view text);
  // Centred on the row, escapes not counted in the width.
  void print_centered(int row, std::string_view text);
  uint8_t text_attribute() const;
  void set_text_attribute(uint8_t attribute);
  // Clears the active window's text area in its text attribute.
  void clear_window();

  // Cursor, inside the active window (screen position when none is open).
  void move_cursor(int row, int column);
  int cursor_row() const;
  int cursor_column() const;
  void hide_cursor();
  void show_cursor();
  bool cursor_visible() const { return screen_.cursor().visible; }

  // ---- Keys.
  // Adds a key to the queue of pending keys; read_key hands them out
  // first, in the order added.
  void push_key(int key);
  size_t pending_keys() const { return pending_.size(); }
  // Empties the queue of pending keys and hands them back in order, for
  // a box that must wait for the keyboard itself.
  std::deque<int> take_pending_keys() { return std::exchange(pending_, {}); }
  // The next key: a pending one, else one from the input (the display is
  // brought up to date before waiting).  The help hot key shows the help
  // and is not handed out.
  int read_key();
  // Mouse position of the key last read (row -1 when not a mouse key).
  const KeyEvent& last_event() const { return last_event_; }
  bool key_waiting();
  // Throws away the keys waiting at the keyboard; the pending queue stays.
  void flush_keyboard();

  // ---- Help.
  void define_help(HelpDefinition definition);
  const HelpDefinition* help_definition() const;
  void set_help_category(int category) { help_category_ = category; }
  int help_category() const { return help_category_; }
  // Shows the help of the current category (what the hot key does).
  void show_help();
  bool help_active() const { return help_active_; }

  // ---- The error box: a one-line window in 0x4F titled "[ Error ]" two
  // rows below the cursor (four above it from row 21 on), at the cursor's
  // column and moved left to stay on the screen; the message in 0x4E after
  // one blank.  Beeps, waits for a key, closes, puts the cursor back.
  void error_box(std::string_view message);

  // ---- Whole screen.
  void clear_screen(uint8_t attribute = 0x07);
  // A copy of the screen with its cursor; none when there is no memory.
  std::optional<ScreenCopy> save_screen();
  void restore_screen(const ScreenCopy& copy);

  // ---- Display.
  // Sends the screen to the display (read_key does this before waiting).
  void refresh();
  void beep();
  int beep_count() const { return beeps_; }
  // Gives the terminal back while another program runs, and takes it again.
  void suspend_display();
  void resume_display();
  // Mouse support: present when the display reports the mouse.
  bool mouse_present() const;
  void enable_mouse();
  bool mouse_enabled() const { return mouse_enabled_; }

  // Makes window opening and screen saving fail as with no memory left, so
  // that the programs' handling of it can be tried.
  void set_out_of_memory(bool on) { out_of_memory_ = on; }

 private:
  struct Window;
  Window* text_window();
  Window* active();
  const Window* active() const;
  void draw_border(const Window& window);
  void put_text_char(Window& window, uint8_t ch);

  Screen screen_;
  KeyInput* input_;
  Display* display_;
  bool monochrome_ = false;
  std::vector<std::unique_ptr<Window>> windows_;
  std::unique_ptr<Window> screen_window_;  // text when no window is open
  int active_index_ = -1;
  int next_handle_ = 1;
  KitError last_error_ = KitError::none;
  std::deque<int> pending_;
  KeyEvent last_event_{};
  std::optional<HelpDefinition> help_;
  int help_category_ = 0;
  bool help_active_ = false;
  int beeps_ = 0;
  int empty_reads_ = 0;
  bool mouse_enabled_ = false;
  bool out_of_memory_ = false;
};
