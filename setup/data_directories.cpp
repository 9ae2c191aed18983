#include "setup/data_directories.h"

#include <cctype>
#include <cstdio>
#include <string>

#include "platform/file_lookup.h"
#include "setup/field_text.h"
#include "setup/kit/form.h"
#include "setup/setup_program.h"

namespace {

constexpr const char* kTitle = "DATA DIRECTORY LIST";
constexpr const char* kFillIn = "Fill in full path names to DATA directories\n";
constexpr const char* kLabel = "\033-DATA DIRECTORY %d -> \033+";
constexpr const char* kNotADirectory = "'%s' is not a directory";
// zan.cnf holds one word a value, which ends at a blank or "=": either
// inside would cut the path when the file is read back.
constexpr const char* kBlankInside = "Blanks are not allowed in a directory name";
constexpr const char* kEqualsInside = "An equals sign is not allowed in a directory name";
constexpr const char* kMasterFile = "MASTER";
constexpr int kDirectoryHelp = 2;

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
  program.settings.DATA_FORMAT = find_file_nocase(path, kMasterFile).empty() ? 1 : 0;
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

  if (kit.open_window(5, 1, 22, 78, Border::none, 0x1F, 0x1F) == 0) {
    setup_fatal_exit(program, 1);
    return;
  }
  kit.set_title(kTitle, TitlePosition::centre, 0x1E);
  kit.print_at(15, 16, kFillIn);
  kit.print_at(16, 16, kFormAccept);
  kit.print_at(17, 16, kFormCancel);

  const std::string picture(kDirectoryFieldWidth, '*');
  while (true) {
    Form form(kit, 0x1F, 0x0F);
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
      auto check = [&program, whole, shown](const std::string& text) {
        return check_data_directory(program, text == shown ? whole : text);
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
