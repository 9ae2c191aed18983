#include "setup/kit/form.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <numeric>

#include "platform/ascii.h"

namespace {

bool is_printable(uint8_t ch) { return ch >= 0x20 && ch <= 0x7E; }

bool all_blank(const std::string& text) {
  return std::all_of(text.begin(), text.end(), [](char ch) { return ch == ' '; });
}

}  // namespace

// The window active now is remembered by number; define_field() and read() activate it again
// before they use it.
Form::Form(Kit& kit, uint8_t field_attribute, uint8_t edit_attribute)
    : kit_(kit),
      field_attribute_(field_attribute),
      edit_attribute_(edit_attribute),
      window_(kit.active_window()) {}

bool Form::define_field(int row, int column, char* buffer, int buffer_size,
                        std::string_view picture, char conversion, bool update, FieldCheck check,
                        int help_category) {
  Field field;
  field.row = row;
  field.column = column;
  field.buffer = buffer;
  field.buffer_size = buffer_size;
  field.conversion = conversion;
  field.check = std::move(check);
  field.help_category = help_category;
  // Quotes toggle literal text and are not shown themselves. "'('99')'" gives the literal "(  )"
  // with two input positions at offsets 1 and 2.
  bool quoted = false;
  for (char ch : picture) {
    if (ch == '\'') {
      quoted = !quoted;
      continue;
    }
    if (!quoted) {
      field.picture_chars.push_back(ch);
      // Taken before the literal grows, so it is the index of this position's own cell.
      field.offsets.push_back(static_cast<int>(field.literal.size()));
    }
    field.literal.push_back(quoted ? ch : ' ');
  }
  int width = static_cast<int>(field.picture_chars.size());
  // The size tests below ask for the active window's rows and columns, so the form's window has to
  // be active first.
  kit_.activate_window(window_);
  if (width == 0 || row < 0 || column < 0 || row >= kit_.text_rows() ||
      column + static_cast<int>(field.literal.size()) > kit_.text_columns())
    return false;
  // The starting text is kept already cut and padded to the width. An untouched field therefore
  // compares equal to it on acceptance, and a longer text in the buffer survives.
  field.initial.assign(static_cast<size_t>(width), ' ');
  if (update && buffer != nullptr && buffer_size > 0) {
    // The length is bounded by the buffer size, so a buffer without a terminator is not read past
    // its end.
    size_t length = strnlen(buffer, static_cast<size_t>(buffer_size));
    for (size_t i = 0; i < length && i < static_cast<size_t>(width); ++i)
      field.initial[i] = buffer[i];
  }
  field.text = field.initial;
  fields_.push_back(std::move(field));
  draw_field(static_cast<int>(fields_.size()) - 1, false);
  return true;
}

const std::string& Form::field_text(int index) const { return fields_.at(index).text; }

void Form::draw_field(int index, bool editing) {
  const Field& field = fields_[index];
  uint8_t attribute = editing ? edit_attribute_ : field_attribute_;
  int top = kit_.text_top() + field.row;
  int left = kit_.text_left() + field.column;
  // The literal has blanks at the input positions, so it must be drawn before the text or it would
  // wipe the text out.
  for (size_t i = 0; i < field.literal.size(); ++i)
    kit_.screen().put_char(top, left + static_cast<int>(i), static_cast<uint8_t>(field.literal[i]),
                           attribute);
  for (size_t i = 0; i < field.text.size(); ++i)
    kit_.screen().put_char(top, left + field.offsets[i], static_cast<uint8_t>(field.text[i]),
                           attribute);
}

bool Form::accepts(char picture, uint8_t ch, char conversion) const {
  switch (picture) {
    case '%':
      return is_digit(ch) || ch == ' ';
    case '9':
      // With conversion '9' the number is padded on the left, so blanks have to be accepted even
      // where the picture asks for digits.
      return is_digit(ch) || (ch == ' ' && conversion == '9');
    case '#':
      return is_digit(ch) || ch == ' ' || ch == '+' || ch == '-' || ch == '.';
    case 'A':
      return is_letter(ch);
    case 'L':
      return is_letter(ch) || ch == ' ';
    case 'Y':
      return ch == 'Y' || ch == 'N' || ch == 'y' || ch == 'n';
    default:
      return is_printable(ch);  // '*' and picture characters unknown here
  }
}

bool Form::picture_ok(const Field& field) const {
  if (all_blank(field.text)) return true;
  // A partly filled field can fail here: "AB  " under "AAAA" is refused at its third position,
  // because 'A' takes no blank.
  for (size_t i = 0; i < field.text.size(); ++i) {
    uint8_t ch = static_cast<uint8_t>(field.text[i]);
    if (ch == ' ' && field.conversion == '9') continue;
    if (!accepts(field.picture_chars[i], ch, field.conversion)) return false;
  }
  return true;
}

void Form::finish_field(int index) {
  // Only the outer blanks move: "12  " becomes "  12" and "1 2 " becomes " 1 2". The length stays
  // the same, so the offsets still match, and a second run changes nothing, which accept_all()
  // relies on when it finishes the current field twice.
  Field& field = fields_[index];
  if (field.conversion != '9') return;
  size_t last = field.text.find_last_not_of(' ');
  if (last == std::string::npos) return;
  size_t first = field.text.find_first_not_of(' ');
  std::string digits = field.text.substr(first, last - first + 1);
  field.text = std::string(field.text.size() - digits.size(), ' ') + digits;
}

void Form::place_cursor(int index, int position) {
  const Field& field = fields_[index];
  // define_field() refuses a picture without input positions, so the upper bound is at least 0 and
  // the clamp is valid.
  position = std::clamp(position, 0, static_cast<int>(field.offsets.size()) - 1);
  kit_.move_cursor(field.row, field.column + field.offsets[position]);
}

// The cursor goes to the field before it is checked, so that an error box
// of its hook stands beside the field; a refused field keeps the cursor at
// its first position.
bool Form::check_field(int index) {
  Field& field = fields_[index];
  place_cursor(index, 0);
  // Accepting checks fields other than the one being edited, so the help category has to follow
  // here and not just in enter().
  kit_.set_help_category(field.help_category);
  if (!picture_ok(field)) {
    kit_.beep();
    return false;
  }
  if (field.check && field.check(field.text) != 0) {
    // The hook may have moved the cursor in the meantime, so it is placed again.
    place_cursor(index, 0);
    return false;
  }
  return true;
}

// Finds the closest row in the given direction (-1 up, 1 down), and within that row the field
// closest to the cursor column; on a tie the one defined first wins. Going down from column 69 to
// fields on columns 30-31 and 61-62, the distances are 38 and 7, so the second is taken. Returns
// -1 when no field lies that way.
int Form::field_above_or_below(int index, int direction) const {
  const Field& from = fields_[index];
  int cursor = kit_.cursor_column();
  int best = -1;
  int best_rows = 0, best_distance = 0;
  for (int i = 0; i < field_count(); ++i) {
    const Field& field = fields_[i];
    int rows = (field.row - from.row) * direction;
    if (rows <= 0) continue;
    int start = field.column;
    int end = field.column + static_cast<int>(field.literal.size()) - 1;
    int distance = cursor < start ? start - cursor : cursor > end ? cursor - end : 0;
    if (best < 0 || rows < best_rows || (rows == best_rows && distance < best_distance)) {
      best = i;
      best_rows = rows;
      best_distance = distance;
    }
  }
  return best;
}

// Turns a screen cell into a field and an input position. A literal cell counts as the last input
// position before it, or as the first when none precedes it: on "(42)" the closing bracket gives
// position 1 and the opening one position 0. When no field is hit the result is -1 and *position
// is left alone.
int Form::field_at(int screen_row, int screen_column, int* position) const {
  int row = screen_row - kit_.text_top();
  int column = screen_column - kit_.text_left();
  for (int i = 0; i < field_count(); ++i) {
    const Field& field = fields_[i];
    if (row != field.row || column < field.column ||
        column >= field.column + static_cast<int>(field.literal.size()))
      continue;
    int offset = column - field.column;
    int at = 0;
    for (size_t p = 0; p < field.offsets.size(); ++p)
      if (field.offsets[p] <= offset) at = static_cast<int>(p);
    *position = at;
    return i;
  }
  return -1;
}

// One read of the form: the field being edited, the cursor in it, and
// what the read gives back at its end.  Each key the form knows is one
// row of kKeys; any other key types a character.
struct Form::Reading {
  // stay keeps the loop going, cancel ends the read, and accept only asks for the end:
  // accept_all() may still refuse it.
  enum class Outcome { stay, cancel, accept };
  using Action = Outcome (Reading::*)(int key);
  struct KeyAction {
    int key;
    Action action;
  };
  static const KeyAction kKeys[];

  explicit Reading(Form& form_in) : form(form_in) {}

  Form& form;
  std::vector<int> screen_order;  // fields by row, then column
  int help_before = 0;
  bool cursor_was_visible = false;
  // An index in definition order, which Tab, Shift-Tab and Enter follow; only the checks on
  // acceptance go by screen order.
  int current = 0;
  // An index into the field's text, from 0 to width() - 1, not a display column.
  int position = 0;

  Field& field() { return form.fields_[current]; }
  int width() { return static_cast<int>(field().text.size()); }
  int count() const { return form.field_count(); }

  // Does not check or finish the field being left; move_to() does that first.
  void enter(int index, int at) {
    current = index;
    position = std::clamp(at, 0, static_cast<int>(form.fields_[index].text.size()) - 1);
    form.draw_field(current, true);
    form.kit_.set_help_category(form.fields_[current].help_category);
    form.place_cursor(current, position);
  }

  // Leaves the current field for another; a field that fails its check
  // keeps the cursor.
  void move_to(int index, int at) {
    // The conversion runs before the check, so the hook sees the text as it would be stored, and
    // the redraw shows it before a hook can put up a box.
    form.finish_field(current);
    form.draw_field(current, true);
    if (!form.check_field(current)) {
      enter(current, 0);
      return;
    }
    form.draw_field(current, false);
    enter(index, at);
  }

  int finish(int result) {
    form.draw_field(current, false);
    form.kit_.set_help_category(help_before);
    if (!cursor_was_visible) form.kit_.hide_cursor();
    return result;
  }

  Outcome dispatch(int key);

  // The actions share one signature so that they fit the key table; up_or_down() uses the key to
  // tell its two directions apart.
  Outcome cancel(int) { return Outcome::cancel; }
  Outcome accept(int) { return Outcome::accept; }
  // Enter on the last field accepts the form.
  Outcome enter_key(int) {
    if (current == count() - 1) return Outcome::accept;
    move_to(current + 1, 0);
    return Outcome::stay;
  }
  Outcome next_field(int) {
    move_to((current + 1) % count(), 0);
    return Outcome::stay;
  }
  Outcome previous_field(int) {
    // Adding the count first keeps the remainder from going negative: from field 0 of 5 this gives
    // 4.
    move_to((current + count() - 1) % count(), 0);
    return Outcome::stay;
  }
  Outcome up_or_down(int key) {
    // With no field that way the current one is not left, so it is not checked either.
    int target = form.field_above_or_below(current, key == kKeyUp ? -1 : 1);
    if (target >= 0) move_to(target, 0);
    return Outcome::stay;
  }
  Outcome left(int) {
    // Only the position changes here; read() redraws the field and places the cursor afterwards.
    if (position > 0) --position;
    return Outcome::stay;
  }
  Outcome right(int) {
    if (position < width() - 1) ++position;
    return Outcome::stay;
  }
  Outcome home(int) {
    position = 0;
    return Outcome::stay;
  }
  Outcome end(int) {
    size_t last = field().text.find_last_not_of(' ');
    // One past the last character, but never beyond the field: "ab" in six positions gives 2, a
    // full field gives 5, a blank one 0.
    position = last == std::string::npos ? 0 : std::min(static_cast<int>(last) + 1, width() - 1);
    return Outcome::stay;
  }
  Outcome backspace(int) {
    if (position > 0) {
      --position;
      // The text must keep its width, since positions index the offsets and picture characters, so
      // a blank fills the gap at the end. Shifted characters may no longer fit their picture; that
      // comes out when the field is checked.
      field().text.erase(static_cast<size_t>(position), 1);
      field().text.push_back(' ');
    }
    return Outcome::stay;
  }
  Outcome del(int) {
    field().text.erase(static_cast<size_t>(position), 1);
    field().text.push_back(' ');
    return Outcome::stay;
  }
  Outcome insert(int) {
    // The mode belongs to the form, so it lasts across fields and into a later read().
    form.insert_mode_ = !form.insert_mode_;
    return Outcome::stay;
  }
  Outcome mouse_left(int) {
    int at = 0;
    int target = form.field_at(form.kit_.last_event().row, form.kit_.last_event().column, &at);
    // A click within the current field only moves the cursor, without a check; a click outside the
    // fields does nothing.
    if (target == current)
      position = at;
    else if (target >= 0)
      move_to(target, at);
    return Outcome::stay;
  }
  Outcome type_char(int key) {
    Field& edited = field();
    uint8_t ch = key_char(key);
    if (!is_printable(ch)) return Outcome::stay;
    // Raised before the picture test, so that the test and the stored text see the same letter.
    if (edited.conversion == 'U') ch = static_cast<uint8_t>(std::toupper(ch));
    if (!form.accepts(edited.picture_chars[position], ch, edited.conversion)) return Outcome::stay;
    if (form.insert_mode_) {
      if (edited.text.back() != ' ') {  // the last character would be lost
        form.kit_.beep();
        return Outcome::stay;
      }
      edited.text.insert(static_cast<size_t>(position), 1, static_cast<char>(ch));
      edited.text.pop_back();
    } else {
      edited.text[position] = static_cast<char>(ch);
    }
    // On the last position the cursor stays, so a further character types over the last one.
    if (position < width() - 1) ++position;
    return Outcome::stay;
  }

  // Every field is checked from the first to the last on the screen; the
  // first that fails takes the cursor.  True when all passed and the
  // changed fields were copied into their buffers.
  bool accept_all() {
    form.finish_field(current);
    form.draw_field(current, false);
    for (int index : screen_order) {
      form.finish_field(index);
      form.draw_field(index, false);
      if (!form.check_field(index)) {
        enter(index, 0);
        return false;
      }
    }
    // Reached only when no field was refused, so a refused form leaves the buffers as they were.
    for (Field& each : form.fields_) {
      if (each.text == each.initial || each.buffer == nullptr || each.buffer_size <= 0) continue;
      // Leaves room for the terminator. Trailing blanks are copied too, up to the field's width.
      size_t length = std::min(each.text.size(), static_cast<size_t>(each.buffer_size - 1));
      std::memcpy(each.buffer, each.text.data(), length);
      each.buffer[length] = '\0';
      each.initial = each.text;  // a later read starts from what is stored
    }
    return true;
  }
};

// clang-format off
const Form::Reading::KeyAction Form::Reading::kKeys[] = {
    {kKeyEsc,        &Reading::cancel},
    {kKeyCtrlEnter,  &Reading::accept},
    {kKeyEnter,      &Reading::enter_key},
    {kKeyTab,        &Reading::next_field},
    {kKeyShiftTab,   &Reading::previous_field},
    {kKeyUp,         &Reading::up_or_down},
    {kKeyDown,       &Reading::up_or_down},
    {kKeyLeft,       &Reading::left},
    {kKeyRight,      &Reading::right},
    {kKeyHome,       &Reading::home},
    {kKeyEnd,        &Reading::end},
    {kKeyBackspace,  &Reading::backspace},
    {kKeyDel,        &Reading::del},
    {kKeyIns,        &Reading::insert},
    {kKeyMouseLeft,  &Reading::mouse_left},
};
// clang-format on

Form::Reading::Outcome Form::Reading::dispatch(int key) {
  for (const KeyAction& row : kKeys)
    if (row.key == key) return (this->*row.action)(key);
  return type_char(key);
}

int Form::read() {
  Reading reading(*this);
  reading.help_before = kit_.help_category();
  kit_.activate_window(window_);
  const int count = field_count();
  // Without fields there is nothing for enter() to stand on, so an empty form counts as accepted.
  if (count == 0) return 0;
  reading.screen_order.resize(static_cast<size_t>(count));
  std::iota(reading.screen_order.begin(), reading.screen_order.end(), 0);
  // The sort is stable, so fields at the same place keep their definition order.
  std::stable_sort(reading.screen_order.begin(), reading.screen_order.end(), [&](int a, int b) {
    return std::pair(fields_[a].row, fields_[a].column) <
           std::pair(fields_[b].row, fields_[b].column);
  });
  // Noted before the cursor is switched on, so that finish() can hide it again.
  reading.cursor_was_visible = kit_.cursor_visible();
  kit_.show_cursor();

  reading.enter(0, 0);
  for (;;) {
    const int field_before = reading.current;
    switch (reading.dispatch(kit_.read_key())) {
      case Reading::Outcome::cancel:
        return reading.finish(1);
      case Reading::Outcome::accept:
        if (reading.accept_all()) return reading.finish(0);
        break;
      case Reading::Outcome::stay:
        // After a move, enter() has already drawn the new field and placed the cursor; only an
        // edit within the same field needs it done here.
        if (reading.current == field_before) {
          draw_field(reading.current, true);
          place_cursor(reading.current, reading.position);
        }
        break;
    }
  }
}
