#include "setup/data_directories.h"

#include <cctype>
#include <cstdio>
#include <string>

#include "io/data_format.h"
#include "platform/file_lookup.h"
#include "setup/field_text.h"
#include "setup/kit/form.h"
#include "setup/palette.h"
#include "setup/setup_messages.h"
#include "setup/setup_program.h"

namespace {

constexpr const char* kTitle = "DATA DIRECTORY LIST";
constexpr const char* kFillIn = "Fill in full path names to DATA directories\n";
constexpr const char* kLabel = "\033-DATA DIRECTORY %d -> \033+";
constexpr int kDirectoryHelp = 2;

// The row of the window that tells which data format the directories
// decide, updated as each directory is checked.
constexpr int kFormatRow = 12;
constexpr int kFormatColumn = 3;
constexpr int kFormatWidth = 72;
constexpr const char* kFormatLabel = "Data format: ";
// When the listed directories are not all of one format.
constexpr const char* kFormatDecider = " - directory %d decides, not all hold a MASTER";

// The format row: the format of DATA_FORMAT, and when the listed
// directories do not all agree, which one decides it (the last checked).
// texts are the ten fields as they stand, deciding the field (1 to 10) of
// the directory checked last, 0 for none.
void show_data_format(SetupProgram& program, const std::string (&texts)[kDirectoryFields],
                      int deciding) {
  const DataFormat* listed = nullptr;
  bool mixed = false;
  for (const std::string& text : texts) {
    if (is_blank(text)) continue;
    std::string path = trim_blanks(text);
    if (!is_directory(path)) continue;
    const DataFormat* format = directory_data_format(path);
    if (listed && format != listed) mixed = true;
    listed = format;
  }
  // A value no format has (zan.cnf written by hand) shows as the format of
  // a directory that holds no data base yet, so that the row names one.
  const DataFormat* shown = find_data_format(program.settings.DATA_FORMAT);
  if (!shown) shown = empty_directory_data_format();
  std::string row = std::string(kFormatLabel) + (shown ? shown->name : "");
  if (mixed && deciding > 0) {
    char decider[64];
    std::snprintf(decider, sizeof decider, kFormatDecider, deciding);
    row += decider;
  }
  row.resize(kFormatWidth, ' ');
  Kit& kit = program.kit;
  const uint8_t attribute = kit.text_attribute();
  kit.set_text_attribute(screen_palette(kit).form_label);
  kit.print_at(kFormatRow, kFormatColumn, row);
  kit.set_text_attribute(attribute);
}

}  // namespace

int check_data_directory(SetupProgram& program, const std::string& text) {
  if (is_blank(text)) return 0;
  std::string path = trim_blanks(text);
  if (path.find(' ') != std::string::npos) {
    program.kit.error_box(kBlankInside);
    return 1;
  }
  if (path.find('=') != std::string::npos) {
    program.kit.error_box(kEqualsInside);
    return 1;
  }
  if (!is_directory(path)) {
    program.kit.error_box(format_text(kNotADirectory, text.c_str()));
    return 1;
  }
  if (const DataFormat* format = directory_data_format(path))
    program.settings.DATA_FORMAT = format->number;
  return 0;
}

void edit_data_directories(SetupProgram& program) {
  if (program.directory_form_open) return;
  program.directory_form_open = 1;
  Kit& kit = program.kit;
  Settings& settings = program.settings;
  // What Esc gives DATA_FORMAT back: its value when the form opened, or
  // after the last accepted read, whose texts stay in the slots.
  short data_format_kept = settings.DATA_FORMAT;

  const Palette& palette = screen_palette(kit);
  if (kit.open_window(5, 1, 22, 78, Border::none, palette.form_window, palette.form_window) == 0) {
    setup_fatal_exit(program, 1);
    return;
  }
  kit.set_title(kTitle, TitlePosition::centre, palette.form_title);
  kit.print_at(15, 16, kFillIn);
  kit.print_at(16, 16, kFormAccept);
  kit.print_at(17, 16, kFormCancel);

  const std::string picture(kDirectoryFieldWidth, '*');
  while (true) {
    // The fields as they stand, for the format row; the last listed
    // directory decides until another is checked.
    std::string texts[kDirectoryFields];
    int deciding = 0;
    for (int n = 1; n <= kDirectoryFields; ++n) {
      texts[n - 1] = settings.MSP_DATA_DIR[n - 1];
      if (!is_blank(texts[n - 1])) deciding = n;
    }
    show_data_format(program, texts, deciding);
    Form form(kit, palette.directory_field, palette.directory_edit);
    for (int n = 1; n <= kDirectoryFields; ++n) {
      char label[64];
      std::snprintf(label, sizeof label, kLabel, n);
      kit.print_at(n, 3, label);
      char* slot = settings.MSP_DATA_DIR[n - 1];
      pad_setting(slot, kDirectorySlotSize, kDirectoryFieldWidth);
      // A longer directory shows cut to the field; left unchanged it stays
      // whole, so the whole of it is what gets checked.
      std::string whole = slot;
      std::string shown = whole.substr(0, kDirectoryFieldWidth);
      auto check = [&program, &texts, &deciding, n, whole, shown](const std::string& text) {
        const std::string path = text == shown ? whole : text;
        int refused = check_data_directory(program, path);
        if (refused == 0) {
          // A blank field decides nothing.
          texts[n - 1] = path;
          if (!is_blank(path)) deciding = n;
          show_data_format(program, texts, deciding);
        }
        return refused;
      };
      // Paths keep the case they are typed in: no conversion.
      form.define_field(n, 26, slot, kDirectorySlotSize, picture, 0, true, check, kDirectoryHelp);
    }
    if (form.read() != 0) {
      settings.DATA_FORMAT = data_format_kept;
      break;
    }
    data_format_kept = settings.DATA_FORMAT;
    if (std::toupper(confirm_changes(program)) == 'Y') break;
  }
  kit.close_window();
  program.directory_form_open = 0;
}
