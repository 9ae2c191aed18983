// The setup program zan: its run-wide state, the start-up, the command
// line, the banner, the main menu and its loop, the confirmation question
// that both forms ask, and the program's fatal stop.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "config/settings.h"
#include "setup/kit/kit.h"

// The two lines under each form that tell how to leave it.
inline constexpr const char* kFormAccept =
    "To \033-accept\033+ changes, press \033-CTRL-ENTER\033+\n";
inline constexpr const char* kFormCancel = "To \033-cancel\033+ changes, press \033-ESC\033+\n";

// Results of the main menu.
constexpr int kMenuRunLoader = 2;
constexpr int kMenuSave = 3;
constexpr int kMenuReportsOnly = 4;

// Everything one run of zan keeps: the kit it draws with, the settings of
// zan.cnf and the flags of the menu and the forms.
struct SetupProgram {
  explicit SetupProgram(Kit& kit);
  SetupProgram(const SetupProgram&) = delete;
  SetupProgram& operator=(const SetupProgram&) = delete;

  Kit& kit;
  Settings settings;
  short auto_run = 0;  // "-r": run the loader once and quit
  // The completion prompt of a run is shown and waited for: only on a
  // terminal, where someone can read it and press the key.
  bool prompt_after_run = true;
  int loader_status = 0;  // exit code of the last loader run (-1: did not start)
  short directory_form_open = 0;
  short raw_input_blank = 0;       // the raw quote field was blank when checked
  short parameters_confirmed = 0;  // the parameters form was once answered Y

  // Starts the loader with its one argument text and waits for it: the
  // exit code, or -1 when it did not start.  Tests put a recorder here.
  std::function<int(const std::string& argument_text)> start_loader;
  // Standard output, where the loader's completion prompt and the fatal
  // messages go.
  std::function<void(std::string_view text)> write_output;
  // The directory of the running zan, where the help file is also looked
  // for.
  std::string program_directory;
  // The installed share directory, where the help file is looked for
  // first after the current directory.
  std::string share_directory;
};

// Runs zan: start-up, the menu loop until the user quits; returns 0, or
// with "-r" the exit status of the loader it ran (255 when none started).
int zan_main(SetupProgram& program, int argc, const char* const* argv);

// Looks at each command-line argument after the program's name.
void parse_setup_args(SetupProgram& program, int argc, const char* const* argv);

// Opens the background window with its texts and reads zan.cnf.
void show_banner(SetupProgram& program);

// Runs the main menu and its results until the user leaves with Esc.
void run_main_menu(SetupProgram& program);

// The question "Is this information correct?": 'Y', 'y', 'N' or 'n' as
// typed, 'Y' for Enter, 0 for Esc.
int confirm_changes(SetupProgram& program);

// Writes zan.cnf from the settings; when it cannot be written the error
// box says so and the file stays as it was.  True when it was written.
bool save_settings(SetupProgram& program);

// The shadow of the active window, attribute 0x07.
void add_shadow(Kit& kit);

// A message format with one "%s" filled in with text (at most 511 bytes).
std::string format_text(const char* format, const char* text);

// The text that fatal_exit prints for a code (1 takes the kit's error).
const char* fatal_message(int code, KitError kit_error);

// Code 0 returns at once.  Otherwise gives the terminal back, prints
// "\n%s\n" with the code's text and ends the program with the code.
void setup_fatal_exit(SetupProgram& program, int code);
