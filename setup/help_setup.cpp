#include "setup/help_setup.h"

#include "platform/file_lookup.h"
#include "setup/palette.h"
#include "setup/setup_program.h"

namespace {

// The build gives the installation's share directory; a build without it
// looks beside the program only.
#ifndef ZAN_SHARE_DIRECTORY
#define ZAN_SHARE_DIRECTORY ""
#endif

// The share directory of a prefix, seen from its bin directory.
constexpr const char* kShareFromProgram = "../share/quorvane";

}  // namespace

std::string installed_share_directory() { return ZAN_SHARE_DIRECTORY; }

std::vector<std::string> help_search_directories(const std::string& program_directory,
                                                 const std::string& share_directory) {
  std::vector<std::string> directories;
  if (!share_directory.empty()) directories.push_back(share_directory);
  if (!program_directory.empty()) {
    directories.push_back(join_path(program_directory, kShareFromProgram));
    directories.push_back(program_directory);
  }
  return directories;
}

std::string help_file_path(const std::string& program_directory,
                           const std::string& share_directory) {
  std::string here = find_file_nocase("", kHelpFileName);
  if (!here.empty()) return here;
  for (const std::string& directory : help_search_directories(program_directory, share_directory)) {
    std::string found = find_file_nocase(directory, kHelpFileName);
    if (!found.empty()) return found;
  }
  return kHelpFileName;
}

void init_help(SetupProgram& program) {
  Kit& kit = program.kit;
  // The display maps the colours itself, so nothing here depends on it;
  // a terminal draws its own mouse pointer, so there is no start to place.
  if (kit.mouse_present()) kit.enable_mouse();
  HelpDefinition help;
  help.file_name = help_file_path(program.program_directory, program.share_directory);
  help.hot_key = kKeyF1;
  const Palette& palette = screen_palette(kit);
  help.window_attribute = palette.help_window;
  help.text_attribute = palette.help_text;
  help.select_attribute = palette.help_reference;
  help.bar_attribute = palette.help_bar;
  help.after_open = [](Kit& help_kit) { add_shadow(help_kit); };
  kit.define_help(help);
}
