#include "setup/kit/kit.h"

#include <algorithm>

#include "platform/fatal.h"
#include "setup/kit/help.h"
#include "setup/kit/kit_messages.h"

namespace {

// Border characters: top-left, top, top-right, side left, side right,
// bottom-left, bottom, bottom-right.
struct BorderChars {
  // kBorders fills these by position and is indexed by the Border value, so its rows must keep the
  // order of the enum. Border::none has no row, and draw_border returns before looking one up.
  uint8_t top_left, top, top_right, left, right, bottom_left, bottom, bottom_right;
};

// clang-format off
constexpr BorderChars kBorders[] = {
    {0xDA, 0xC4, 0xBF, 0xB3, 0xB3, 0xC0, 0xC4, 0xD9},  // single
    {0xC9, 0xCD, 0xBB, 0xBA, 0xBA, 0xC8, 0xCD, 0xBC},  // double
    {0xD5, 0xCD, 0xB8, 0xB3, 0xB3, 0xD4, 0xCD, 0xBE},  // single, double top and bottom
    {0xDB, 0xDF, 0xDB, 0xDB, 0xDB, 0xDB, 0xDC, 0xDB},  // half-block frame
};
// clang-format on

// After this many reads with no key to give, a headless screen is taken
// to be looping.
constexpr int kEmptyReadLimit = 1000;

// The error box's colours and its title.
constexpr uint8_t kErrorBorderAttribute = 0x4F;
constexpr uint8_t kErrorTextAttribute = 0x4E;
constexpr char kErrorTitle[] = "[ Error ]";
constexpr int kErrorBoxLowRow = 21;  // from this cursor row the box goes above

}  // namespace

const char* kit_error_text(KitError error) {
  switch (error) {
    case KitError::none:
      return "";
    case KitError::memory:
      return kMemoryAllocationError;
    case KitError::coordinates:
      return kInvalidCoordinates;
    case KitError::box_type:
      return kInvalidBoxType;
  }
  return "";
}

// One open window. The corners are inclusive screen coordinates, while the text cursor counts from
// 0 inside the border.
struct Kit::Window {
  int handle = 0;
  int top = 0, left = 0, bottom = 0, right = 0;
  Border border = Border::none;
  uint8_t border_attribute = 0x07;
  uint8_t attribute = 0x07;  // text attribute, as the escapes leave it
  std::string title;
  TitlePosition title_position = TitlePosition::centre;
  uint8_t title_attribute = 0x07;
  std::vector<Cell> under;                     // what the window covers
  std::vector<std::pair<int, Cell>> shadowed;  // screen index, former cell
  CursorState cursor_before{};                 // the screen cursor at opening
  // After a character in the last column, column equals columns() and the wrap waits for the next
  // character. Text that exactly fills a row and then has "\n" therefore moves down one row, not
  // two.
  int row = 0, column = 0;                     // text cursor; column may be one past
  bool bordered() const { return border != Border::none; }
  int text_top() const { return bordered() ? top + 1 : top; }
  int text_left() const { return bordered() ? left + 1 : left; }
  // Rows 3 to 21 with a border leave 17 text rows; rows 5 to 22 without one give 18.
  int rows() const { return bordered() ? bottom - top - 1 : bottom - top + 1; }
  int columns() const { return bordered() ? right - left - 1 : right - left + 1; }
};

// The whole-screen window has no border and handle 0, and is never put on the stack, so it cannot
// be closed or activated.
Kit::Kit(KeyInput* input, Display* display)
    : input_(input), display_(display), screen_window_(std::make_unique<Window>()) {
  monochrome_ = display_ && display_->monochrome();
  screen_window_->bottom = kScreenRows - 1;
  screen_window_->right = kScreenColumns - 1;
}

Kit::~Kit() = default;

Kit::Window* Kit::active() { return active_index_ >= 0 ? windows_[active_index_].get() : nullptr; }
const Kit::Window* Kit::active() const {
  return active_index_ >= 0 ? windows_[active_index_].get() : nullptr;
}

int Kit::open_window(int top, int left, int bottom, int right, Border border,
                     uint8_t border_attribute, uint8_t text_attribute) {
  if (out_of_memory_) {
    last_error_ = KitError::memory;
    return 0;
  }
  // Border::none doubles as the upper limit, so a new style has to be added before it in the enum.
  if (static_cast<int>(border) < 0 || static_cast<int>(border) > static_cast<int>(Border::none)) {
    last_error_ = KitError::box_type;
    return 0;
  }
  // The smallest difference between opposite edges: 2 leaves one text cell between two border
  // cells, 0 allows a single cell without border. Reversed corners give a negative difference and
  // fail the same test.
  int least = border == Border::none ? 0 : 2;
  if (top < 0 || left < 0 || bottom >= kScreenRows || right >= kScreenColumns ||
      bottom - top < least || right - left < least) {
    last_error_ = KitError::coordinates;
    return 0;
  }
  auto window = std::make_unique<Window>();
  // Handles start at 1 and are not reused, so 0 stays free to mean failure and the handle of a
  // closed window finds nothing.
  window->handle = next_handle_++;
  window->top = top;
  window->left = left;
  window->bottom = bottom;
  window->right = right;
  window->border = border;
  window->border_attribute = border_attribute;
  window->attribute = text_attribute;
  // Cursor and cells must be saved before the fill and the move to 0, 0 below change them. The
  // cells go in row by row, the order in which close_window takes them out.
  window->cursor_before = screen_.cursor();
  for (int row = top; row <= bottom; ++row)
    for (int column = left; column <= right; ++column)
      window->under.push_back(screen_.at(row, column));
  screen_.fill(top, left, bottom, right, Cell{' ', text_attribute});
  draw_border(*window);
  windows_.push_back(std::move(window));
  active_index_ = static_cast<int>(windows_.size()) - 1;
  last_error_ = KitError::none;
  // Acts on the active window, so it has to come after the new one is on the stack and
  // active_index_ points to it.
  move_cursor(0, 0);
  return windows_.back()->handle;
}

// Draws the whole frame and then the title over it. Because the top line is redrawn first, a
// shorter title leaves nothing of a longer one behind.
void Kit::draw_border(const Window& window) {
  if (!window.bordered()) return;
  const BorderChars& chars = kBorders[static_cast<int>(window.border)];
  uint8_t attribute = window.border_attribute;
  for (int column = window.left + 1; column < window.right; ++column) {
    screen_.put_char(window.top, column, chars.top, attribute);
    screen_.put_char(window.bottom, column, chars.bottom, attribute);
  }
  for (int row = window.top + 1; row < window.bottom; ++row) {
    screen_.put_char(row, window.left, chars.left, attribute);
    screen_.put_char(row, window.right, chars.right, attribute);
  }
  screen_.put_char(window.top, window.left, chars.top_left, attribute);
  screen_.put_char(window.top, window.right, chars.top_right, attribute);
  screen_.put_char(window.bottom, window.left, chars.bottom_left, attribute);
  screen_.put_char(window.bottom, window.right, chars.bottom_right, attribute);
  if (window.title.empty()) return;
  int width = window.right - window.left - 1;
  // Cut to the space between the corners. Centring uses the full width: in columns 8 to 71 an
  // 8-character title starts at 8 + (64 - 8) / 2 = 36.
  std::string title = window.title.substr(0, static_cast<size_t>(width));
  int length = static_cast<int>(title.size());
  int start = window.left + 1;
  if (window.title_position == TitlePosition::centre)
    start = window.left + (window.right - window.left + 1 - length) / 2;
  else if (window.title_position == TitlePosition::right)
    start = window.right - length;
  for (int i = 0; i < length; ++i)
    screen_.put_char(window.top, start + i, static_cast<uint8_t>(title[i]), window.title_attribute);
}

// Takes the top of the stack, even when activate_window has made a lower window the active one.
bool Kit::close_window() {
  if (windows_.empty()) return false;
  Window& window = *windows_.back();
  // The index is row * kScreenColumns + column, so division and remainder give the place back:
  // 1278 is row 15, column 78.
  for (auto it = window.shadowed.rbegin(); it != window.shadowed.rend(); ++it)
    screen_.put(it->first / kScreenColumns, it->first % kScreenColumns, it->second);
  size_t at = 0;
  for (int row = window.top; row <= window.bottom; ++row)
    for (int column = window.left; column <= window.right; ++column)
      screen_.put(row, column, window.under[at++]);
  // Copied out because pop_back destroys the window that the reference points to.
  CursorState cursor = window.cursor_before;
  windows_.pop_back();
  active_index_ = static_cast<int>(windows_.size()) - 1;
  screen_.set_cursor(cursor.row, cursor.column);
  screen_.show_cursor(cursor.visible);
  return true;
}

void Kit::close_all_windows() {
  while (close_window()) {
  }
}

// Only directs text and cursor to the window; the stack order and the picture stay as they are, so
// text printed in a covered window overwrites what lies above it. An unknown handle leaves the
// active window alone.
bool Kit::activate_window(int handle) {
  for (size_t i = 0; i < windows_.size(); ++i) {
    if (windows_[i]->handle != handle) continue;
    active_index_ = static_cast<int>(i);
    move_cursor(windows_[i]->row, windows_[i]->column);
    return true;
  }
  return false;
}

int Kit::active_window() const { return active() ? active()->handle : 0; }

void Kit::set_title(std::string_view title, TitlePosition position, uint8_t attribute) {
  Window* window = active();
  if (!window) return;
  window->title = std::string(title);
  window->title_position = position;
  window->title_attribute = attribute;
  draw_border(*window);
}

void Kit::add_shadow(uint8_t attribute) {
  Window* window = active();
  // A window takes one shadow; once cells are shaded, another call changes nothing, even with a
  // different attribute.
  if (!window || !window->shadowed.empty()) return;
  // Saves the cell before recolouring it, for close_window to put back. Places off the screen are
  // skipped, so a window at the right or bottom edge gets only part of its shadow, or none.
  auto shade = [&](int row, int column) {
    if (row < 0 || row >= kScreenRows || column < 0 || column >= kScreenColumns) return;
    window->shadowed.push_back({row * kScreenColumns + column, screen_.at(row, column)});
    screen_.set_attribute(row, column, attribute);
  };
  for (int row = window->top + 1; row <= window->bottom + 1; ++row) {
    shade(row, window->right + 1);
    shade(row, window->right + 2);
  }
  for (int column = window->left + 2; column <= window->right; ++column)
    shade(window->bottom + 1, column);
}

// With no window open, text goes to the whole screen in 0x07, from where
// the cursor is.
Kit::Window* Kit::text_window() {
  if (Window* window = active()) return window;
  Window& screen = *screen_window_;
  const CursorState& cursor = screen_.cursor();
  // Follows a cursor that was moved on the screen directly. A column one past the end shows as the
  // last column, so it is compared cut to that; otherwise a waiting wrap would be taken for a
  // cursor move and the next character would overwrite the last cell.
  if (cursor.row != screen.row || cursor.column != std::min(screen.column, kScreenColumns - 1)) {
    screen.row = cursor.row;
    screen.column = cursor.column;
  }
  return &screen;
}

int Kit::text_top() const { return active() ? active()->text_top() : 0; }
int Kit::text_left() const { return active() ? active()->text_left() : 0; }
int Kit::text_rows() const { return active() ? active()->rows() : kScreenRows; }
int Kit::text_columns() const { return active() ? active()->columns() : kScreenColumns; }

// Wraps before writing, not after. In a full last row the character is dropped and the column
// stays past the end, so what follows is dropped too until something moves the cursor.
void Kit::put_text_char(Window& window, uint8_t ch) {
  if (window.column >= window.columns()) {
    if (window.row + 1 >= window.rows()) return;  // the last row never scrolls
    ++window.row;
    window.column = 0;
  }
  screen_.put_char(window.text_top() + window.row, window.text_left() + window.column, ch,
                   window.attribute);
  ++window.column;
}

// Tracks the position in the window while it works through the text and sets the screen cursor
// once at the end. Attribute changes stay with the window for later calls.
void Kit::print(std::string_view text) {
  Window* window = text_window();
  for (size_t i = 0; i < text.size(); ++i) {
    uint8_t ch = static_cast<uint8_t>(text[i]);
    if (ch == 0x1B) {
      // An escape character at the very end of the text is dropped.
      if (i + 1 >= text.size()) break;
      char code = text[i + 1];
      if (code == '-') {
        // The attribute is one byte and wraps around: lowering 0x00 gives 0xFF.
        --window->attribute;
        ++i;
      } else if (code == '+') {
        ++window->attribute;
        ++i;
      } else if (code == 'A' && i + 2 < text.size()) {
        // The byte is taken as it is, zero included, which is why the text carries its length and
        // does not end at a zero.
        window->attribute = static_cast<uint8_t>(text[i + 2]);
        i += 2;
      } else if (code == 'A') {
        // The attribute byte is missing, so the "A" is skipped and the attribute stays.
        ++i;
      }
      // After an unknown code only the escape itself is gone; the character behind it is printed
      // as text.
      continue;
    }
    switch (ch) {
      case '\n':
        if (window->row + 1 < window->rows()) ++window->row;
        window->column = 0;
        break;
      case '\r':
        window->column = 0;
        break;
      case '\b':
        // From one past the end it first returns to the last cell, where the cursor is shown, and
        // then steps left from there.
        if (window->column >= window->columns()) window->column = window->columns() - 1;
        if (window->column > 0) --window->column;
        break;
      case '\a':
        beep();
        break;
      case '\t':
        // Writes at least one blank and goes on to the next multiple of 8 or the right edge: from
        // column 3 that is five blanks. The edge test also ends the loop in a full last row, where
        // the column no longer moves.
        do put_text_char(*window, ' ');
        while (window->column % 8 != 0 && window->column < window->columns());
        break;
      default:
        put_text_char(*window, ch);
        break;
    }
  }
  screen_.set_cursor(window->text_top() + window->row,
                     window->text_left() + std::min(window->column, window->columns() - 1));
}

void Kit::print_at(int row, int column, std::string_view text) {
  move_cursor(row, column);
  print(text);
}

void Kit::print_centered(int row, std::string_view text) {
  int width = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == 0x1B) {
      // Skips the code, and for "A" its byte as well; the loop's own step passes the escape
      // character.
      i += (i + 1 < text.size() && text[i + 1] == 'A') ? 2 : 1;
      continue;
    }
    ++width;
  }
  // Text wider than the window starts at column 0 instead of a negative one.
  print_at(row, std::max(0, (text_columns() - width) / 2), text);
}

uint8_t Kit::text_attribute() const {
  return active() ? active()->attribute : screen_window_->attribute;
}

void Kit::set_text_attribute(uint8_t attribute) { text_window()->attribute = attribute; }

// Fills with the current text attribute, so a new colour must be set before the call.
void Kit::clear_window() {
  Window* window = text_window();
  screen_.fill(window->text_top(), window->text_left(), window->text_top() + window->rows() - 1,
               window->text_left() + window->columns() - 1, Cell{' ', window->attribute});
  move_cursor(0, 0);
}

void Kit::move_cursor(int row, int column) {
  Window* window = text_window();
  // Positions outside the window are pulled to its nearest cell. A wrap still waiting at the end
  // of a row is given up.
  window->row = std::clamp(row, 0, window->rows() - 1);
  window->column = std::clamp(column, 0, window->columns() - 1);
  screen_.set_cursor(window->text_top() + window->row, window->text_left() + window->column);
}

int Kit::cursor_row() const {
  const Window* window = active();
  return window ? window->row : screen_.cursor().row;
}

int Kit::cursor_column() const {
  const Window* window = active();
  return window ? std::min(window->column, window->columns() - 1) : screen_.cursor().column;
}

void Kit::hide_cursor() { screen_.show_cursor(false); }
void Kit::show_cursor() { screen_.show_cursor(true); }

void Kit::push_key(int key) { pending_.push_back(key); }

// Pending keys come first, then the input, and Esc when there is neither. The display is refreshed
// only before waiting on the input, so screens passed by pending keys may never be shown.
int Kit::read_key() {
  for (;;) {
    KeyEvent event;
    if (!pending_.empty()) {
      event.key = pending_.front();
      pending_.pop_front();
    } else if (input_) {
      refresh();
      event = input_->wait_key();
    } else {
      ++empty_reads_;
      // The count is never set back, so it covers the whole life of the Kit: the 1000th empty read
      // trips the assertion instead of looping forever.
      ZAN_ASSERT(empty_reads_ < kEmptyReadLimit, "kit");
      event.key = kKeyEsc;
    }
    last_event_ = event;
    // After the help closes the loop fetches another key. The help's own reads overwrite
    // last_event_, but it is set again before a key is returned, so it matches that key.
    if (help_ && event.key == help_->hot_key && !help_active_) {
      show_help();
      continue;
    }
    return event.key;
  }
}

bool Kit::key_waiting() { return !pending_.empty() || (input_ && input_->key_waiting()); }

void Kit::flush_keyboard() {
  if (input_) input_->discard_waiting();
}

void Kit::define_help(HelpDefinition definition) { help_ = std::move(definition); }

const HelpDefinition* Kit::help_definition() const { return help_ ? &*help_ : nullptr; }

void Kit::show_help() {
  if (!help_ || help_active_) return;
  // Set before the window runs, so that its calls of read_key hand out the hot key instead of
  // starting the help again.
  help_active_ = true;
  // A suspended display is taken back for the time of the help and suspended again after it, so
  // the caller finds it as it was.
  bool was_suspended = display_ && display_->suspended();
  if (was_suspended) resume_display();
  run_help_window(*this);
  if (was_suspended) suspend_display();
  help_active_ = false;
}

void Kit::error_box(std::string_view message) {
  // The frame takes two columns and the blank before the message one, which leaves 77 of 80 for
  // the text.
  const int longest = kScreenColumns - 3;
  std::string text(message.substr(0, std::min<size_t>(message.size(), longest)));
  int length = static_cast<int>(text.size());
  CursorState cursor = screen_.cursor();
  // The box is three rows high. From cursor row 20 it takes rows 22 to 24, the last that fit; from
  // row 21 it starts at row 17 instead.
  int top = cursor.row >= kErrorBoxLowRow ? cursor.row - 4 : cursor.row + 2;
  top = std::clamp(top, 0, kScreenRows - 3);
  int left = cursor.column;
  int right = left + length + 2;
  // Moves the box left at its full width: 20 characters at column 70 would end at 92, so right
  // becomes 79 and left 57.
  if (right > kScreenColumns - 1) {
    right = kScreenColumns - 1;
    left = right - length - 2;
  }
  // If the window cannot open there is no message and no beep, and no key is read.
  if (!open_window(top, left, top + 2, right, Border::single, kErrorBorderAttribute,
                   kErrorTextAttribute))
    return;
  set_title(kErrorTitle, TitlePosition::centre, kErrorBorderAttribute);
  print_at(0, 1, text);
  beep();
  read_key();
  close_window();
  screen_.set_cursor(cursor.row, cursor.column);
  screen_.show_cursor(cursor.visible);
}

void Kit::clear_screen(uint8_t attribute) { screen_.clear(attribute); }

std::optional<ScreenCopy> Kit::save_screen() {
  if (out_of_memory_) return std::nullopt;
  return screen_.copy();
}

void Kit::restore_screen(const ScreenCopy& copy) { screen_.restore(copy); }

void Kit::refresh() {
  if (display_) display_->present(screen_.cells(), screen_.cursor());
}

void Kit::beep() {
  // Counted without a display too, so beep_count() works headless.
  ++beeps_;
  if (display_) display_->beep();
}

void Kit::suspend_display() {
  if (display_) display_->suspend();
}

void Kit::resume_display() {
  if (!display_) return;
  display_->resume();
  // Sends the picture at once; otherwise whatever the other program left would stay until the next
  // wait for a key.
  refresh();
}

bool Kit::mouse_present() const { return display_ && display_->has_mouse(); }

void Kit::enable_mouse() {
  mouse_enabled_ = true;
  if (display_) display_->enable_mouse(true);
}
