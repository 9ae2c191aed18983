// Data-entry forms.  A form is begun with two attributes, one for its
// fields and one for the field being edited; fields are defined one by
// one; read() lets the user edit them.
//
// Picture characters:
//   *  any printable character (blank to tilde)
//   %  a digit or a blank
//   9  a digit
//   #  a digit, blank, sign or decimal point
//   A  a letter
//   L  a letter or a blank
//   Y  one of Y, N, y, n
//   'text'  shown in the field, takes no input
// A field's text holds only its input positions, and its width is their
// number.
//
// Conversions: 'U' makes typed letters upper case; '9' keeps the text of a
// numeric field right-justified (done when the cursor leaves the field);
// 0 none.
//
// Keys: printable characters type over or insert (Ins toggles) where the
// picture accepts them; Left, Right, Home, End, Backspace and Del edit
// within the field; Up and Down go to the nearest field in the row above
// or below, Tab and Enter to the next field, Shift-Tab to the previous
// one; moving off a field checks it first.  Ctrl-Enter, or Enter on the
// last field, accepts the form; Esc cancels it; the left mouse button on a
// field goes there.  F1 shows the help category of the field under the
// cursor.
//
// Checking a field: a field of blanks only passes the picture test;
// otherwise each position must fit its picture character (a blank is also
// allowed with conversion '9').  A failed picture test beeps.  A field that
// passes goes to its check hook, if any, with the cursor already on the
// field, so that an error box stands beside it.  A refused field keeps the
// cursor, at its first position.  Accepting checks every field from the
// first to the last in screen order and stops at the first that fails.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "setup/kit/kit.h"

// Given the field's edited text (its width in characters): 0 accepts it,
// anything else refuses it.
using FieldCheck = std::function<int(const std::string& text)>;

class Form {
 public:
  // Fields go into the window active now.
  Form(Kit& kit, uint8_t field_attribute, uint8_t edit_attribute);

  // Defines a field at a row and column of the window over the program's
  // text buffer (buffer_size bytes with its terminator).  With update set
  // the field starts with the buffer's text, cut or padded with blanks to
  // the field's width; otherwise blank.  The edit happens in a copy; the
  // field is drawn at once.  Returns false (and defines nothing) for an
  // empty picture or a field that leaves the window.
  bool define_field(int row, int column, char* buffer, int buffer_size, std::string_view picture,
                    char conversion, bool update, FieldCheck check, int help_category);

  // Reads the form.  0 when accepted: every field changed by the user has
  // its text copied into its buffer (cut to the buffer, terminated); a
  // field left as it started leaves its buffer exactly as it was.  Non-zero
  // when cancelled with Esc: nothing is copied.  The help category in force
  // before is put back at the end.
  int read();

  // The edited text of a field (0-based, in definition order), for tests.
  const std::string& field_text(int index) const;
  int field_count() const { return static_cast<int>(fields_.size()); }

 private:
  struct Field {
    int row = 0, column = 0;  // window position of the picture
    char* buffer = nullptr;
    int buffer_size = 0;
    std::string picture_chars;  // one per input position
    std::vector<int> offsets;   // display offset of each position
    std::string literal;        // the whole picture as displayed
    char conversion = 0;
    FieldCheck check;
    int help_category = 0;
    std::string initial;
    std::string text;
  };
  struct Reading;  // the state of one read() and its key table

  void draw_field(int index, bool editing);
  bool picture_ok(const Field& field) const;
  bool check_field(int index);
  void place_cursor(int index, int position);
  int field_above_or_below(int index, int direction) const;
  int field_at(int screen_row, int screen_column, int* position) const;
  bool accepts(char picture, uint8_t ch, char conversion) const;
  void finish_field(int index);  // conversions applied when leaving

  Kit& kit_;
  uint8_t field_attribute_;
  uint8_t edit_attribute_;
  int window_;
  std::vector<Field> fields_;
  bool insert_mode_ = false;
};
