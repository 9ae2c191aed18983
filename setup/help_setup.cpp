#include "setup/help_setup.h"

#include "platform/file_lookup.h"
#include "setup/setup_program.h"

namespace {

// Where the mouse pointer starts.
constexpr int kMouseRow = 12;
constexpr int kMouseColumn = 49;

}  // namespace

std::string help_file_path(const std::string& program_directory) {
  std::string here = find_file_nocase("", kHelpFileName);
  if (!here.empty()) return here;
  if (!program_directory.empty()) {
    std::string installed = find_file_nocase(program_directory, kHelpFileName);
    if (!installed.empty()) return installed;
  }
  return kHelpFileName;
}

void init_help(SetupProgram& program) {
  Kit& kit = program.kit;
  // The kit knows the display (colour or monochrome, 25 lines of 80); it
  // maps the colours itself, so nothing here depends on it.
  if (kit.mouse_present()) {
    kit.enable_mouse();
    kit.set_mouse_position(kMouseRow, kMouseColumn);
  }
  HelpDefinition help;
  help.file_name = help_file_path(program.program_directory);
  help.hot_key = kKeyF1;
  help.window_attribute = 0x0F;
  help.text_attribute = 0x0F;
  help.select_attribute = 0x0E;
  help.bar_attribute = 0x1E;
  help.after_open = [](Kit& help_kit) { add_shadow(help_kit); };
  kit.define_help(help);
}
