#include "setup/setup_program.h"

#include <cstdio>
#include <deque>
#include <string>

#include "config/keyword_file.h"
#include "platform/child_process.h"
#include "platform/fatal.h"
#include "platform/version.h"
#include "setup/data_directories.h"
#include "setup/help_setup.h"
#include "setup/kit/kit_messages.h"
#include "setup/kit/menu.h"
#include "setup/loader_process.h"
#include "setup/palette.h"
#include "setup/run_loader_action.h"
#include "setup/setup_messages.h"
#include "setup/update_parameters.h"

namespace {

constexpr const char* kVersionFormat = "Quorvane (ZAN) Version %d.%d";
constexpr const char* kBannerSubtitle = "Installation and Customization Facility";
constexpr const char* kBannerQuit = "Press \033-ESC\033+ to QUIT";
constexpr const char* kBannerHelp = "Press \033-F1\033+ for HELP";

// Keys that "-r" queues: choose "Run ZAN", answer its prompt (when there
// is one), quit.
constexpr int kAutoRunKeys[] = {0x1372 /* r */, kKeyEnter, kKeyEsc};

// Where the messages of the start-up are written over the banner: below
// the title lines, above the menu.
constexpr int kMessageRow = 2;
// Window positions leave out the frame: row 2, column 1 is screen row 3, column 2. A second
// message follows a carriage return and so starts at screen column 1.
constexpr int kMessageColumn = 1;

// Where the error box of a failed save stands by: over the menu's place.
constexpr int kSaveErrorRow = 9;
constexpr int kSaveErrorColumn = 14;

void write_stdout(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  // The prompt must be visible before the program waits for a key, even when standard output is
  // fully buffered.
  std::fflush(stdout);
}

// Sets the frame and colours only; run_main_menu adds the items. Their positions count inside the
// frame, so an item at row 1, column 4 appears at screen row 6 + 1 + 1 = 8, column 14 + 1 + 4 =
// 19.
MenuDefinition main_menu(const Palette& palette) {
  MenuDefinition menu;
  menu.top = 6;
  menu.left = 14;
  menu.bottom = 18;
  menu.right = 66;
  menu.border = Border::single_double_top;
  menu.border_attribute = palette.menu_border;
  menu.interior_attribute = palette.menu_interior;
  menu.item_attribute = palette.menu_item;
  menu.quick_attribute = palette.menu_quick;
  menu.bar_attribute = palette.menu_bar;
  menu.after_open = [](Kit& kit) { add_shadow(kit); };
  return menu;
}

}  // namespace

SetupProgram::SetupProgram(Kit& kit_in)
    : kit(kit_in),
      write_output(write_stdout),
      program_directory(running_program_directory()),
      share_directory(installed_share_directory()) {
  // The lambda keeps a pointer to this object, which is therefore not copyable, and reads
  // program_directory at the time of the call, so a later change to it counts.
  start_loader = [this](const std::string& argument_text) {
    return start_loader_program(program_directory, argument_text);
  };
}

void add_shadow(Kit& kit) { kit.add_shadow(kShadowAttribute); }

// The format must hold exactly one "%s". Longer results are cut: kUnknownOption has 21 characters
// before the text and 2 after it, so up to 488 bytes of an argument fit with the line end intact.
std::string format_text(const char* format, const char* text) {
  char buffer[512];
  std::snprintf(buffer, sizeof buffer, format, text);
  return buffer;
}

const char* fatal_message(int code, KitError kit_error) {
  switch (code) {
    case 1:
      return kit_error_text(kit_error);
    case 2:
      return kSyntax;
    case 3:
      return kMemoryAllocationError;
    default:
      return "";
  }
}

void setup_fatal_exit(SetupProgram& program, int code) {
  if (code == 0) return;
  const char* text = fatal_message(code, program.kit.last_error());
  // The display is given up first, so that the message lands on the ordinary terminal. Code 2
  // prints "\nSyntax:  ZAN [-r]\n\n", since its text already ends in a newline.
  program.kit.suspend_display();
  std::string message = std::string("\n") + text + "\n";
  program.write_output(message);
  fatal_exit(code);
}

void parse_setup_args(SetupProgram& program, int argc, const char* const* argv) {
  char buffer[512];
  for (int index = 1; index < argc; ++index) {
    const char* argument = argv[index];
    if (argument[0] == '-') {
      // Only the first letter after the dash counts: "-run" acts as "-r", and "-xr" reports just
      // x.
      if (argument[1] == 'r') {
        program.auto_run = 1;
      } else {
        // "-" alone has a NUL for its letter, which is written as it is.
        int length = std::snprintf(buffer, sizeof buffer, kUnknownFlag, argument[1]);
        // The length comes from snprintf, so a NUL in the middle does not cut off the line end
        // behind it.
        program.kit.print(std::string_view(buffer, static_cast<size_t>(length)));
      }
    } else {
      program.kit.print(format_text(kUnknownOption, argument));
    }
  }
}

void show_banner(SetupProgram& program) {
  Kit& kit = program.kit;
  const Palette& palette = screen_palette(kit);
  if (kit.open_window(0, 0, 24, 79, Border::half_block, palette.banner_border,
                      palette.banner_text) == 0) {
    setup_fatal_exit(program, 1);
    return;
  }
  char version[64];
  std::snprintf(version, sizeof version, kVersionFormat, kVersionMajor, kVersionMinor);
  kit.print_centered(0, version);
  kit.print_centered(1, kBannerSubtitle);
  kit.print_at(22, 8, kBannerQuit);
  kit.print_at(22, 60, kBannerHelp);

  // The reader's messages, if any, are written over the banner.
  kit.move_cursor(kMessageRow, kMessageColumn);
  // The keyword table is built over program.settings, so reading the file fills the settings
  // directly. Each message continues at the cursor that the one before it left.
  auto config = config_keywords(program.settings);
  read_keyword_file(kConfigFile, config, [&kit](const char* format, const char* text) {
    kit.print(format_text(format, text));
  });
}

int confirm_changes(SetupProgram& program) {
  Kit& kit = program.kit;
  const Palette& palette = screen_palette(kit);
  if (kit.open_window(14, 44, 18, 77, Border::single, palette.question_border,
                      palette.question_text) == 0) {
    setup_fatal_exit(program, 1);
    return 0;
  }
  add_shadow(kit);
  kit.print(kQuestion);
  // Keys typed before the question appeared must not answer it.
  kit.flush_keyboard();
  int answer = 0;
  while (true) {
    int key = kit.read_key();
    if (key == kKeyEsc) break;
    if (key == kKeyEnter) {
      answer = 'Y';
      break;
    }
    // Key 0x316E gives 'n', for example. Any key that is not Y, N, Enter or Esc is ignored and the
    // wait goes on.
    char ch = static_cast<char>(key_char(key));
    if (ch == 'Y' || ch == 'y' || ch == 'N' || ch == 'n') {
      answer = ch;
      break;
    }
  }
  // Esc leaves the suggested Y untouched, as there is no answer to show.
  if (answer != 0) kit.print(std::string(1, static_cast<char>(answer)));
  kit.close_window();
  return answer;
}

bool save_settings(SetupProgram& program) {
  auto config = config_keywords(program.settings);
  if (write_keyword_file(kConfigFile, config)) return true;
  // The box waits for the keyboard: keys queued by "-r" belong to the run
  // and the quit that follow, and go back into the queue afterwards.
  Kit& kit = program.kit;
  std::deque<int> queued = kit.take_pending_keys();
  kit.move_cursor(kSaveErrorRow, kSaveErrorColumn);
  kit.error_box(kSaveFailed);
  // Pushed back in their old order: with 'r' already used, Enter goes to the prompt of the run and
  // Esc then to the menu.
  for (int key : queued) kit.push_key(key);
  return false;
}

void run_main_menu(SetupProgram& program) {
  Kit& kit = program.kit;
  if (program.auto_run) {
    for (int key : kAutoRunKeys)
      if (key != kKeyEnter || program.prompt_after_run) kit.push_key(key);
  }
  MenuDefinition menu = main_menu(screen_palette(program.kit));
  // clang-format off
  menu.items = {
      {1, 4, " Define Data Directories    ", 'D', 0, 60, [&program] { edit_data_directories(program); }},
      {3, 4, " Describe ZAN Updating Parameters", 'P', 0, 61,
       [&program] { edit_update_parameters(program); }},
      {5, 4, " Run ZAN to update Data files     ", 'R', kMenuRunLoader, 62, nullptr},
      {7, 4, " Generate Data Update Reports Only", 'G', kMenuReportsOnly, 64, nullptr},
      {9, 4, " Save Changes                    ", 'S', kMenuSave, 63, nullptr},
  };
  // clang-format on
  while (true) {
    int result = run_menu(kit, menu);
    if (result == kMenuError) {
      setup_fatal_exit(program, 1);
      return;
    }
    if (result == kMenuEscape) return;
    switch (result) {
      case kMenuRunLoader:
        save_settings(program);
        kit.set_help_category(62);
        run_loader(program, program.settings.RAW_QUOTE_FILE);
        break;
      case kMenuSave:
        save_settings(program);
        break;
      case kMenuReportsOnly:
        kit.set_help_category(64);
        run_loader(program, "-r");
        break;
    }
    kit.set_help_category(0);
  }
}

int zan_main(SetupProgram& program, int argc, const char* const* argv) {
  Kit& kit = program.kit;
  kit.clear_screen();
  init_help(program);
  show_banner(program);
  parse_setup_args(program, argc, argv);
  run_main_menu(program);
  kit.close_all_windows();
  kit.refresh();
  // A run that failed is told to whoever started zan -r.
  if (program.auto_run) return static_cast<unsigned char>(program.loader_status);
  return 0;
}
