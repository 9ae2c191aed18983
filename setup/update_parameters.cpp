#include "setup/update_parameters.h"

#include <cctype>
#include <cstring>
#include <string>

#include "interchange/layouts.h"
#include "setup/field_text.h"
#include "setup/kit/form.h"
#include "setup/palette.h"
#include "setup/setup_messages.h"
#include "setup/setup_program.h"

namespace {

constexpr int kFieldTextSize = 5;  // at most 4 characters and the terminator

// The texts of the numeric and yes/no fields while the form is open, and
// what they showed when it opened.
struct ParameterTexts {
  char ascii_format[kFieldTextSize];
  char save_ascii[kFieldTextSize];
  char append_ascii[kFieldTextSize];
  char prompt_missing[kFieldTextSize];
  char reverify[kFieldTextSize];
  char volume_days[kFieldTextSize];
  char volume_change[kFieldTextSize];
  char price_change[kFieldTextSize];
};

ParameterTexts fill_texts(const Settings& s) {
  ParameterTexts t{};
  number_text(t.volume_days, s.AVERAGE_VOLUME_DAYS, 4);
  number_text(t.volume_change, s.AVERAGE_CHANGE_PCTG, 4);
  number_text(t.price_change, s.FLAG_PRICE_CHANGE_PCTG, 4);
  number_text(t.ascii_format, s.ASCII_OUTPUT_FORMAT, 1);
  yes_no_text(s.SAVE_ASCII_OUTPUT, t.save_ascii);
  yes_no_text(s.APPEND_ASCII_OUTPUT, t.append_ascii);
  // The field asks the opposite of what the setting says: SKIP_MISSING_SYMBOLS 0 shows Y, and any
  // other value shows N. store_texts turns the answer back the same way.
  yes_no_text(s.SKIP_MISSING_SYMBOLS == 0, t.prompt_missing);
  yes_no_text(s.VERIFY_MSP_FILES, t.reverify);
  return t;
}

// A field left as it was shown leaves its setting exactly as it was (a
// layout of 99 shows as "9", 12345 days as "1234"); a changed one stores
// what it now holds.
bool changed(const char* now, const char* shown) { return std::strcmp(now, shown) != 0; }

// Compares texts, not numbers, so a value the field cannot show in full survives. With a format of
// 99 shown as "9", typing "9" again still keeps 99, while typing "3" stores 3. The longest numeric
// field holds four digits, at most 9999, which fits a short.
void store_texts(Settings& s, const ParameterTexts& now, const ParameterTexts& shown) {
  if (changed(now.volume_change, shown.volume_change))
    s.AVERAGE_CHANGE_PCTG = static_cast<short>(field_number(now.volume_change));
  if (changed(now.volume_days, shown.volume_days))
    s.AVERAGE_VOLUME_DAYS = static_cast<short>(field_number(now.volume_days));
  if (changed(now.price_change, shown.price_change))
    s.FLAG_PRICE_CHANGE_PCTG = static_cast<short>(field_number(now.price_change));
  if (changed(now.ascii_format, shown.ascii_format))
    s.ASCII_OUTPUT_FORMAT = static_cast<short>(field_number(now.ascii_format));
  if (changed(now.save_ascii, shown.save_ascii))
    s.SAVE_ASCII_OUTPUT = static_cast<short>(is_yes(now.save_ascii));
  if (changed(now.append_ascii, shown.append_ascii))
    s.APPEND_ASCII_OUTPUT = static_cast<short>(is_yes(now.append_ascii));
  if (changed(now.reverify, shown.reverify))
    s.VERIFY_MSP_FILES = static_cast<short>(is_yes(now.reverify));
  if (changed(now.prompt_missing, shown.prompt_missing))
    s.SKIP_MISSING_SYMBOLS = is_yes(now.prompt_missing) ? 0 : 1;
}

}  // namespace

// Never refuses the text; it is a check so that the flag follows the field. check_ascii_format
// reads that flag rather than the field itself.
int check_raw_quote_field(SetupProgram& program, const std::string& text) {
  program.raw_input_blank = is_blank(text) ? 1 : 0;
  return 0;
}

// A layout the import writes goes with a raw quote file; one that is only
// read needs a file of the user's own, so no raw quote file.
int check_ascii_format(SetupProgram& program, const std::string& text) {
  const int layout = field_number(text.c_str());
  if (layout_writable(layout)) return 0;
  if (!layout_readable(layout)) {
    program.kit.beep();
    return 1;
  }
  if (program.raw_input_blank) return 0;
  program.kit.error_box(kFormatNotAllowed);
  return 1;
}

void edit_update_parameters(SetupProgram& program) {
  Kit& kit = program.kit;
  Settings& s = program.settings;
  const Palette& palette = screen_palette(kit);
  int window =
      kit.open_window(6, 1, 20, 78, Border::none, palette.form_window, palette.form_window);
  if (window == 0) {
    setup_fatal_exit(program, 1);
    return;
  }
  kit.print_at(13, 16, kFormAccept);
  kit.print_at(14, 16, kFormCancel);

  const std::string file_picture(kFileFieldWidth, '*');
  auto raw_check = [&program](const std::string& text) {
    return check_raw_quote_field(program, text);
  };
  auto format_check = [&program](const std::string& text) {
    return check_ascii_format(program, text);
  };
  while (true) {
    kit.activate_window(window);
    // Taken afresh on each pass, because the previous pass may have stored new values. If the
    // price threshold went from 10 to 20 and the question was answered N, the next comparison is
    // against 20.
    const ParameterTexts shown = fill_texts(s);
    ParameterTexts texts = shown;

    Form form(kit, palette.parameter_field, palette.parameter_edit);
    // The padding changes the settings themselves before the form is read, so it remains even when
    // the user cancels.
    pad_setting(s.RAW_QUOTE_FILE, kFileNameSize, kFileFieldWidth);
    pad_setting(s.ASCII_OUTPUT_FILE, kFileNameSize, kFileFieldWidth);
    struct Row {
      int label_row, label_column;
      const char* label;
      int row, column;
      char* buffer;
      int buffer_size;
      std::string picture;
      char conversion;
      FieldCheck check;
      int help;
    };
    // File names keep the case they are typed in; yes/no letters are
    // upper-cased.
    // clang-format off
    const Row rows[] = {
        {0, 1, "RAW QUOTE INPUT FILE", 0, 22, s.RAW_QUOTE_FILE, kFileNameSize, file_picture, 0, raw_check, 9},
        {2, 1, "FORMATTED ASCII FILE ", 2, 22, s.ASCII_OUTPUT_FILE, kFileNameSize, file_picture, 0, nullptr, 1},
        {4, 1, "ASCII FORMAT TYPE?", 4, 22, texts.ascii_format, kFieldTextSize, "%", '9', format_check, 17},
        {4, 30, "SAVE ASCII OUTPUT?", 4, 51, texts.save_ascii, kFieldTextSize, "' 'Y", 'U', nullptr, 3},
        {4, 56, "APPEND IT?", 4, 68, texts.append_ascii, kFieldTextSize, "' 'Y", 'U', nullptr, 15},
        {6, 1, "PROMPT FOR MISSING SYMBOLS?", 6, 30, texts.prompt_missing, kFieldTextSize, "' 'Y", 'U', nullptr, 5},
        {6, 41, "REVERIFY DATA FILES?", 6, 61, texts.reverify, kFieldTextSize, "' 'Y", 'U', nullptr, 16},
        {8, 1, "NUMBER OF DAYS TO USE IN AVERAGE VOLUME CALCULATIONS", 8, 55, texts.volume_days,
         kFieldTextSize, "%%%%", '9', nullptr, 6},
        {10, 1, "FLAG CHANGES IN VOLUME ABOVE", 10, 30, texts.volume_change, kFieldTextSize, "%%%%", '9',
         nullptr, 7},
        {10, 39, "IN PRICE ABOVE ", 10, 55, texts.price_change, kFieldTextSize, "%%%%", '9', nullptr, 8},
    };
    // clang-format on
    for (const Row& row : rows) {
      kit.set_text_attribute(palette.form_label);
      kit.print_at(row.label_row, row.label_column, row.label);
      form.define_field(row.row, row.column, row.buffer, row.buffer_size, row.picture,
                        row.conversion, true, row.check, row.help);
    }
    kit.set_text_attribute(palette.form_label);
    // The signs stand right after the two four-character threshold fields: 30 + 4 and 55 + 4.
    kit.print_at(10, 34, "%");
    kit.print_at(10, 59, "%");

    // A nonzero result leaves before store_texts, so the edited texts are dropped with the local
    // buffers.
    if (form.read() != 0) break;
    // Stored before the question is asked, so answering N does not undo the edits; it only decides
    // whether the form is shown again.
    store_texts(s, texts, shown);
    int answer = std::toupper(confirm_changes(program));
    if (answer == 'Y') program.parameters_confirmed = 1;
    if (answer == 'Y' || program.parameters_confirmed) break;
  }
  kit.close_window();
}
